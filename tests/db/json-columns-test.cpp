// Every record a JSON column holds, read from a stored text and written back, gives the same text.
#include <string>

#include <gtest/gtest.h>

#include "db/db-content.hpp"
#include "db/db-workspace.hpp"
#include "support/paths.hpp"
#include "support/scrambler.hpp"

namespace corvantis::db {
namespace {

// The texts hold identifiers in public form, which reading decodes and writing encodes again, so
// both directions need the same scrambler.
class JsonColumns : public testing::WithTestScrambler {};

template <class T>
common::Result<std::string> RoundTrip(std::string_view text) {
  T value;
  // A failure converts to true, so a text that cannot be read comes back as the error and nothing
  // is written.
  if (common::Failure failure = FromColumnJson(text, value)) return failure;
  return ToColumnJson(value);
}

// Any JSON value goes through the writer of the rows that hold one.
common::Result<std::string> RoundTripAny(std::string_view text) {
  // The template only lends its Settings member as a place for the parsed value; no row is stored.
  Template stored;
  if (common::Failure failure = FromColumnJson(text, stored.Settings)) return failure;
  common::JsonWriter w(common::JsonWriterOptions{.indent = 0, .escape_html = true});
  common::WriteCanonicalJson(w, stored.Settings);
  return w.Finish();
}

std::string ReadFixture(const std::string& name) {
  // The writers end their text without a line break, so those at the end of a fixture are cut off
  // before the exact comparison: "{}\r\n" becomes "{}".
  std::string text = corvantis::testing::ReadFileBytes(corvantis::testing::FixturePath("db/" + name));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST_F(JsonColumns, StoredTextsRoundTrip) {
  struct Case {
    const char* fixture;
    // RoundTrip has the same signature for each record type, so one table of plain function
    // pointers can hold all its instances.
    common::Result<std::string> (*round_trip)(std::string_view);
  };
  const Case kCases[] = {
      {"grants.json", &RoundTrip<types::List<types::Grant>>},
      {"headers.json", &RoundTrip<types::List<types::Header>>},
      {"user-headers.json", &RoundTrip<ByUser<types::Header>>},
      {"variables.json", &RoundTrip<types::List<types::Variable>>},
      {"user-variables.json", &RoundTrip<ByUser<types::Variable>>},
      {"params.json", &RoundTrip<types::List<types::QueryParam>>},
      {"user-params.json", &RoundTrip<ByUser<types::QueryParam>>},
      {"authentication.json", &RoundTrip<std::shared_ptr<types::Authentication>>},
      {"proxy.json", &RoundTrip<std::shared_ptr<types::Proxy>>},
      {"request-settings.json", &RoundTrip<RequestSettings>},
      {"tokens.json", &RoundTrip<types::List<types::RequestToken>>},
      {"environment-settings.json", &RoundTrip<EnvironmentSettings>},
      {"any-settings.json", &RoundTripAny},
      {"workspace-notifications.json", &RoundTrip<WorkspaceNotifications>},
      {"billing-plan-description.json", &RoundTrip<types::List<std::string>>},
      {"billing-plan-config.json", &RoundTrip<BillingPlanConfig>},
      {"suite-scenarios.json", &RoundTrip<types::List<std::string>>},
  };
  for (const Case& c : kCases) {
    const std::string text = ReadFixture(c.fixture);
    // Stops at a fixture with no text, naming it, before the reader is given an empty string.
    ASSERT_FALSE(text.empty()) << c.fixture;
    auto written = c.round_trip(text);
    ASSERT_TRUE(written) << c.fixture << ": " << written.error().Text();
    // The match is byte for byte, so a fixture must have the key order, spacing and escaping that
    // the writer produces.
    EXPECT_EQ(*written, text) << c.fixture;
  }
}

TEST_F(JsonColumns, IdentifiersInsideAreReadToRawForm) {
  RequestSettings settings;
  ASSERT_TRUE(FromColumnJson(ReadFixture("request-settings.json"), settings).IsNone());
  const std::string raw = *types::DecodeID("1234567");
  // If decoding left the text unchanged, the checks below would pass even when no identifier was
  // decoded.
  EXPECT_NE(raw, "1234567");
  EXPECT_EQ(settings.Assertions->front().EnvironmentID.Raw(), raw);
  EXPECT_EQ(settings.Cookies->front().ID.Raw(), raw);
  EXPECT_EQ(settings.Cookies->front().Expires->String(), "2027-01-15T08:00:00Z");
  EXPECT_TRUE(settings.Headers->front().Included);
  EXPECT_EQ(settings.Binary->Filename, "b.bin");
}

}  // namespace
}  // namespace corvantis::db
