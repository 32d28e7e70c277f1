// Every regression input of tests/fixtures/fuzz/<target>/ and every seed fixture of the target's
// formats (tests/fuzz/seeds.txt) through the fuzz target functions, so the sanitizer build guards
// each fix without running a fuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/targets.hpp"
#include "support/paths.hpp"

namespace corvantis::fuzz {
namespace {

namespace fs = std::filesystem;

struct ReplayCase {
  std::string target;
  std::string file;  // below tests/fixtures/
  std::string name;  // the test's name
};

// gtest finds this by argument-dependent lookup and prints it for a failed case, instead of the
// struct's raw bytes.
void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.target << " " << c.file; }

// gtest takes only letters, digits and underscores in a parameter name and refuses a repeated one.
// "soapui" with "fuzz/soapui/a-1.xml" gives "soapui__fuzz_soapui_a_1_xml", so two files of a
// target must differ in more than punctuation.
std::string TestName(const std::string& target, const std::string& file) {
  std::string name = target + "__" + file;
  for (char& c : name) {
    // isalnum is undefined for a negative char, hence the cast to unsigned char.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// The files of tests/fixtures/<folder>/, sorted, as paths below tests/fixtures/.
std::vector<std::string> FixtureFiles(const std::string& folder) {
  std::vector<std::string> files;
  const fs::path root = testing::FixturePath("");
  std::error_code error;
  // A target without a folder of its own simply adds no files.
  if (!fs::is_directory(root / folder, error)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).generic_string());
  }
  // Directory order is unspecified; sorting keeps the cases in the same order on each run.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<ReplayCase> Cases() {
  std::vector<ReplayCase> cases;
  std::ifstream seeds(CORVANTIS_FUZZ_SEEDS);
  std::string line;
  while (std::getline(seeds, line)) {
    if (line.empty() || line.front() == '#') continue;
    std::istringstream words(line);
    std::string target;
    words >> target;
    // A line "postman a b" yields the folders fuzz/postman, a and b, in that order.
    std::vector<std::string> folders{"fuzz/" + target};
    for (std::string folder; words >> folder;) folders.push_back(folder);
    for (const std::string& folder : folders) {
      for (const std::string& file : FixtureFiles(folder)) cases.push_back({target, file, TestName(target, file)});
    }
  }
  return cases;
}

class ReplayTest : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayTest, HoldsEveryCheck) {
  const ReplayCase& c = GetParam();
  const Target* target = FindTarget(c.target);
  ASSERT_NE(target, nullptr) << c.target;
  const std::string bytes = testing::ReadFileBytes(testing::FixturePath(c.file));
  EXPECT_EQ(target->run(bytes), "") << c.target << " " << c.file;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, ReplayTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ReplayCase>& info) { return info.param.name; });

// Compares ordered lists, so the seeds file must follow the order of kTargets. It also catches a
// seeds file that cannot be opened: Cases() would then give no replay cases at all, while here the
// empty list differs from the declared one.
TEST(ReplaySeeds, NameEveryTargetOnce) {
  std::vector<std::string> listed;
  std::ifstream seeds(CORVANTIS_FUZZ_SEEDS);
  for (std::string line; std::getline(seeds, line);) {
    if (line.empty() || line.front() == '#') continue;
    listed.push_back(line.substr(0, line.find(' ')));
  }
  std::vector<std::string> declared;
  for (const Target& target : kTargets) declared.emplace_back(target.name);
  EXPECT_EQ(listed, declared);
}

}  // namespace
}  // namespace corvantis::fuzz
