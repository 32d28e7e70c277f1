// Postman collections through the converter binary, as a user converts them (the 2.1 fixture's
// golden is in goldens-test.cpp; the 2.0 copy must give the same document).
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.hpp"
#include "support/paths.hpp"

namespace corvantis {
namespace {

using testing::ConverterSandbox;

constexpr const char* kGolden = "postman/collection-v2.1.golden.json";

// The 2.0.0 copy holds the same collection with its settings as objects instead of lists.
TEST(PostmanCollectionE2e, TheFormat200CopyConvertsToTheSameGolden) {
  testing::ExpectConvertsToGolden("postman/collection-v2.0.json", kGolden);
}

TEST(PostmanCollectionE2e, TheOAuth2CallbackFollowsBaseUrl) {
  ConverterSandbox sandbox;
  sandbox.CopyFixture("postman/collection-v2.1.json", "collection.json");
  testing::RunOptions options;
  options.env["BASE_URL"] = "https://corvantis.example.test";
  testing::ExpectSuccess(sandbox.Convert("collection.json", options));
  const std::string out = sandbox.Output("collection.json").value_or("");
  EXPECT_NE(out.find("\"callbackUrl\": \"https://corvantis.example.test/oauth2/callback\""), std::string::npos);
  EXPECT_EQ(out.find("localhost:2020"), std::string::npos);
}

// A setting set to the empty text is the empty text, so the callback is the bare path; nothing
// else of the document changes.
TEST(PostmanCollectionE2e, AnEmptyBaseUrlGivesTheBareCallbackPath) {
  ConverterSandbox sandbox;
  sandbox.CopyFixture("postman/collection-v2.1.json", "collection.json");
  testing::RunOptions options;
  options.env["BASE_URL"] = "";
  testing::ExpectSuccess(sandbox.Convert("collection.json", options));
  std::string want = testing::ReadFileBytes(testing::FixturePath(kGolden));
  const std::string callback = "\"callbackUrl\": \"http://localhost:2020/oauth2/callback\"";
  const std::size_t at = want.find(callback);
  ASSERT_NE(at, std::string::npos);
  want.replace(at, callback.size(), "\"callbackUrl\": \"/oauth2/callback\"");
  EXPECT_EQ(testing::MaskOutput(sandbox.Output("collection.json").value_or("")), want);
}

TEST(PostmanCollectionE2e, AnItemThatIsNeitherFolderNorRequestStopsTheRun) {
  const std::string schema = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";
  const std::string kCases[] = {
      R"({"info":{"name":"C","schema":")" + schema + R"("},"item":[{}]})",
      R"({"info":{"name":"C","schema":")" + schema +
          R"("},"item":[{"name":"ok","request":{"url":"u"}},{"name":"F","item":[{"name":"s","request":"u"}]}]})",
  };
  for (const std::string& text : kCases) {
    SCOPED_TRACE(text);
    ConverterSandbox sandbox;
    sandbox.Write("broken.json", text);
    testing::ExpectPanic(sandbox.Convert("broken.json"),
                         "unable to parse file 'broken.json': INTERNAL_SERVER_ERROR: an internal error occured");
    EXPECT_FALSE(sandbox.Output("broken.json").has_value());
  }
}

}  // namespace
}  // namespace corvantis
