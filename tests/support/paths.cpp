#include "support/paths.hpp"

namespace corvantis::testing {

std::string FixturePath(const std::string& relative) { return std::string(CORVANTIS_FIXTURES_DIR) + "/" + relative; }
std::string CorpusPath(const std::string& relative) { return std::string(CORVANTIS_CORPUS_DIR) + "/" + relative; }
std::string BinaryDir() { return CORVANTIS_BINARY_DIR; }

}  // namespace corvantis::testing
