/*
 * Joins relative names to directories fixed when the tests are compiled, tells corpus inputs from
 * converter output by name, and reads files whole.
 */
#include "support/paths.hpp"

#include <fstream>
#include <sstream>
#include <string_view>

namespace corvantis::testing {

std::string FixturePath(const std::string& relative) { return std::string(CORVANTIS_FIXTURES_DIR) + "/" + relative; }
std::string CorpusPath(const std::string& relative) { return std::string(CORVANTIS_CORPUS_DIR) + "/" + relative; }
bool IsCorpusInput(const std::filesystem::directory_entry& entry) {
  if (!entry.is_regular_file()) return false;
  const std::string name = entry.path().filename().string();
  constexpr std::string_view kOutput = "_converted.json";
  // The size test comes first because the subtraction would wrap for a name shorter than the
  // suffix. "a.json_converted.json" counts as output, "a.json" does not.
  const bool output = name.size() >= kOutput.size() && name.compare(name.size() - kOutput.size(), kOutput.size(), kOutput) == 0;
  return !output && name.find(".partial-") == std::string::npos;
}
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
std::string BinaryDir() { return CORVANTIS_BINARY_DIR; }

}  // namespace corvantis::testing
