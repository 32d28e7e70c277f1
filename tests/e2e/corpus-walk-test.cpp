// Every file of the shared corpus through the converter binary, one test per file: the run ends as
// the converter ends, with its output and empty streams or with exit 2 and a panic line, never by
// a signal, a sanitizer report or a file left behind. Run against the Release converter, each file
// must also end exactly as it ends through the binary of this build tree: the same status and the
// same output document (masked) or the same first error line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e.hpp"
#include "support/paths.hpp"

namespace corvantis {
namespace {

namespace fs = std::filesystem;

using testing::ConverterSandbox;
using testing::RunResult;

// The largest descriptions take several seconds in the sanitizer build alone, and many times that
// while every other test runs beside them.
constexpr auto kRunTimeout = std::chrono::minutes(4);

struct CorpusFile {
  std::string relative;  // "<folder>/<name>" below the corpus
  std::string test_name;
};

// Every regular file one folder below the corpus (its notes excepted), sorted; none when the
// corpus is not there.
std::vector<CorpusFile> CorpusFiles() {
  std::vector<std::string> relatives;
  std::error_code error;
  for (const auto& folder : fs::directory_iterator(testing::CorpusPath(""), error)) {
    if (!folder.is_directory()) continue;
    for (const auto& entry : fs::directory_iterator(folder.path(), error)) {
      if (!testing::IsCorpusInput(entry) || entry.path().extension() == ".md") continue;
      relatives.push_back(folder.path().filename().string() + "/" + entry.path().filename().string());
    }
  }
  std::sort(relatives.begin(), relatives.end());
  std::vector<CorpusFile> files;
  std::vector<std::string> names;
  for (const std::string& relative : relatives) {
    std::string name = relative;
    for (char& c : name) {
      if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
    }
    // Two files whose names differ only in such characters keep apart.
    if (std::find(names.begin(), names.end(), name) != names.end()) name += "_" + std::to_string(names.size());
    names.push_back(name);
    files.push_back({relative, name});
  }
  return files;
}

// How one conversion ended, with what can be compared across builds.
struct Outcome {
  RunResult run;
  std::string masked_output;  // the masked output document; empty when none was written
  std::size_t entries = 0;  // below the working folder: the input's link and what the run left
};

// Converts the corpus file `relative`, linked into a fresh sandbox under its own name, with
// `binary`; expects the run to end as the converter ends.
Outcome Convert(const std::string& binary, const std::string& relative) {
  Outcome outcome;
  ConverterSandbox sandbox;
  const std::string name = fs::path(relative).filename().string();
  // Read in place; the output is written beside the link.
  fs::create_symlink(testing::CorpusPath(relative), sandbox.Path(name));
  outcome.run = sandbox.RunProgram(binary, {name}, {{}, kRunTimeout});
  outcome.masked_output = testing::MaskOutput(sandbox.Output(name).value_or(""));
  // The link's entry names the file it points to; only the count of entries tells.
  outcome.entries = sandbox.List().size();

  const RunResult& run = outcome.run;
  EXPECT_EQ(run.signal, 0) << binary << "\n" << run.Describe();
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << binary << "\n" << run.err;
  EXPECT_EQ(run.err.find("runtime error:"), std::string::npos) << binary << "\n" << run.err;
  EXPECT_EQ(run.out, "") << binary << "\n" << run.Describe();
  if (run.exit_status == 0) {
    EXPECT_EQ(run.err, "") << binary << "\n" << run.Describe();
    EXPECT_TRUE(sandbox.Output(name)) << binary << ": no " << testing::OutputName(name);
    EXPECT_EQ(outcome.entries, 2u) << binary << ": more than the output left beside the input";
  } else {
    EXPECT_EQ(run.exit_status, 2) << binary << "\n" << run.Describe();
    EXPECT_EQ(run.ErrFirstLine().rfind("panic: ", 0), 0u) << binary << "\n" << run.Describe();
    EXPECT_EQ(outcome.entries, 1u) << binary << ": a failed run left a file beside the input";
  }
  return outcome;
}

// Where `a` and `b` first differ, with a little of each around it: outputs run to megabytes.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const std::size_t shorter = std::min(a.size(), b.size());
  const auto at = static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(shorter), b.begin()).first - a.begin());
  const std::size_t from = at < 200 ? 0 : at - 200;
  return "first difference at byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " and " +
         std::to_string(b.size()) + "\n--- release ---\n" + a.substr(from, 400) + "\n--- this build ---\n" +
         b.substr(from, 400);
}

void PrintTo(const CorpusFile& file, std::ostream* out) { *out << file.relative; }

class CorpusWalk : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(CorpusWalk, EndsAsTheConverterEnds) {
  const std::string& relative = GetParam().relative;
  const Outcome outcome = Convert(testing::ConverterBinary(), relative);
  if (!testing::ConverterIsRelease()) return;

  const Outcome tested = Convert(testing::BinaryDir() + "/src/corvantis", relative);
  EXPECT_EQ(outcome.run.exit_status, tested.run.exit_status)
      << outcome.run.Describe() << "\n" << tested.run.Describe();
  EXPECT_EQ(outcome.run.ErrFirstLine(), tested.run.ErrFirstLine());
  if (outcome.masked_output != tested.masked_output) {
    ADD_FAILURE() << "the Release converter's output differs: "
                  << FirstDifference(outcome.masked_output, tested.masked_output);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusWalk, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<CorpusFile>& info) { return info.param.test_name; });
// A checkout without the corpus beside it has no file to walk.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusWalk);

}  // namespace
}  // namespace corvantis
