#include "common/string.hpp"

#include <gtest/gtest.h>

#include <string>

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

TEST(ReplaceAll, ReplacesLiterallyLeftToRightWithoutRescanning) {
  struct Case {
    std::string_view text;
    std::string_view from;
    std::string_view to;
    std::string want;
  };
  const Case kCases[] = {
      {"a:b:c", ":", "%3A", "a%3Ab%3Ac"},
      {"aaa", "aa", "b", "ba"},               // non-overlapping, from the left
      {"ab", "a", "aa", "aab"},               // replaced text is not scanned again
      {"x.*y", ".*", "-", "x-y"},             // no pattern syntax
      {"0x2C0x7C", "0x2C", ",", ",0x7C"},
      {"", "a", "b", ""},
      {"text", "absent", "b", "text"},
      {"text", "", "b", "text"},              // an empty pattern matches nowhere (and ends)
      {"", "", "", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.want) << c.text << " / " << c.from << " / " << c.to;
  }
}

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
