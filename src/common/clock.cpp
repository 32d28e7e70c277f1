#include "common/clock.hpp"

#include <chrono>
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

}  // namespace

SystemClock::SystemClock() { tzset(); }

Time SystemClock::Now() const {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const std::int64_t seconds = nanos / 1000000000;
  return Time::FromUnix(seconds, nanos % 1000000000, LocalOffset(seconds));
}

}  // namespace corvantis::common
