#include "common/unique-number.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "common/common.hpp"

namespace corvantis::common {
namespace {

TEST(UniqueRandomNumberOrCount, AUsedUpRangeGivesAPlainDrawAndCountsIt) {
  SeedRandomForTesting(3);
  const std::uint64_t before = UniqueRandomOverflows();
  std::set<std::int64_t> drawn;
  for (int idx = 0; idx < 4; ++idx) drawn.insert(UniqueRandomNumberOrCount(-1, 2));
  EXPECT_EQ(drawn, (std::set<std::int64_t>{-1, 0, 1, 2}));
  EXPECT_EQ(UniqueRandomOverflows(), before);

  for (int idx = 1; idx <= 3; ++idx) {
    const std::int64_t extra = UniqueRandomNumberOrCount(-1, 2);
    EXPECT_GE(extra, -1);
    EXPECT_LE(extra, 2);
    EXPECT_EQ(UniqueRandomOverflows(), before + idx);
  }
  // Other bounds keep their own numbers.
  UniqueRandomNumberOrCount(-1, 3);
  EXPECT_EQ(UniqueRandomOverflows(), before + 3);
}

TEST(UniqueRandomRoomOrCount, RefusesWorkTooLargeForItsRangeAsItsDrawsWouldHave) {
  SeedRandomForTesting(4);
  constexpr std::int64_t kMin = -40, kMax = -31;  // ten numbers
  for (int idx = 0; idx < 3; ++idx) UniqueRandomNumberOrCount(kMin, kMax);
  EXPECT_EQ(UniqueRandomNumbersLeft(kMin, kMax), 7u);
  const std::uint64_t before = UniqueRandomOverflows();
  EXPECT_TRUE(UniqueRandomRoomOrCount(kMin, kMax, 0));
  EXPECT_TRUE(UniqueRandomRoomOrCount(kMin, kMax, 7));
  EXPECT_EQ(UniqueRandomNumbersLeft(kMin, kMax), 7u);  // nothing is drawn while it fits
  EXPECT_EQ(UniqueRandomOverflows(), before);

  // Five too many: the range ends up used and the shortfall counted, as eleven draws leave them.
  EXPECT_FALSE(UniqueRandomRoomOrCount(kMin, kMax, 12));
  EXPECT_EQ(UniqueRandomNumbersLeft(kMin, kMax), 0u);
  EXPECT_EQ(UniqueRandomOverflows(), before + 5);
  EXPECT_FALSE(UniqueRandomNumber(kMin, kMax));
  UniqueRandomNumberOrCount(kMin, kMax);
  EXPECT_EQ(UniqueRandomOverflows(), before + 6);

  // The widest range cannot be used up by any count.
  EXPECT_TRUE(UniqueRandomRoomOrCount(INT64_MIN, INT64_MAX, UINT64_MAX));
}

}  // namespace
}  // namespace corvantis::common
