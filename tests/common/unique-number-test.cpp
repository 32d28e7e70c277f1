#include "common/unique-number.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvantis::common
