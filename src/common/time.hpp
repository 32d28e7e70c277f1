// `Time`: an instant with nanoseconds and the zone offset it is shown in, its RFC 3339 text form
// and its JSON form.
//
// The instant is kept as whole seconds since 1970-01-01T00:00:00Z plus nanoseconds, so years far
// beyond the reach of 64-bit nanoseconds are representable (the JSON form itself only allows years
// 0-9999). The default value is the zero time, 0001-01-01T00:00:00Z.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "common/result.hpp"

namespace corvantis::common {

class JsonWriter;

// A time broken down into calendar fields as shown at its offset.
struct CivilTime {
  std::int64_t year = 1;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int nanosecond = 0;
  int offset_seconds = 0;  // east of UTC

  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

class Time {
 public:
  // Unix seconds of the zero time, 0001-01-01T00:00:00Z.
  static constexpr std::int64_t kZeroUnix = -62135596800;
  // Instants are kept within this many seconds of 1970 (about 146 billion years); beyond, clamped.
  static constexpr std::int64_t kMaxUnix = std::int64_t{1} << 62;

  // The zero time.
  Time() = default;

  // `seconds` and `nanoseconds` since 1970-01-01T00:00:00Z (nanoseconds may be any value; whole
  // seconds of it are carried), shown at `offset_seconds` east of UTC.
  static Time FromUnix(std::int64_t seconds, std::int64_t nanoseconds, std::int32_t offset_seconds = 0);
  // The instant whose calendar fields at `civil.offset_seconds` are `civil`; months outside 1-12
  // carry into the year, days, hours, minutes and seconds outside their range carry as time.
  static Time FromCivil(const CivilTime& civil);

  // True for the zero instant, whatever the offset.
  bool IsZero() const { return seconds_ == kZeroUnix && nanos_ == 0; }

  std::int64_t Unix() const { return seconds_; }
  // 0-999999999.
  std::int32_t Nanosecond() const { return nanos_; }
  std::int32_t Offset() const { return offset_; }
  CivilTime Civil() const;

  // The same instant shown at another offset.
  Time In(std::int32_t offset_seconds) const { return FromUnix(seconds_, nanos_, offset_seconds); }
  Time UTC() const { return In(0); }

  // RFC 3339: "2006-01-02T15:04:05.999999999+07:00" with the fraction only as far as it has
  // non-zero digits, "Z" for a zero offset; seconds of an offset are not shown. Years outside
  // 0-9999 are written with a sign or more digits.
  std::string String() const;

  // Same instant (the offset may differ).
  bool Equal(const Time& other) const { return seconds_ == other.seconds_ && nanos_ == other.nanos_; }
  bool Before(const Time& other) const {
    return seconds_ < other.seconds_ || (seconds_ == other.seconds_ && nanos_ < other.nanos_);
  }
  // Same instant and same offset.
  friend bool operator==(const Time& a, const Time& b) = default;

 private:
  std::int64_t seconds_ = kZeroUnix;
  std::int32_t nanos_ = 0;
  std::int32_t offset_ = 0;
};

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)" (T and Z in either case; fraction
// digits past the ninth are dropped). Fails on any other text and on fields out of range, with
// "parsing time \"<text>\" as RFC 3339: <reason>".
Result<Time> ParseTime(std::string_view text);

// The RFC 3339 text as a JSON string; a year outside 0-9999 or an offset of a day or more fails
// the writer.
void WriteJson(JsonWriter& writer, const Time& time);
// A JSON string in RFC 3339 form, for the JSON reader (common/json-reader.hpp); null leaves `out`
// unchanged.
Failure ReadJson(const nlohmann::json& value, Time& out);

}  // namespace corvantis::common
