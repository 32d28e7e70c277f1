#include "common/stop.hpp"

#include <gtest/gtest.h>

namespace corvantis::common {
namespace {

TEST(StopDeathTest, WritesPanicMessageAndTraceThenExitsWithTwo) {
  // The message line, then at least one frame of the trace.
  EXPECT_EXIT(Stop("no file was provided."), ::testing::ExitedWithCode(2),
              "^panic: no file was provided\\.\n\n.+");
  EXPECT_EXIT(Stop(""), ::testing::ExitedWithCode(2), "^panic: \n");
}

}  // namespace
}  // namespace corvantis::common
