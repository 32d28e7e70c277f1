// The environment and globals readers over the shared corpus of real Postman files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "parsers/postman-environment-file.hpp"
#include "parsers/postman-global-file.hpp"
#include "support/paths.hpp"

namespace corvantis::parsers {
namespace {

struct Outcome {
  bool environment;   // IsPostmanEnvironmentFile
  bool globals;       // IsPostmanGlobalFile
  std::size_t count;  // variables read by the reader the file is recognised by; 0 for neither
  const char* why;
};

void CheckDirectory(const std::string& directory, const std::map<std::string, Outcome>& want) {
  const std::filesystem::path root = testing::CorpusPath(directory);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const common::JsonValue document = common::ParseJson(testing::ReadFileBytes(entry.path().string()));
    const bool environment = IsPostmanEnvironmentFile(document);
    const bool globals = IsPostmanGlobalFile(document);
    std::size_t count = 0;
    if (environment) {
      common::Result<ParsedEnvironment> parsed = ParsePostmanEnvironmentFile(document);
      ASSERT_TRUE(parsed) << name << ": " << parsed.error().Text();
      EXPECT_FALSE(parsed->ID.empty()) << name;
      EXPECT_FALSE(parsed->Name.empty()) << name;
      count = parsed->Values.size();
    } else if (globals) {
      count = ParsePostmanGlobalFile(document).Variables.size();
    }
    const auto expected = want.find(name);
    ASSERT_NE(expected, want.end()) << "new corpus file " << name << ": environment " << environment << ", globals "
                                    << globals << ", " << count << " variables";
    ++seen;
    EXPECT_EQ(environment, expected->second.environment) << name << " (" << expected->second.why << ")";
    EXPECT_EQ(globals, expected->second.globals) << name << " (" << expected->second.why << ")";
    EXPECT_EQ(count, expected->second.count) << name << " (" << expected->second.why << ")";
  }
  EXPECT_EQ(seen, want.size()) << "corpus files missing from " << directory;
}

TEST(PostmanVariableFilesCorpus, EnvironmentFiles) {
  CheckDirectory("postman-environment",
                 {
                     {"bruno.postman-env-mixed-enabled.json", {true, false, 4, "recognised by its scope"}},
                     {"datafordeler.postman_environment.json", {true, false, 4, "a plain export"}},
                     {"newman.bom-in-environment-file.postman_environment.json",
                      {true, false, 2, "the byte order mark is skipped"}},
                     {"newman.disabled-and-duplicates.postman_environment.json",
                      {true, false, 5, "duplicates kept; 'disabled' is not read"}},
                     {"newman.legacy-no-scope.postman_environment.json", {true, false, 6, "recognised by its shape"}},
                     {"newman.utf16-le-encoding-in-env.postman_environment.json",
                      {false, false, 0, "UTF-16 text is no JSON to the reader"}},
                 });
}

TEST(PostmanVariableFilesCorpus, GlobalsFiles) {
  CheckDirectory("postman-globals",
                 {
                     {"bruno.global-env.postman_globals.json", {false, true, 6, "recognised by its scope"}},
                     {"datafordeler.postman_globals.json", {false, true, 1, "one large script value"}},
                     {"newman.bare-array.postman_globals.json",
                      {false, false, 0, "a bare array of variables has no scope"}},
                 });
}

}  // namespace
}  // namespace corvantis::parsers
