// The walk of one folder of the shared corpus against a table of expected outcomes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/paths.hpp"

namespace corvantis::testing {

// Checks every regular file of the corpus folder `directory` (the test is skipped when the corpus
// is not there) against `want`, the expected outcome by file name. `read(name, path)` gives what
// the file got, or nothing for a file it checked in full itself (such a file need not be listed);
// a file `want` lacks fails with what it got (written with `<<`); then `check(name, got,
// expected)` compares. A listed file the folder lacks fails at the end; a fatal failure stops the
// walk.
template <class Outcome, class Read, class Check>
void CheckCorpusFolder(const std::string& directory, const std::map<std::string, Outcome>& want, Read read,
                       Check check) {
  const std::filesystem::path root = CorpusPath(directory);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (!IsCorpusInput(entry)) continue;
    const std::string name = entry.path().filename().string();
    const auto got = read(name, entry.path());
    if (::testing::Test::HasFatalFailure()) return;
    if (!got) continue;
    const auto expected = want.find(name);
    ASSERT_NE(expected, want.end()) << "new corpus file " << name << ": " << *got;
    ++seen;
    check(name, *got, expected->second);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(seen, want.size()) << "corpus files missing from " << directory;
}

}  // namespace corvantis::testing
