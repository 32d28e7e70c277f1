// What the YAML readers share: the values the core schema gives plain scalars, the escapes of
// double-quoted scalars, how the line scanner hands a text over, and the early look for flow
// nesting too deep for the reference reader.
//
// Internal to src/common/apidoc. Everything here has internal linkage on purpose (an anonymous
// namespace; `inline`, so that a unit using only part of it stays warning-free): the build has no
// link-time optimisation, so a call into another unit is never inlined, and each reader's unit
// gets its own copy to inline into its hot loops. The names are those cmake/hot-code.ld lists.
// `DeepFlowNesting`, a whole pass over the text that two units call once each, is the exception.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/apidoc/document.hpp"
#include "common/apidoc/text-scan.hpp"
#include "common/apidoc/tree-builder.hpp"
#include "common/unicode.hpp"

namespace corvantis::common::apidoc {

// The offset of the first "[" or "{" that opens flow nesting deeper than `kMaxNesting`, if any.
// libfyaml reads a whole flow collection that stands where a key may start before it hands on any
// of it, keeping some hundreds of bytes per token: a text of a million opening brackets would take
// seconds and hundreds of megabytes to refuse. This linear look finds it first. It counts a
// bracket only where a node may start (or anywhere inside a flow collection, where plain text may
// not hold brackets) and skips comments, quoted scalars and block scalars. It is an early refusal
// only: the tree builder still enforces the bound.
std::optional<std::size_t> DeepFlowNesting(std::string_view text);

namespace {

// A decimal float of the core schema: [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
inline bool IsCoreFloat(std::string_view text) {
  std::size_t idx = 0;
  if (idx < text.size() && (text[idx] == '-' || text[idx] == '+')) ++idx;
  std::size_t int_digits = 0;
  while (idx < text.size() && IsDigit(text[idx])) ++idx, ++int_digits;
  std::size_t frac_digits = 0;
  if (idx < text.size() && text[idx] == '.') {
    ++idx;
    while (idx < text.size() && IsDigit(text[idx])) ++idx, ++frac_digits;
    if (int_digits == 0 && frac_digits == 0) return false;
  } else if (int_digits == 0) {
    return false;
  }
  if (idx < text.size() && (text[idx] == 'e' || text[idx] == 'E')) {
    ++idx;
    if (idx < text.size() && (text[idx] == '-' || text[idx] == '+')) ++idx;
    if (!AllOf(text, idx, IsDigit)) return false;
    idx = text.size();
  }
  return idx == text.size();
}

// An integer as nlohmann reads one: unsigned when not negative, signed when negative, and a
// float when a decimal does not fit 64 bits; a negative zero is the float -0, which keeps its
// sign. `skip` leaves out a "0o" or "0x" prefix.
inline std::optional<Value> Integer(const std::string& text, int base, std::size_t skip) {
  const bool negative = text[0] == '-';
  const std::size_t from = (text[0] == '-' || text[0] == '+') ? 1 : skip;
  errno = 0;
  char* end = nullptr;
  const unsigned long long magnitude = std::strtoull(text.c_str() + from, &end, base);
  if (errno == 0 && end && *end == '\0') {
    if (!negative) return Value(static_cast<std::uint64_t>(magnitude));
    if (magnitude == 0) return Value(-0.0);
    if (magnitude <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) + 1ULL) {
      return Value(static_cast<std::int64_t>(0 - magnitude));
    }
  }
  if (base != 10) return std::nullopt;
  return Value(std::strtod(text.c_str(), nullptr));
}

// A plain scalar by the YAML 1.2 core schema: null, booleans, integers (decimal, 0o octal, 0x
// hex), floats (with .inf and .nan); anything else is text. Null forms arrive as `OnNull`.
inline Value PlainScalar(const std::string& text) {
  // Compared as views: their sizes first, without measuring the words.
  const std::string_view view(text);
  if (view == "true" || view == "True" || view == "TRUE") return true;
  if (view == "false" || view == "False" || view == "FALSE") return false;
  if (view == "null" || view == "Null" || view == "NULL" || view == "~" || view.empty()) return nullptr;
  const std::size_t sign = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (AllOf(view, sign, IsDigit)) {
    if (auto value = Integer(text, 10, sign)) return *value;
  }
  if (text.size() > 2 && text[0] == '0' && text[1] == 'o' && AllOf(view, 2, IsOctal)) {
    if (auto value = Integer(text, 8, 2)) return *value;
    return text;
  }
  if (text.size() > 2 && text[0] == '0' && text[1] == 'x' && AllOf(view, 2, IsHex)) {
    if (auto value = Integer(text, 16, 2)) return *value;
    return text;
  }
  if (IsCoreFloat(view)) return std::strtod(text.c_str(), nullptr);
  const std::string_view unsigned_part = view.substr(sign);
  if (unsigned_part == ".inf" || unsigned_part == ".Inf" || unsigned_part == ".INF") {
    return text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  return text;
}

// Whether `PlainScalar` may give `text` anything but itself: the empty text, texts that begin as a
// number may, and the words of four or five letters that may be a null or a boolean.
inline bool MayResolve(std::string_view text) {
  if (text.empty()) return true;
  const char c = text[0];
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '~') return true;
  return (text.size() == 4 || text.size() == 5) &&
         (c == 't' || c == 'T' || c == 'f' || c == 'F' || c == 'n' || c == 'N');
}

// Decodes the escape of a double-quoted scalar whose letter is at `pos` (past the backslash; no
// line break); `pos` ends past it. False for an escape YAML does not know, and for a code point
// that is a surrogate or past U+10FFFF.
inline bool DecodeEscape(std::string_view text, std::size_t& pos, std::string& out) {
  if (pos >= text.size()) return false;
  const char letter = text[pos++];
  std::size_t digits = 0;
  switch (letter) {
    case '0': out += '\0'; return true;
    case 'a': out += '\a'; return true;
    case 'b': out += '\b'; return true;
    case 't': case '\t': out += '\t'; return true;
    case 'n': out += '\n'; return true;
    case 'v': out += '\v'; return true;
    case 'f': out += '\f'; return true;
    case 'r': out += '\r'; return true;
    case 'e': out += '\x1B'; return true;
    case ' ': out += ' '; return true;
    case '"': out += '"'; return true;
    case '/': out += '/'; return true;
    case '\\': out += '\\'; return true;
    case 'N': AppendRune(out, 0x85); return true;
    case '_': AppendRune(out, 0xA0); return true;
    case 'L': AppendRune(out, 0x2028); return true;
    case 'P': AppendRune(out, 0x2029); return true;
    case 'x': digits = 2; break;
    case 'u': digits = 4; break;
    case 'U': digits = 8; break;
    default: return false;
  }
  if (pos + digits > text.size()) return false;
  std::uint32_t code = 0;
  for (std::size_t idx = 0; idx < digits; ++idx) {
    const char c = text[pos + idx];
    if (!IsHex(c)) return false;
    code = code * 16 + static_cast<std::uint32_t>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
  pos += digits;
  AppendRune(out, static_cast<std::int32_t>(code));
  return true;
}

// Thrown where the line scanner is not certain to read a text as the reference reader does: the
// text goes on to the reference reader.
struct NotCertain {};

// Deepest nesting the line scanner takes on; deeper texts go to the reference reader, whose own
// bound (a little under `kMaxNesting`) gives the refusal.
constexpr std::size_t kLineScannerNesting = 128;

}  // namespace
}  // namespace corvantis::common::apidoc
