// `SystemClock`: the current time with the local zone's offset, computed without tm_gmtoff.

#include "common/clock.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace corvantis::common {
namespace {

// Seconds east of UTC of the local zone at `seconds` since 1970. Computed from the calendar fields
// of localtime_r rather than the non-standard tm_gmtoff; 0 when the C library can't convert.
std::int32_t LocalOffset(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  CivilTime civil;
  civil.year = std::int64_t{local.tm_year} + 1900;
  civil.month = local.tm_mon + 1;
  civil.day = local.tm_mday;
  civil.hour = local.tm_hour;
  civil.minute = local.tm_min;
  // A leap second (60) reads as the next second's offset would; drop it.
  civil.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  const std::int64_t as_utc = Time::FromCivil(civil).Unix();
  const std::int64_t offset = as_utc - (local.tm_sec > 59 ? seconds - 1 : seconds);
  // Zones lie within a day of UTC; anything else is a broken conversion.
  if (offset <= -86400 || offset >= 86400) return 0;
  return static_cast<std::int32_t>(offset);
}

// Counts the times the zone was read again (each new clock reads it), so that an offset kept from
// an earlier reading is not used after it.
std::atomic<std::uint64_t> zone_readings{0};

}  // namespace

SystemClock::SystemClock() {
  tzset();
  zone_readings.fetch_add(1, std::memory_order_relaxed);
}

Time SystemClock::Now() const {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const std::int64_t seconds = nanos / 1000000000;
  // The zone's offset changes at most at a second's boundary; a long import asks the time for
  // nearly every record, mostly within one second, and the C library's conversion costs far more
  // than the rest. The offset of the last second asked is kept, one per thread.
  struct Last {
    std::int64_t seconds = 0;
    std::int32_t offset = 0;
    std::uint64_t reading = 0;  // none is 0: every clock made reads the zone once
  };
  thread_local Last last;
  const std::uint64_t reading = zone_readings.load(std::memory_order_relaxed);
  if (last.reading != reading || last.seconds != seconds) last = Last{seconds, LocalOffset(seconds), reading};
  return Time::FromUnix(seconds, nanos % 1000000000, last.offset);
}

}  // namespace corvantis::common
