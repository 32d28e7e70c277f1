/*
 * Checks the string-backed enumerations: which texts are valid, how they compare, print and hash,
 * and how they pass through GraphQL and JSON. A type list drives one template over each listed
 * enumeration, so the common rules are stated once, and further tests pin the behaviour of single
 * types. Validity is a separate question: a value can hold any text, and writing it out does not
 * reject it. The two constructor functions used here, by contrast, normalise their input and
 * report failure through their result.
 */
#include "types/enums.hpp"

#include <sstream>
#include <unordered_set>

#include <gtest/gtest.h>

#include "common/json-writer.hpp"

namespace corvantis::types {
namespace {

// Every enumeration, for the checks that hold for all of them.
template <class... E>
struct EnumList {};
using AllEnums =
    EnumList<ActionExecutionType, ActionFailureBehaviour, ActionType, AuthenticationTokenSegment, AuthenticationType,
             BillingPlanCategory, EnvironmentType, ErrorScope, ErrorType, FolderExecutionMode, FolderType,
             FollowRedirects, GlobalType, GrantScope, HTTPCookieSameSitePolicy, HTTPCookieScope,
             HTTPRequestFormFieldType, HTTPRequestMethod, HTTPRequestType, HeaderStatus, HistoryBehaviour,
             ImportDuplicateBehaviour, ImportFileType, ImportStatus, ImportType, OAuth1Bearer, OAuth1Flow,
             OAuth1SignatureMethod, OAuth2ClientAuthenticationType, OAuth2CodeChallengeMethod, OAuth2GrantType,
             OAuth2Provider, OAuth2TokenRefreshPolicy, Permission, ProxyInterceptProtocol, ProxyProtocol, ProxyType,
             QueryParamScope, QueryParamState, QueryParamType, RandomNumberType, RequestSegment, RoleType,
             SSLVerification, ScenarioMethod, ScenarioScope, Storage, StringTransformer, VariableScope,
             VariableState, VariableType, WorkspaceSupportLinkType>;

// Works for a type that has kName, kValues with a text in each entry, and construction from such
// an entry, from a string and from nothing. The counter goes up once per type, before the checks,
// so a failed expectation does not change the total.
template <class E>
void CheckOne(std::size_t& count) {
  ++count;
  SCOPED_TRACE(E::kName);
  EXPECT_FALSE(E().IsValid());  // the zero value is valid for none
  for (const auto& value : E::kValues) {
    const E e = value;
    EXPECT_TRUE(e.IsValid()) << value.text;
    EXPECT_EQ(e.String(), value.text);
    // Relies on each listed value containing an upper-case letter; a value without one would equal
    // its lower-case form and fail here.
    EXPECT_FALSE(E(common::ToLower(value.text)).IsValid()) << value.text;  // case-sensitive
    EXPECT_FALSE(E(" " + e.String()).IsValid()) << value.text;              // no trimming
    std::string gql;
    e.MarshalGQL(gql);
    EXPECT_EQ(gql, "\"" + e.String() + "\"");
    E read;
    EXPECT_TRUE(read.UnmarshalGQL(GqlValue(e.String())).IsNone());
    EXPECT_EQ(read, value);
  }
}

// The argument carries no data; it only lets the compiler deduce E. The comma fold below calls
// CheckOne for the types from left to right with one shared counter.
template <class... E>
std::size_t CheckAll(EnumList<E...>) {
  std::size_t count = 0;
  (CheckOne<E>(count), ...);
  return count;
}

// A type added to AllEnums has to raise the expected count as well.
TEST(Enums, EveryValueIsValidAndRoundTrips) { EXPECT_EQ(CheckAll(AllEnums{}), 52u); }

TEST(Enums, ValuesOfTheImportRecords) {
  EXPECT_EQ(ImportStatus::kValues.size(), 4u);
  EXPECT_EQ(ImportFileType::kValues.size(), 9u);
  EXPECT_EQ(ImportType::kValues.size(), 4u);
  EXPECT_EQ(ImportFileType(ImportFileType::CORVANTIS).String(), "CORVANTIS");
  EXPECT_EQ(ImportType(ImportType::GLOBAL).String(), "GLOBAL");
}

TEST(Enums, ConstantsConvertAndCompare) {
  ImportStatus status = ImportStatus::ERRORED;
  EXPECT_TRUE(status == ImportStatus::ERRORED);
  EXPECT_TRUE(ImportStatus::ERRORED == status);
  EXPECT_FALSE(status == ImportStatus::IMPORTED);
  EXPECT_TRUE(status != ImportStatus::IMPORTED);
  EXPECT_EQ(status, ImportStatus("ERRORED"));
  EXPECT_EQ(common::Sprintf("%s/%s", status, ImportStatus::SKIPPED), "ERRORED/SKIPPED");
  std::ostringstream printed;
  printed << status << "," << ImportStatus::SKIPPED;  // test failures print the text
  EXPECT_EQ(printed.str(), "ERRORED,SKIPPED");
  // Two of the three elements have the same text, one from the constant and one from a string, so
  // equal hashes and equality leave two entries.
  std::unordered_set<ImportStatus> seen{ImportStatus::IMPORTED, ImportStatus("IMPORTED"), status};
  EXPECT_EQ(seen.size(), 2u);
}

TEST(Enums, GqlAndConstructorTable) {
  struct Case {
    const char* what;
    std::string got;
    std::string want;
  };
  // Takes the enumeration by value, so what is reported after the bar is this copy's text once the
  // call is over. Success leaves the failure text empty, which is why accepted inputs give results
  // starting with " | kept".
  const auto unmarshal = [](auto e, GqlValue input) {
    common::Failure failure = e.UnmarshalGQL(input);
    return failure.Text() + " | kept " + e.String();
  };
  const auto method = [](std::string_view text) {
    auto r = NewHTTPRequestMethod(text);
    return r ? r->String() : "error: " + r.error().Text();
  };
  const auto environment = [](std::string_view text) {
    auto r = NewEnvironmentType(text);
    return r ? r->String() : "error: " + r.error().Text();
  };
  // Marshals whatever text it gets, valid or not, which lets the table test escaping through one
  // enumeration.
  const auto gql = [](std::string text) {
    std::string sink;
    ImportDuplicateBehaviour(std::move(text)).MarshalGQL(sink);
    return sink;
  };
  const Case kCases[] = {
      {"blanks around a lower-case method are trimmed", method(" get "), "GET"},
      {"a tab is not a blank", method("\tget"), "error: provided `\tget` is not a valid HTTPRequestMethod"},
      {"lower-case method is not valid as it is", HTTPRequestMethod("get").IsValid() ? "valid" : "invalid",
       "invalid"},
      {"the method set only", method("TRACE"), "error: provided `TRACE` is not a valid HTTPRequestMethod"},
      {"environment types are upper-cased", environment("private"), "PRIVATE"},
      {"environment types are not trimmed", environment(" private"),
       "error: EnvironmentType:  private is not a valid type"},
      {"a rejected text stays stored", unmarshal(ImportDuplicateBehaviour(), std::string("skip")),
       "skip is not a valid ImportDuplicateBehaviour | kept skip"},
      {"a number is rejected, value unchanged", unmarshal(ImportDuplicateBehaviour("NEW"), std::int64_t{5}),
       "enums must be strings | kept NEW"},
      {"null is rejected too", unmarshal(ImportStatus("X"), GqlNull{}), "enums must be strings | kept X"},
      {"a valid text is stored", unmarshal(ImportStatus("X"), std::string("UPDATED")), " | kept UPDATED"},
      {"AUTH0 ends in a zero", unmarshal(OAuth2Provider(), std::string("AUTH0")), " | kept AUTH0"},
      {"AUTHO with the letter O is not valid", unmarshal(OAuth2Provider(), std::string("AUTHO")),
       "AUTHO is not a valid OAuth2Provider | kept AUTHO"},
      {"valid word", gql("SKIP"), "\"SKIP\""},
      {"empty value", gql(""), "\"\""},
      {"quote and backslash", gql("a\"b\\c"), "\"a\\\"b\\\\c\""},
      {"named controls", gql("\a\b\f\n\r\t\v"), "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {"other controls and DEL", gql(std::string("\x01\x1f\x7f", 3)), "\"\\x01\\x1f\\x7f\""},
      {"NUL", gql(std::string("\0", 1)), "\"\\x00\""},
      {"invalid bytes one by one", gql("\xff\xc3"), "\"\\xff\\xc3\""},
      {"an encoded surrogate is three invalid bytes", gql("\xed\xa0\x80"), "\"\\xed\\xa0\\x80\""},
      {"printable non-ASCII as it is", gql("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"unassigned code points as they are", gql("\xcd\xb8"), "\"\xcd\xb8\""},
      {"combining mark as it is", gql("e\xcc\x81"), "\"e\xcc\x81\""},
      {"C1 control", gql("\xc2\x85"), "\"\\u0085\""},
      {"no-break space", gql("\xc2\xa0"), "\"\\u00a0\""},
      {"soft hyphen", gql("\xc2\xad"), "\"\\u00ad\""},
      {"line separator", gql("\xe2\x80\xa8"), "\"\\u2028\""},
      {"zero-width joiner", gql("\xe2\x80\x8d"), "\"\\u200d\""},
      {"byte order mark", gql("\xef\xbb\xbf"), "\"\\ufeff\""},
      {"private use", gql("\xee\x80\x80"), "\"\\ue000\""},
      {"noncharacter", gql("\xef\xbf\xbf"), "\"\\uffff\""},
      {"supplementary private use", gql("\xf3\xb0\x80\x80"), "\"\\U000f0000\""},
      {"tag character", gql("\xf3\xa0\x80\x81"), "\"\\U000e0001\""},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Enums, Extras) {
  EXPECT_EQ(EnvironmentType(EnvironmentType::INTERNET).ToLower(), "internet");
  EXPECT_EQ(GlobalType(GlobalType::NUMBER).ToLower(), "number");
  EXPECT_EQ(BillingPlanCategory(BillingPlanCategory::API_MONITORING).ToLower(), "api_monitoring");
  // The bytes c3 89 are a capital E with acute and become c3 a9; lower-casing ASCII letters alone
  // would change just the T.
  EXPECT_EQ(EnvironmentType("\xc3\x89T\xc3\x89").ToLower(), "\xc3\xa9t\xc3\xa9");  // Unicode rules
  EXPECT_TRUE(GlobalType().IsZero());
  EXPECT_FALSE(GlobalType(GlobalType::STRING).IsZero());
  // Zero means an empty text, so a single blank already counts as set.
  EXPECT_FALSE(GlobalType(" ").IsZero());
  EXPECT_TRUE(BillingPlanCategory().IsZero());
  // Unicode upper-casing: the dotless i upper-cases to I.
  auto method = NewHTTPRequestMethod("opt\xc4\xb1ons");
  ASSERT_TRUE(method);
  EXPECT_EQ(*method, HTTPRequestMethod::OPTIONS);
}

TEST(Enums, JsonIsTheBareTextUnchecked) {
  struct Record {
    ImportStatus status;
    HTTPRequestMethod method;
    OrganisationUserAcceptance acceptance;
  };
  // None of the three texts is rejected on writing; the empty status comes out as an empty string,
  // not null.
  const Record record{ImportStatus(), HTTPRequestMethod("not <valid>"), OrganisationUserAcceptance("any text")};
  common::JsonWriter ok({0, true});
  ok.BeginObject();
  common::WriteField(ok, "status", record.status);
  common::WriteField(ok, "method", record.method);
  common::WriteField(ok, "acceptance", record.acceptance);
  common::WriteField(ok, "list", std::vector<ImportType>{ImportType::SCENARIO, ImportType("x")});
  common::WriteField(ok, "none", std::optional<ImportType>());
  ok.Key("found by argument-dependent lookup");
  WriteJson(ok, ImportStatus(ImportStatus::IMPORTED));
  ok.EndObject();
  auto good = ok.Finish();
  ASSERT_TRUE(good) << good.error().Text();
  EXPECT_EQ(*good, R"({"status":"","method":"not \u003cvalid\u003e","acceptance":"any text","list":["SCENARIO","x"],"none":null,"found by argument-dependent lookup":"IMPORTED"})");
}

}  // namespace
}  // namespace corvantis::types
