// Where tests find their fixtures, the shared corpus of real input files, and the build tree.
#pragma once

#include <string>

namespace corvantis::testing {

// Absolute path of `relative` below tests/fixtures/.
std::string FixturePath(const std::string& relative);
// Absolute path of `relative` below the shared corpus of real input files.
std::string CorpusPath(const std::string& relative);
// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Absolute path of the build tree the tests were built in.
std::string BinaryDir();

}  // namespace corvantis::testing
