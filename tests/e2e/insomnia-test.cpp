// Insomnia exports through the converter binary (the golden of the hand-written export is in
// goldens-test.cpp): the OAuth 2 callback under BASE_URL, and a broken export stopping the converter
// with the internal error.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.hpp"
#include "support/paths.hpp"

namespace corvantis {
namespace {

// The OAuth 2 callback is made of BASE_URL as bound: a set value as it is, the empty text as the
// empty text (not the built-in default). Nothing else of the document changes.
TEST(InsomniaE2e, TheOAuth2CallbackFollowsBaseUrlEvenWhenEmpty) {
  const std::string kGolden = "insomnia/export.golden.json";
  const std::string kDefault = "\"callbackUrl\": \"http://localhost:2020/oauth2/callback\"";
  struct Case {
    std::string base_url;
    std::string callback;
  };
  const Case kCases[] = {
      {"https://corvantis.example.test", "\"callbackUrl\": \"https://corvantis.example.test/oauth2/callback\""},
      {"", "\"callbackUrl\": \"/oauth2/callback\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("BASE_URL=" + c.base_url);
    testing::ConverterSandbox sandbox;
    sandbox.CopyFixture("insomnia/export.json", "export.json");
    testing::RunOptions options;
    options.env["BASE_URL"] = c.base_url;
    testing::ExpectSuccess(sandbox.Convert("export.json", options));
    std::string want = testing::ReadFileBytes(testing::FixturePath(kGolden));
    const std::size_t at = want.find(kDefault);
    ASSERT_NE(at, std::string::npos);
    want.replace(at, kDefault.size(), c.callback);
    EXPECT_EQ(testing::MaskOutput(sandbox.Output("export.json").value_or("")), want);
  }
}

TEST(InsomniaE2e, AParentCycleStopsTheConverterAtOnce) {
  testing::ConverterSandbox sandbox;
  sandbox.Write("cycle.json", R"({"_type": "export", "__export_format": 4, "__export_date": "", "__export_source": "",
    "resources": [
      {"_id": "a", "_type": "request_group", "parentId": "b", "name": "A"},
      {"_id": "b", "_type": "request_group", "parentId": "a", "name": "B"},
      {"_id": "r", "_type": "request", "parentId": "a", "name": "R", "method": "GET"}]})");
  const testing::RunResult run = sandbox.Convert("cycle.json");
  testing::ExpectPanic(run, "unable to parse file 'cycle.json': INTERNAL_SERVER_ERROR: an internal error occured");
  EXPECT_FALSE(sandbox.Output("cycle.json").has_value());
}

}  // namespace
}  // namespace corvantis
