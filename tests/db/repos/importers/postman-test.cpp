/*
 * Checks how a Postman collection, given as JSON text, becomes scenario inputs and folders. Most
 * tests wrap a small JSON fragment in a collection, parse it, send it through the repo's walk and
 * compare the resulting records as text dumps or field by field. The dumps keep a value that is
 * not set apart from an empty one, so defaults are tested as strictly as real data. Warnings
 * gather in a recording logger that lives as long as one test; a test that compares them case by
 * case has to clear it in between. The last tests read whole files from disk instead of built
 * text.
 */
#include "db/repos/importers/postman.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/json-path.hpp"
#include "support/paths.hpp"
#include "support/recording-logger.hpp"
#include "types/authentication.hpp"
#include "types/folder-input.hpp"
#include "types/scenario-input.hpp"

namespace corvantis::db::repos {
namespace {

using common::JsonValue;
using common::ParseJson;
using types::AuthenticationInput;
using types::XFolder;

// The one text for input that is not shaped like a collection. A request with an unusable body
// does not give it: that failure sits in the request's own input and the walk still succeeds.
constexpr std::string_view kInvalid = "toScenarioInputs: the provided input does not look a valid input";

// A collection of format 2.1.0 named "C" around `items` (the text of the `item` array's elements)
// and `extra` top-level members.
std::string Collection(const std::string& items, const std::string& extra = "") {
  // Both arguments are pasted in as they are, so they must already be valid JSON text without a
  // trailing comma. The comma after `extra` is written just when there is something before it: an
  // empty `extra` gives {"info":{...},"item":[...]}, while "name":"Own" gives
  // {"info":{...},"name":"Own","item":[...]}.
  return std::string(R"({"info":{"name":"C","schema":")") + std::string(kPostmanCollectionSchemaV210) + R"("},)" +
         extra + (extra.empty() ? "" : ",") + R"("item":[)" + items + "]}";
}

// A request item named "R" whose `request` object holds `members`.
std::string Request(const std::string& members) { return R"({"name":"R","request":{)" + members + "}}"; }

// The helpers build on each other: Step() wraps members in a request and calls Only(), which wraps
// the item in a collection and calls Walk(). gtest makes a new fixture object for each test, so
// the warnings of one test cannot reach the next.
class PostmanRepoTest : public ::testing::Test {
 protected:
  // The parsed value goes to the walk without a check of its own, which lets a test send empty or
  // malformed text and see what the walk says about it.
  common::Result<PostmanWalk> Walk(const std::string& text) { return repo_.ToScenarioInputs(ParseJson(text)); }

  // The one input of a collection holding `item`; fails the test when the walk fails.
  std::shared_ptr<types::ScenarioInput> Only(const std::string& item) {
    // A helper that returns a value cannot use the ASSERT macros, since they leave with a plain
    // return. It records the failure and hands back an empty input instead, so that a caller can
    // go on dereferencing the result.
    auto walk = Walk(Collection(item));
    // What is streamed into a gtest check is evaluated when the check fails, so error() is read
    // here just when there is an error.
    EXPECT_TRUE(walk) << walk.error().Text();
    // The failed walk has to be ruled out first: the second half of the condition reads through
    // `walk`.
    if (!walk || walk->Inputs.size() != 1) {
      ADD_FAILURE() << "expected one input";
      return std::make_shared<types::ScenarioInput>();
    }
    // The input is shared with the walk result, which goes away here; the shared pointer keeps the
    // input alive for the caller.
    return walk->Inputs[0];
  }

  // The step of a request item whose `request` object holds `members`.
  std::shared_ptr<types::HTTPRequestInput> Step(const std::string& members) {
    // Goes through Only(), so the request also has to come out as exactly one input.
    auto input = Only(Request(members));
    // A request that could not be converted has no step list at all, so this is tested before the
    // size. The message prints the input's own error because the walk itself reports success in
    // that case.
    if (!input->Steps || input->Steps->size() != 1) {
      ADD_FAILURE() << "expected one step; error: " << input->Error.Text();
      return std::make_shared<types::HTTPRequestInput>();
    }
    return (*input->Steps)[0];
  }

  // The error text of a request item whose `request` object holds `members`.
  std::string RequestError(const std::string& members) {
    // The walk is expected to succeed even though the request is bad: Only() would fail the test
    // otherwise. The error is read from the input, and an input with an error must have no steps.
    auto input = Only(Request(members));
    EXPECT_FALSE(input->Steps.has_value());
    return input->Error.Text();
  }

  // The messages recorded since the fixture was made or since the last Clear(), in the order they
  // were logged. Tests compare the whole list, so an extra, missing or reordered warning fails
  // them too.
  std::vector<std::string> Warnings() { return factory_.Messages(); }

  // Has to stay declared before `repo_`: members are initialised in the order of declaration, and
  // the initialiser of `repo_` takes the factory.
  testing::RecordingLoggerFactory factory_;
  // The built-in BASE_URL, so callbacks read as in a converted file.
  PostmanRepo repo_ = NewPostmanRepo(factory_, "http://localhost:2020");
};

// ---- Text dumps that make records comparable and failures readable ----

std::string Opt(const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "null"; }
// Here and in the overloads around it an unset value prints as null without quotes, while a set
// but empty string prints as two quotes. The expected dumps depend on that difference.
std::string Opt(const std::optional<bool>& value) { return value ? (*value ? "true" : "false") : "null"; }
// Numbers print without quotes, which shows in a dump whether a field holds a number or text: an
// oauth1 nonce length reads 0, an edgegrid body size reads "131072".
std::string Opt(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "null"; }
// For optional values of the enum-like types that have String(). The plain overloads for string,
// bool and 64-bit integer win over the template when both match equally well, so those types do
// not end up here.
template <class E>
std::string Opt(const std::optional<E>& value) {
  return value ? value->String() : "null";
}

// A null pointer and a record of type NOT_SET print differently. Folders without an `auth` member
// give the first and requests without one give the second, so the two must not be merged here.
std::string Dump(const std::shared_ptr<AuthenticationInput>& auth) {
  if (auth == nullptr) return "auth:null";
  std::ostringstream out;
  out << "auth:" << auth->Type;
  // This and the blocks below test each settings record on its own instead of switching on the
  // type. A record filled in next to the one that belongs to the type would therefore show up in
  // the dump and fail the comparison.
  if (auto& b = auth->Basic) out << " basic{" << b->Username << "|" << b->Password << "|" << b->Prefix << "|" << b->Bearer << "}";
  if (auto& b = auth->BearerToken) out << " bearer{" << b->Token << "|" << b->Prefix << "|" << b->Bearer << "}";
  if (auto& k = auth->APIKey) out << " apikey{" << k->APIKey << "|" << k->Bearer << "|" << k->Destination << "}";
  // The expected strings rely on the order of these fields, as empty ones leave just a bar. In
  // "id||||BODY" the client ID is followed by an empty secret, scope and state, and then by the
  // client authentication type. Adding or moving a field here means changing every oauth2 string
  // below.
  if (auto& o = auth->Oauth2) {
    out << " oauth2{" << Opt(o->Provider) << "|" << o->GrantType << "|" << o->RefreshPolicy << "|" << o->AuthorizationURL
        << "|" << o->CallbackURL << "|" << o->AccessTokenURL << "|" << o->ClientID << "|" << o->ClientSecret << "|"
        << o->Scope << "|" << o->State << "|" << o->ClientAuthenticationType << "|" << o->CodeChallengeMethod << "|"
        << o->CodeVerifier << "|" << o->Username << "|" << o->Password << "|" << o->Audience << "}";
  }
  // The first three fields are plain and print nothing when blank; the rest are optional and print
  // null when unset. That is why a record made without settings reads TWO_LEGGED|PLAINTEXT||
  // followed by nulls, whereas one made from a list reads "" in most of the same places.
  if (auto& o = auth->Oauth1) {
    out << " oauth1{" << o->Flow << "|" << o->SignatureMethod << "|" << o->ConsumerKey << "|" << Opt(o->ConsumerSecret)
        << "|" << Opt(o->PrivateKey) << "|" << Opt(o->PrivateKeyFilename) << "|" << Opt(o->AccessToken) << "|"
        << Opt(o->TokenSecret) << "|" << Opt(o->RequestTokenURL) << "|" << Opt(o->RequestTokenMethod) << "|"
        << Opt(o->AuthoriseURL) << "|" << Opt(o->AccessTokenURL) << "|" << Opt(o->AccessTokenMethod) << "|"
        << Opt(o->CallbackURL) << "|" << Opt(o->Verifier) << "|" << Opt(o->Timestamp) << "|" << Opt(o->Nonce) << "|"
        << Opt(o->NonceLength) << "|" << Opt(o->Version) << "|" << Opt(o->Realm) << "|" << Opt(o->IncludeBodyHash)
        << "|" << Opt(o->EmptyParams) << "|" << Opt(o->EncodeParams) << "|" << Opt(o->LastAmpersand) << "|"
        << Opt(o->ParameterSeparator) << "|" << Opt(o->Bearer) << "}";
  }
  if (auto& n = auth->Ntlm) {
    out << " ntlm{" << Opt(n->NtlmProtocolVersion) << "|" << Opt(n->Username) << "|" << Opt(n->Password) << "|"
        << Opt(n->Domain) << "|" << Opt(n->Workstation) << "|" << Opt(n->RetryRequest) << "}";
  }
  // The session token is the one optional field of this record. It prints null when the settings
  // are missing altogether and "" when they were read but named no token.
  if (auto& a = auth->AwsSignature) {
    out << " aws{" << a->Region << "|" << a->Service << "|" << a->AccessKeyID << "|" << a->SecretAccessKey << "|"
        << Opt(a->SessionToken) << "|" << a->Destination << "}";
  }
  if (auto& e = auth->AkamaiEdgeGrid) {
    out << " edgegrid{" << Opt(e->AccessToken) << "|" << Opt(e->ClientToken) << "|" << Opt(e->ClientSecret) << "|"
        << Opt(e->Nonce) << "|" << Opt(e->Timestamp) << "|" << Opt(e->BaseURL) << "|" << Opt(e->HeadersToSign) << "|"
        << Opt(e->MaxBodySize) << "}";
  }
  return out.str();
}

// An unset list prints as null and an empty one as [], because the tests tell "no usable list"
// from "a list without entries". Names and values go in without quotes: a header with no key and
// the value 4 reads "=4;".
template <class T>
std::string DumpPairs(const types::List<std::shared_ptr<T>>& list) {
  if (!list) return "null";
  std::string out = "[";
  for (const auto& pair : *list) out += pair->Name + "=" + pair->Value + (pair->Included ? "" : "(off)") + ";";
  return out + "]";
}

// Every content field is printed, also the unset ones, so a body written into the wrong field, or
// into two at once, changes the dump.
std::string Dump(const std::shared_ptr<types::HTTPRequestBodyInput>& body) {
  if (body == nullptr) return "body:null";
  std::string out = "body{json:" + Opt(body->JSON) + " xml:" + Opt(body->XML) + " html:" + Opt(body->HTML) +
                    " text:" + Opt(body->Text) + " js:" + Opt(body->Javascript) + " gq:" + Opt(body->GraphqlQuery) +
                    " gv:" + Opt(body->GraphqlVariables) + " form:";
  // An unset form ends the dump here; a form with no fields would print as [] instead.
  if (!body->Form) return out + "null}";
  out += "[";
  for (const auto& field : *body->Form) {
    out += field->Name + "=" + field->Value + "/" + Opt(field->Type) + (field->Included ? "" : "(off)") + ";";
  }
  return out + "]}";
}

// Prints the raw text and the error next to the converted fields, so one comparison shows both
// that a good input carries neither and that a failed one carries both.
std::string Dump(const types::ScenarioInput& input) {
  std::ostringstream out;
  out << "title:" << input.Title << "\nref:" << Opt(input.RefID) << "\nparent:"
      << (input.Parent ? input.Parent->String() : "null") << "\nerror:" << input.Error.Text() << "\nraw:" << input.Raw
      << "\n";
  // This is where the dump of a failed request ends, as it has no step list.
  if (!input.Steps) return out.str() + "steps:null\n";
  for (const auto& step : *input.Steps) {
    out << "step " << Opt(step->Index) << " " << step->Title << " " << step->Method << " " << step->URL << " "
        << step->Type << "\n headers:" << DumpPairs(step->Headers) << "\n params:" << DumpPairs(step->Params) << "\n "
        << Dump(step->Body) << "\n " << Dump(step->Authentication) << "\n before:" << Opt(step->BeforeScript)
        << "\n after:" << Opt(step->AfterScript) << "\n";
  }
  return out.str();
}

std::string Dump(const XFolder& folder) {
  std::ostringstream out;
  out << "folder:" << folder.String() << " path:" << folder.Path() << " " << Dump(folder.Auth()) << " vars:";
  // No variables reads null. An empty `variable` array in the file also ends up here, not as an
  // empty list.
  if (!folder.Variables()) {
    out << "null";
  } else {
    for (const auto& v : *folder.Variables()) {
      out << v->Name << "=" << Opt(v->Value) << "/" << Opt(v->Scope) << "/" << Opt(v->State) << ";";
    }
  }
  out << " before:" << folder.BeforeScript() << " after:" << folder.AfterScript();
  return out.str();
}

// Inputs come first, each closed by a "--" line, then the folders. Comparing two such dumps
// compares everything the walk returned, order included.
std::string Dump(const PostmanWalk& walk) {
  std::string out;
  for (const auto& input : walk.Inputs) out += Dump(*input) + "--\n";
  for (const auto& folder : walk.Folders) out += Dump(*folder) + "\n";
  return out;
}

// ---- Node kinds ----

TEST(PostmanNodeTypeTest, NamesValidityAndUnknown) {
  // The kind is cast from a plain number in the last case, so the functions must cope with values
  // that have no enumerator.
  struct Case {
    PostmanNodeType type;
    std::string_view name;
    bool valid;
  };
  const Case kCases[] = {
      {PostmanNodeType::Folder, "Folder", true},  // 0 is a kind, not "unset"
      {PostmanNodeType::Request, "Request", true},
      {PostmanNodeType::Unknown, "Unknown", false},
      {static_cast<PostmanNodeType>(7), "Unknown", false},  // any other number
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(PostmanNodeTypeString(c.type), c.name);
    EXPECT_EQ(IsValidPostmanNodeType(c.type), c.valid) << c.name;
    // Unknown has to be the exact opposite of valid for each case, including the number 7, which
    // is not the Unknown enumerator itself.
    EXPECT_EQ(IsUnknownPostmanNodeType(c.type), !c.valid) << c.name;
  }
}

// ---- Recognition ----

TEST_F(PostmanRepoTest, RecognisesOnlyTheTwoSchemaIdentifiers) {
  // The identifier must match in full: another case, a trailing slash, another version or another
  // host name makes the file something else.
  const std::string v21(kPostmanCollectionSchemaV210);
  struct Case {
    std::string text;
    bool want;
  };
  const Case kCases[] = {
      {R"({"info":{"schema":")" + v21 + R"("}})", true},
      {R"({"info":{"schema":")" + std::string(kPostmanCollectionSchemaV200) + R"("}})", true},
      {R"({"info":{"schema":")" + v21 + R"(/"}})", false},  // trailing slash
      {R"({"info":{"schema":"HTTPS://SCHEMA.GETPOSTMAN.COM/JSON/COLLECTION/V2.1.0/COLLECTION.JSON"}})", false},
      {R"({"info":{"schema":"https://schema.getpostman.com/json/collection/v1.0.0/collection.json"}})", false},
      {R"({"info":{"schema":"https://schema.postman.com/json/collection/v2.1.0/collection.json"}})", false},
      {R"({"info":{"schema":21}})", false},
      {R"({"info":{"name":"no schema"}})", false},
      {R"({"collection":{"info":{"schema":")" + v21 + R"("}}})", false},  // an envelope is not a collection
      {"", false},
      {"<xml/>", false},
  };
  // The last two cases are no JSON at all. Recognition has to answer false for them as for any
  // other file, since it is a question and not a failure.
  for (const Case& c : kCases) EXPECT_EQ(repo_.IsPostmanCollectionFile(ParseJson(c.text)), c.want) << c.text;
  EXPECT_EQ(kPostmanCollectionSchemaV210.size(), 68u);
  // Looking at a file that is not a collection must not leave warnings behind.
  EXPECT_TRUE(Warnings().empty());
}

// ---- URL, method and title ----

TEST_F(PostmanRepoTest, UrlFromItsParts) {
  // The URL is put together as protocol, "://", the host labels joined by dots, ":" and the port,
  // "/" and the path segments. Each separator appears just when its part does: an empty protocol
  // gives no "://", an empty port no colon.
  struct Case {
    std::string url;
    std::string want;
  };
  // The port may be text or a number with the same result. A path given as a string gets a slash
  // in front unless it starts with one, so both "api/users" and "/api/users" yield a single slash.
  // The `raw` member is not used as a fallback: an object with nothing but `raw` and `query` gives
  // an empty URL.
  const Case kCases[] = {
      {R"({"host":["{{host}}"],"port":"8080","path":["api","users"]})", "{{host}}:8080/api/users"},
      {R"({"host":["{{host}}"],"port":8080,"path":"api/users"})", "{{host}}:8080/api/users"},  // path as a string
      {R"({"host":"{{host}}","path":"/api/users"})", "{{host}}/api/users"},  // a leading slash is kept as it is
      {R"({"protocol":"https","host":["api","example","test"],"path":["v1"]})", "https://api.example.test/v1"},
      {R"({"host":["{{h}}"],"path":[]})", "{{h}}"},  // an empty path array gives no path
      {R"({"protocol":"","host":[],"port":"","path":[]})", ""},
      {R"({"raw":"https://ignored.test/x","query":[{"key":"q","value":"1"}]})", ""},  // none of the four parts
      {R"("{{base}}/search?q={{term}}")", "{{base}}/search?q={{term}}"},  // a string is taken unchanged
  };
  for (const Case& c : kCases) EXPECT_EQ(Step(R"("header":[],"url":)" + c.url)->URL, c.want) << c.url;
  // Without the four parts the query parameters are still read.
  auto step = Step(R"("header":[],"url":{"raw":"x","query":[{"key":"q","value":"1"}]})");
  // The parameters do not depend on the URL: here the URL is empty and the query is still
  // complete.
  EXPECT_EQ(DumpPairs(step->Params), "[q=1;]");
  EXPECT_EQ(Step(R"("header":[])")->URL, "");
}

// Covers the two fallbacks: a method that is missing, not text or not known becomes GET, and a
// name that is missing, empty or not text is replaced by the method and the URL.
TEST_F(PostmanRepoTest, MethodAndTitle) {
  struct Case {
    std::string item;
    std::string method;
    std::string title;
  };
  // The fallback title is built from the converted method, not from the text in the file: "delete"
  // and "{{u}}" give "DELETE {{u}}". Without a URL the space stays, which is why one expected
  // title is "GET " with a blank at its end.
  const Case kCases[] = {
      {R"({"name":"N","request":{"method":"patch","header":[],"url":"u"}})", "PATCH", "N"},
      {R"({"name":"N","request":{"method":"TRACE","header":[],"url":"u"}})", "GET", "N"},
      {R"({"name":"N","request":{"method":7,"header":[],"url":"u"}})", "GET", "N"},
      {R"({"request":{"method":"delete","header":[],"url":"{{u}}"}})", "DELETE", "DELETE {{u}}"},
      {R"({"name":"","request":{"header":[]}})", "GET", "GET "},
      {R"({"name":5,"request":{"header":[],"url":"u"}})", "GET", "GET u"},  // a name that is no string
  };
  // The title is set in two places, on the input and on its step, and both have to agree.
  for (const Case& c : kCases) {
    auto input = Only(c.item);
    ASSERT_TRUE(input->Steps) << c.item;
    EXPECT_EQ((*input->Steps)[0]->Method.String(), c.method) << c.item;
    EXPECT_EQ(input->Title, c.title) << c.item;
    EXPECT_EQ((*input->Steps)[0]->Title, c.title) << c.item;
  }
}

// ---- Headers and query parameters ----

TEST_F(PostmanRepoTest, HeadersAndTheirWarnings) {
  // One array holds all the odd entries, so the test also shows that a bad header does not stop
  // the ones after it. The plain string at index 3 is dropped, the others are kept with whatever
  // could be read from them.
  auto step = Step(R"("url":"u","header":[
      {"key":"A","value":"1"},
      {"key":"B","value":"2","disabled":true},
      {"key":"C","value":"3","disabled":"true"},
      "X-Plain: 1",
      {"value":"4"},
      {"key":null,"value":null},
      {"key":"E","value":1.50}])");
  // A header is switched off by the JSON value true alone; the text "true" leaves it on. A missing
  // or null key or value becomes empty text, and the number 1.50 keeps its last zero because it is
  // taken as written in the file.
  EXPECT_EQ(DumpPairs(step->Headers), "[A=1;B=2(off);C=3;=4;=;E=1.50;]");
  // The indexes count positions in the file's array, not in the result: dropping entry 3 does not
  // shift the numbers of the entries after it. Entry 5 warns twice, once for each null member.
  EXPECT_EQ(Warnings(), (std::vector<std::string>{
                            "toNodeHeaders: expected the header at index '3' with data type of 'Object' field but got 'String'",
                            "toNodeHeaders: missing `key` field at index 4",
                            "toNodeHeaders: expected the `key` field at index '5' with data type of 'String' field but got 'Null'",
                            "toNodeHeaders: expected the `value` field at index '5' with data type of 'String' field but got 'Null'",
                            "toNodeHeaders: expected the `value` field at index '6' with data type of 'String' field but got 'Number'",
                        }));
  // The checks below compare the full list again, so the warnings of the first request must go
  // first.
  factory_.Clear();
  // A missing or unusable `header` member leaves the list unset and logs a warning. That is why so
  // many requests in the tests carry "header":[]: it keeps this warning out of their lists.
  EXPECT_FALSE(Step(R"("url":"u")")->Headers.has_value());
  EXPECT_FALSE(Step(R"("url":"u","header":"Accept: x")")->Headers.has_value());
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"toNodeHeaders: missing `header` field",
                                                  "toNodeHeaders: the `header` field is not an array, but 'String'"}));
}

TEST_F(PostmanRepoTest, QueryParametersAndTheirWarnings) {
  // Same idea as for headers, but with a different rule for null: a null key or value in a query
  // parameter is read as empty text without a warning, while a null in a header does warn.
  auto step = Step(R"("header":[],"url":{"host":"h","query":[
      {"key":"a","value":null},
      {"key":null,"value":"n"},
      {"key":"b","value":"2","disabled":true},
      7,
      {"key":"c"},
      {"key":1,"value":false}]})");
  // Entry 3 is not an object and is gone. A value that is neither text nor null is written out as
  // its JSON text, so false becomes "false" and the key 1 becomes "1".
  EXPECT_EQ(DumpPairs(step->Params), "[a=;=n;b=2(off);c=;1=false;]");
  EXPECT_EQ(Warnings(),
            (std::vector<std::string>{
                "toNodeQueryParams: expected the query param at index '3' with data type of 'Object' field but got 'Number'",
                "toNodeQueryParams: missing `value` field at index 4",
                "toNodeQueryParams: expected the `key` field at index '5' with data type of 'String' field but got 'Number'",
                "toNodeQueryParams: expected the `value` field at index '5' with data type of 'String' field but got 'False'",
            }));
  factory_.Clear();
  // A query that is not an array gives no list and one warning. A URL that is a plain string also
  // gives no list but stays silent: its "?a=1" remains part of the URL and is not split up. The
  // single warning below belongs to the first of these two lines.
  EXPECT_FALSE(Step(R"("header":[],"url":{"host":"h","query":{"a":"1"}})")->Params.has_value());
  EXPECT_FALSE(Step(R"("header":[],"url":"h?a=1")")->Params.has_value());
  EXPECT_EQ(Warnings(), (std::vector<std::string>{
                            "toNodeQueryParams: expected 'Array' as data type for `url.query` field but got 'JSON'"}));
}

// ---- Bodies ----

TEST_F(PostmanRepoTest, BodyKinds) {
  // Each case checks the step's type and the body's fields together, as the two are set from the
  // same `mode` and language and must not drift apart.
  struct Case {
    std::string body;
    std::string type;
    std::string dump;
  };
  // A request without a usable body still has a body record, with everything unset; it is not a
  // null pointer.
  const std::string none = "body{json:null xml:null html:null text:null js:null gq:null gv:null form:null}";
  // Raw text without a language counts as JSON, and mode and language are accepted in any case. A
  // raw body in a language without a field of its own, such as graphql, gives type NONE and loses
  // its text without an error. For form fields a missing type means TEXT, and a file field takes
  // its value from `src`; a list of sources is kept as JSON text, so g reads ["/y","/z"].
  const Case kCases[] = {
      {"", "NONE", none},
      {R"("body":{"raw":"x"})", "NONE", none},  // no mode
      {R"("body":{"mode":"raw","raw":"{\"a\":1.50}"})", "JSON",
       R"(body{json:"{"a":1.50}" xml:null html:null text:null js:null gq:null gv:null form:null})"},
      {R"("body":{"mode":"RAW","raw":"<a/>","options":{"raw":{"language":"XML"}}})", "XML",
       R"(body{json:null xml:"<a/>" html:null text:null js:null gq:null gv:null form:null})"},
      {R"("body":{"mode":"raw","raw":"<p/>","options":{"raw":{"language":"html"}}})", "HTML",
       R"(body{json:null xml:null html:"<p/>" text:null js:null gq:null gv:null form:null})"},
      {R"("body":{"mode":"raw","raw":"t","options":{"raw":{"language":"text"}}})", "TEXT",
       R"(body{json:null xml:null html:null text:"t" js:null gq:null gv:null form:null})"},
      {R"("body":{"mode":"raw","raw":"run","options":{"raw":{"language":"javascript"}}})", "JAVASCRIPT",
       R"(body{json:null xml:null html:null text:null js:"run" gq:null gv:null form:null})"},
      {R"("body":{"mode":"raw","raw":"{ a }","options":{"raw":{"language":"graphql"}}})", "NONE", none},
      {R"("body":{"mode":"file","file":{"src":"/tmp/a.bin"}})", "NONE", none},  // a file body is dropped
      {R"("body":{"mode":"graphql","graphql":{"query":"{ a }","variables":"{}"}})", "GRAPHQL",
       R"(body{json:null xml:null html:null text:null js:null gq:"{ a }" gv:"{}" form:null})"},
      {R"("body":{"mode":"urlencoded","urlencoded":[{"key":"a","value":"1"},{"key":"b","disabled":true}]})",
       "XWWWFORMURLENCODED",
       "body{json:null xml:null html:null text:null js:null gq:null gv:null form:[a=1/TEXT;b=/TEXT(off);]}"},
      {R"("body":{"mode":"formdata","formdata":[{"key":"a","value":"1","type":"text"},{"key":"f","type":"File","src":"/x"},{"key":"g","type":"file","src":["/y","/z"]},{"key":"h","value":"v"}]})",
       "FORMDATA",
       R"(body{json:null xml:null html:null text:null js:null gq:null gv:null form:[a=1/TEXT;f=/x/FILE;g=["/y","/z"]/FILE;h=v/TEXT;]})"},
  };
  for (const Case& c : kCases) {
    // The comma belongs to the body member, so it is left out in the first case, where there is no
    // body.
    auto step = Step(R"("header":[],"url":"u")" + std::string(c.body.empty() ? "" : ",") + c.body);
    EXPECT_EQ(step->Type.String(), c.type) << c.body;
    EXPECT_EQ(Dump(step->Body), c.dump) << c.body;
  }
}

// Unlike a bad header or query parameter, which costs a warning, a body that cannot be read fails
// its whole request. Falling back to an empty body would change what the request sends.
TEST_F(PostmanRepoTest, BodyErrorsFailTheRequest) {
  struct Case {
    std::string body;
    std::string error;
  };
  // The mode is reported in lower case, so "Stream" comes back as 'stream'. In a form one bad
  // entry is enough: the fields at index 0 and 1 are fine, yet the text at index 2 fails the
  // request. A form field may lack a value but not a key. For graphql both members must be there
  // as text, variables included.
  const Case kCases[] = {
      {R"({"mode":7})", "toNodeRequestType: expected 'String' as data type for `body.mode` field but got 'Number'"},
      {R"({"mode":"Stream"})", "toNodeRequestType: provided mode value 'stream' is not currently supported"},
      {R"({"mode":"rwa"})", "toNodeRequestType: provided mode value 'rwa' is not currently supported"},
      {R"({"mode":"raw","raw":"x","options":{"raw":{"language":1}}})",
       "toNodeRequestType: expected 'String' as data type for `body.options.raw.language` field but got 'Number'"},
      {R"({"mode":"raw"})", "missing `body.raw` field."},
      {R"({"mode":"raw","raw":{"a":1}})", "expected 'String' as data type for `body.raw` field but got 'JSON'"},
      {R"({"mode":"formdata"})", "toRequestFormDataBody: missing `body.formdata` field."},
      {R"({"mode":"formdata","formdata":{}})",
       "toRequestFormDataBody: expected 'Array' as data type for `body.formdata` field but got 'JSON'"},
      {R"({"mode":"urlencoded"})", "toRequestXWWWBody: missing `body.urlencoded` field."},
      {R"({"mode":"urlencoded","urlencoded":"a=1"})",
       "toRequestXWWWBody: expected 'Array' as data type for `body.urlencoded` field but got 'String'"},
      {R"({"mode":"formdata","formdata":[{"key":"a"},{"key":"b"},"c"]})",
       "toRequestFormFields: expected 'Object' as data type for value at index '2' but got 'String'"},
      {R"({"mode":"urlencoded","urlencoded":[{"value":"1"}]})", "toRequestFormFields: missing 'key' field at index '0'."},
      {R"({"mode":"graphql","graphql":{}})", "toRequestGraphQLBody: missing `body.graphql.query` field."},
      {R"({"mode":"graphql","graphql":{"query":{}}})",
       "toRequestGraphQLBody: expected 'String' as data type for `body.graphql.query` field but got 'JSON'"},
      {R"({"mode":"graphql","graphql":{"query":"q"}})", "toRequestGraphQLBody: missing `body.graphql.variables` field."},
      {R"({"mode":"graphql","graphql":{"query":"q","variables":{"first":1}}})",
       "toRequestGraphQLBody: expected 'String' as data type for `body.graphql.variables` field but got 'JSON'"},
  };
  for (const Case& c : kCases) EXPECT_EQ(RequestError(R"("header":[],"url":"u","body":)" + c.body), c.error) << c.body;
}

TEST_F(PostmanRepoTest, AFailedRequestCarriesItsRawItemAndTheOthersGoOn) {
  // The blank after the first comma is there on purpose: Raw must return the item exactly as it
  // stands in the file, and JSON written out again from the parsed value could lose that blank.
  const std::string bad = R"({"name":"bad", "request":{"header":[],"body":{"mode":"stream"}}})";
  auto walk = Walk(Collection(Request(R"("header":[],"url":"a")") + "," + bad + "," + Request(R"("header":[],"url":"b")")));
  ASSERT_TRUE(walk) << walk.error().Text();
  ASSERT_EQ(walk->Inputs.size(), 3u);
  // The bad item sits between two good ones, so this and the last check show that neither side is
  // affected and that the order holds.
  EXPECT_EQ((*walk->Inputs[0]->Steps)[0]->URL, "a");
  const types::ScenarioInput& failed = *walk->Inputs[1];
  EXPECT_EQ(failed.Raw, bad);
  EXPECT_EQ(failed.Error.Text(), "toNodeRequestType: provided mode value 'stream' is not currently supported");
  // A failed input carries the raw text and the error and nothing else. Code that reads inputs
  // must look at the error before it uses the reference, the parent or the steps, since the
  // reference and steps are unset and the parent is null.
  EXPECT_EQ(failed.Title, "");
  EXPECT_FALSE(failed.RefID.has_value());
  EXPECT_EQ(failed.Parent, nullptr);
  EXPECT_FALSE(failed.Steps.has_value());
  EXPECT_EQ((*walk->Inputs[2]->Steps)[0]->URL, "b");
}

// ---- Scripts ----

TEST_F(PostmanRepoTest, ScriptsFromEvents) {
  // Several events listen for the same name here. The later usable one replaces the earlier, they
  // are not joined: "first" is gone and the result is "second\nline". The name is matched with its
  // case, and an entry that is no object is passed over.
  auto input = Only(R"({"name":"R","request":{"header":[]},"event":[
      {"listen":"test","script":{"exec":["first"]}},
      {"listen":"Prerequest","script":{"exec":["ignored"]}},
      {"listen":"prerequest","script":{"exec":"not an array"}},
      "junk",
      {"listen":"prerequest","script":{"exec":["a", 1.50, "b"]}},
      {"listen":"test","script":{"exec":["second","line"]}}]})");
  const auto& step = (*input->Steps)[0];
  // The lines of one `exec` array are joined with a line break and none is added at the end. The
  // number among them is taken as its text in the file.
  EXPECT_EQ(step->BeforeScript, "a\n1.50\nb");
  EXPECT_EQ(step->AfterScript, "second\nline");
  // Without events both scripts are set to empty text. Comparing an unset optional with "" would
  // be false, so these checks tell the two apart.
  auto plain = Step(R"("header":[])");
  EXPECT_EQ(plain->BeforeScript, "");
  EXPECT_EQ(plain->AfterScript, "");
}

// ---- Authentication ----

// The step's authentication for `auth` (the text of a request's `auth` member).
class PostmanAuthTest : public PostmanRepoTest {
 protected:
  // The argument is pasted in as the value of the `auth` member, so it has to be JSON text itself,
  // including the braces or the word null.
  std::string Auth(const std::string& auth) {
    return Dump(Step(R"("header":[],"url":"u","auth":)" + auth)->Authentication);
  }
};

// The settings of a kind may be a list of key and value pairs or a plain object. Both spellings
// run against one expected string, so a setting read in one form but not in the other fails.
TEST_F(PostmanAuthTest, ListAndObjectFormsGiveTheSameRecord) {
  struct Case {
    std::string type;
    std::string list;
    std::string object;
    std::string want;
  };
  // The callback comes from the base URL the repo was made with. The `redirect_uri` in the oauth2
  // case points elsewhere to show that the file's own value is not taken over.
  const std::string callback = "http://localhost:2020/oauth2/callback";
  // Some settings change their sense on the way: `disableRetryRequest` true becomes a retry flag
  // of false, `addAuthDataToQuery` true becomes QUERY_STRING, and `addParamsToHeader` false
  // becomes BODY. For an API key the first field printed is the value and the second the name
  // under which it is sent, so key X-K with value v reads v|X-K. The oauth2 challenge method stays
  // SHA_256 although the file says "plain".
  const Case kCases[] = {
      {"basic", R"([{"key":"username","value":"u"},{"key":"password","value":"p"}])",
       R"({"username":"u","password":"p"})", "auth:BASIC_AUTH basic{u|p|Basic|Authorization}"},
      {"bearer", R"([{"key":"token","value":"t"}])", R"({"token":"t"})",
       "auth:BEARER_TOKEN bearer{t|Bearer|Authorization}"},
      {"apikey", R"([{"key":"key","value":"X-K"},{"key":"value","value":"v"},{"key":"in","value":"Header"}])",
       R"({"key":"X-K","value":"v","in":"Header"})", "auth:API_KEY apikey{v|X-K|HEADER}"},
      {"awsv4",
       R"([{"key":"accessKey","value":"a"},{"key":"secretKey","value":"s"},{"key":"region","value":"r"},{"key":"service","value":"sv"},{"key":"addAuthDataToQuery","value":true}])",
       R"({"accessKey":"a","secretKey":"s","region":"r","service":"sv","addAuthDataToQuery":true})",
       R"(auth:AWS_SIGNATURE aws{r|sv|a|s|""|QUERY_STRING})"},
      {"ntlm",
       R"([{"key":"username","value":"u"},{"key":"password","value":"p"},{"key":"domain","value":"d"},{"key":"disableRetryRequest","value":true}])",
       R"({"username":"u","password":"p","domain":"d","disableRetryRequest":true})",
       R"(auth:NTLM ntlm{1|"u"|"p"|"d"|""|false})"},
      {"edgegrid",
       R"([{"key":"accessToken","value":"at"},{"key":"clientToken","value":"ct"},{"key":"clientSecret","value":"cs"},{"key":"baseURL","value":"b"},{"key":"maxBodySize","value":131072}])",
       R"({"accessToken":"at","clientToken":"ct","clientSecret":"cs","baseURL":"b","maxBodySize":131072})",
       R"(auth:AKAMAI_EDGEGRID edgegrid{"at"|"ct"|"cs"|""|""|"b"|""|"131072"})"},
      {"oauth1",
       R"([{"key":"signatureMethod","value":"hmac-sha256"},{"key":"consumerKey","value":"ck"},{"key":"consumerSecret","value":"cs"},{"key":"token","value":"t"},{"key":"tokenSecret","value":"ts"},{"key":"callback","value":"cb"},{"key":"includeBodyHash","value":true},{"key":"addParamsToHeader","value":false},{"key":"realm","value":"r"}])",
       R"({"signatureMethod":"hmac-sha256","consumerKey":"ck","consumerSecret":"cs","token":"t","tokenSecret":"ts","callback":"cb","includeBodyHash":true,"addParamsToHeader":false,"realm":"r"})",
       R"(auth:OAUTH1 oauth1{TWO_LEGGED|HMAC_SHA256|ck|"cs"|""|""|"t"|"ts"|""|POST|""|""|POST|"cb"|""|""|""|0|""|"r"|true|false|false|true|""|BODY})"},
      {"oauth2",
       R"([{"key":"grant_type","value":"client_credentials"},{"key":"client_authentication","value":"body"},{"key":"accessTokenUrl","value":"https://a/t"},{"key":"clientId","value":"id"},{"key":"redirect_uri","value":"https://elsewhere/cb"},{"key":"challengeAlgorithm","value":"plain"}])",
       R"({"grant_type":"client_credentials","client_authentication":"body","accessTokenUrl":"https://a/t","clientId":"id","redirect_uri":"https://elsewhere/cb","challengeAlgorithm":"plain"})",
       "auth:OAUTH2 oauth2{null|CLIENT_CREDENTIALS|REUSE_TILL_EXPIRES||" + callback +
           "|https://a/t|id||||BODY|SHA_256||||}"},
  };
  for (const Case& c : kCases) {
    // The kind is used twice, as the type and as the name of the member with the settings. For
    // basic this builds {"type":"basic","basic":[...]}.
    EXPECT_EQ(Auth(R"({"type":")" + c.type + R"(",")" + c.type + R"(":)" + c.list + "}"), c.want) << c.type;
    EXPECT_EQ(Auth(R"({"type":")" + c.type + R"(",")" + c.type + R"(":)" + c.object + "}"), c.want) << c.type;
  }
  // Reading element 0 is sound here: the message is built when the check fails, and it fails when
  // the list has an element.
  EXPECT_TRUE(Warnings().empty()) << Warnings()[0];
}

TEST_F(PostmanAuthTest, KindsWithoutSettings) {
  struct Case {
    std::string auth;
    std::string want;
  };
  // No type, an unknown type and "inherit" all end as NOT_SET, without a warning. "noauth" is kept
  // apart from them as NO_AUTH, a choice the file makes explicitly. For "nTlM" the settings are
  // still found under the lower-case member name.
  const Case kCases[] = {
      {"{}", "auth:NOT_SET"},
      {"null", "auth:NOT_SET"},
      {R"({"type":"noauth"})", "auth:NO_AUTH"},
      {R"({"type":"inherit"})", "auth:NOT_SET"},
      {R"({"type":"hawk","hawk":[]})", "auth:NOT_SET"},
      {R"({"type":"nTlM","ntlm":[]})", R"(auth:NTLM ntlm{1|""|""|""|""|true})"},  // kinds in any case
  };
  for (const Case& c : kCases) EXPECT_EQ(Auth(c.auth), c.want) << c.auth;
  // A request without an `auth` member gives the same record as an empty one, not a null pointer.
  EXPECT_EQ(Dump(Step(R"("header":[],"url":"u")")->Authentication), "auth:NOT_SET");
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(PostmanAuthTest, BlankRecordsAndTheirWarnings) {
  struct Case {
    std::string auth;
    std::string want;
    std::string warning;
  };
  const std::string callback = "http://localhost:2020/oauth2/callback";
  // Settings that are missing and settings of the wrong type give the same blank record and differ
  // in the warning. A member that is there but null counts as the wrong type, not as missing.
  // Blank is not the same as empty: ntlm without settings has each field unset, whereas ntlm with
  // an empty list gets its defaults, as the next tests show.
  const Case kCases[] = {
      {R"({"type":7})", "auth:NOT_SET",
       "toAuthType: expected the `auth.type` field with data type of 'String' field but got 'Number'"},
      {R"({"type":"basic"})", "auth:BASIC_AUTH basic{||Basic|Authorization}", "toBasicAuth: missing `auth.basic` field."},
      {R"({"type":"basic","basic":true})", "auth:BASIC_AUTH basic{||Basic|Authorization}",
       "toBasicAuth: expected 'Array or Object' as data type for `auth.basic` field but got 'True'"},
      {R"({"type":"bearer"})", "auth:BEARER_TOKEN bearer{|Bearer|Authorization}",
       "toBearerTokenAuthentication: missing `auth.bearer` field."},
      {R"({"type":"bearer","bearer":"t"})", "auth:BEARER_TOKEN bearer{|Bearer|Authorization}",
       "toBearerTokenAuthentication: expected 'Array or Object' as data type for `auth.bearer` field but got 'String'"},
      {R"({"type":"apikey"})", "auth:API_KEY apikey{||QUERY_STRING}", "toAPIKeyAuthentication: missing `auth.apikey` field."},
      {R"({"type":"apikey","apikey":1})", "auth:API_KEY apikey{||QUERY_STRING}",
       "toAPIKeyAuthentication: expected 'Array or Object' as data type for `auth.apikey` field but got 'Number'"},
      {R"({"type":"awsv4"})", "auth:AWS_SIGNATURE aws{||||null|HEADER}",
       "toAwsSignatureAuthentication: missing `auth.awsv4` field."},
      {R"({"type":"awsv4","awsv4":null})", "auth:AWS_SIGNATURE aws{||||null|HEADER}",
       "toAwsSignatureAuthentication: expected 'Array or Object' as data type for `auth.awsv4` field but got 'Null'"},
      {R"({"type":"ntlm"})", "auth:NTLM ntlm{null|null|null|null|null|null}", "toNTLMAuthentication: missing `auth.ntlm` field."},
      {R"({"type":"ntlm","ntlm":"x"})", "auth:NTLM ntlm{null|null|null|null|null|null}",
       "toNTLMAuthentication: expected 'Object or Array' as data type for `auth.ntlm` field but got 'String'"},
      {R"({"type":"edgegrid"})", "auth:AKAMAI_EDGEGRID edgegrid{null|null|null|null|null|null|null|null}",
       "toAkamaiEdgeGridAuthentication: missing `auth.edgegrid` field."},
      {R"({"type":"edgegrid","edgegrid":false})", "auth:AKAMAI_EDGEGRID edgegrid{null|null|null|null|null|null|null|null}",
       "toAkamaiEdgeGridAuthentication: expected 'Object or Array' as data type for `auth.edgegrid` field but got 'False'"},
      {R"({"type":"oauth1"})",
       "auth:OAUTH1 oauth1{TWO_LEGGED|PLAINTEXT||null|null|null|null|null|null|null|null|null|null|null|null|null|null|"
       "null|null|null|null|null|null|null|null|null}",
       "toOAuth1Authentication: missing `auth.oauth1` field."},
      {R"({"type":"oauth1","oauth1":2})",
       "auth:OAUTH1 oauth1{TWO_LEGGED|PLAINTEXT||null|null|null|null|null|null|null|null|null|null|null|null|null|null|"
       "null|null|null|null|null|null|null|null|null}",
       "toOAuth1Authentication: expected 'Array or Object' as data type for `auth.oauth1` field but got 'Number'"},
      {R"({"type":"oauth2"})",
       "auth:OAUTH2 oauth2{null|AUTHORIZATION_CODE|REUSE_TILL_EXPIRES||" + callback + "||||||BASIC_AUTH_HEADER|SHA_256||||}",
       "toAuth2Authentication: missing `auth.oauth2` field."},
      {R"({"type":"oauth2","oauth2":"x"})",
       "auth:OAUTH2 oauth2{null|AUTHORIZATION_CODE|REUSE_TILL_EXPIRES||" + callback + "||||||BASIC_AUTH_HEADER|SHA_256||||}",
       "toAuth2Authentication: expected 'Array or Object' as data type for `auth.oauth2` field but got 'String'"},
  };
  for (const Case& c : kCases) {
    // Needed because the next comparison expects exactly one warning for this case; those of the
    // earlier cases would still be in the list.
    factory_.Clear();
    EXPECT_EQ(Auth(c.auth), c.want) << c.auth;
    EXPECT_EQ(Warnings(), std::vector<std::string>{c.warning}) << c.auth;
  }
}

TEST_F(PostmanAuthTest, MissingEntriesAndOddLists) {
  struct Case {
    std::string auth;
    std::string want;
    std::vector<std::string> warnings;
  };
  // A key repeated in a list is overwritten with a warning, the same in an object without one. A
  // list entry with a key but no value still counts as given: the bearer case with {"key":"token"}
  // warns about the missing `value` and not about a missing token. An API key without a name gets
  // api_key. For oauth1, `disableHeaderEncoding` false turns parameter encoding on, and the
  // unknown RSA-SHA384 falls back to PLAINTEXT.
  const Case kCases[] = {
      {R"({"type":"basic","basic":[]})", "auth:BASIC_AUTH basic{||Basic|Authorization}",
       {"toBasicAuth: missing `username` field", "toBasicAuth: missing `password` field."}},
      {R"({"type":"bearer","bearer":{}})", "auth:BEARER_TOKEN bearer{|Bearer|Authorization}",
       {"toBearerTokenAuthentication: missing `token` field"}},
      {R"({"type":"apikey","apikey":[{"key":"value","value":"v"}]})", "auth:API_KEY apikey{v|api_key|QUERY_STRING}",
       {"toAPIKeyAuthentication: missing `key` field.", "toAPIKeyAuthentication: missing `in` field."}},
      {R"({"type":"apikey","apikey":{"key":"k","in":"query"}})", "auth:API_KEY apikey{|k|QUERY_STRING}",
       {"toAPIKeyAuthentication: missing `value` field."}},
      {R"({"type":"bearer","bearer":[{"key":"token","value":"one"},{"key":"token","value":"two"}]})",
       "auth:BEARER_TOKEN bearer{two|Bearer|Authorization}",
       {"toMap: duplicate value was identified for the key 'token'. overwriting the value."}},
      {R"({"type":"bearer","bearer":{"token":"one","token":"two"}})", "auth:BEARER_TOKEN bearer{two|Bearer|Authorization}",
       {}},  // an object repeating a key: the last wins, silently
      {R"({"type":"bearer","bearer":["x",{"value":"v"},{"key":"token"},{"key":1,"value":"n"}]})",
       "auth:BEARER_TOKEN bearer{|Bearer|Authorization}",
       {"toMap: expected item at index '0' to have 'Object' as the type but got 'String'",
        "toMap: missing field `key` at index '1'", "toMap: missing field `value` at index '2'",
        "toMap: expected the `key` field at index '3' to have 'String' as the type but got 'Number'"}},
      {R"({"type":"awsv4","awsv4":[{"key":"addAuthDataToQuery","value":"True"}]})",
       R"(auth:AWS_SIGNATURE aws{||||""|HEADER})", {}},  // only the exact text "true" counts
      {R"({"type":"ntlm","ntlm":[]})", R"(auth:NTLM ntlm{1|""|""|""|""|true})", {}},
      {R"({"type":"oauth1","oauth1":[{"key":"signatureMethod","value":"RSA-SHA384"},{"key":"disableHeaderEncoding","value":false}]})",
       R"(auth:OAUTH1 oauth1{TWO_LEGGED|PLAINTEXT||""|""|""|""|""|""|POST|""|""|POST|""|""|""|""|0|""|""|false|false|true|true|""|HEADER})",
       {}},
      {R"({"type":"oauth2","oauth2":{"grant_type":"Authorization_Code_With_PKCE","client_authentication":"header"}})",
       "auth:OAUTH2 oauth2{null|AUTHORIZATION_CODE_WITH_PKCE|REUSE_TILL_EXPIRES||http://localhost:2020/oauth2/callback||||||"
       "BASIC_AUTH_HEADER|SHA_256||||}",
       {}},
  };
  for (const Case& c : kCases) {
    // Some cases expect no warning at all, which can be checked just with an empty list to start
    // from.
    factory_.Clear();
    EXPECT_EQ(Auth(c.auth), c.want) << c.auth;
    EXPECT_EQ(Warnings(), c.warnings) << c.auth;
  }
}

TEST_F(PostmanAuthTest, SignatureMethodsAndGrantTypes) {
  // Letter case does not matter but the hyphens do: HMAC_SHA1, the spelling of the result, is not
  // accepted as input and becomes PLAINTEXT.
  const std::map<std::string, std::string> kMethods = {
      {"HMAC-SHA1", "HMAC_SHA1"},     {"hmac-sha256", "HMAC_SHA256"}, {"HMAC-SHA512", "HMAC_SHA512"},
      {"rsa-sha1", "RSA_SHA1"},       {"RSA-SHA256", "RSA_SHA256"},   {"RSA-SHA512", "RSA_SHA512"},
      {"PLAINTEXT", "PLAINTEXT"},     {"HMAC_SHA1", "PLAINTEXT"},
  };
  for (const auto& [text, want] : kMethods) {
    auto step = Step(R"("header":[],"auth":{"type":"oauth1","oauth1":{"signatureMethod":")" + text + R"("}})");
    EXPECT_EQ(step->Authentication->Oauth1->SignatureMethod.String(), want) << text;
  }
  // An unknown grant such as device_code falls back to AUTHORIZATION_CODE without failing the
  // request. One name changes: password_credentials becomes RESOURCE_OWNER_PASSWORD.
  const std::map<std::string, std::string> kGrants = {
      {"implicit", "IMPLICIT"},
      {"CLIENT_CREDENTIALS", "CLIENT_CREDENTIALS"},
      {"password_credentials", "RESOURCE_OWNER_PASSWORD"},
      {"authorization_code_with_pkce", "AUTHORIZATION_CODE_WITH_PKCE"},
      {"authorization_code", "AUTHORIZATION_CODE"},
      {"device_code", "AUTHORIZATION_CODE"},
  };
  for (const auto& [text, want] : kGrants) {
    // The grant is given in the list form, while the signature methods above use the object form.
    auto step = Step(R"("header":[],"auth":{"type":"oauth2","oauth2":[{"key":"grant_type","value":")" + text + R"("}]})");
    EXPECT_EQ(step->Authentication->Oauth2->GrantType.String(), want) << text;
  }
}

// ---- The walk and the folders ----

TEST_F(PostmanRepoTest, InputsDepthFirstAndFoldersInPreOrder) {
  // The item named C has both an `item` array and a `request`. The array decides: it becomes a
  // folder, although an empty one, and its request gives no input.
  const std::string text = Collection(
      R"({"name":"one","request":{"header":[],"url":"1"}},
         {"name":"A","item":[
            {"name":"two","request":{"header":[],"url":"2"}},
            {"name":"B","item":[{"name":"three","request":{"method":"post","header":[],"url":"3"}}]},
            {"name":"four","request":{"header":[],"url":"4"}}]},
         {"name":"C","item":[],"request":{"header":[],"url":"ignored"}},
         {"name":"five","request":{"header":[],"url":"5"}})");
  auto walk = Walk(text);
  ASSERT_TRUE(walk) << walk.error().Text();
  std::vector<std::string> titles, refs, parents, folders;
  for (const auto& input : walk->Inputs) {
    titles.push_back(input->Title);
    // Reading the reference without a test relies on each of these requests converting, as a
    // failed one has none.
    refs.push_back(*input->RefID);
    parents.push_back(input->Parent->String());
  }
  for (const auto& folder : walk->Folders) folders.push_back(folder->String());
  EXPECT_EQ(titles, (std::vector<std::string>{"one", "two", "three", "four", "five"}));
  EXPECT_EQ(refs, (std::vector<std::string>{"c:GET:1", "c\u2192a:GET:2", "c\u2192a\u2192b:POST:3", "c\u2192a:GET:4",
                                            "c:GET:5"}));
  EXPECT_EQ(parents, (std::vector<std::string>{"C", "C.A", "C.A.B", "C.A", "C"}));
  // A folder comes before the folders inside it, and the collection's own node is first. C.C is
  // listed although it holds nothing.
  EXPECT_EQ(folders, (std::vector<std::string>{"C", "C.A", "C.A.B", "C.C"}));
  EXPECT_EQ(walk->Folders[1], walk->Inputs[1]->Parent);  // the inputs point at the nodes the walk returns

  auto only_folders = repo_.ToFolders(ParseJson(text));
  ASSERT_TRUE(only_folders) << only_folders.error().Text();
  std::vector<std::string> again;
  for (const auto& folder : *only_folders) again.push_back(folder->String());
  EXPECT_EQ(again, folders);
  // ToFolders gives the same names in the same order but builds its own nodes, so folders from the
  // two calls must not be matched by pointer.
  EXPECT_NE((*only_folders)[0], walk->Folders[0]);  // made anew
}

TEST_F(PostmanRepoTest, AnItemThatIsNeitherFolderNorRequestFailsTheWholeWalk) {
  const std::string good = R"({"name":"ok","request":{"header":[],"url":"u"}})";
  // The bad element is tried beside a good request, two folders further down, as a number inside a
  // folder, and as an `item` that is an object or is absent. The last text is empty. A `request`
  // that is a plain string does not count as a request here.
  const std::string kCases[] = {
      Collection(good + ",{}"),
      Collection(good + R"(,{"name":"s","request":"https://example.test"})"),
      Collection(good + R"(,{"name":"F","item":[)" + good + R"(,{"name":"deep","item":[{"item":{}}]}]})"),
      Collection(good + R"(,{"name":"F","item":[7]})"),
      R"({"info":{"name":"C","schema":")" + std::string(kPostmanCollectionSchemaV210) + R"("},"item":{}})",
      R"({"info":{"name":"C","schema":")" + std::string(kPostmanCollectionSchemaV210) + R"("}})",
      "",
  };
  for (const std::string& text : kCases) {
    auto walk = Walk(text);
    // It is all or nothing: the good request in front of the bad element is not returned. Compare
    // a bad body, which fails its own request and leaves the walk successful.
    ASSERT_FALSE(walk) << text;
    EXPECT_EQ(walk.error().Text(), kInvalid) << text;
  }
}

// With a `request` and no `item` at the top level the document itself is taken as one request, so
// there is no folder to hang it on.
TEST_F(PostmanRepoTest, ATopLevelRequestGivesOneInputWithoutParent) {
  auto walk = Walk(R"({"info":{"name":"C","schema":")" + std::string(kPostmanCollectionSchemaV210) +
                   R"("},"name":"solo","request":{"method":"put","header":[],"url":"https://x.test/a"}})");
  ASSERT_TRUE(walk) << walk.error().Text();
  EXPECT_TRUE(walk->Folders.empty());
  ASSERT_EQ(walk->Inputs.size(), 1u);
  // The folder path is empty without a parent, and the reference therefore begins with the colon
  // that follows it.
  EXPECT_EQ(walk->Inputs[0]->RefID, ":PUT:https://x.test/a");
  EXPECT_EQ(walk->Inputs[0]->Parent, nullptr);
  EXPECT_EQ(walk->Inputs[0]->Title, "solo");
  // For a lone request ToFolders succeeds with an empty list. A value that holds nothing is an
  // error instead, with a text of its own.
  auto folders = repo_.ToFolders(ParseJson(R"({"request":{}})"));
  ASSERT_TRUE(folders);
  EXPECT_TRUE(folders->empty());
  EXPECT_EQ(repo_.ToFolders(JsonValue()).error().Text(), "toFolders: provided node is nil.");
}

TEST_F(PostmanRepoTest, DeepNestingGivesAClearErrorQuickly) {
  // Far beyond the bound of 100, so code that went down all levels by recursion would risk running
  // out of stack before it could report anything.
  constexpr int kLevels = 100000;
  std::string text = R"({"info":{"name":"C","schema":")" + std::string(kPostmanCollectionSchemaV210) + R"("},"item":[)";
  // One level adds 9 characters to open and 2 to close, 11 together, so 12 for each level covers
  // the whole text without growing it again.
  text.reserve(text.size() + kLevels * 12);
  for (int level = 0; level < kLevels; ++level) text += R"({"item":[)";
  text += R"({"request":{"header":[]}})";
  for (int level = 0; level < kLevels; ++level) text += "]}";
  text += "]}";
  // Taken after the text is built, so the limit below covers parsing and walking it twice, not
  // writing it. The steady clock does not jump when the system time is changed.
  auto started = std::chrono::steady_clock::now();
  auto walk = Walk(text);
  ASSERT_FALSE(walk);
  // Nesting past the bound has its own text, so a user can tell it from a file that is not shaped
  // like a collection. ToFolders has to stop at the same depth, under its own name.
  EXPECT_EQ(walk.error().Text(), "toScenarioInputs: folders are nested deeper than 100 levels");
  auto folders = repo_.ToFolders(ParseJson(text));
  ASSERT_FALSE(folders);
  EXPECT_EQ(folders.error().Text(), "toFolders: folders are nested deeper than 100 levels");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(90));
}

TEST_F(PostmanRepoTest, NestingAtTheBoundIsRead) {
  std::string text = R"({"info":{"name":"C","schema":")" + std::string(kPostmanCollectionSchemaV210) + R"("},"item":[)";
  // The loop starts at 1 because the collection itself is the first level. With a bound of 3 it
  // would open two folders, which makes three levels together with the top.
  for (int level = 1; level < kPostmanMaxFolderDepth; ++level) text += R"({"name":"f","item":[)";
  text += R"({"request":{"header":[],"url":"u"}})";
  for (int level = 1; level < kPostmanMaxFolderDepth; ++level) text += "]}";
  text += "]}";
  auto walk = Walk(text);
  ASSERT_TRUE(walk) << walk.error().Text();
  // One folder for each level and nothing cut off. Together with the test above this fixes the
  // bound from both sides.
  EXPECT_EQ(walk->Folders.size(), static_cast<std::size_t>(kPostmanMaxFolderDepth));
  ASSERT_EQ(walk->Inputs.size(), 1u);
  // Levels count from 1 at the top, so the innermost folder has the bound as its level.
  EXPECT_EQ(walk->Inputs[0]->Parent->Level(), kPostmanMaxFolderDepth);
}

TEST_F(PostmanRepoTest, FolderNames) {
  struct Case {
    std::string text;
    std::string name;
  };
  // A `name` that is present wins even when it is empty or null; the folder then has an empty name
  // and nothing is logged. "Untitled Folder" is used when both `name` and `info.name` are absent.
  const Case kCases[] = {
      {Collection(""), "C"},
      {Collection("", R"("name":"Own")"), "Own"},  // the top level's own name wins over info.name
      {Collection("", R"("name":"")"), ""},
      {Collection("", R"("name":null)"), ""},
      {R"({"item":[]})", "Untitled Folder"},
  };
  for (const Case& c : kCases) {
    auto walk = Walk(c.text);
    ASSERT_TRUE(walk) << c.text;
    ASSERT_EQ(walk->Folders.size(), 1u) << c.text;
    EXPECT_TRUE(walk->Inputs.empty());
    EXPECT_EQ(walk->Folders[0]->Name(), c.name) << c.text;
  }
  // The list is not cleared between the cases, so this also proves that the first four did not
  // warn.
  EXPECT_EQ(Warnings(),
            std::vector<std::string>{"toFolder: could not resolve folder name via `info.name` or `name` fields."});
}

TEST_F(PostmanRepoTest, FolderVariablesAuthAndScripts) {
  struct Case {
    std::string extra;
    std::string dump;
    std::vector<std::string> warnings;
  };
  // A variable whose value is a number costs the folder all its variables, a good one at index 0
  // included, while a number as the key is turned into text with a warning. A missing key or value
  // becomes empty text and the variable stays. A folder without `auth` has a null pointer, but one
  // with an empty or null `auth` has a record of type NOT_SET.
  const Case kCases[] = {
      {R"("variable":[{"key":"a","value":"1"},{"key":"b","value":"2","disabled":true},{"key":"c","value":"3","disabled":"true"}])",
       R"(folder:C path:c auth:null vars:a="1"/WORKSPACE/INCLUDED;b="2"/WORKSPACE/EXCLUDED;c="3"/WORKSPACE/INCLUDED; before: after:)",
       {}},
      {R"("variable":[{"key":"a","value":"1"},{"key":"n","value":1.50}])", "folder:C path:c auth:null vars:null before: after:",
       {"toFolder: unable to resolve variables. error was: toNodeVariables: expected 'String' as the data type for "
        "`value` field at index 1, but got 'Number'"}},
      {R"("variable":["x",{"value":"v"},{"key":7,"value":"w"},{"key":"k"}])",
       R"(folder:C path:c auth:null vars:="v"/WORKSPACE/INCLUDED;7="w"/WORKSPACE/INCLUDED;k=""/WORKSPACE/INCLUDED; before: after:)",
       {"toNodeVariables: expected the variable at index '0' with data type of 'Object' field but got 'String'",
        "toNodeVariables: missing field `key` at index 1",
        "toNodeVariables: expected 'String' as the data type for `key` field at index 2, but got 'Number'",
        "toNodeVariables: missing field `value` at index 3"}},
      {R"("variable":{"a":"1"})", "folder:C path:c auth:null vars:null before: after:",
       {"toNodeVariables: expected variables field to have 'Array' type but got 'JSON'"}},
      {R"("variable":[])", "folder:C path:c auth:null vars:null before: after:", {}},
      {R"("auth":{})", "folder:C path:c auth:NOT_SET vars:null before: after:", {}},
      {R"("auth":null)", "folder:C path:c auth:NOT_SET vars:null before: after:", {}},
      {R"("auth":{"type":"bearer","bearer":[{"key":"token","value":"t"}]})",
       "folder:C path:c auth:BEARER_TOKEN bearer{t|Bearer|Authorization} vars:null before: after:", {}},
      {R"("event":[{"listen":"prerequest","script":{"exec":["a","b"]}},{"listen":"test","script":{"exec":["c"]}}])",
       "folder:C path:c auth:null vars:null before:a\nb after:c", {}},
  };
  for (const Case& c : kCases) {
    // Each case brings its own list of warnings, several of them empty, so the earlier ones have
    // to go.
    factory_.Clear();
    auto walk = Walk(Collection("", c.extra));
    ASSERT_TRUE(walk) << c.extra;
    EXPECT_EQ(Dump(*walk->Folders[0]), c.dump) << c.extra;
    EXPECT_EQ(Warnings(), c.warnings) << c.extra;
  }
}

// ---- The hand-written fixture ----

TEST_F(PostmanRepoTest, Fixture) {
  // Reads a complete file, so the rules tested one by one above are seen working together.
  JsonValue doc = ParseJson(testing::ReadFileBytes(testing::FixturePath("postman/collection-v2.1.json")));
  ASSERT_TRUE(repo_.IsPostmanCollectionFile(doc));
  auto walk = repo_.ToScenarioInputs(doc);
  ASSERT_TRUE(walk) << walk.error().Text();

  std::vector<std::string> folders;
  for (const auto& folder : walk->Folders) folders.push_back(Dump(*folder));
  // The folder named Admin has no `auth` of its own and keeps a null pointer: the walk does not
  // copy the settings of the folder above it.
  EXPECT_EQ(folders,
            (std::vector<std::string>{
                "folder:Corvantis Sample path:corvantis-sample auth:BEARER_TOKEN bearer{{{token}}|Bearer|Authorization} "
                "vars:host=\"api.example.test\"/WORKSPACE/INCLUDED;legacy=\"old\"/WORKSPACE/EXCLUDED;empty=\"\"/"
                "WORKSPACE/INCLUDED; before:pm.variables.set('started', Date.now());\nconsole.log('before'); "
                "after:pm.test('status', () => pm.response.to.be.ok);",
                "folder:Corvantis Sample.Users path:corvantis-sample\u2192users auth:API_KEY apikey{{{apiKey}}|X-Api-Key|HEADER} "
                "vars:null before: after:",
                "folder:Corvantis Sample.Users.Admin path:corvantis-sample\u2192users\u2192admin auth:null vars:null before: after:",
            }));

  ASSERT_EQ(walk->Inputs.size(), 9u);
  std::vector<std::string> titles;
  for (const auto& input : walk->Inputs) titles.push_back(input->Title);
  // The last title is empty because that request failed to convert. The sixth has no usable name
  // and shows the title made of method and URL, query text included.
  EXPECT_EQ(titles, (std::vector<std::string>{"List admins", "Create user", "Upload avatar", "Login form", "Search users",
                                              "PATCH {{baseUrl}}/users/1?notify=true", "Token", "a<b & c", ""}));

  // The URL stops before the query because it is built from its parts; the parameters are in the
  // list below it, the switched-off one marked.
  EXPECT_EQ(Dump(*walk->Inputs[0]),
            "title:List admins\nref:\"corvantis-sample\u2192users\u2192admin:GET:https://{{host}}:8443/api/admins\"\n"
            "parent:Corvantis Sample.Users.Admin\nerror:\nraw:\n"
            "step 0 List admins GET https://{{host}}:8443/api/admins NONE\n"
            " headers:[Accept=application/json;X-Debug=1(off);]\n"
            " params:[page=1;size=;draft=true(off);]\n"
            " body{json:null xml:null html:null text:null js:null gq:null gv:null form:null}\n"
            " auth:NOT_SET\n before:\"\"\n after:\"pm.expect(pm.response.code).to.eql(200);\"\n");
  // The JSON body is carried as text and not parsed and written again, so the blanks and the 1.50
  // stay as they are in the file.
  EXPECT_EQ(Dump(*walk->Inputs[1]),
            "title:Create user\nref:\"corvantis-sample:POST:{{baseUrl}}/users\"\nparent:Corvantis Sample\nerror:\nraw:\n"
            "step 0 Create user POST {{baseUrl}}/users JSON\n"
            " headers:[Content-Type=application/json;]\n params:null\n"
            " body{json:\"{\"name\": \"Ada\", \"score\": 1.50}\" xml:null html:null text:null js:null gq:null gv:null "
            "form:null}\n"
            " auth:BASIC_AUTH basic{admin|s3cret|Basic|Authorization}\n before:\"\"\n after:\"\"\n");
  const auto& upload = (*walk->Inputs[2]->Steps)[0];
  EXPECT_EQ(upload->Type.String(), "FORMDATA");
  EXPECT_EQ(Dump(upload->Body),
            "body{json:null xml:null html:null text:null js:null gq:null gv:null form:[caption=me/TEXT;avatar=/tmp/"
            "avatar.png/FILE;]}");
  // The weight is a number in the form and still reads 1.50, taken from the file's text and not
  // from a rounded value.
  const auto& login = (*walk->Inputs[3]->Steps)[0];
  EXPECT_EQ(login->Type.String(), "XWWWFORMURLENCODED");
  EXPECT_EQ(Dump(login->Body),
            "body{json:null xml:null html:null text:null js:null gq:null gv:null form:[user=ada/TEXT;weight=1.50/TEXT;"
            "remember=yes/TEXT(off);]}");
  const auto& search = (*walk->Inputs[4]->Steps)[0];
  EXPECT_EQ(search->Type.String(), "GRAPHQL");
  EXPECT_EQ(search->Body->GraphqlQuery, "query { users { id } }");
  EXPECT_EQ(search->Body->GraphqlVariables, "{\"first\": 10}");
  const auto& patch = (*walk->Inputs[5]->Steps)[0];
  // Here the URL is a plain string, so its query stays inside it and there is no parameter list.
  EXPECT_EQ(patch->Method.String(), "PATCH");
  EXPECT_EQ(patch->URL, "{{baseUrl}}/users/1?notify=true");
  EXPECT_FALSE(patch->Params.has_value());
  EXPECT_EQ(Dump((*walk->Inputs[6]->Steps)[0]->Authentication),
            "auth:OAUTH2 oauth2{null|CLIENT_CREDENTIALS|REUSE_TILL_EXPIRES||http://localhost:2020/oauth2/callback|"
            "https://auth.example.test/token|corvantis-client|{{clientSecret}}|read write||BODY|SHA_256||||}");
  // The reference holds the characters < and & as they are; nothing is escaped for markup or for
  // JSON.
  EXPECT_EQ(*walk->Inputs[7]->RefID, "corvantis-sample:GET:{{baseUrl}}/compare?left=a<b&right=c");
  // The one request of the file that cannot be converted. It still has its place as the ninth
  // input, with the error in it.
  const types::ScenarioInput& stream = *walk->Inputs[8];
  EXPECT_EQ(stream.Error.Text(), "toNodeRequestType: provided mode value 'stream' is not currently supported");
  EXPECT_FALSE(stream.Steps.has_value());
  // The raw text is a complete JSON object by itself, from brace to brace without blanks around
  // it, so the item can be parsed again on its own.
  EXPECT_EQ(ParseJson(stream.Raw).Get("name").Text(), "Stream upload");
  EXPECT_EQ(stream.Raw.front(), '{');
  EXPECT_EQ(stream.Raw.back(), '}');
  // The variable "empty" has no value; everything else is shaped well enough not to warn.
  EXPECT_EQ(Warnings(), std::vector<std::string>{"toNodeVariables: missing field `value` at index 2"});
}

// The two formats write some parts differently, such as the settings of an authentication. The
// dumps contain the raw text of the failed request too, so that item has to be written with the
// same bytes in both files.
TEST_F(PostmanRepoTest, TheFormat200CopyOfTheFixtureGivesTheSameRecords) {
  auto v21 = repo_.ToScenarioInputs(ParseJson(testing::ReadFileBytes(testing::FixturePath("postman/collection-v2.1.json"))));
  JsonValue v20_doc = ParseJson(testing::ReadFileBytes(testing::FixturePath("postman/collection-v2.0.json")));
  ASSERT_TRUE(repo_.IsPostmanCollectionFile(v20_doc));
  auto v20 = repo_.ToScenarioInputs(v20_doc);
  // Both walks are checked before either is read through in the comparison.
  ASSERT_TRUE(v21 && v20);
  EXPECT_EQ(Dump(*v20), Dump(*v21));
}

// ---- Real collections ----

TEST_F(PostmanRepoTest, CorpusFilesAreRecognisedAndRead) {
  // Files that are not a collection at their top level, and why.
  const std::map<std::string, std::string> kNotCollections = {
      {"bruno.postman-v21-wrapped.json", "the collection sits inside a \"collection\" envelope"},
  };
  // Counts the files that were looked at, the ones known not to be collections included.
  std::size_t files = 0;
  for (const std::string dir : {"postman-v2.0", "postman-v2.1"}) {
    const std::filesystem::path root = testing::CorpusPath(dir);
    // A machine without these files skips the test instead of failing it. The skip returns from
    // the test at once, so the second directory is not visited when the first is missing.
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
    // The order of a directory listing is not defined, so nothing here depends on it and each
    // check names its file.
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
      if (!testing::IsCorpusInput(entry)) continue;
      ++files;
      const std::string name = entry.path().filename().string();
      JsonValue doc = ParseJson(testing::ReadFileBytes(entry.path().string()));
      // These files are expected to be refused, so walking them is left out. Should one be
      // recognised one day, the check fails and the entry in the map has to go.
      if (kNotCollections.count(name) > 0) {
        EXPECT_FALSE(repo_.IsPostmanCollectionFile(doc)) << name;
        continue;
      }
      ASSERT_TRUE(repo_.IsPostmanCollectionFile(doc)) << name;
      auto walk = repo_.ToScenarioInputs(doc);
      ASSERT_TRUE(walk) << name << ": " << walk.error().Text();
      EXPECT_FALSE(walk->Folders.empty()) << name;
      // Real files may hold requests that cannot be converted. They are allowed here as long as
      // each keeps its raw text; each other input must have exactly one step with an
      // authentication record.
      for (const auto& input : walk->Inputs) {
        if (input->Error) {
          EXPECT_FALSE(input->Raw.empty()) << name;
          continue;
        }
        ASSERT_TRUE(input->Steps && input->Steps->size() == 1) << name;
        EXPECT_NE((*input->Steps)[0]->Authentication, nullptr) << name;
      }
      auto folders = repo_.ToFolders(doc);
      ASSERT_TRUE(folders) << name;
      // The two ways to the folders have to agree on real files as well, not just on the small
      // tree above.
      EXPECT_EQ(folders->size(), walk->Folders.size()) << name;
    }
  }
  // Without this the test would pass on directories that exist but hold no usable files.
  EXPECT_GE(files, 2u);
}

}  // namespace
}  // namespace corvantis::db::repos
