// Where tests find their fixtures, the shared corpus of real input files, and the build tree.
#pragma once

#include <filesystem>
#include <string>

namespace corvantis::testing {

// Absolute path of `relative` below tests/fixtures/.
std::string FixturePath(const std::string& relative);
// Absolute path of `relative` below the shared corpus of real input files.
std::string CorpusPath(const std::string& relative);
// Whether `entry`, found below the corpus, is one of its input files: a regular file that is not
// what the converter writes beside an input it converts ("<input>_converted.json", and the
// unfinished "<input>_converted.json.partial-<pid>"), which a run of ./run on a corpus file leaves
// there. Every walk of the corpus reads only these.
bool IsCorpusInput(const std::filesystem::directory_entry& entry);
// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Absolute path of the build tree the tests were built in.
std::string BinaryDir();

}  // namespace corvantis::testing
