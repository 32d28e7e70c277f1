/*
 * Checks the bucket name and the key under which a copy of an imported file is stored; the key
 * holds the workspace's written identifier, so the fixture sets up the test scrambler.
 */
#include "db/repos/import.hpp"

#include <gtest/gtest.h>

#include "support/scrambler.hpp"

namespace corvantis::db::repos {
namespace {

class ImportKeyTest : public testing::WithTestScrambler {};

TEST_F(ImportKeyTest, CopiesAreKeyedByWorkspaceTimeAndName) {
  EXPECT_EQ(ImportBucket("local"), "corvantis-disk.local");
  const std::string zero = types::ID("0").String();
  struct Case {
    types::Time now;
    std::string name;
    std::string want;
  };
  // In the first case the two-hour offset does not shift the hour, and 250000000 nanoseconds
  // shorten to .25. Zero nanoseconds drop the point as well, while 1 needs all nine digits. A
  // slash in the name is kept.
  const Case kCases[] = {
      // The time is shown in UTC whatever its own offset; the fraction loses its trailing zeros.
      {types::Time::FromUnix(1772600767, 250000000, 7200), "in.json",
       "/workspaces/" + zero + "/imports/2026-03-04 05:06:07.25 +0000 UTC__in.json"},
      {types::Time::FromUnix(1772600767, 0, 0), "sub/x.yaml",
       "/workspaces/" + zero + "/imports/2026-03-04 05:06:07 +0000 UTC__sub/x.yaml"},
      {types::Time::FromUnix(1772600767, 1, 0), "a",
       "/workspaces/" + zero + "/imports/2026-03-04 05:06:07.000000001 +0000 UTC__a"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ImportKey(types::ID("0"), c.now, c.name), c.want);
}

}  // namespace
}  // namespace corvantis::db::repos
