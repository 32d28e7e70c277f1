#include "common/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvantis::common {
namespace {

TEST(Base64, EncodesStandardAlphabetWithPadding) {
  struct Case {
    std::string bytes;
    std::string_view want;
  };
  const Case kCases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      // The last two letters of the alphabet are + and /, never - and _; a NUL byte is encoded.
      {std::string("\xFB\xFF\xBF\x00", 4), "+/+/AA=="},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.want) << c.want;
  }
}

TEST(Base64, LargeInputIsOneContinuousText) {
  // Larger than one encoding piece, so the pieces must join without padding between them; one byte
  // is left over at the end (7 MiB is 1 modulo 3).
  const std::string bytes(7 * 1024 * 1024, 'a');
  const std::string encoded = Base64Encode(bytes);
  ASSERT_EQ(encoded.size(), (bytes.size() + 2) / 3 * 4);
  EXPECT_EQ(encoded.substr(0, 8), "YWFhYWFh");
  EXPECT_EQ(encoded.find('='), encoded.size() - 2);
}

}  // namespace
}  // namespace corvantis::common
