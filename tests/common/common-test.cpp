/*
 * Checks the shared helpers for JSON text, optional values, random numbers and strings, and fixed
 * word lists. The random helpers draw from one seedable sequence, so the tests seed it first to
 * make their results repeatable. Unique numbers also depend on what was already handed out for the
 * same pair of bounds, until that range is used up and the call fails.
 */
#include "common/common.hpp"

#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "common/slices/slices.hpp"

namespace corvantis::common {
namespace {

class CommonTest : public ::testing::Test {};

TEST_F(CommonTest, MarshalIndentLeavesHTMLCharacters) {
  // The three bytes at the end are U+2028, which comes out as an ASCII escape, while < and & stay
  // as they are.
  std::map<std::string, JsonAny> record{{"name", JsonAny("a<b&c\xe2\x80\xa8")},
                                        {"nested", JsonAny::parse(R"({"list":[1]})")}};
  auto text = MarshalIndent(record);
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_EQ(*text, "{\n  \"name\": \"a<b&c\\u2028\",\n  \"nested\": {\n    \"list\": [\n      1\n    ]\n  }\n}");
  // JSON has no infinity, so this gives a failure instead of a text.
  auto failed = MarshalIndent(std::numeric_limits<double>::infinity());
  EXPECT_FALSE(failed);
}

// An absent value turns into the empty or zero value of its type, so callers can't tell it from a
// stored zero.
TEST_F(CommonTest, OptionalValues) {
  EXPECT_EQ(ToString(std::nullopt), "");
  EXPECT_EQ(ToString(std::string("x")), "x");
  EXPECT_EQ(ToInt(std::nullopt), 0);
  EXPECT_EQ(ToInt64(std::int64_t{5}), 5);
  EXPECT_EQ(ToFloat64(std::nullopt), 0.0);
  EXPECT_FALSE(ToBoolean(std::nullopt));
  EXPECT_TRUE(ToBoolean(true));
  EXPECT_EQ(ToIntPointer(3), std::optional<int>(3));
  EXPECT_EQ(ToInt64Pointer(-4), std::optional<std::int64_t>(-4));
}

TEST_F(CommonTest, RandomNumberReachesBothEnds) {
  SeedRandomForTesting(42);
  std::set<std::int64_t> seen;
  for (int i = 0; i < 200; ++i) {
    const std::int64_t n = RandomNumber(1, 3);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 3);
    seen.insert(n);
  }
  EXPECT_EQ(seen, (std::set<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(RandomNumber(5, 5), 5);
  EXPECT_EQ(RandomNumber(5, 2), 5);  // reversed bounds give the lower one
}

TEST_F(CommonTest, SeedingRepeatsTheSequence) {
  SeedRandomForTesting(7);
  // Number and string come from the same sequence, so after reseeding they must be drawn in this
  // same order to match.
  const std::int64_t a = RandomNumber(1, 1000000);
  const std::string s = RandomString(8);
  SeedRandomForTesting(7);
  EXPECT_EQ(RandomNumber(1, 1000000), a);
  EXPECT_EQ(RandomString(8), s);
}

TEST_F(CommonTest, UniqueRandomNumberGivesEachValueOnceThenFails) {
  SeedRandomForTesting(1);
  std::set<std::int64_t> seen;
  for (int i = 0; i < 3; ++i) {
    auto n = UniqueRandomNumber(1, 3);
    ASSERT_TRUE(n) << n.error().Text();
    seen.insert(*n);
  }
  EXPECT_EQ(seen, (std::set<std::int64_t>{1, 2, 3}));
  // Three values lie between 1 and 3 and the loop took them all, so the fourth call has to fail
  // rather than repeat one or draw forever.
  auto spent = UniqueRandomNumber(1, 3);
  ASSERT_FALSE(spent);
  EXPECT_EQ(spent.error().Text(), "no unused random number is left between 1 and 3");
  // Other bounds are another range.
  auto other = UniqueRandomNumber(1, 4);
  ASSERT_TRUE(other);
  // A large range filled far beyond the redraw limit still ends and never repeats.
  std::set<std::int64_t> many;
  // The last calls have very few free values left, for example a single one of 2000 on the final
  // round, where blind redrawing would mostly hit used ones.
  for (int i = 0; i < 2000; ++i) {
    auto n = UniqueRandomNumber(1, 2000);
    ASSERT_TRUE(n) << i;
    ASSERT_TRUE(many.insert(*n).second) << *n;
  }
  EXPECT_FALSE(UniqueRandomNumber(1, 2000));
}

TEST_F(CommonTest, RandomString) {
  SeedRandomForTesting(3);
  // A zero or negative length gives an empty string, not a failure.
  EXPECT_EQ(RandomString(0), "");
  EXPECT_EQ(RandomString(-2), "");
  const std::string s = RandomString(500);
  ASSERT_EQ(s.size(), 500u);
  std::set<char> used(s.begin(), s.end());
  for (char c : used) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << c;
  // 26 lower-case letters and 10 digits.
  EXPECT_EQ(used.size(), 36u);  // 500 draws reach the whole pool
}

TEST_F(CommonTest, Vocabularies) {
  // Entries are checked by index, so reordering a list breaks this test even when its words stay
  // the same.
  EXPECT_EQ(AllRandomTokens[0], "String");
  EXPECT_EQ(AllRandomTokens[2], "Email");
  EXPECT_EQ(AllHTTPRequestSegments[3], "response-body");
  EXPECT_EQ(AllMissingValueActs[1], "use-default-value");
  EXPECT_EQ(IntervalToCron().size(), 10u);
  // The key always has the singular unit, while the rate has a plural for 5 and a singular for 1.
  EXPECT_EQ(IntervalToCron().at("5:minute"), "rate(5 minutes)");
  EXPECT_EQ(IntervalToCron().at("1:hour"), "rate(1 hour)");
  EXPECT_EQ(slices::FillWithValue(3, std::string("x")), (std::vector<std::string>{"x", "x", "x"}));
  EXPECT_TRUE(slices::FillWithValue(-1, 0).empty());
}

}  // namespace
}  // namespace corvantis::common
