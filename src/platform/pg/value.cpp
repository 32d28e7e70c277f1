// Bound values in the server's text format, array literals, and the parsers of returned texts.

#include "platform/pg/value.hpp"

#include <charconv>
#include <cmath>
#include <system_error>


namespace corvantis::platform::pg {

using common::Failure;
using common::Result;

namespace {

// One element of an array literal, always double-quoted: " and \ escaped with a backslash.
void AppendQuoted(std::string& out, std::string_view item) {
  out += '"';
  for (char c : item) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

template <class T, class Text>
std::string ArrayLiteral(const std::vector<T>& items, Text text) {
  std::string out = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    AppendQuoted(out, text(items[i]));
  }
  out += '}';
  return out;
}

Failure CannotRead(std::string_view kind, std::string_view text) {
  return Failure::New("pg: cannot read " + std::string(kind) + " from the text \"" + std::string(text) + "\"");
}

}  // namespace

bool IsBigintKey(const types::ID& id) {
  constexpr std::string_view kMax = "9223372036854775807";
  const std::string& raw = id.Raw();
  if (raw.empty() || raw.size() > kMax.size()) return false;
  if (raw.find_first_not_of("0123456789") != std::string::npos) return false;
  if (raw.size() > 1 && raw.front() == '0') return false;
  // Digit texts of one length compare as their numbers.
  return raw.size() < kMax.size() || std::string_view(raw) <= kMax;
}

void AppendArrayElement(std::string& out, const Value& value) {
  if (value.IsNull()) {
    out += "NULL";
    return;
  }
  AppendQuoted(out, value.Text());
}

Value Value::Int(std::int64_t value) { return Value(std::to_string(value)); }

Value Value::Float(double value) {
  if (std::isnan(value)) return Value("NaN");
  if (std::isinf(value)) return Value(value > 0 ? "Infinity" : "-Infinity");
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Value(std::string(buffer, end));
}

Value Value::Time(const types::Time& time) {
  const std::int32_t micros = time.Nanosecond() / 1000;
  return Value(types::Time::FromUnix(time.Unix(), std::int64_t{micros} * 1000).String());
}

Value Value::TextArray(const std::vector<std::string>& items) {
  return Value(ArrayLiteral(items, [](const std::string& s) -> std::string_view { return s; }));
}

Value Value::IDArray(const std::vector<types::ID>& items) {
  return Value(ArrayLiteral(items, [](const types::ID& id) -> std::string_view { return id.Raw(); }));
}

Value Value::IntArray(const std::vector<std::int64_t>& items) {
  return Value(ArrayLiteral(items, [](std::int64_t n) { return std::to_string(n); }));
}

Result<bool> ParseBool(std::string_view text) {
  if (text == "t") return true;
  if (text == "f") return false;
  return CannotRead("a boolean", text);
}

Result<std::int64_t> ParseInt(std::string_view text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return CannotRead("an integer", text);
  return value;
}

Result<double> ParseFloat(std::string_view text) {
  if (text == "NaN") return std::nan("");
  if (text == "Infinity") return HUGE_VAL;
  if (text == "-Infinity") return -HUGE_VAL;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return CannotRead("a number", text);
  return value;
}

Result<types::Time> ParseTimestamp(std::string_view text) {
  // ISO output: "YYYY-MM-DD HH:MM:SS[.ffffff]+hh[:mm[:ss]]"; RFC 3339 wants a T and +hh:mm.
  if (text.size() < 22 || text[10] != ' ') return CannotRead("a time", text);
  std::string rfc(text);
  rfc[10] = 'T';
  const std::size_t sign = rfc.find_last_of("+-");
  if (sign == std::string::npos || sign < 19) return CannotRead("a time", text);
  std::string offset = rfc.substr(sign);
  if (offset.size() == 3) offset += ":00";
  if (offset.size() != 6) return CannotRead("a time", text);  // an offset with seconds
  rfc = rfc.substr(0, sign) + offset;
  auto time = types::ParseTime(rfc);
  if (!time) return CannotRead("a time", text);
  return time->UTC();
}

// The server writes an element in double quotes, with a backslash before a quote or backslash,
// when it is empty, is NULL spelled as text, or holds a brace, comma, quote, backslash or white
// space; else bare.
Result<std::vector<std::optional<std::string>>> ParseArray(std::string_view text) {
  std::vector<std::optional<std::string>> items;
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return CannotRead("an array", text);
  const std::string_view body = text.substr(1, text.size() - 2);
  if (body.empty()) return items;
  std::size_t at = 0;
  for (;;) {
    if (at < body.size() && body[at] == '"') {
      std::string item;
      ++at;
      while (at < body.size() && body[at] != '"') {
        if (body[at] == '\\' && at + 1 < body.size()) ++at;
        item += body[at++];
      }
      if (at >= body.size()) return CannotRead("an array", text);
      ++at;
      items.emplace_back(std::move(item));
    } else {
      const std::size_t end = body.find(',', at);
      const std::string_view item = body.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
      if (item.empty() || item.find_first_of("{}\"") != std::string_view::npos) {
        return CannotRead("a one-dimensional array", text);
      }
      if (item == "NULL") {
        items.emplace_back();
      } else {
        items.emplace_back(std::string(item));
      }
      at += item.size();
    }
    if (at == body.size()) break;
    if (body[at] != ',') return CannotRead("an array", text);
    ++at;
  }
  return items;
}

}  // namespace corvantis::platform::pg
