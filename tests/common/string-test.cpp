#include "common/string.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvantis::common {
namespace {

TEST(TrimSpace, RemovesAsciiAndUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case kCases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  post \r\n", "post"},
      {"a b", "a b"},  // inner white space stays
      {"\xC2\xA0x\xE3\x80\x80", "x"},  // no-break space and ideographic space
      {"\xE2\x80\x8Ax\xC2\x85", "x"},  // hair space and next line
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // the zero-width space is no white space
      {"x\xC2", "x\xC2"},  // a cut sequence is kept
      {"\xA0x\xA0", "\xA0x\xA0"},  // a lone continuation byte is no space
      {"\b x \b", "\b x \b"},  // nor is a backspace
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(TrimSpace(c.text), c.want) << c.text;
  }
}

}  // namespace
}  // namespace corvantis::common
