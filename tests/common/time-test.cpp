/*
 * Checks how a Time is built from seconds, nanoseconds and an offset, and how it is then shown as
 * text, turned into civil fields and back, compared, written as JSON and parsed. Tables pair an
 * input with its exact text, which pins the calendar arithmetic itself. A seeded sample then holds
 * String() against FormatWithFmt, a plain second formatter fed from Civil(), over far more
 * combinations than a table could list. The tables start from k2024, so their expected clock times
 * can be worked out from 12:30:45 UTC.
 */
#include "common/time.hpp"

#include <gtest/gtest.h>

#include <vector>

#include <fmt/format.h>

#include <cstdlib>
#include <random>

#include "common/json-writer.hpp"

namespace corvantis::common {
namespace {

constexpr std::int64_t k2024 = 1718454645;  // 2024-06-15T12:30:45Z

TEST(Time, ZeroTime) {
  const Time zero;
  EXPECT_TRUE(zero.IsZero());
  // 0001-01-01 lies 719162 days before 1970-01-01, and 719162 * 86400 is 62135596800. The default
  // Time is therefore this early instant and not second 0 of the Unix count, which the last check
  // here expects to be non-zero.
  EXPECT_EQ(zero.Unix(), -62135596800);
  EXPECT_EQ(zero.String(), "0001-01-01T00:00:00Z");
  EXPECT_TRUE(Time::FromUnix(Time::kZeroUnix, 0, 3600).IsZero());  // the offset doesn't matter
  EXPECT_FALSE(Time::FromUnix(Time::kZeroUnix, 1, 0).IsZero());
  EXPECT_FALSE(Time::FromUnix(0, 0).IsZero());
}

TEST(Time, Rfc3339Text) {
  struct Case {
    Time time;
    std::string want;
  };
  // The offset moves the clock that is shown: -(5 * 3600 + 30 * 60) is -19800 seconds and takes
  // 12:30:45 back to 07:00:45. An offset of 3659 seconds moves it on to 13:31:44, although the
  // zone text has room for whole minutes only. Second -62167219200 starts year 0, so one day
  // earlier falls in year -1, written with a sign and four digits.
  const Case kCases[] = {
      {Time::FromUnix(k2024, 0), "2024-06-15T12:30:45Z"},                    // whole second
      {Time::FromUnix(k2024, 120000000), "2024-06-15T12:30:45.12Z"},          // trailing zeros dropped
      {Time::FromUnix(k2024, 1), "2024-06-15T12:30:45.000000001Z"},           // all nine digits
      {Time::FromUnix(k2024, 999999999), "2024-06-15T12:30:45.999999999Z"},
      {Time::FromUnix(k2024, 0, 7200), "2024-06-15T14:30:45+02:00"},          // shown at its offset
      {Time::FromUnix(k2024, 500000000, -(5 * 3600 + 30 * 60)), "2024-06-15T07:00:45.5-05:30"},
      {Time::FromUnix(k2024, 0, 3600 + 59), "2024-06-15T13:31:44+01:00"},     // offset seconds not shown
      {Time::FromUnix(0, 0), "1970-01-01T00:00:00Z"},
      {Time::FromUnix(-1, 0), "1969-12-31T23:59:59Z"},
      {Time::FromUnix(0, -1), "1969-12-31T23:59:59.999999999Z"},              // nanoseconds carried
      {Time::FromUnix(0, 2500000000), "1970-01-01T00:00:02.5Z"},
      {Time::FromUnix(951782400, 0), "2000-02-29T00:00:00Z"},                  // leap day
      {Time::FromUnix(253402300800, 0), "10000-01-01T00:00:00Z"},
      {Time::FromUnix(-62167219200 - 86400, 0), "-0001-12-31T00:00:00Z"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.time.String(), c.want);
}

// The text form as fmt once wrote it, field by field.
std::string FormatWithFmt(const CivilTime& c) {
  // The sign is written apart because a width of four would count it: year -1 would come out as
  // -001 instead of -0001.
  std::string out = c.year < 0 ? fmt::format("-{:04}", -c.year) : fmt::format("{:04}", c.year);
  out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", c.month, c.day, c.hour, c.minute, c.second);
  if (c.nanosecond != 0) {
    // Padding to nine digits keeps the leading zeros, and the erase then drops the trailing ones:
    // 120000000 becomes 12, while 1 stays 000000001. The non-zero test above ensures that there is
    // a digit to stop at.
    std::string fraction = fmt::format("{:09}", c.nanosecond);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.' + fraction;
  }
  // The offset itself decides on Z, not the minutes shown: an offset of 59 seconds gives +00:00
  // and one of -59 gives -00:00.
  if (c.offset_seconds == 0) return out + 'Z';
  // Widened to 64 bits before abs, since the smallest 32-bit value has no positive counterpart in
  // 32 bits.
  const std::int64_t minutes = std::abs(std::int64_t{c.offset_seconds}) / 60;
  return out + fmt::format("{}{:02}:{:02}", c.offset_seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

TEST(Time, TextMatchesFieldByFieldFormattingOnASeededSample) {
  // The fixed seed makes each run draw the same times, so a failure can be repeated.
  std::mt19937_64 random(20261215);
  // The short spans keep many samples close to 1970 and its day changes, where seconds turn
  // negative; the long ones reach far-off years.
  const std::int64_t spans[] = {100, 86400, 400LL * 366 * 86400, Time::kMaxUnix / 2};
  // Beside ordinary zones there are offsets under a minute, just under a day, and 360000 seconds,
  // which is 100 hours and needs three digits.
  const std::int32_t offsets[] = {0, 3600, -3600, 19800, -34200, 59, -59, 86399, -86399, 360000, 2147483647, -2147483647};
  for (int n = 0; n < 20000; ++n) {
    const std::int64_t span = spans[random() % std::size(spans)];
    // Odd rounds fall at or after 1970 and even ones at or before it.
    const std::int64_t seconds = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span)) * (n % 2 ? 1 : -1);
    const std::int64_t nanos = n % 3 == 0 ? 0 : static_cast<std::int64_t>(random() % 1000000000);
    // Every fifth round is cut to whole milliseconds, such as 123456789 to 123000000, so that
    // dropping trailing zeros is exercised often.
    const std::int64_t rounded = n % 5 == 0 ? nanos / 1000000 * 1000000 : nanos;
    const Time time = Time::FromUnix(seconds, rounded, offsets[random() % std::size(offsets)]);
    ASSERT_EQ(time.String(), FormatWithFmt(time.Civil())) << seconds << " " << rounded << " " << time.Offset();
  }
  // Chance would hardly hit the ends of the range or the zero time, so these are crossed with each
  // offset, at the last nanosecond of the second.
  for (const std::int64_t edge : {Time::kMaxUnix, -Time::kMaxUnix, Time::kZeroUnix, std::int64_t{0}}) {
    for (const std::int32_t offset : offsets) {
      const Time time = Time::FromUnix(edge, 999999999, offset);
      EXPECT_EQ(time.String(), FormatWithFmt(time.Civil())) << edge << " " << offset;
    }
  }
}

TEST(Time, BeyondTheRangeOfNanosecondIntegers) {
  // Year 3000 and year -5000 are past 2^63 nanoseconds from 1970.
  CivilTime far;
  far.year = 3000;
  far.month = 3;
  far.day = 1;
  const Time t = Time::FromCivil(far);
  EXPECT_EQ(t.String(), "3000-03-01T00:00:00Z");
  EXPECT_EQ(t.Civil(), far);
  far.year = -5000;
  EXPECT_EQ(Time::FromCivil(far).String(), "-5000-03-01T00:00:00Z");
  // Out-of-range fields carry.
  CivilTime carry;
  // Month 14 of 2023 is February 2024, which has 29 days, so day 31 is 2 March, and hour 24 moves
  // that on to 3 March.
  carry.year = 2023;
  carry.month = 14;
  carry.day = 31;
  carry.hour = 24;
  EXPECT_EQ(Time::FromCivil(carry).String(), "2024-03-03T00:00:00Z");
  // Extreme values are clamped, not overflowed.
  EXPECT_EQ(Time::FromUnix(INT64_MAX, INT64_MAX).Unix(), Time::kMaxUnix);
  EXPECT_EQ(Time::FromUnix(INT64_MIN, INT64_MIN).Unix(), -Time::kMaxUnix);
}

TEST(Time, InstantAndOffset) {
  const Time utc = Time::FromUnix(k2024, 5);
  const Time shown = utc.In(7200);
  // Equal looks at the instant alone, while == also takes in the offset. The same moment shown at
  // +02:00 is therefore Equal but not ==, and neither does it come later for Before.
  EXPECT_TRUE(utc.Equal(shown));
  EXPECT_FALSE(utc == shown);
  EXPECT_EQ(shown.UTC(), utc);
  EXPECT_TRUE(utc.Before(Time::FromUnix(k2024, 6)));
  EXPECT_FALSE(utc.Before(shown));
}

TEST(Time, JsonForm) {
  struct Case {
    Time time;
    std::string want;  // empty: the document fails
    std::string failure;
  };
  // Both ends of the year range are tried from each side: second 253402300799 passes and the next
  // one fails, -62167219200 passes and the one before fails. With an offset of 1 second,
  // 253402300799 already shows as year 10000. An offset of 86400 is hour 24, one past the largest
  // allowed.
  const Case kCases[] = {
      {Time::FromUnix(k2024, 0), "\"2024-06-15T12:30:45Z\"", ""},
      {Time::FromUnix(k2024, 0, 3600), "\"2024-06-15T13:30:45+01:00\"", ""},  // the same instant
      {Time::FromUnix(k2024, 120000000, 7200), "\"2024-06-15T14:30:45.12+02:00\"", ""},
      {Time(), "\"0001-01-01T00:00:00Z\"", ""},
      {Time::FromUnix(-62167219200, 0), "\"0000-01-01T00:00:00Z\"", ""},
      {Time::FromUnix(253402300799, 999999999), "\"9999-12-31T23:59:59.999999999Z\"", ""},
      {Time::FromUnix(253402300800, 0), "", "Time.MarshalJSON: year outside of range [0,9999]"},
      {Time::FromUnix(-62167219201, 0), "", "Time.MarshalJSON: year outside of range [0,9999]"},
      // The year is the one shown at the offset.
      {Time::FromUnix(253402300799, 0, 1), "", "Time.MarshalJSON: year outside of range [0,9999]"},
      {Time::FromUnix(k2024, 0, 86400), "", "Time.MarshalJSON: timezone hour outside of range [0,23]"},
  };
  // Each time twice, forwards and then backwards: a time written right after another one, or
  // after itself, still gives its own text.
  std::vector<const Case*> order;
  for (const auto& c : kCases) order.insert(order.end(), {&c, &c});
  order.insert(order.end(), order.rbegin(), order.rend());
  // And each between two others, in turn: more times in play than the writer keeps texts of.
  for (const auto& c : kCases) order.insert(order.end(), {&kCases[0], &c, &kCases[1], &c, &kCases[2]});
  for (const Case* c : order) {
    JsonWriter writer;
    writer.BeginArray();
    WriteJson(writer, c->time);
    writer.EndArray();
    // A time that cannot be written shows up in what Finish() returns, so the array can be closed
    // without a check after each value.
    const auto json = writer.Finish();
    if (c->want.empty()) {
      ASSERT_FALSE(json) << c->time.String();
      EXPECT_EQ(json.error().Text(), c->failure);
    } else {
      ASSERT_TRUE(json) << json.error().Text();
      EXPECT_EQ(*json, "[\n  " + c->want + "\n]");
    }
  }
}

TEST(Time, ParseRoundTrips) {
  struct Case {
    std::string_view text;
    std::string want;  // String() of the result
  };
  const Case kCases[] = {
      {"2024-06-15T12:30:45Z", "2024-06-15T12:30:45Z"},
      {"2024-06-15T12:30:45.12Z", "2024-06-15T12:30:45.12Z"},
      {"2024-06-15T12:30:45.120000000Z", "2024-06-15T12:30:45.12Z"},
      {"2024-06-15T12:30:45.1234567891234Z", "2024-06-15T12:30:45.123456789Z"},  // digits past nine dropped
      {"2024-06-15T14:30:45+02:00", "2024-06-15T14:30:45+02:00"},
      {"2024-06-15T07:00:45.5-05:30", "2024-06-15T07:00:45.5-05:30"},
      {"2024-06-15t12:30:45z", "2024-06-15T12:30:45Z"},
      {"2024-06-15T12:30:45+00:00", "2024-06-15T12:30:45Z"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
      {"2000-02-29T23:59:59Z", "2000-02-29T23:59:59Z"},
  };
  for (const auto& c : kCases) {
    const auto t = ParseTime(c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error().Text();
    EXPECT_EQ(t->String(), c.want) << c.text;
  }
  // 14:30:45 at +02:00 is 12:30:45 UTC, so the seconds equal k2024 while the 7200 is kept beside
  // them.
  const auto offset = ParseTime("2024-06-15T14:30:45+02:00");
  ASSERT_TRUE(offset);
  EXPECT_EQ(offset->Unix(), k2024);
  EXPECT_EQ(offset->Offset(), 7200);
  EXPECT_TRUE(ParseTime("0001-01-01T00:00:00Z")->IsZero());
}

TEST(Time, ParseFailsCleanly) {
  struct Case {
    std::string_view text;
    std::string_view reason;
  };
  // Wrong shapes share one reason, while a well-shaped text with a bad value names the field. The
  // day limit depends on month and year: 29 February is refused for 2023 but parses for 2000 in
  // the test above. Second 60 is refused too, so leap seconds do not parse.
  const Case kCases[] = {
      {"", "bad format"},
      {"2024-06-15", "bad format"},
      {"2024-06-15 12:30:45Z", "bad format"},
      {"2024-06-15T12:30:45", "bad format"},        // no zone
      {"2024-06-15T12:30:45.Z", "bad format"},      // empty fraction
      {"2024-06-15T12:30:45+0200", "bad format"},
      {"2024-6-15T12:30:45Z", "bad format"},
      {"+2024-06-15T12:30:45Z", "bad format"},
      {"2024-06-15T12:30:45Zjunk", "extra text after the time"},
      {"2024-13-15T12:30:45Z", "month out of range"},
      {"2024-00-15T12:30:45Z", "month out of range"},
      {"2023-02-29T12:30:45Z", "day out of range"},
      {"2024-04-31T12:30:45Z", "day out of range"},
      {"2024-06-15T24:00:00Z", "hour out of range"},
      {"2024-06-15T12:60:00Z", "minute out of range"},
      {"2024-06-15T12:30:60Z", "second out of range"},
      {"2024-06-15T12:30:45+24:00", "time zone offset out of range"},
      {"2024-06-15T12:30:45+01:60", "time zone offset out of range"},
  };
  for (const auto& c : kCases) {
    const auto t = ParseTime(c.text);
    ASSERT_FALSE(t) << c.text;
    EXPECT_EQ(t.error().Text(), "parsing time \"" + std::string(c.text) + "\" as RFC 3339: " + std::string(c.reason));
  }
  // Of these 100 characters the failure quotes the first 64 and then dots, which keeps the message
  // short however long the input is.
  const std::string long_text(100, '9');
  EXPECT_EQ(ParseTime(long_text).error().Text(),
            "parsing time \"" + std::string(64, '9') + "...\" as RFC 3339: bad format");
}

}  // namespace
}  // namespace corvantis::common
