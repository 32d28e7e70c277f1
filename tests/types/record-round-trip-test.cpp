// Every model record with a reader goes through its one field list both ways: written, read back,
// written again, the same text. The stored-JSON reader and the document decoder each read the
// writer's text; where the two readers' key rules differ, the difference is pinned below.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/json-fold-decoder.hpp"
#include "common/json-reader.hpp"
#include "common/json-writer.hpp"
#include "support/record-filler.hpp"
#include "support/scrambler.hpp"
#include "types/authentication.hpp"
#include "types/cookie.hpp"
#include "types/draft.hpp"
#include "types/folder.hpp"
#include "types/json-decode.hpp"
#include "types/json-read.hpp"
#include "types/proxy.hpp"
#include "types/scenario.hpp"

namespace corvantis::types {
namespace {

constexpr int kDepth = 64;

template <class T>
std::string Written(const T& record) {
  auto text = common::ToJson(record, {.indent = 0});
  EXPECT_TRUE(text) << text.error().Text();
  return text ? *text : std::string();
}

// Written, read back by the stored-JSON reader, written again.
template <class T>
void ExpectStoredRoundTrip() {
  const T record = testing::Filled<T>();
  const std::string text = Written(record);
  T read{};
  const common::Failure failure = common::FromJson(text, read);
  ASSERT_TRUE(failure.IsNone()) << failure.Text();
  EXPECT_EQ(Written(read), text);
}

// Written, decoded by the document decoder, written again.
template <class T>
void ExpectDecodedRoundTrip() {
  const T record = testing::Filled<T>();
  const std::string text = Written(record);
  T decoded{};
  const common::Failure failure = common::DecodeFoldDocument(text, kDepth, decoded);
  ASSERT_TRUE(failure.IsNone()) << failure.Text();
  EXPECT_EQ(Written(decoded), text);
}

class RecordRoundTrip : public testing::WithTestScrambler {};

TEST_F(RecordRoundTrip, ThroughTheStoredJsonReader) {
  ExpectStoredRoundTrip<Grant>();
  ExpectStoredRoundTrip<Header>();
  ExpectStoredRoundTrip<QueryParam>();
  ExpectStoredRoundTrip<Variable>();
  ExpectStoredRoundTrip<HTTPQueryParam>();
  ExpectStoredRoundTrip<HTTPCookie>();
  ExpectStoredRoundTrip<Authentication>();
  ExpectStoredRoundTrip<Proxy>();
  ExpectStoredRoundTrip<DraftEntity>();
  ExpectStoredRoundTrip<DraftBlock>();
}

TEST_F(RecordRoundTrip, ThroughTheDocumentDecoder) {
  ExpectDecodedRoundTrip<BasicAuthenticationSettings>();
  ExpectDecodedRoundTrip<BearerTokenAuthenticationSettings>();
  ExpectDecodedRoundTrip<APIKeyAuthenticationSettings>();
  ExpectDecodedRoundTrip<OAuth2Settings>();
  ExpectDecodedRoundTrip<OAuth1Settings>();
  ExpectDecodedRoundTrip<NTLMSettings>();
  ExpectDecodedRoundTrip<AWSSignatureAuthenticationSettings>();
  ExpectDecodedRoundTrip<AkamaiEdgeGridAuthenticationSettings>();
  ExpectDecodedRoundTrip<ProxyServer>();
  ExpectDecodedRoundTrip<HTTPRequestBody>();
}

TEST_F(RecordRoundTrip, AGrantWritesItsLoadedRecordsButReadsThemNot) {
  Grant grant = testing::Filled<Grant>();
  grant.Role = std::make_shared<types::Role>();
  const std::string text = Written(grant);
  EXPECT_NE(text.find("\"role\":"), std::string::npos) << text;
  EXPECT_EQ(text.find("\"team\":"), std::string::npos) << text;
  Grant read;
  ASSERT_TRUE(common::FromJson(text, read).IsNone());
  EXPECT_EQ(read.Role, nullptr);
  EXPECT_EQ(read.ID, grant.ID);
}

// The two readers take their keys from one list but match them by their own rules: the stored
// JSON reader exactly, leaving a member unchanged for null; the document decoder without ASCII
// case, the last matching key winning, null reading as the zero value.
TEST_F(RecordRoundTrip, TheTwoReadersMatchKeysByTheirOwnRules) {
  struct Case {
    std::string_view json;
    std::string stored;
    std::string decoded;
  };
  const Case kCases[] = {
      {R"({"username":"a"})", "a", "a"},
      {R"({"USERNAME":"a"})", "kept", "a"},
      {R"({"username":"a","Username":"b"})", "a", "b"},
      {R"({"Username":"b","username":"a"})", "a", "a"},
      {R"({"username":"a","username":"b"})", "b", "b"},
      {R"({"username":null})", "kept", ""},
      {R"({})", "kept", "kept"},
  };
  for (const Case& c : kCases) {
    BasicAuthenticationSettings stored;
    stored.Username = "kept";
    ASSERT_TRUE(common::FromJson(c.json, stored).IsNone()) << c.json;
    EXPECT_EQ(stored.Username, c.stored) << c.json;

    BasicAuthenticationSettings decoded;
    decoded.Username = "kept";
    ASSERT_TRUE(common::DecodeFoldDocument(c.json, kDepth, decoded).IsNone()) << c.json;
    EXPECT_EQ(decoded.Username, c.decoded) << c.json;
  }
}

TEST_F(RecordRoundTrip, TheDocumentDecoderNamesThePathOfAWrongValue) {
  HTTPRequestBody body;
  EXPECT_EQ(common::DecodeFoldDocument(R"({"Form":[{"name":"a"},{"INCLUDED":"yes"}]})", kDepth, body).Text(),
            "form[1].included: cannot read a string as a flag");
  EXPECT_EQ(common::DecodeFoldDocument(R"({"binary":7})", kDepth, body).Text(),
            "binary: cannot read a number as a record");
  EXPECT_EQ(common::DecodeFoldDocument("[[[]]]", 2, body).Text(),
            "invalid JSON: the document is nested deeper than 2 levels");
}

}  // namespace
}  // namespace corvantis::types
