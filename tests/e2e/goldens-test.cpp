// Every golden of the converter, found on disk: each tests/fixtures/<format>/<name>.<ext> that has
// <name>.golden.json beside it converts, through the binary, to that golden (masked). A new
// fixture with its golden needs no code; a golden without an input fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/e2e.hpp"
#include "support/paths.hpp"

namespace corvantis {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGoldenSuffix = ".golden.json";

struct GoldenCase {
  std::string fixture;  // relative to tests/fixtures/
  std::string golden;   // the same
  std::string test_name;
};

// `text` with every character that may not stand in a test name replaced by "_".
std::string TestName(std::string text) {
  for (char& c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  }
  return text;
}

// The golden's stem: "petstore" of "petstore.golden.json"; empty for any other file name.
std::string GoldenStem(const std::string& file_name) {
  if (file_name.size() <= kGoldenSuffix.size()) return {};
  if (file_name.compare(file_name.size() - kGoldenSuffix.size(), kGoldenSuffix.size(), kGoldenSuffix) != 0) return {};
  return file_name.substr(0, file_name.size() - kGoldenSuffix.size());
}

// The file names of `folder`, sorted.
std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The inputs of one golden in `names`: "<stem>.<ext>" with one extension and no further dot.
std::vector<std::string> InputsOf(const std::string& stem, const std::vector<std::string>& names) {
  std::vector<std::string> inputs;
  for (const std::string& name : names) {
    if (name.size() <= stem.size() + 1 || name.compare(0, stem.size() + 1, stem + ".") != 0) continue;
    if (name.find('.', stem.size() + 1) == std::string::npos) inputs.push_back(name);
  }
  return inputs;
}

// Every golden below tests/fixtures/ with its inputs, folder by folder in name order; a golden
// without inputs gives one case with no fixture.
std::vector<GoldenCase> GoldenCases() {
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(testing::FixturePath(""))) {
    if (entry.is_directory()) folders.push_back(entry.path().filename().string());
  }
  std::sort(folders.begin(), folders.end());
  std::vector<GoldenCase> cases;
  for (const std::string& folder : folders) {
    const std::vector<std::string> names = FileNames(testing::FixturePath(folder));
    for (const std::string& name : names) {
      const std::string stem = GoldenStem(name);
      if (stem.empty()) continue;
      const std::string golden = folder + "/" + name;
      const std::vector<std::string> inputs = InputsOf(stem, names);
      if (inputs.empty()) cases.push_back({"", golden, TestName(folder + "/" + stem) + "_has_no_input"});
      for (const std::string& input : inputs) {
        cases.push_back({folder + "/" + input, golden, TestName(folder + "/" + input)});
      }
    }
  }
  return cases;
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, ConvertsToIt) {
  const GoldenCase& c = GetParam();
  ASSERT_FALSE(c.fixture.empty()) << c.golden << " has no input beside it";
  testing::ExpectConvertsToGolden(c.fixture, c.golden);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Golden, ::testing::ValuesIn(GoldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.test_name; });

}  // namespace
}  // namespace corvantis
