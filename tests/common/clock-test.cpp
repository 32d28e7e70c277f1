/*
 * Checks a clock set by hand, read through the XClock interface, and the system clock, whose times
 * must carry the offset of the zone in TZ. The zone is process-wide state, so a scope guard
 * changes it for each case and restores it afterwards.
 */
#include "common/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace corvantis::common {
namespace {

// Sets TZ for one test and puts the old value back, so that no test depends on the machine's zone.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    // Copied before setenv, which may invalidate the pointer getenv gave.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    // No old value means TZ was unset, which differs from an empty TZ.
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(Clock, FixedClockGivesItsTime) {
  // 1718454645 is 12:30:45 UTC; the offset of 7200 seconds shows it as 14:30:45, and 120000000
  // nanoseconds print as ".12".
  FixedClock clock(Time::FromUnix(1718454645, 120000000, 7200));
  const XClock& as_interface = clock;
  EXPECT_EQ(as_interface.Now().String(), "2024-06-15T14:30:45.12+02:00");
  clock.Set(Time());
  EXPECT_TRUE(as_interface.Now().IsZero());
}

TEST(Clock, SystemClockShowsTheLocalZone) {
  struct Case {
    const char* zone;  // POSIX zone rules, no zone database needed
    std::int32_t offset;
  };
  // POSIX counts hours west of UTC as positive, so "-2" means an offset of +7200 seconds.
  const Case kCases[] = {{"UTC0", 0}, {"<+02>-2", 7200}, {"<-0530>5:30", -(5 * 3600 + 30 * 60)}};
  for (const auto& c : kCases) {
    ScopedZone zone(c.zone);
    const SystemClock clock;
    const auto before = std::chrono::system_clock::now();
    const Time now = clock.Now();
    const auto after = std::chrono::system_clock::now();
    EXPECT_EQ(now.Offset(), c.offset) << c.zone;
    const auto seconds = [](std::chrono::system_clock::time_point tp) {
      return std::chrono::duration_cast<std::chrono::seconds>(tp.time_since_epoch()).count();
    };
    EXPECT_GE(now.Unix(), seconds(before));
    EXPECT_LE(now.Unix(), seconds(after));
  }
}

}  // namespace
}  // namespace corvantis::common
