// Steps that need a process of their own: a library that is opened once per process, for one,
// can only be seen being opened, or failing to open, in a process that has not opened it yet.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvantis::testing {

// Runs `steps` in a new process (a death test re-executed from the start, so nothing the test
// executable did before is in it) and expects the account it returns to be `want`; the account is
// shown when it is not.
inline void ExpectStepsInFreshProcess(std::string (*steps)(), const std::string& want) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string got = steps();
        std::fputs(got.c_str(), stderr);
        std::exit(got == want ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << "wanted:\n"
      << want;
}

}  // namespace corvantis::testing
