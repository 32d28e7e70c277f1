#include "platform/pg/value.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvantis::platform::pg {
namespace {

TEST(IsBigintKey, OnlyTheServersOwnTextOfABigint) {
  struct Case {
    std::string raw;
    bool key;
  };
  const Case kCases[] = {
      {"0", true},
      {"7", true},
      {"9223372036854775807", true},
      {"1000000000000000000", true},
      {"9223372036854775808", false},
      {"9999999999999999999", false},
      {"10000000000000000000", false},
      {"123456789012345678901234", false},
      {"", false},
      {"007", false},
      {"00", false},
      {"-5", false},
      {"+5", false},
      {" 5", false},
      {"5 ", false},
      {"5.0", false},
      {"1e3", false},
      {"abc", false},
      {"01JCXEN0000000000000000000", false},
      {std::string("5\0", 2), false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsBigintKey(types::ID(c.raw)), c.key) << "'" << c.raw << "'";
}

}  // namespace
}  // namespace corvantis::platform::pg
