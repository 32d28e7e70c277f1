// The conversion of one request resource: pairs, method, authentication and bodies.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/insomnia/documents.hpp"
#include "common/insomnia/insomnia.hpp"
#include "types/authentication.hpp"

namespace corvantis::common::insomnia {
namespace {

using testdocs::kBaseURL;
using testdocs::Request;
using types::AuthenticationInput;
using types::AuthenticationType;
using types::HTTPRequestBodyInput;
using types::HTTPRequestInput;
using types::HTTPRequestType;

// The step of the request `Request(members)`; fails the test when the conversion fails.
std::shared_ptr<HTTPRequestInput> Step(std::string_view members, std::string_view base_url = kBaseURL) {
  // A member given by the caller becomes part of the JSON text of one request, so the whole path
  // from parsing to conversion runs for each call. The base URL matters for the OAuth2 callback,
  // which is built from it.
  auto step = ToHTTPRequestInput(ParseJson(Request(members)), base_url);
  // The streamed operands are evaluated only when the expectation fails, so error() is not touched
  // on a successful conversion.
  EXPECT_TRUE(step) << members << ": " << step.error().Text();
  // After a failure an empty input is returned instead of a null pointer, so the caller can go on
  // reading fields. The test is already marked as failed by then, and later mismatches in the same
  // test may just be a result of that.
  return step ? *step : std::make_shared<HTTPRequestInput>();
}

// Which settings blocks are present, as a word per block: "basic bearer apikey oauth2 oauth1 ntlm aws".
std::string Blocks(const AuthenticationInput& auth) {
  std::string out;
  // Each present block adds its word, with a blank before every word but the first. One string
  // thus shows both that the wanted block is there and that no other one is: Basic and Ntlm
  // together would give "basic ntlm", which differs from "basic".
  auto add = [&out](bool present, std::string_view name) {
    if (!present) return;
    if (!out.empty()) out += " ";
    out += name;
  };
  add(auth.Basic != nullptr, "basic");
  add(auth.BearerToken != nullptr, "bearer");
  add(auth.APIKey != nullptr, "apikey");
  add(auth.Oauth2 != nullptr, "oauth2");
  add(auth.Oauth1 != nullptr, "oauth1");
  add(auth.Ntlm != nullptr, "ntlm");
  add(auth.AwsSignature != nullptr, "aws");
  add(auth.AkamaiEdgeGrid != nullptr, "akamai");
  return out;
}

TEST(InsomniaRequest, PairsMethodUrlAndIndex) {
  // The parameter list mixes a normal pair, a plain text, an empty object and a pair with a number
  // and a boolean, to show that odd elements neither fail the conversion nor disappear.
  auto step = Step(
      R"("url":"{{ _.base }}/x","method":"PATCH",)"
      R"("parameters":[{"name":"q","value":"{{ _.v }}","disabled":true},"odd",{},{"name":1,"value":true}],)"
      R"("headers":[{"name":"Accept","value":"*/*","disabled":true}])");
  // References lose the "_." prefix and the blanks inside the braces, so "{{ _.base }}/x" becomes
  // "{{base}}/x". The same rewriting is expected below for parameter values.
  EXPECT_EQ(step->URL, "{{base}}/x");
  EXPECT_EQ(step->Method, types::HTTPRequestMethod::PATCH);
  EXPECT_EQ(step->Index, 0);
  EXPECT_EQ(step->Title, "R");
  ASSERT_TRUE(step->Params.has_value());
  struct Pair {
    std::string_view name;
    std::string_view value;
  };
  // One entry per source element, in source order. The text "odd" and the object {} both become an
  // empty pair, and the scalars 1 and true are turned into the texts "1" and "true".
  const Pair kParams[] = {{"q", "{{v}}"}, {"", ""}, {"", ""}, {"1", "true"}};
  // This must be an ASSERT: with fewer elements than expected, the loop below would index past the
  // end of the list.
  ASSERT_EQ(step->Params->size(), std::size(kParams));
  for (std::size_t idx = 0; idx < std::size(kParams); ++idx) {
    EXPECT_EQ((*step->Params)[idx]->Name, kParams[idx].name) << idx;
    EXPECT_EQ((*step->Params)[idx]->Value, kParams[idx].value) << idx;
    EXPECT_TRUE((*step->Params)[idx]->Included) << idx;  // `disabled` is not read
  }
  ASSERT_TRUE(step->Headers.has_value());
  ASSERT_EQ(step->Headers->size(), 1u);
  EXPECT_EQ((*step->Headers)[0]->Name, "Accept");
  EXPECT_TRUE((*step->Headers)[0]->Included);

  // Absent lists give none; unset fields stay unset.
  auto bare = Step("");
  // A missing list leaves the optional unset, which is not the same as a list that is present and
  // empty.
  EXPECT_FALSE(bare->Params.has_value());
  EXPECT_FALSE(bare->Headers.has_value());
  EXPECT_EQ(bare->Authentication, nullptr);
  EXPECT_FALSE(bare->ID.has_value());
  EXPECT_FALSE(bare->Validations.has_value());
  EXPECT_FALSE(bare->Actions.has_value());
  EXPECT_FALSE(bare->Cookies.has_value());
  EXPECT_FALSE(bare->SslVerification.has_value());
  EXPECT_FALSE(bare->Timeout.has_value());
  EXPECT_FALSE(bare->Error);
}

TEST(InsomniaRequest, EveryMethodOfTheSet) {
  for (std::string_view method : {"GET", "PUT", "HEAD", "POST", "PATCH", "DELETE", "OPTIONS"}) {
    // Builds the member text, for example "method":"GET" with its quotes. Comparing the String()
    // form with the input checks that the name survives the round trip unchanged.
    auto step = Step(std::string(R"("method":")") + std::string(method) + "\"");
    EXPECT_EQ(step->Method.String(), method);
  }
  // Calls the conversion directly, because Step would mark the test as failed on the very error
  // that is wanted here.
  auto trace = ToHTTPRequestInput(ParseJson(Request(R"("method":"TRACE")")), kBaseURL);
  // Stops the test if the conversion unexpectedly succeeds, since error() may only be read from a
  // failed result.
  ASSERT_FALSE(trace);
  EXPECT_EQ(trace.error().Text(), "resolved value for 'method' field is not value. got: TRACE");
}

TEST(InsomniaAuthentication, Table) {
  struct Case {
    std::string_view reason;
    std::string_view authentication;  // the member's JSON text, empty for none
    // Receives a borrowed pointer, which is null when the request has no authentication. The step
    // keeps the settings alive while the check runs.
    std::function<void(const AuthenticationInput*)> check;
  };
  const Case kCases[] = {
      {"no authentication gives none", "", [](const AuthenticationInput* auth) { EXPECT_EQ(auth, nullptr); }},
      {"an empty object gives NOT_SET", "{}",
       [](const AuthenticationInput* auth) {
         // An ASSERT inside a lambda returns from that lambda only, so a failure here skips the
         // rest of this check while the loop still runs the cases that follow.
         ASSERT_NE(auth, nullptr);
         EXPECT_EQ(auth->Type, AuthenticationType::NOT_SET);
         EXPECT_EQ(Blocks(*auth), "");
       }},
      {"none gives NOT_SET", R"({"type":"none"})",
       [](const AuthenticationInput* auth) {
         EXPECT_EQ(auth->Type, AuthenticationType::NOT_SET);
         EXPECT_EQ(Blocks(*auth), "");
       }},
      {"digest gives NOT_SET", R"({"type":"digest","username":"u"})",
       [](const AuthenticationInput* auth) {
         // A type without a matching block is not an error. It ends as NOT_SET, and the username
         // that came with it is dropped.
         EXPECT_EQ(auth->Type, AuthenticationType::NOT_SET);
         EXPECT_EQ(Blocks(*auth), "");
       }},
      {"OAuth2 in capitals with blanks", R"({"type":" OAuth2 "})",
       [](const AuthenticationInput* auth) {
         // The type is matched after trimming blanks and ignoring case, so " OAuth2 " selects the
         // same branch as "oauth2". The block is created even though the object holds no settings.
         EXPECT_EQ(auth->Type, AuthenticationType::OAUTH2);
         EXPECT_EQ(Blocks(*auth), "oauth2");
       }},
      {"iam gives AWS_SIGNATURE",
       R"({"type":"iam","accessKeyId":"{{ _.ak }}","secretAccessKey":"s","region":"eu","service":"execute-api"})",
       [](const AuthenticationInput* auth) {
         EXPECT_EQ(auth->Type, AuthenticationType::AWS_SIGNATURE);
         // This is an ASSERT because the lines below dereference AwsSignature. The word "aws" in
         // the result proves that the pointer is not null.
         ASSERT_EQ(Blocks(*auth), "aws");
         EXPECT_EQ(auth->AwsSignature->AccessKeyID, "{{ak}}");
         EXPECT_EQ(auth->AwsSignature->SecretAccessKey, "s");
         EXPECT_EQ(auth->AwsSignature->Region, "eu");
         EXPECT_EQ(auth->AwsSignature->Service, "execute-api");
         // The JSON names neither a session token nor a destination; the empty text and HEADER are
         // what the conversion fills in by itself.
         EXPECT_EQ(auth->AwsSignature->SessionToken, std::string(""));
         EXPECT_EQ(auth->AwsSignature->Destination, types::AuthenticationTokenSegment::HEADER);
       }},
      {"a malformed reference in AWS settings leaves the field empty",
       R"({"type":"iam","accessKeyId":"{{ _ ak }}","region":"eu"})",
       [](const AuthenticationInput* auth) {
         // "{{ _ ak }}" has a blank where the dot belongs, so it cannot be rewritten. Only this
         // field is lost: the region next to it is kept and the request as a whole still converts.
         EXPECT_EQ(auth->AwsSignature->AccessKeyID, "");
         EXPECT_EQ(auth->AwsSignature->Region, "eu");
       }},
      {"ntlm", R"({"type":"NTLM","username":"u"})",
       [](const AuthenticationInput* auth) {
         EXPECT_EQ(auth->Type, AuthenticationType::NTLM);
         ASSERT_EQ(Blocks(*auth), "ntlm");
         EXPECT_EQ(auth->Ntlm->Username, std::string("u"));
         EXPECT_EQ(auth->Ntlm->Password, std::string(""));  // always set
         EXPECT_EQ(auth->Ntlm->NtlmProtocolVersion, 1);
         // Unlike the password, a domain that the JSON does not give stays unset.
         EXPECT_FALSE(auth->Ntlm->Domain.has_value());
       }},
      {"a malformed reference in NTLM settings leaves the field empty", R"({"type":"ntlm","password":"{{ _ p }}"})",
       [](const AuthenticationInput* auth) { EXPECT_EQ(auth->Ntlm->Password, std::string("")); }},
      {"basic", R"({"type":"basic","username":"{{ _.user }}","password":"p","disabled":true})",
       [](const AuthenticationInput* auth) {
         EXPECT_EQ(auth->Type, AuthenticationType::BASIC_AUTH);
         ASSERT_EQ(Blocks(*auth), "basic");
         // The extra parentheses keep the macro from splitting the braced initializer at its
         // commas. "Basic" and "Authorization" are defaults that do not come from the JSON, and
         // "disabled":true does not stop the block from being built.
         EXPECT_EQ(*auth->Basic, (types::BasicAuthenticationSettingsInput{"{{user}}", "p", "Basic", "Authorization"}));
       }},
      {"bearer without prefix", R"({"type":"bearer","token":"t"})",
       [](const AuthenticationInput* auth) {
         EXPECT_EQ(auth->Type, AuthenticationType::BEARER_TOKEN);
         ASSERT_EQ(Blocks(*auth), "bearer");
         // A missing prefix stays empty here and is not replaced by a default word. The next case
         // shows that a given prefix is taken over as it is.
         EXPECT_EQ(*auth->BearerToken, (types::BearerTokenAuthenticationSettingsInput{"t", "", "Authorization"}));
       }},
      {"bearer with prefix", R"({"type":"bearer","token":"t","prefix":"Token"})",
       [](const AuthenticationInput* auth) { EXPECT_EQ(auth->BearerToken->Prefix, "Token"); }},
      {"apikey to the header", R"({"type":"apikey","key":"X-Key","value":"{{ _.k }}","addTo":"header"})",
       [](const AuthenticationInput* auth) {
         EXPECT_EQ(auth->Type, AuthenticationType::API_KEY);
         ASSERT_EQ(Blocks(*auth), "apikey");
         // The field names do not follow the JSON names: the member "key" ends up in Bearer and
         // the member "value" in APIKey. Swapping them would send the secret as the name.
         EXPECT_EQ(auth->APIKey->Bearer, "X-Key");
         EXPECT_EQ(auth->APIKey->APIKey, "{{k}}");
         EXPECT_EQ(auth->APIKey->Destination, types::AuthenticationTokenSegment::HEADER);
       }},
      {"apikey elsewhere goes to the query", R"({"type":"apikey","key":"k","value":"v","addTo":"Header"})",
       [](const AuthenticationInput* auth) {
         // The member addTo is compared exactly, unlike the type. "Header" with a capital is
         // therefore not "header" and falls through to the query string.
         EXPECT_EQ(auth->APIKey->Destination, types::AuthenticationTokenSegment::QUERY_STRING);
       }},
      {"oauth1",
       R"({"type":"oauth1","signatureMethod":"hmac-sha256","consumerKey":"ck","consumerSecret":"cs","token":"t",)"
       R"("tokenSecret":"ts","privateKey":"pk","callback":"cb","verifier":"v","timestamp":"1","nonce":"n",)"
       R"("version":"1.0","realm":"r","includeBodyHasRaw":true})",
       [](const AuthenticationInput* auth) {
         EXPECT_EQ(auth->Type, AuthenticationType::OAUTH1);
         ASSERT_EQ(Blocks(*auth), "oauth1");
         // The expected settings are built in full and compared in one step, so a change to a
         // default shows up here as well as a change to a value read from the JSON.
         types::OAuth1SettingsInput want;
         want.Flow = types::OAuth1Flow::TWO_LEGGED;
         want.SignatureMethod = types::OAuth1SignatureMethod::HMAC_SHA256;
         want.ConsumerKey = "ck";
         want.ConsumerSecret = "cs";
         want.PrivateKey = "pk";
         want.PrivateKeyFilename = "";
         want.AccessToken = "t";
         want.TokenSecret = "ts";
         want.RequestTokenURL = "";
         // Neither the token URLs nor their methods appear in the JSON. The URLs are expected as
         // empty texts and both methods as POST.
         want.RequestTokenMethod = types::HTTPRequestMethod(types::HTTPRequestMethod::POST);
         want.AuthoriseURL = "";
         want.AccessTokenURL = "";
         want.AccessTokenMethod = types::HTTPRequestMethod(types::HTTPRequestMethod::POST);
         want.CallbackURL = "cb";
         want.Verifier = "v";
         want.Timestamp = "1";
         want.Nonce = "n";
         want.NonceLength = 0;
         want.Version = "1.0";
         want.Realm = "r";
         // The value is read from the member spelled "includeBodyHasRaw", so that spelling has to
         // stay in the test documents.
         want.IncludeBodyHash = true;
         want.EmptyParams = false;
         want.EncodeParams = false;
         want.LastAmpersand = true;
         want.ParameterSeparator = "";
         want.Bearer = types::OAuth1Bearer(types::OAuth1Bearer::HEADER);
         EXPECT_EQ(*auth->Oauth1, want);
       }},
      {"oauth1 defaults and a malformed reference",
       R"({"type":"oauth1","consumerKey":"{{ _ ck }}","includeBodyHasRaw":"yes"})",
       [](const AuthenticationInput* auth) {
         // Without a signatureMethod the result is PLAINTEXT, the same fallback that an unknown
         // method name gets.
         EXPECT_EQ(auth->Oauth1->SignatureMethod, types::OAuth1SignatureMethod::PLAINTEXT);
         EXPECT_EQ(auth->Oauth1->ConsumerKey, "");
         EXPECT_EQ(auth->Oauth1->ConsumerSecret, std::string(""));
         // A text other than "true" counts as false here, so "yes" does not switch the hash on.
         // The text "true" does, as the next case shows.
         EXPECT_EQ(auth->Oauth1->IncludeBodyHash, false);
       }},
      {"oauth1 body hash from the text true", R"({"type":"oauth1","includeBodyHasRaw":"true"})",
       [](const AuthenticationInput* auth) { EXPECT_EQ(auth->Oauth1->IncludeBodyHash, true); }},
      {"oauth2 authorization code with PKCE",
       R"({"type":"oauth2","grantType":"authorization_code","usePkce":true,"credentialsInBody":true,)"
       R"("pkceMethod":"plain","authorizationUrl":"{{ _.host }}/auth","accessTokenUrl":"at","clientId":"id",)"
       R"("clientSecret":"sec","scope":"sc","state":"st","audience":"au","username":"u","password":"p"})",
       [](const AuthenticationInput* auth) {
         types::OAuth2SettingsInput want;
         // Two members decide this value together: "authorization_code" as the grant type and the
         // boolean true for usePkce.
         want.GrantType = types::OAuth2GrantType::AUTHORIZATION_CODE_WITH_PKCE;
         want.RefreshPolicy = types::OAuth2TokenRefreshPolicy::PER_REQUEST;
         want.AuthorizationURL = "{{host}}/auth";
         // The JSON has no callback. This is the default base URL of Step with "/oauth2/callback"
         // appended.
         want.CallbackURL = "http://localhost:2020/oauth2/callback";
         want.AccessTokenURL = "at";
         want.ClientID = "id";
         want.ClientSecret = "sec";
         want.Scope = "sc";
         want.State = "st";
         want.ClientAuthenticationType = types::OAuth2ClientAuthenticationType::BODY;
         want.CodeChallengeMethod = types::OAuth2CodeChallengeMethod::PLAIN;
         want.CodeVerifier = "";
         want.Username = "u";
         want.Password = "p";
         want.Audience = "au";
         ASSERT_EQ(Blocks(*auth), "oauth2");
         EXPECT_EQ(*auth->Oauth2, want);
         EXPECT_FALSE(auth->Oauth2->Provider.has_value());
       }},
      {"usePkce as the text true", R"({"type":"oauth2","grantType":"authorization_code","usePkce":"true"})",
       [](const AuthenticationInput* auth) {
         // usePkce has to be a JSON boolean; the text "true" leaves the plain authorization code
         // grant. This is stricter than includeBodyHasRaw of OAuth1, which accepts the text too.
         EXPECT_EQ(auth->Oauth2->GrantType, types::OAuth2GrantType::AUTHORIZATION_CODE);
       }},
      {"credentialsInBody as the text true; pkceMethod in capitals",
       R"({"type":"oauth2","credentialsInBody":"true","pkceMethod":"PLAIN"})",
       [](const AuthenticationInput* auth) {
         // As with usePkce, only the boolean true moves the credentials into the body, so the text
         // "true" keeps the header.
         EXPECT_EQ(auth->Oauth2->ClientAuthenticationType, types::OAuth2ClientAuthenticationType::BASIC_AUTH_HEADER);
         // The member pkceMethod is compared exactly: "plain" gives PLAIN, while "PLAIN" falls
         // back to SHA_256.
         EXPECT_EQ(auth->Oauth2->CodeChallengeMethod, types::OAuth2CodeChallengeMethod::SHA_256);
       }},
      {"credentialsInBody false", R"({"type":"oauth2","credentialsInBody":false,"pkceMethod":"S256"})",
       [](const AuthenticationInput* auth) {
         EXPECT_EQ(auth->Oauth2->ClientAuthenticationType, types::OAuth2ClientAuthenticationType::BASIC_AUTH_HEADER);
         EXPECT_EQ(auth->Oauth2->CodeChallengeMethod, types::OAuth2CodeChallengeMethod::SHA_256);
       }},
  };
  for (const Case& c : kCases) {
    // Adds the reason to each failure message raised in this iteration, including those from
    // inside Step and the check.
    SCOPED_TRACE(c.reason);
    std::string members;
    // An empty text leaves the member out altogether. That keeps "no authentication", which gives
    // a null pointer, apart from "{}", which gives an object of type NOT_SET.
    if (!c.authentication.empty()) members = R"("authentication":)" + std::string(c.authentication);
    auto step = Step(members);
    c.check(step->Authentication.get());
  }
}

TEST(InsomniaAuthentication, GrantTypesAndSignatureMethods) {
  struct Grant {
    // Holds raw JSON with its own quotes, so that null can stand in the table beside the texts.
    std::string_view grant;
    std::string_view want;
  };
  const Grant kGrants[] = {
      {R"("implicit")", "IMPLICIT"},
      {R"("password")", "RESOURCE_OWNER_PASSWORD"},
      {R"("authorization_code")", "AUTHORIZATION_CODE"},
      {R"("client_credentials")", "CLIENT_CREDENTIALS"},
      {R"("Implicit")", "AUTHORIZATION_CODE"},  // compared exactly
      {R"("")", "AUTHORIZATION_CODE"},
      {"null", "AUTHORIZATION_CODE"},
      {R"("{{ _ x }}")", "AUTHORIZATION_CODE"},  // read without rewriting: no failure
  };
  for (const Grant& c : kGrants) {
    auto step = Step(R"("authentication":{"type":"oauth2","grantType":)" + std::string(c.grant) + "}");
    ASSERT_NE(step->Authentication, nullptr) << c.grant;
    EXPECT_EQ(step->Authentication->Oauth2->GrantType.String(), c.want) << c.grant;
  }
  struct Signature {
    // Holds the bare name without quotes; the loop below adds them.
    std::string_view method;
    std::string_view want;
  };
  // Case is ignored but the hyphen counts: "Hmac-Sha512" is recognised, while "HMAC_SHA1" with an
  // underscore is not and ends as PLAINTEXT.
  const Signature kSignatures[] = {
      {"RSA-SHA1", "RSA_SHA1"},       {"hmac-sha1", "HMAC_SHA1"},     {"rsa-sha256", "RSA_SHA256"},
      {"RSA-SHA512", "RSA_SHA512"},   {"HMAC-SHA256", "HMAC_SHA256"}, {"Hmac-Sha512", "HMAC_SHA512"},
      {"PLAINTEXT", "PLAINTEXT"},     {"HMAC_SHA1", "PLAINTEXT"},     {"", "PLAINTEXT"},
  };
  for (const Signature& c : kSignatures) {
    auto step = Step(R"("authentication":{"type":"oauth1","signatureMethod":")" + std::string(c.method) + "\"}");
    ASSERT_NE(step->Authentication, nullptr) << c.method;
    EXPECT_EQ(step->Authentication->Oauth1->SignatureMethod.String(), c.want) << c.method;
  }
}

TEST(InsomniaAuthentication, CallbackFollowsTheBaseURL) {
  // Uses another scheme, host and port than the default, which proves that the callback is derived
  // from the argument and is not a constant.
  auto step = Step(R"("authentication":{"type":"oauth2"})", "https://corvantis.test:8443");
  ASSERT_NE(step->Authentication, nullptr);
  EXPECT_EQ(step->Authentication->Oauth2->CallbackURL, "https://corvantis.test:8443/oauth2/callback");
}

// The text parts of a body as "Part=text" words, in a fixed order, absent ones left out.
std::string TextParts(const HTTPRequestBodyInput& body) {
  std::string out;
  auto add = [&out](const std::optional<std::string>& part, std::string_view name) {
    // An unset part is skipped, but a part set to an empty text still prints its name. "Raw="
    // therefore means present and empty, while an empty result means that no text part is set.
    if (!part) return;
    if (!out.empty()) out += " ";
    out += std::string(name) + "=" + *part;
  };
  add(body.JSON, "JSON");
  add(body.XML, "XML");
  add(body.HTML, "HTML");
  add(body.Text, "Text");
  add(body.Yaml, "Yaml");
  add(body.Javascript, "Javascript");
  add(body.GraphqlQuery, "GraphqlQuery");
  add(body.GraphqlVariables, "GraphqlVariables");
  add(body.Raw, "Raw");
  return out;
}

TEST(InsomniaBodies, Table) {
  // 600 nested arrays have to be refused and 100 accepted. The two values only bracket the depth
  // limit of the GraphQL text, so the limit can move between them without breaking the test.
  std::string deep_variables;
  for (int idx = 0; idx < 600; ++idx) deep_variables += "[";
  for (int idx = 0; idx < 600; ++idx) deep_variables += "]";
  std::string shallow_variables;
  for (int idx = 0; idx < 100; ++idx) shallow_variables += "[";
  for (int idx = 0; idx < 100; ++idx) shallow_variables += "]";
  // Wraps a GraphQL document as the text of a body, which makes it JSON inside a JSON string and
  // calls for one more level of escaping.
  auto graphql = [](const std::string& document) {
    std::string quoted;
    for (char ch : document) {
      // Quotes and backslashes get a backslash in front, so {"query":"q"} turns into
      // {\"query\":\"q\"} and an inner \" into \\\". Other characters pass unchanged, so a
      // document with a raw line break would not give valid JSON.
      if (ch == '"' || ch == '\\') quoted += '\\';
      quoted += ch;
    }
    return R"({"mimeType":"application/graphql","text":")" + quoted + "\"}";
  };
  struct Case {
    std::string_view reason;
    // Owns its text, because many cases are assembled at run time by graphql() and a view would
    // point to a destroyed temporary. The reason and the type are literals and can be views.
    std::string body;  // the member's JSON text, empty for none
    std::string_view type;
    std::string parts;
  };
  // A body without the mimeType member gives NONE, but a member that is null, empty or unknown
  // gives RAW. The match ignores case yet covers the whole text, so an added charset also leads to
  // RAW. GraphQL text that cannot be parsed in full loses both query and variables while keeping
  // its type: with the variables nested too deeply, even the simple query "q" is gone.
  const Case kCases[] = {
      {"no body", "", "NONE", ""},
      {"an empty body", "{}", "NONE", ""},
      {"a body without mimeType keeps no text", R"({"text":"t"})", "NONE", ""},
      {"JSON with a reference", R"({"mimeType":"application/json","text":"{\"id\":\"{{ _.id }}\"}"})", "JSON",
       R"(JSON={"id":"{{id}}"})"},
      {"JSON in capitals", R"({"mimeType":"APPLICATION/JSON","text":"{}"})", "JSON", "JSON={}"},
      {"JSON with a charset is raw", R"({"mimeType":"application/json; charset=utf-8","text":"{}"})", "RAW", "Raw={}"},
      {"an empty mimeType is raw", R"({"mimeType":"","text":"x"})", "RAW", "Raw=x"},
      {"a null mimeType is raw", R"({"mimeType":null})", "RAW", "Raw="},
      {"JSON without text keeps an empty text", R"({"mimeType":"application/json"})", "JSON", "JSON="},
      {"YAML", R"({"mimeType":"text/yaml","text":"a: 1"})", "YAML", "Yaml=a: 1"},
      {"plain text", R"({"mimeType":"text/plain","text":"hi"})", "TEXT", "Text=hi"},
      {"XML", R"({"mimeType":"application/xml","text":"<a/>"})", "XML", "XML=<a/>"},
      {"another mime type", R"({"mimeType":"text/html","text":"<p>"})", "RAW", "Raw=<p>"},
      {"GraphQL", graphql(R"({"query":"{ user(id: \"{{ _.id }}\") { name } }","variables":{"a":1}})"), "GRAPHQL",
       R"(GraphqlQuery={ user(id: "{{id}}") { name } } GraphqlVariables={"a":1})"},
      {"GraphQL without variables", graphql(R"({"query":"{ a }"})"), "GRAPHQL", "GraphqlQuery={ a } GraphqlVariables="},
      {"GraphQL text that is not JSON", graphql("query { a }"), "GRAPHQL", "GraphqlQuery= GraphqlVariables="},
      {"GraphQL text cut short", graphql(R"({"query":"{ a }")"), "GRAPHQL", "GraphqlQuery= GraphqlVariables="},
      {"GraphQL text with trailing text", graphql(R"({"query":"{ a }"} x)"), "GRAPHQL",
       "GraphqlQuery= GraphqlVariables="},
      {"GraphQL text nested too deeply", graphql(R"({"query":"q","variables":)" + deep_variables + "}"), "GRAPHQL",
       "GraphqlQuery= GraphqlVariables="},
      {"GraphQL text nested within the bound", graphql(R"({"query":"q","variables":)" + shallow_variables + "}"),
       "GRAPHQL", "GraphqlQuery=q GraphqlVariables=" + shallow_variables},
      {"GraphQL without text", R"({"mimeType":"application/graphql"})", "GRAPHQL", "GraphqlQuery= GraphqlVariables="},
      {"a form without params", R"({"mimeType":"multipart/form-data"})", "FORMDATA", ""},
      {"an urlencoded form without params", R"({"mimeType":"application/x-www-form-urlencoded","params":[]})",
       "XWWWFORMURLENCODED", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reason);
    std::string members;
    if (!c.body.empty()) members = R"("body":)" + c.body;
    auto step = Step(members);
    EXPECT_EQ(step->Type.String(), c.type);
    // The body object exists for type NONE as well, and the lines below dereference it.
    ASSERT_NE(step->Body, nullptr);
    EXPECT_EQ(TextParts(*step->Body), c.parts);
    // Form types are left out because their list may be set; FormFields looks at it in detail.
    if (c.type != "FORMDATA" && c.type != "XWWWFORMURLENCODED") {
      EXPECT_FALSE(step->Body->Form.has_value());
    }
    EXPECT_EQ(step->Body->Binary, nullptr);
  }
}

TEST(InsomniaBodies, FormFields) {
  // The text beside the params must not appear in any part, which the empty TextParts result below
  // confirms.
  auto step = Step(
      R"("body":{"mimeType":"multipart/form-data","text":"ignored","params":[)"
      R"({"name":"a","value":"{{ _.v }}","disabled":true},{"name":"f","fileName":"/tmp/x","type":"file"},{}]})");
  EXPECT_EQ(step->Type, HTTPRequestType::FORMDATA);
  ASSERT_NE(step->Body, nullptr);
  EXPECT_EQ(TextParts(*step->Body), "");
  ASSERT_TRUE(step->Body->Form.has_value());
  struct Want {
    std::string_view name;
    std::string_view value;
  };
  // The file field keeps its name but has an empty value, since its path "/tmp/x" is not carried
  // over. The empty object stays in the list as an empty field, so positions match the source.
  const Want kWant[] = {{"a", "{{v}}"}, {"f", ""}, {"", ""}};
  ASSERT_EQ(step->Body->Form->size(), std::size(kWant));
  for (std::size_t idx = 0; idx < std::size(kWant); ++idx) {
    // The first dereference opens the optional list and the outer one follows the pointer stored
    // in the element.
    const auto& field = *(*step->Body->Form)[idx];
    EXPECT_EQ(field.Name, kWant[idx].name) << idx;
    EXPECT_EQ(field.Value, kWant[idx].value) << idx;
    EXPECT_TRUE(field.Included) << idx;
    // The source gives "type":"file" for the second field, yet the type stays unset for it as for
    // the others.
    EXPECT_FALSE(field.Type.has_value()) << idx;
    EXPECT_FALSE(field.ContentType.has_value()) << idx;
  }
  auto empty = Step(R"("body":{"mimeType":"application/x-www-form-urlencoded","params":[]})");
  // An empty params array gives a list that is present with no elements, so the optional is
  // checked first and its size after that.
  ASSERT_TRUE(empty->Body->Form.has_value());
  EXPECT_TRUE(empty->Body->Form->empty());
}

}  // namespace
}  // namespace corvantis::common::insomnia
