/*
 * Exercises how authentication records are filled, normalised and turned back into inputs. A
 * record holds one settings block for each of eight kinds, whatever its type says. Going from
 * input to record, an absent block becomes a blank default, while a present one is copied with
 * only certain OAuth values corrected; going back, an absent block stays absent. Stored records
 * take a third path, which completes them in place. Blocks are held by shared pointers, so several
 * tests also check that separate records never end up with the same block.
 */
#include "db/repos/authentication.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json-writer.hpp"
#include "support/golden.hpp"
#include "support/samples.hpp"

namespace corvantis::db::repos {
namespace {

using namespace types;  // the tests spell out model names throughout

// Compact JSON of a record, for comparing whole blocks.
template <class T>
std::string Compact(const T& value) {
  auto text = common::ToJson(value, {0, false});
  // EXPECT is used because ASSERT cannot return from a function with a result. A failed write
  // marks the test as failed and gives an empty string, so two failed writes compare equal without
  // hiding the failure.
  EXPECT_TRUE(text) << text.error().Text();
  return text ? *text : std::string();
}

// Goes through the written text so that a table can address a member by its JSON pointer. Parsing
// throws if Compact returned an empty string.
template <class T>
nlohmann::json Parsed(const T& value) {
  return nlohmann::json::parse(Compact(value));
}

const AuthenticationRepo kRepo;

// A null input is not an error: it yields a complete record of type NOT_SET.
TEST(AuthenticationRepo, AbsentInputGivesEveryBlankDefault) {
  const nlohmann::json got = Parsed(kRepo.ToAuthentication(nullptr));
  struct Case {
    const char* pointer;
    nlohmann::json want;
  };
  // Several defaults are not the zero value of their type and are easy to lose: the prefixes and
  // bearer names, the NTLM version 1, and the true flags retryRequest, encodeParams and
  // lastAmpersand. The EdgeGrid maxBodySize is an empty text, not a number.
  const Case kCases[] = {
      {"/type", "NOT_SET"},
      {"/basic/username", ""},
      {"/basic/password", ""},
      {"/basic/prefix", "Basic"},
      {"/basic/bearer", "Authorization"},
      {"/bearerToken/token", ""},
      {"/bearerToken/prefix", "Bearer"},
      {"/bearerToken/bearer", "Authorization"},
      {"/apiKey/apiKey", ""},
      {"/apiKey/bearer", "api_key"},
      {"/apiKey/destination", "HEADER"},
      {"/oauth2/provider", "OTHER"},
      {"/oauth2/grantType", "AUTHORIZATION_CODE"},
      {"/oauth2/clientAuthenticationType", "BASIC_AUTH_HEADER"},
      {"/oauth2/codeChallengeMethod", "PLAIN"},
      {"/oauth2/refreshPolicy", "PER_REQUEST"},
      {"/oauth2/clientSecret", ""},
      {"/oauth1/flow", "TWO_LEGGED"},
      {"/oauth1/signatureMethod", "PLAINTEXT"},
      {"/oauth1/bearer", "HEADER"},
      {"/oauth1/requestTokenMethod", "POST"},
      {"/oauth1/accessTokenMethod", "POST"},
      {"/oauth1/encodeParams", true},
      {"/oauth1/lastAmpersand", true},
      {"/oauth1/includeBodyHash", false},
      {"/oauth1/emptyParams", false},
      {"/oauth1/nonceLength", 0},
      {"/oauth1/consumerKey", ""},
      {"/ntlm/retryRequest", true},
      {"/ntlm/ntlmProtocolVersion", 1},
      {"/ntlm/username", ""},
      {"/awsSignature/destination", "HEADER"},
      {"/awsSignature/sessionToken", ""},
      {"/akamaiEdgeGrid/accessToken", ""},
      {"/akamaiEdgeGrid/clientToken", ""},
      {"/akamaiEdgeGrid/clientSecret", ""},
      {"/akamaiEdgeGrid/nonce", ""},
      {"/akamaiEdgeGrid/timestamp", ""},
      {"/akamaiEdgeGrid/baseUrl", ""},
      {"/akamaiEdgeGrid/headersToSign", ""},
      {"/akamaiEdgeGrid/maxBodySize", ""},
  };
  for (const auto& c : kCases) {
    const nlohmann::json::json_pointer pointer(c.pointer);
    // Reading an absent member with at() would throw, so presence is asserted first and the
    // failure names the pointer.
    ASSERT_TRUE(got.contains(pointer)) << c.pointer;
    EXPECT_EQ(got.at(pointer), c.want) << c.pointer;
  }
}

// All eight blocks present, in the output's key order, with every other member at its zero value.
TEST(AuthenticationRepo, AbsentInputWritesAllEightBlocks) {
  // Compares the text itself, because a parsed nlohmann::json sorts its keys and would hide a
  // change of order. The golden file also catches members that the table above leaves out.
  auto text = common::ToJson(kRepo.ToAuthentication(nullptr));
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "repos/authentication-blank.want.json");
}

TEST(AuthenticationRepo, BlankRecordsShareNothing) {
  auto first = kRepo.ToBlankAuthentication();
  // Taken before the edits, as the text that later blanks must still match.
  const std::string untouched = Compact(first);
  first->Type = AuthenticationType::NTLM;
  first->Basic->Prefix = "Changed";
  first->Oauth1->NonceLength = 42;
  first->Ntlm->NtlmProtocolVersion = 2;
  first->AkamaiEdgeGrid->MaxBodySize = "1";

  // Made after the edits, so a default block shared between calls would bring the changes along.
  auto second = kRepo.ToBlankAuthentication();
  EXPECT_EQ(Compact(second), untouched);
  EXPECT_EQ(Compact(kRepo.ToAuthentication(nullptr)), untouched);
  // Compares addresses, not contents: equal blanks must still be separate objects.
  EXPECT_NE(first->Basic, second->Basic);
  EXPECT_EQ(Compact(kRepo.ToNTLMSettings(nullptr)), Compact(second->Ntlm));
}

// The blocks of one record are made together; one taken into another record stays whole after the
// record it came from is gone, and a change to it reaches no other block.
TEST(AuthenticationRepo, ABlockHandedOnOutlivesItsRecord) {
  // Comes from a separate call, so the expected text owes nothing to the record that is destroyed
  // below.
  const std::string blank_ntlm = Compact(kRepo.ToNTLMSettings(nullptr));
  // Both ways of making a record are covered. The input sets only a type, so all blocks are blank
  // in either case.
  for (const bool from_input : {false, true}) {
    AuthenticationInput input;
    input.Type = AuthenticationType::BASIC_AUTH;
    auto record = from_input ? kRepo.ToAuthentication(&input) : kRepo.ToBlankAuthentication();
    Authentication other;
    // Copies the pointers, not the blocks: afterwards both records refer to the same NTLM and
    // OAuth1 settings, which is why the new realm is seen through either of them.
    other.Ntlm = record->Ntlm;
    other.Oauth1 = record->Oauth1;
    other.Oauth1->Realm = "changed";
    // The edited OAuth1 block has neighbours made along with it; this one must still equal a fresh
    // blank.
    EXPECT_EQ(Compact(record->Oauth2), Compact(kRepo.ToOAuth2Settings(nullptr))) << from_input;
    EXPECT_EQ(record->Oauth1->Realm, "changed") << from_input;
    // From here only the other record's pointers hold the blocks, so they must be enough to keep
    // the memory alive.
    record.reset();
    EXPECT_EQ(Compact(other.Ntlm), blank_ntlm) << from_input;
    EXPECT_EQ(other.Oauth1->Realm, "changed") << from_input;
  }
}

TEST(AuthenticationRepo, PresentBlockIsCopiedAndTheOthersAreBlank) {
  AuthenticationInput input;
  input.Type = AuthenticationType::BASIC_AUTH;
  // The members are username, password, prefix and bearer. The empty prefix is deliberate: a
  // present block keeps it, and "Basic" is filled in only when the whole block is absent.
  input.Basic = std::make_shared<BasicAuthenticationSettingsInput>(
      BasicAuthenticationSettingsInput{"user", "s3cret", "", "X-Authorization"});

  auto got = kRepo.ToAuthentication(&input);
  auto blank = kRepo.ToBlankAuthentication();
  EXPECT_EQ(got->Type, AuthenticationType::BASIC_AUTH);
  EXPECT_EQ(*got->Basic, (BasicAuthenticationSettings{"user", "s3cret", "", "X-Authorization"}));
  // The remaining blocks are compared by value with a separate blank record.
  EXPECT_EQ(*got->BearerToken, *blank->BearerToken);
  EXPECT_EQ(*got->APIKey, *blank->APIKey);
  EXPECT_EQ(*got->Oauth2, *blank->Oauth2);
  EXPECT_EQ(*got->Oauth1, *blank->Oauth1);
  EXPECT_EQ(*got->Ntlm, *blank->Ntlm);
  EXPECT_EQ(*got->AwsSignature, *blank->AwsSignature);
  EXPECT_EQ(*got->AkamaiEdgeGrid, *blank->AkamaiEdgeGrid);
  EXPECT_NE(got->Basic.get(), nullptr);
}

// Conversion from input passes any type text through, even an empty one. Only completion of a
// stored record replaces unknown types, as the last test shows.
TEST(AuthenticationRepo, TypeIsCopiedUntested) {
  for (const char* type : {"", "basic_auth", "SOMETHING_ELSE", "NTLM"}) {
    AuthenticationInput input;
    input.Type = AuthenticationType(type);
    EXPECT_EQ(kRepo.ToAuthentication(&input)->Type.String(), type);
  }
}

// Defaults such as "Bearer", "api_key" and HEADER belong to absent blocks. A present block with
// nothing in it gives empty settings instead.
TEST(AuthenticationRepo, FlatBlocksKeepEmptyValues) {
  AuthenticationInput input;
  input.BearerToken = std::make_shared<BearerTokenAuthenticationSettingsInput>();
  input.APIKey = std::make_shared<APIKeyAuthenticationSettingsInput>();
  input.AwsSignature = std::make_shared<AWSSignatureAuthenticationSettingsInput>();
  auto got = kRepo.ToAuthentication(&input);
  EXPECT_EQ(*got->BearerToken, BearerTokenAuthenticationSettings{});
  EXPECT_EQ(*got->APIKey, APIKeyAuthenticationSettings{});  // empty destination stays empty
  EXPECT_EQ(*got->AwsSignature, AWSSignatureAuthenticationSettings{});
}

// An unknown provider falls back to OTHER in both directions, with no trimming and no change of
// case: "OKTA" is kept, while "okta" and " OKTA" are not recognised.
TEST(AuthenticationRepo, OAuth2Provider) {
  struct Case {
    std::optional<std::string> provider;
    std::string want;
  };
  const Case kCases[] = {
      {"okta", "OTHER"},  // exact, case-sensitive
      {"AUTH0", "AUTH0"},
      {"OKTA", "OKTA"},
      {"MICROSOFT_AZURE_AD", "MICROSOFT_AZURE_AD"},
      {" OKTA", "OTHER"},  // untrimmed
      {"", "OTHER"},
      {std::nullopt, "OTHER"},
  };
  for (const auto& c : kCases) {
    OAuth2SettingsInput input;
    // Left unset for the absent case, which must end as OTHER just as an empty text does.
    if (c.provider) input.Provider = OAuth2Provider(*c.provider);
    input.GrantType = OAuth2GrantType("");
    input.ClientSecret = "kept";
    auto got = kRepo.ToOAuth2Settings(&input);
    EXPECT_EQ(got->Provider.String(), c.want) << c.provider.value_or("(absent)");
    EXPECT_EQ(got->GrantType.String(), "");  // copied, not defaulted
    EXPECT_EQ(got->ClientSecret, "kept");

    OAuth2Settings model;
    if (c.provider) model.Provider = OAuth2Provider(*c.provider);
    auto back = kRepo.ToOAuth2SettingsInput(&model);
    // The input form holds the provider as an optional, and it must be filled even when the model
    // never set one.
    ASSERT_TRUE(back->Provider);
    EXPECT_EQ(back->Provider->String(), c.want) << c.provider.value_or("(absent)");
  }
}

// A value outside its range or enumeration is replaced by the default and raises no error.
TEST(AuthenticationRepo, OAuth1Normalising) {
  struct Case {
    const char* reason;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*edit)(OAuth1SettingsInput&);
    const char* pointer;
    nlohmann::json want;
  };
  // The nonce length is not clamped: 100 is kept, while 101 and -1 both become 0. Names must match
  // exactly, so "HMAC-SHA1" with a hyphen ends as PLAINTEXT. The bearer is the exception, as any
  // text given there is kept.
  const Case kCases[] = {
      {"nonce length at the top", [](OAuth1SettingsInput& in) { in.NonceLength = 100; }, "/nonceLength", 100},
      {"nonce length too long", [](OAuth1SettingsInput& in) { in.NonceLength = 101; }, "/nonceLength", 0},
      {"nonce length negative", [](OAuth1SettingsInput& in) { in.NonceLength = -1; }, "/nonceLength", 0},
      {"nonce length zero", [](OAuth1SettingsInput& in) { in.NonceLength = 0; }, "/nonceLength", 0},
      {"nonce length absent", [](OAuth1SettingsInput&) {}, "/nonceLength", 0},
      {"hyphen in the method", [](OAuth1SettingsInput& in) { in.SignatureMethod = OAuth1SignatureMethod("HMAC-SHA1"); },
       "/signatureMethod", "PLAINTEXT"},
      {"valid method", [](OAuth1SettingsInput& in) { in.SignatureMethod = OAuth1SignatureMethod::RSA_SHA512; },
       "/signatureMethod", "RSA_SHA512"},
      {"lower-case flow", [](OAuth1SettingsInput& in) { in.Flow = OAuth1Flow("three_legged"); }, "/flow",
       "TWO_LEGGED"},
      {"valid flow", [](OAuth1SettingsInput& in) { in.Flow = OAuth1Flow::THREE_LEGGED; }, "/flow", "THREE_LEGGED"},
      {"lower-case access method", [](OAuth1SettingsInput& in) { in.AccessTokenMethod = HTTPRequestMethod("get"); },
       "/accessTokenMethod", "POST"},
      {"valid access method", [](OAuth1SettingsInput& in) { in.AccessTokenMethod = HTTPRequestMethod::GET; },
       "/accessTokenMethod", "GET"},
      {"absent request method", [](OAuth1SettingsInput&) {}, "/requestTokenMethod", "POST"},
      {"empty request method", [](OAuth1SettingsInput& in) { in.RequestTokenMethod = HTTPRequestMethod(""); },
       "/requestTokenMethod", "POST"},
      {"valid request method", [](OAuth1SettingsInput& in) { in.RequestTokenMethod = HTTPRequestMethod::OPTIONS; },
       "/requestTokenMethod", "OPTIONS"},
      {"absent encodeParams", [](OAuth1SettingsInput&) {}, "/encodeParams", true},
      {"absent lastAmpersand", [](OAuth1SettingsInput&) {}, "/lastAmpersand", true},
      {"given encodeParams", [](OAuth1SettingsInput& in) { in.EncodeParams = false; }, "/encodeParams", false},
      {"given lastAmpersand", [](OAuth1SettingsInput& in) { in.LastAmpersand = false; }, "/lastAmpersand", false},
      {"absent includeBodyHash", [](OAuth1SettingsInput&) {}, "/includeBodyHash", false},
      {"absent emptyParams", [](OAuth1SettingsInput&) {}, "/emptyParams", false},
      {"given includeBodyHash", [](OAuth1SettingsInput& in) { in.IncludeBodyHash = true; }, "/includeBodyHash", true},
      {"absent bearer", [](OAuth1SettingsInput&) {}, "/bearer", "HEADER"},
      {"arbitrary bearer kept", [](OAuth1SettingsInput& in) { in.Bearer = OAuth1Bearer("somewhere else"); },
       "/bearer", "somewhere else"},
      {"absent text", [](OAuth1SettingsInput&) {}, "/consumerSecret", ""},
      {"given text", [](OAuth1SettingsInput& in) { in.TokenSecret = "t0ken"; }, "/tokenSecret", "t0ken"},
      {"consumer key", [](OAuth1SettingsInput& in) { in.ConsumerKey = "ck"; }, "/consumerKey", "ck"},
  };
  for (const auto& c : kCases) {
    OAuth1SettingsInput input;
    // Starts from a valid flow and method and edits last, so the row's value wins. The other
    // members stay unset, which the "absent" rows depend on.
    input.Flow = OAuth1Flow::TWO_LEGGED;
    input.SignatureMethod = OAuth1SignatureMethod::HMAC_SHA1;
    c.edit(input);
    // Comparing through JSON lets one table hold texts, numbers and flags.
    const nlohmann::json got = Parsed(kRepo.ToOAuth1Settings(&input));
    EXPECT_EQ(got.at(nlohmann::json::json_pointer(c.pointer)), c.want) << c.reason;
  }
}

// The way back to an input applies the same fallbacks. There is no nearest match: "3-legged"
// becomes TWO_LEGGED, and "hmac_sha1" becomes PLAINTEXT.
TEST(AuthenticationRepo, OAuth1ModelToInputNormalisesTheEnumerations) {
  OAuth1Settings model;
  model.Flow = OAuth1Flow("3-legged");
  model.SignatureMethod = OAuth1SignatureMethod("hmac_sha1");
  model.RequestTokenMethod = HTTPRequestMethod("");
  model.AccessTokenMethod = HTTPRequestMethod("Get");
  model.Bearer = OAuth1Bearer("anything");
  model.NonceLength = 7;
  auto got = kRepo.ToOAuth1SettingsInput(&model);
  EXPECT_EQ(got->Flow, OAuth1Flow::TWO_LEGGED);
  EXPECT_EQ(got->SignatureMethod, OAuth1SignatureMethod::PLAINTEXT);
  EXPECT_EQ(got->RequestTokenMethod, std::optional<HTTPRequestMethod>(HTTPRequestMethod::POST));
  EXPECT_EQ(got->AccessTokenMethod, std::optional<HTTPRequestMethod>(HTTPRequestMethod::POST));
  EXPECT_EQ(got->Bearer, std::optional<OAuth1Bearer>(OAuth1Bearer("anything")));
  EXPECT_EQ(got->NonceLength, std::optional<std::int64_t>(7));
  // Every member is present, even the empty ones.
  EXPECT_EQ(got->ConsumerSecret, std::optional<std::string>(""));
  // A false that is present differs from an absent one. On the way in, an absent encodeParams or
  // lastAmpersand turns into true, so a model's false survives only if it is written out.
  EXPECT_EQ(got->IncludeBodyHash, std::optional<bool>(false));
  EXPECT_EQ(got->ParameterSeparator, std::optional<std::string>(""));
}

// The protocol version tells the two apart: an empty block keeps its 0, while an absent one gets
// the default 1. Retrying is on in both.
TEST(AuthenticationRepo, NTLMPresentEmptyDiffersFromAbsent) {
  const NTLMSettingsInput empty;
  EXPECT_EQ(*kRepo.ToNTLMSettings(&empty), (NTLMSettings{0, "", "", "", "", true}));
  EXPECT_EQ(*kRepo.ToNTLMSettings(nullptr), (NTLMSettings{1, "", "", "", "", true}));

  // With everything given, nothing is adjusted, neither version 3 nor the false retry flag.
  NTLMSettingsInput given{3, "u", "p", "d", "w", false};
  EXPECT_EQ(*kRepo.ToNTLMSettings(&given), (NTLMSettings{3, "u", "p", "d", "w", false}));
}

// Each text left out becomes an empty string. The size is carried as text, so "131072" comes out
// as the same characters.
TEST(AuthenticationRepo, EdgeGridAbsentTextsAreEmpty) {
  AkamaiEdgeGridAuthenticationSettingsInput input;
  input.ClientSecret = "secret";
  input.MaxBodySize = "131072";
  EXPECT_EQ(*kRepo.ToAkamaiEdgeGridAuthenticationSettings(&input),
            (AkamaiEdgeGridAuthenticationSettings{"", "", "secret", "", "", "", "", "131072"}));
}

// Only the session token is filled in when absent. The empty destination is kept, although a blank
// block would have HEADER.
TEST(AuthenticationRepo, AWSSignatureCopiesAndFillsTheSessionToken) {
  AWSSignatureAuthenticationSettingsInput input{"r", "s", "id", "secret", std::nullopt, AuthenticationTokenSegment("")};
  EXPECT_EQ(*kRepo.ToAWSSignatureAuthenticationSettings(&input),
            (AWSSignatureAuthenticationSettings{"r", "s", "id", "secret", "", AuthenticationTokenSegment("")}));
  input.SessionToken = "session";
  EXPECT_EQ(kRepo.ToAWSSignatureAuthenticationSettings(&input)->SessionToken, "session");
}

// A valid model block taken to its input form and back is unchanged, for each of the eight kinds.
TEST(AuthenticationRepo, ValidBlocksSurviveTheRoundTrip) {
  // The filled record shows that given values survive, and the blank one that the defaults do. The
  // blank is copied by value, and its shared pointers keep the blocks alive once the temporary
  // record is gone.
  const Authentication filled = testing::FilledAuthentication();
  const Authentication blank = *kRepo.ToBlankAuthentication();
  for (const Authentication* model : {&filled, &blank}) {
    AuthenticationInput input;
    // The type belongs to the record and to none of its blocks, so it has to be carried over
    // separately from the eight block conversions.
    input.Type = model->Type;
    input.Basic = kRepo.ToBasicAuthenticationSettingsInput(model->Basic.get());
    input.BearerToken = kRepo.ToBearerTokenAuthenticationSettingsInput(model->BearerToken.get());
    input.APIKey = kRepo.ToAPIKeyAuthenticationSettingsInput(model->APIKey.get());
    input.Oauth2 = kRepo.ToOAuth2SettingsInput(model->Oauth2.get());
    input.Oauth1 = kRepo.ToOAuth1SettingsInput(model->Oauth1.get());
    input.Ntlm = kRepo.ToNTLMSettingsInput(model->Ntlm.get());
    input.AwsSignature = kRepo.ToAWSSignatureAuthenticationSettingsInput(model->AwsSignature.get());
    input.AkamaiEdgeGrid = kRepo.ToAkamaiEdgeGridAuthenticationSettingsInput(model->AkamaiEdgeGrid.get());
    EXPECT_EQ(Compact(kRepo.ToAuthentication(&input)), Compact(*model));
  }
}

// This direction fills in nothing, unlike the conversions to a model, where null gives a blank
// block. The defaults are left to ToAuthentication when such an input is converted.
TEST(AuthenticationRepo, AbsentModelBlocksGiveAbsentInputBlocks) {
  EXPECT_EQ(kRepo.ToBasicAuthenticationSettingsInput(nullptr), nullptr);
  EXPECT_EQ(kRepo.ToBearerTokenAuthenticationSettingsInput(nullptr), nullptr);
  EXPECT_EQ(kRepo.ToAPIKeyAuthenticationSettingsInput(nullptr), nullptr);
  EXPECT_EQ(kRepo.ToOAuth2SettingsInput(nullptr), nullptr);
  EXPECT_EQ(kRepo.ToOAuth1SettingsInput(nullptr), nullptr);
  EXPECT_EQ(kRepo.ToNTLMSettingsInput(nullptr), nullptr);
  EXPECT_EQ(kRepo.ToAWSSignatureAuthenticationSettingsInput(nullptr), nullptr);
  EXPECT_EQ(kRepo.ToAkamaiEdgeGridAuthenticationSettingsInput(nullptr), nullptr);
}

TEST(AuthenticationRepo, CompleteStoredAuthentication) {
  std::shared_ptr<Authentication> none;
  // The pointer is passed by reference, so a null one can be replaced with a complete blank
  // record.
  kRepo.CompleteStoredAuthentication(none);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(Compact(*none), Compact(*kRepo.ToBlankAuthentication()));

  // Two stored records, each missing its blocks: each gets blocks of its own.
  auto first = std::make_shared<Authentication>();
  first->Type = AuthenticationType("BASIC");
  // Copied while all of the first record's block pointers are still null, so the two start with
  // nothing in common.
  auto second = std::make_shared<Authentication>(*first);
  kRepo.CompleteStoredAuthentication(first);
  // Switching off the type repair does not stop missing blocks from being created, as the
  // comparisons below rely on them.
  kRepo.CompleteStoredAuthentication(second, StoredAuthenticationRepairs{.Type = false});
  // "BASIC" is not a known type, and it is not mapped to the similar BASIC_AUTH but reset to
  // NOT_SET.
  EXPECT_EQ(first->Type, AuthenticationType::NOT_SET);
  EXPECT_EQ(second->Type.String(), "BASIC") << "kept with the type repair switched off";
  EXPECT_NE(first->Basic, second->Basic);
  EXPECT_NE(first->Oauth1, second->Oauth1);
  first->Basic->Username = "changed";
  EXPECT_EQ(second->Basic->Username, "");

  // Present blocks stay as they are, values outside their enumerations aside.
  auto stored = kRepo.ToBlankAuthentication();
  // Keeps the original pointer, so that the check after completion can tell the same block from an
  // equal copy.
  const auto basic = stored->Basic;
  // Two values that need repair are mixed with two valid ones that differ from the defaults, so a
  // completion that reset the whole block would be noticed.
  stored->Oauth1->Flow = OAuth1Flow("two_legged");
  stored->Oauth1->AccessTokenMethod = HTTPRequestMethod("");
  stored->Oauth1->SignatureMethod = OAuth1SignatureMethod::HMAC_SHA512;
  stored->Oauth2->Provider = OAuth2Provider::AUTH0;
  kRepo.CompleteStoredAuthentication(stored);
  EXPECT_EQ(stored->Basic, basic);
  EXPECT_EQ(stored->Oauth1->Flow, OAuth1Flow::TWO_LEGGED);
  EXPECT_EQ(stored->Oauth1->AccessTokenMethod, HTTPRequestMethod::POST);
  EXPECT_EQ(stored->Oauth1->SignatureMethod, OAuth1SignatureMethod::HMAC_SHA512);
  EXPECT_EQ(stored->Oauth2->Provider, OAuth2Provider::AUTH0);
}

}  // namespace
}  // namespace corvantis::db::repos
