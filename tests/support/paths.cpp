#include "support/paths.hpp"

#include <fstream>
#include <sstream>

namespace corvantis::testing {

std::string FixturePath(const std::string& relative) { return std::string(CORVANTIS_FIXTURES_DIR) + "/" + relative; }
std::string CorpusPath(const std::string& relative) { return std::string(CORVANTIS_CORPUS_DIR) + "/" + relative; }
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
std::string BinaryDir() { return CORVANTIS_BINARY_DIR; }

}  // namespace corvantis::testing
