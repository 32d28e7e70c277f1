#include "lumatrove/interrupt.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/paths.hpp"

namespace corvantis::lumatrove {
namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Each case runs in a process of its own with the handlers installed: a partial file named for
// removal, an older output, the rename (or not), then SIGTERM. How the process ends and what the
// folder holds show whether the signal found the new output in place.
TEST(PutInPlace, TheSignalEndsTheRunByWhatTheRenameLeft) {
  // Forked where it stands: the child works in the folder this process made.
  GTEST_FLAG_SET(death_test_style, "fast");
  char pattern[] = "/tmp/corvantis-interrupt-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr) << std::strerror(errno);
  const std::string dir = pattern;
  const std::string partial = dir + "/out.json.partial-1";
  const std::string path = dir + "/out.json";
  enum class Step { kNoRename, kRename, kFailedRename };
  struct Case {
    const char* name;
    Step step;
    bool dies_of_the_signal;
    bool partial_left;
    std::string output;  // what `path` holds after the signal; "" for a folder
  };
  const Case kCases[] = {
      {"a signal before the rename keeps the older output", Step::kNoRename, true, false, "older"},
      {"a signal after the rename ends the run well", Step::kRename, false, false, "new"},
      // A folder in the way: the rename fails, and a signal still removes the partial file.
      {"a signal after a failed rename removes the partial file", Step::kFailedRename, true, false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path);
    if (c.step == Step::kFailedRename) {
      fs::create_directory(path);
      WriteFile(path + "/inside", "kept");
    } else {
      WriteFile(path, "older");
    }
    const auto steps = [&] {
      EndCleanlyOnSignals();
      RemoveOnSignal(partial);
      WriteFile(partial, "new");
      int error = 0;
      if (c.step != Step::kNoRename) error = PutInPlace(partial.c_str(), path.c_str());
      if ((error == 0) != (c.step != Step::kFailedRename)) ::_exit(3);  // not the case's road
      ::raise(SIGTERM);
      ::_exit(4);  // the signal did not end the process
    };
    if (c.dies_of_the_signal) {
      EXPECT_EXIT(steps(), ::testing::KilledBySignal(SIGTERM), "");
    } else {
      EXPECT_EXIT(steps(), ::testing::ExitedWithCode(0), "");
    }
    EXPECT_EQ(fs::exists(partial), c.partial_left);
    if (c.output.empty()) {
      EXPECT_EQ(testing::ReadFileBytes(path + "/inside"), "kept");
    } else {
      EXPECT_EQ(testing::ReadFileBytes(path), c.output);
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace corvantis::lumatrove
