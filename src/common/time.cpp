// `Time`: civil-calendar arithmetic, the RFC 3339 text form and its parser, and the JSON forms.

#include "common/time.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "common/json-reader.hpp"
#include "common/json-writer.hpp"

namespace corvantis::common {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kNanosPerSecond = 1000000000;
// Keeps every calendar computation of `FromCivil` inside 64 bits.
constexpr std::int64_t kMaxYear = 100000000000;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = FloorDiv(year, 400);
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Date {
  std::int64_t year;
  int month;
  int day;
};

Date CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = FloorDiv(days, 146097);
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool IsLeap(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysIn(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Reads exactly `count` decimal digits at `pos`.
bool Digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > text.size()) return false;
  int value = 0;
  for (std::size_t idx = pos; idx < pos + count; ++idx) {
    if (text[idx] < '0' || text[idx] > '9') return false;
    value = value * 10 + (text[idx] - '0');
  }
  out = value;
  return true;
}

Failure ParseFailure(std::string_view text, std::string_view reason) {
  // A long text is cut: the message is for people, and the input may be anything.
  constexpr std::size_t kShown = 64;
  std::string shown(text.substr(0, kShown));
  if (text.size() > kShown) shown += "...";
  return Errorf("parsing time \"%s\" as RFC 3339: %s", shown, reason);
}

}  // namespace

Time Time::FromUnix(std::int64_t seconds, std::int64_t nanoseconds, std::int32_t offset_seconds) {
  std::int64_t carry = FloorDiv(nanoseconds, kNanosPerSecond);
  std::int64_t nanos = nanoseconds - carry * kNanosPerSecond;
  seconds = std::clamp(seconds, -kMaxUnix, kMaxUnix);
  seconds += carry;  // |carry| < 2^34: no overflow
  if (seconds > kMaxUnix || seconds < -kMaxUnix) {
    seconds = std::clamp(seconds, -kMaxUnix, kMaxUnix);
    nanos = 0;
  }
  Time time;
  time.seconds_ = seconds;
  time.nanos_ = static_cast<std::int32_t>(nanos);
  time.offset_ = offset_seconds;
  return time;
}

Time Time::FromCivil(const CivilTime& civil) {
  const int month_index = civil.month - 1;
  const std::int64_t year = std::clamp<std::int64_t>(civil.year, -kMaxYear, kMaxYear) + FloorDiv(month_index, 12);
  const int month = static_cast<int>(month_index - FloorDiv(month_index, 12) * 12) + 1;
  const std::int64_t days = DaysFromCivil(year, month, 1) + (std::int64_t{civil.day} - 1);
  const std::int64_t local = days * kSecondsPerDay + std::int64_t{civil.hour} * 3600 + std::int64_t{civil.minute} * 60 +
                             civil.second;
  return FromUnix(local - civil.offset_seconds, civil.nanosecond, civil.offset_seconds);
}

CivilTime Time::Civil() const {
  const std::int64_t local = seconds_ + offset_;
  const std::int64_t days = FloorDiv(local, kSecondsPerDay);
  const std::int64_t second_of_day = local - days * kSecondsPerDay;
  const Date date = CivilFromDays(days);
  CivilTime civil;
  civil.year = date.year;
  civil.month = date.month;
  civil.day = date.day;
  civil.hour = static_cast<int>(second_of_day / 3600);
  civil.minute = static_cast<int>(second_of_day / 60 % 60);
  civil.second = static_cast<int>(second_of_day % 60);
  civil.nanosecond = nanos_;
  civil.offset_seconds = offset_;
  return civil;
}

namespace {

// `value` in decimal with zeros in front up to `width` digits, as fmt's "{:0N}" writes it, at `to`;
// returns its end.
char* PutPadded(char* to, std::uint64_t value, std::size_t width) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto size = static_cast<std::size_t>(end - digits);
  for (std::size_t pad = size; pad < width; ++pad) *to++ = '0';
  std::memcpy(to, digits, size);
  return to + size;
}

// `value` (not negative) in two digits or more at `to`; returns their end.
char* PutTwo(char* to, int value) {
  if (value > 99) return PutPadded(to, static_cast<std::uint64_t>(value), 2);
  to[0] = static_cast<char>('0' + value / 10);
  to[1] = static_cast<char>('0' + value % 10);
  return to + 2;
}

// Room for the longest text `PutCivil` writes: a sign and 19 digits of year, 15 bytes of date and
// time, 10 of fraction and 6 of offset.
constexpr std::size_t kCivilRoom = 64;

// The RFC 3339 text of calendar fields, with the fewest fraction digits that keep the time, at
// `text`; returns its end. Times are written for every record, so the text is put together in
// place rather than appended.
char* PutCivil(char* text, const CivilTime& c) {
  char* to = text;
  if (c.year < 0) *to++ = '-';
  to = PutPadded(to, static_cast<std::uint64_t>(c.year < 0 ? -c.year : c.year), 4);
  // Every field of a civil time is in its range: never negative.
  const auto field = [&to](char before, int value) {
    *to++ = before;
    to = PutTwo(to, value);
  };
  field('-', c.month);
  field('-', c.day);
  field('T', c.hour);
  field(':', c.minute);
  field(':', c.second);
  if (c.nanosecond != 0) {
    *to++ = '.';
    to = PutPadded(to, static_cast<std::uint64_t>(c.nanosecond), 9);
    while (to[-1] == '0') --to;  // a fraction that is not zero keeps a digit
  }
  if (c.offset_seconds == 0) {
    *to++ = 'Z';
  } else {
    const std::int64_t minutes = std::abs(std::int64_t{c.offset_seconds}) / 60;
    field(c.offset_seconds < 0 ? '-' : '+', static_cast<int>(minutes / 60));
    field(':', static_cast<int>(minutes % 60));
  }
  return to;
}

std::string FormatCivil(const CivilTime& c) {
  char text[kCivilRoom];
  return std::string(text, PutCivil(text, c));
}

}  // namespace

std::string Time::String() const { return FormatCivil(Civil()); }

Result<Time> ParseTime(std::string_view text) {
  CivilTime c;
  int year = 0;
  const auto at = [&](std::size_t pos, char want) { return pos < text.size() && text[pos] == want; };
  if (!Digits(text, 0, 4, year) || !at(4, '-') || !Digits(text, 5, 2, c.month) || !at(7, '-') ||
      !Digits(text, 8, 2, c.day) || !(at(10, 'T') || at(10, 't')) || !Digits(text, 11, 2, c.hour) || !at(13, ':') ||
      !Digits(text, 14, 2, c.minute) || !at(16, ':') || !Digits(text, 17, 2, c.second)) {
    return ParseFailure(text, "bad format");
  }
  c.year = year;
  std::size_t pos = 19;
  if (at(pos, '.')) {
    ++pos;
    const std::size_t start = pos;
    std::int64_t scale = kNanosPerSecond / 10;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      c.nanosecond += static_cast<int>((text[pos] - '0') * scale);
      scale /= 10;
      ++pos;
    }
    if (pos == start) return ParseFailure(text, "bad format");
  }
  int offset = 0;
  if (at(pos, 'Z') || at(pos, 'z')) {
    ++pos;
  } else if (at(pos, '+') || at(pos, '-')) {
    int hours = 0;
    int minutes = 0;
    if (!Digits(text, pos + 1, 2, hours) || !at(pos + 3, ':') || !Digits(text, pos + 4, 2, minutes)) {
      return ParseFailure(text, "bad format");
    }
    if (hours > 23 || minutes > 59) return ParseFailure(text, "time zone offset out of range");
    offset = (hours * 60 + minutes) * 60 * (text[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return ParseFailure(text, "bad format");
  }
  if (pos != text.size()) return ParseFailure(text, "extra text after the time");
  if (c.month < 1 || c.month > 12) return ParseFailure(text, "month out of range");
  if (c.day < 1 || c.day > DaysIn(c.year, c.month)) return ParseFailure(text, "day out of range");
  if (c.hour > 23) return ParseFailure(text, "hour out of range");
  if (c.minute > 59) return ParseFailure(text, "minute out of range");
  if (c.second > 59) return ParseFailure(text, "second out of range");
  c.offset_seconds = offset;
  return Time::FromCivil(c);
}

void WriteJson(JsonWriter& writer, const Time& time) {
  // The records of one run mostly carry few times (the blank one, the run's own, one per record
  // made at its own instant, in turn): the texts of the last two written are kept, one pair per
  // thread, and the one used longer ago makes room for a new one.
  struct Kept {
    std::int64_t seconds = 0;
    std::int32_t nanos = -1;  // no time has this: nothing is kept yet
    std::int32_t offset = 0;
    std::size_t size = 0;
    std::array<char, kCivilRoom> text{};
    std::string_view Text() const { return std::string_view(text.data(), size); }
  };
  thread_local std::array<Kept, 2> kept;
  thread_local std::size_t older = 0;
  for (std::size_t idx = 0; idx < kept.size(); ++idx) {
    const Kept& k = kept[idx];
    if (time.Unix() == k.seconds && time.Nanosecond() == k.nanos && time.Offset() == k.offset) {
      older = 1 - idx;
      return writer.String(k.Text());
    }
  }
  const CivilTime civil = time.Civil();
  if (civil.year < 0 || civil.year > 9999) {
    writer.Fail(Failure::New("Time.MarshalJSON: year outside of range [0,9999]"));
    return;
  }
  if (std::abs(std::int64_t{civil.offset_seconds}) >= kSecondsPerDay) {
    writer.Fail(Failure::New("Time.MarshalJSON: timezone hour outside of range [0,23]"));
    return;
  }
  Kept& k = kept[older];
  older = 1 - older;
  k.seconds = time.Unix();
  k.nanos = time.Nanosecond();
  k.offset = time.Offset();
  k.size = static_cast<std::size_t>(PutCivil(k.text.data(), civil) - k.text.data());
  writer.String(k.Text());
}

Failure ReadJson(const nlohmann::json& value, Time& out) {
  if (value.is_null()) return {};
  if (!value.is_string()) return JsonKindMismatch(value, "time");
  auto time = ParseTime(value.get_ref<const std::string&>());
  if (!time) return time.error();
  out = *time;
  return {};
}

}  // namespace corvantis::common
