// A test fixture that sets the identifier scrambler to fixed test values, so records holding
// decimal identifiers write the same public forms in every run.
#pragma once

#include <gtest/gtest.h>

#include "types/id.hpp"

namespace corvantis::testing {

class WithTestScrambler : public ::testing::Test {
 protected:
  void SetUp() override { types::Configure(1000000007, 2068349879, 123456789); }
};

}  // namespace corvantis::testing
