// The environment and globals readers over the shared corpus of real Postman files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "parsers/postman-environment-file.hpp"
#include "parsers/postman-global-file.hpp"
#include "support/corpus.hpp"
#include "support/paths.hpp"

namespace corvantis::parsers {
namespace {

// The rows below fill this by position, so the order of the fields matters: {true, false, 4, ...}
// is an environment with four variables.
struct Outcome {
  bool environment;   // IsPostmanEnvironmentFile
  bool globals;       // IsPostmanGlobalFile
  std::size_t count;  // variables read by the reader the file is recognised by; 0 for neither
  const char* why;
};

// What the readers made of a file: which reader recognises it and how many variables it read.
struct Got {
  bool environment;
  bool globals;
  std::size_t count;

  // Flags print as 1 or 0, for example "environment 1, globals 0, 4 variables".
  friend std::ostream& operator<<(std::ostream& out, const Got& got) {
    return out << "environment " << got.environment << ", globals " << got.globals << ", " << got.count
               << " variables";
  }
};

// Nothing is returned when the environment reader fails on a file it recognised; that failure is
// reported here, and there is no count to compare. A file that neither recogniser takes is a
// normal result with count 0.
std::optional<Got> Read(const std::string& name, const std::filesystem::path& path) {
  const common::JsonValue document = common::ParseJson(testing::ReadFileBytes(path.string()));
  Got got{IsPostmanEnvironmentFile(document), IsPostmanGlobalFile(document), 0};
  // The environment reader goes first; should both recognisers accept a file, the count is that of
  // the environment, and Check still shows the wrong flag.
  if (got.environment) {
    common::Result<ParsedEnvironment> parsed = ParsePostmanEnvironmentFile(document);
    if (!parsed) {
      ADD_FAILURE() << name << ": " << parsed.error().Text();
      return std::nullopt;
    }
    // Holds for files without an id or a name too, because the reader fills in both.
    EXPECT_FALSE(parsed->ID.empty()) << name;
    EXPECT_FALSE(parsed->Name.empty()) << name;
    got.count = parsed->Values.size();
  } else if (got.globals) {
    got.count = ParsePostmanGlobalFile(document).Variables.size();
  }
  return got;
}

// The three parts are compared one by one without stopping, so one run shows whether the
// recognition, the count or both have changed.
void Check(const std::string& name, const Got& got, const Outcome& want) {
  EXPECT_EQ(got.environment, want.environment) << name << " (" << want.why << ")";
  EXPECT_EQ(got.globals, want.globals) << name << " (" << want.why << ")";
  EXPECT_EQ(got.count, want.count) << name << " (" << want.why << ")";
}

// The two directories share Read and Check and differ only in the folder and its table, whose keys
// are file names.
void CheckDirectory(const std::string& directory, const std::map<std::string, Outcome>& want) {
  testing::CheckCorpusFolder(directory, want, Read, Check);
}

TEST(PostmanVariableFilesCorpus, EnvironmentFiles) {
  // Both ways of being recognised occur here, by scope and by shape. Adding a file means adding a
  // row with its flags and its count, where repeated names count separately.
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
  // The bare array shows the limit of recognition: without a top-level object there is no scope to
  // look at, so neither reader is run and the count stays 0.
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
