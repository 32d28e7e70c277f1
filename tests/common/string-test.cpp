#include "common/string.hpp"

#include <gtest/gtest.h>

namespace corvantis::common {
namespace {

TEST(String, NewlineCleanUps) {
  struct Case {
    std::string_view input;
    std::string normalised;
    std::string removed;
  };
  const Case kCases[] = {
      {"\r\r\n", "\n\n", ""},
      {"a\r\nb\nc\rd", "a\nb\nc\nd", "abcd"},
      {"\n\r", "\n\n", ""},  // LF CR is two breaks
      {"plain", "plain", "plain"},
      {"", "", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(NormaliseNewline(c.input), c.normalised) << c.input;
    EXPECT_EQ(RemoveNewline(c.input), c.removed) << c.input;
  }
}

TEST(String, Lists) {
  const std::vector<std::string> list{"JSON", "xml"};
  EXPECT_TRUE(ContainsStringCaseInsensitive(list, "json"));
  EXPECT_FALSE(ContainsString(list, "json"));
  EXPECT_TRUE(ContainsString(list, "JSON"));
  EXPECT_TRUE(ContainsStringCaseInsensitive({"\xc3\x89t\xc3\xa9"}, "\xc3\xa9T\xc3\x89"));
  EXPECT_EQ(LowerString({"A", "\xc3\x89", "b"}), (std::vector<std::string>{"a", "\xc3\xa9", "b"}));
  EXPECT_EQ(DeduplicateStrings({"b", "a", "b", "", ""}), (std::vector<std::string>{"b", "a", ""}));
}

TEST(String, CaseMappingKeepsInvalidBytes) {
  EXPECT_EQ(ToLower("A\xff" "B"), "a\xff" "b");
  EXPECT_EQ(ToUpper("\xc3(a"), "\xc3(A");
  EXPECT_EQ(TrimBlanks("  a b\t "), "a b\t");
}

}  // namespace
}  // namespace corvantis::common
