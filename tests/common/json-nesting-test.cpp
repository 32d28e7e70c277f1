#include "common/json-nesting.hpp"

#include <string>

#include <gtest/gtest.h>

namespace corvantis::common {
namespace {

TEST(JsonNestingGuard, RefusesTheFirstLevelPastTheBound) {
  JsonNestingGuard nesting(2);
  EXPECT_TRUE(nesting.Fits(2));
  EXPECT_FALSE(nesting.Fits(3));
  EXPECT_TRUE(nesting.Open());
  EXPECT_TRUE(nesting.Open());
  EXPECT_FALSE(nesting.Fits(1));
  EXPECT_FALSE(nesting.Open());
  EXPECT_EQ(nesting.Depth(), 3);  // counted all the same, so the closes stay paired
  nesting.Close();
  nesting.Close();
  EXPECT_TRUE(nesting.Open());  // back within the bound after leaving levels
  EXPECT_EQ(JsonNestingGuard().Limit(), kMaxJsonNesting);
}

TEST(JsonTextWithin, CountsTheBracketsOutsideStrings) {
  struct Case {
    std::string text;
    int limit;
    bool within;
  };
  const Case kCases[] = {
      {"", 0, true},
      {"{}", 0, false},
      {R"({"a":[1,{"b":[]}]})", 4, true},
      {R"({"a":[1,{"b":[]}]})", 3, false},
      {R"(["[[[[", "{{{{"])", 1, true},             // brackets in strings are text
      {R"(["\"[[[", "\\", ["x"]])", 2, true},        // escaped quotes and backslashes end strings right
      {R"(["\"[[[", "\\", ["x"]])", 1, false},
      {"[][][][]", 1, true},                          // siblings do not add up
      {"]][[[", 1, true},                             // unpaired closers: the parser's to reject
      {std::string(kMaxJsonNesting, '['), kMaxJsonNesting, true},
      {std::string(kMaxJsonNesting + 1, '['), kMaxJsonNesting, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(JsonTextWithin(c.text, c.limit), c.within) << c.text.substr(0, 40) << " / " << c.limit;
  }
  EXPECT_TRUE(JsonTextWithin(std::string(kMaxJsonNesting, '[')));
  EXPECT_FALSE(JsonTextWithin(std::string(kMaxJsonNesting + 1, '{')));
}

}  // namespace
}  // namespace corvantis::common
