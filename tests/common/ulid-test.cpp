#include "common/ulid.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>

namespace corvantis::common {
namespace {

constexpr UlidRandom kZeros{};
constexpr UlidRandom kOnes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

TEST(Ulid, EncodesTimeThenRandomBitsInCrockfordBase32) {
  struct Case {
    std::uint64_t millis;
    UlidRandom random;
    std::string_view want;
  };
  const Case kCases[] = {
      {0, kZeros, "00000000000000000000000000"},
      // The time of the published example, 2016-07-30T22:36:16.385Z.
      {1469918176385, kZeros, "01ARYZ6S410000000000000000"},
      {1469918176385, kOnes, "01ARYZ6S41ZZZZZZZZZZZZZZZZ"},
      // The largest time fills the first character's three bits.
      {(std::uint64_t{1} << 48) - 1, kZeros, "7ZZZZZZZZZ0000000000000000"},
      // Bits above 48 are dropped.
      {std::uint64_t{1} << 48, kZeros, "00000000000000000000000000"},
      // The random bits run straight on from the time: 0x01 in the last byte is the last digit,
      // 0x80 in the first byte the top bit of the 11th character.
      {0, UlidRandom{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "00000000000000000000000001"},
      {0, UlidRandom{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "0000000000G000000000000000"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(EncodeUlid(c.millis, c.random), c.want) << c.millis;
  }
}

TEST(Ulid, GeneratorReadsTheClockInMillisecondsAndDrawsEntropyPerIdentifier) {
  FixedClock clock(Time::FromUnix(1469918176, 385999999, 3600));
  int draws = 0;
  UlidGenerator ids(clock, [&draws] {
    ++draws;
    return UlidRandom{0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(draws)};
  });
  EXPECT_EQ(ids.New(), "01ARYZ6S410000000000000001");
  EXPECT_EQ(ids.New(), "01ARYZ6S410000000000000002");
  EXPECT_EQ(draws, 2);

  // Before 1970 the time is 0; far in the future it stays at its largest value.
  clock.Set(Time::FromUnix(-5, 0));
  EXPECT_EQ(ids.New().substr(0, 10), "0000000000");
  clock.Set(Time::FromUnix(std::int64_t{1} << 50, 0));
  EXPECT_EQ(ids.New().substr(0, 10), "7ZZZZZZZZZ");
}

bool IsUlidText(const std::string& text) {
  return text.size() == 26 && text.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ") == std::string::npos;
}

TEST(Ulid, SystemIdentifiersAreCrockfordTextsThatDiffer) {
  const std::string first = NewUlid();
  const std::string second = NewUlid();
  EXPECT_TRUE(IsUlidText(first)) << first;
  EXPECT_TRUE(IsUlidText(second)) << second;
  EXPECT_NE(first, second);
}

TEST(Ulid, SystemEntropyDiffersAcrossDrawsAndInAForkedChild) {
  // More draws than one batch of the generator's bytes serves.
  std::set<UlidRandom> seen;
  for (int idx = 0; idx < 1000; ++idx) EXPECT_TRUE(seen.insert(SystemUlidEntropy()).second) << idx;

  // The child does not hand out the bytes its parent drew before the fork and hands out next.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const UlidRandom drawn = SystemUlidEntropy();
    const bool sent = ::write(ends[1], drawn.data(), drawn.size()) == static_cast<ssize_t>(drawn.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(ends[1]);
  const UlidRandom mine = SystemUlidEntropy();
  UlidRandom theirs{};
  const ssize_t got = ::read(ends[0], theirs.data(), theirs.size());
  ::close(ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(got, static_cast<ssize_t>(theirs.size()));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(seen.count(theirs), 0u);
}

}  // namespace
}  // namespace corvantis::common
