#include "common/failure.hpp"

#include <gtest/gtest.h>

#include "common/result.hpp"

namespace corvantis::common {
namespace {

TEST(Failure, EmptyMeansNone) {
  Failure none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Text(), "");
  EXPECT_FALSE(none.Is(none));
}

TEST(Failure, IsFollowsWrappedCauses) {
  const Failure marker = Failure::New("marker");
  const Failure other = Failure::New("marker");
  Failure outer = Errorf("reading: %w", Errorf("inner: %w", marker));
  EXPECT_EQ(outer.Text(), "reading: inner: marker");
  EXPECT_TRUE(outer.Is(marker));
  EXPECT_FALSE(outer.Is(other));  // same text, other identity
  // %v prints a failure but does not wrap it.
  EXPECT_FALSE(Errorf("reading: %v", marker).Is(marker));
}

TEST(Failure, FormatVerbs) {
  struct Case {
    std::string got;
    std::string want;
  };
  struct Named {
    std::string String() const { return "named"; }
  };
  const Case kCases[] = {
      {Sprintf("%s=%d", "a", 5), "a=5"},
      {Sprintf("%v %v %v", true, 2u, 0.5), "true 2 0.5"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%s", Named{}), "named"},
      {Sprintf("%d", "x"), "%!d(string=x)"},         // verb that does not fit its argument
      {Sprintf("%s %s", "a"), "a %!s(MISSING)"},      // too few arguments
      {Sprintf("%s", "a", 1), "a%!(EXTRA int=1)"},    // too many arguments
      {Sprintf("%w", Failure::New("boom")), "boom"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.got, c.want);
}

TEST(Result, HoldsValueOrFailure) {
  Result<int> ok = 3;
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 3);
  EXPECT_FALSE(ok.error());
  Result<int> bad = Failure::New("bad");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "bad");
  // An empty failure never reads as success.
  Result<int> empty = Failure();
  EXPECT_FALSE(empty);
}

}  // namespace
}  // namespace corvantis::common
