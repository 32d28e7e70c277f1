// The values a statement binds and the texts PostgreSQL gives back, in the server's text format.
//
// Every value reaches the server as a bound parameter, never inside the SQL text. A value is
// kept in the text form the server reads for the column it meets (the server infers the type
// from where the parameter stands), or as NULL. An identifier binds as its raw text, so an
// integer column refuses one that is no number with the server's own error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "types/id.hpp"
#include "types/time.hpp"

namespace corvantis::platform::pg {

// One bound parameter.
class Value {
 public:
  // NULL.
  Value() = default;

  static Value Null() { return Value(); }
  static Value Text(std::string text) { return Value(std::move(text)); }
  static Value Bool(bool value) { return Value(value ? "true" : "false"); }
  static Value Int(std::int64_t value);
  // The shortest text that reads back as the same double; NaN and the infinities by name.
  static Value Float(double value);
  // RFC 3339 in UTC, cut to microseconds (what a timestamptz keeps).
  static Value Time(const types::Time& time);
  // The raw text of the identifier.
  static Value ID(const types::ID& id) { return Value(id.Raw()); }
  // An array literal for a text[] column (or any array the server converts from text).
  static Value TextArray(const std::vector<std::string>& items);
  static Value IDArray(const std::vector<types::ID>& items);
  static Value IntArray(const std::vector<std::int64_t>& items);
  // A JSON document, as the JSON writer wrote it, for a jsonb column.
  static Value Json(std::string json) { return Value(std::move(json)); }

  bool IsNull() const { return !text_.has_value(); }
  // The text sent to the server; only for a value that is not NULL.
  const std::string& Text() const { return *text_; }
  const std::optional<std::string>& Raw() const { return text_; }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  explicit Value(std::string text) : text_(std::move(text)) {}
  std::optional<std::string> text_;
};

using Values = std::vector<Value>;

// Appends `value` to `out` as an element of an array literal: NULL bare, any other text
// double-quoted with each quote and backslash escaped, so that the element type's input reads
// exactly the text the value would carry as a parameter of that type.
void AppendArrayElement(std::string& out, const Value& value);

// True when the raw text of `id` is the server's own text of a bigint: "0", or decimal digits
// without a sign or a leading zero up to 9223372036854775807. Only such a text can name a row by
// a bigint key: comparisons are of raw texts, and the server would read "007" as 7 and refuse
// "abc", a ULID or a number out of range.
bool IsBigintKey(const types::ID& id);

// Reading the text forms of a result (the session runs with DateStyle ISO in UTC).

// "t" or "f".
common::Result<bool> ParseBool(std::string_view text);
common::Result<std::int64_t> ParseInt(std::string_view text);
common::Result<double> ParseFloat(std::string_view text);
// A timestamptz such as "2026-12-15 15:16:45.123456+00"; infinities and years before 1 fail.
common::Result<types::Time> ParseTimestamp(std::string_view text);
// A one-dimensional array such as {a,"b c",NULL}; NULL elements are absent.
common::Result<std::vector<std::optional<std::string>>> ParseArray(std::string_view text);

}  // namespace corvantis::platform::pg
