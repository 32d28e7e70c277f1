// The byte scans the readers of a document share: UTF-8 lengths, classes of characters, and the
// SSE2 loops that pass over the runs of bytes a reader has no reason to stop at.
//
// Internal to src/common/apidoc. Everything here has internal linkage on purpose (an anonymous
// namespace; `inline`, so that a unit using only part of it stays warning-free): the build has no
// link-time optimisation, so a call into another unit is never inlined, and each reader's unit
// gets its own copy to inline into its hot loops. The names are those cmake/hot-code.ld lists.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/unicode.hpp"

namespace corvantis::common::apidoc {
namespace {

// Position of the first byte that is not valid UTF-8, if any.
inline std::optional<std::size_t> InvalidUtf8(std::string_view text) {
  std::size_t idx = 0;
  while (idx < text.size()) {
    const std::size_t length = Utf8Length(text, idx);
    if (length == 0) return idx;
    idx += length;
  }
  return std::nullopt;
}

inline bool AllOf(std::string_view text, std::size_t from, bool (*accept)(char)) {
  if (from >= text.size()) return false;
  for (std::size_t idx = from; idx < text.size(); ++idx) {
    if (!accept(text[idx])) return false;
  }
  return true;
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsOctal(char c) { return c >= '0' && c <= '7'; }
inline bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsBreak(char c) { return c == '\n' || c == '\r'; }

// The first byte from `at` on that is a quote, a backslash, a control or not ASCII, or about
// there: blocks of 16 bytes that hold none of them are passed over at once, and the caller looks
// at the bytes from the one returned on.
inline std::size_t SkipPlainAscii(std::string_view text, std::size_t at) {
#if defined(__SSE2__)
  while (at + 16 <= text.size()) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    // Controls and the bytes from 0x80 on are both below 0x20 as signed bytes.
    const __m128i hits = _mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(0x20)),
                                      _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(mask));
    at += 16;
  }
#endif
  return at;
}

// Whether every byte of `text` is one the line scanner reads the way the reference reader does:
// printable ASCII, tabs, line feeds, a carriage return only before a line feed, and valid UTF-8
// of printable characters. Other controls, the C1 range (NEL among them), the line and paragraph
// separators, byte order marks and the two non-characters U+FFFE and U+FFFF are handed over.
// `tabs` tells whether a tab was seen: the scanner takes one only where it can be nothing but
// text, and looks for them only in a text that holds any.
inline bool PlainBytes(std::string_view text, bool& tabs) {
  tabs = false;
  const std::size_t size = text.size();
  std::size_t idx = 0;
  while (idx < size) {
#if defined(__SSE2__)
    // Most blocks of sixteen bytes hold nothing but printable ASCII and line feeds.
    while (idx + 16 <= size) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + idx));
      // Controls and the bytes from 0x80 on are both below 0x20 as signed bytes.
      const __m128i odd = _mm_or_si128(
          _mm_andnot_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')), _mm_cmplt_epi8(block, _mm_set1_epi8(0x20))),
          _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7F)));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(odd));
      if (mask != 0) {
        idx += static_cast<std::size_t>(__builtin_ctz(mask));
        break;
      }
      idx += 16;
    }
    if (idx >= size) break;
#endif
    const auto c = static_cast<unsigned char>(text[idx]);
    if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
      ++idx;
      continue;
    }
    if (c == '\t') {
      tabs = true;
      ++idx;
      continue;
    }
    if (c == '\r') {
      if (idx + 1 >= size || text[idx + 1] != '\n') return false;
      idx += 2;
      continue;
    }
    if (c < 0x80) return false;
    const std::size_t length = Utf8Length(text, idx);
    if (length == 0) return false;
    const auto second = static_cast<unsigned char>(text[idx + 1]);
    if (length == 2 && c == 0xC2 && second < 0xA0) return false;  // U+0080 to U+009F
    if (length == 3) {
      const std::string_view rune = text.substr(idx, 3);
      if (rune == "\xE2\x80\xA8" || rune == "\xE2\x80\xA9" || rune == "\xEF\xBB\xBF" || rune == "\xEF\xBF\xBE" ||
          rune == "\xEF\xBF\xBF") {
        return false;
      }
    }
    idx += length;
  }
  return true;
}

// The first byte from `from` on that is `a`, `b`, `c` or `d`, or the size of `text`: the scanner
// looks for a few bytes at a time (the ends of a key, a line or a quoted scalar), and most runs
// between them are longer than a block of sixteen.
inline std::size_t FindAnyOf(std::string_view text, std::size_t from, char a, char b, char c, char d) {
  const std::size_t size = text.size();
#if defined(__SSE2__)
  const __m128i want_a = _mm_set1_epi8(a);
  const __m128i want_b = _mm_set1_epi8(b);
  const __m128i want_c = _mm_set1_epi8(c);
  const __m128i want_d = _mm_set1_epi8(d);
  while (from + 16 <= size) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, want_a), _mm_cmpeq_epi8(block, want_b)),
                                      _mm_or_si128(_mm_cmpeq_epi8(block, want_c), _mm_cmpeq_epi8(block, want_d)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(mask));
    from += 16;
  }
#endif
  for (; from < size; ++from) {
    const char x = text[from];
    if (x == a || x == b || x == c || x == d) return from;
  }
  return size;
}

// The bytes `NextLineStateChange` stops at.
constexpr std::array<bool, 256> kLineStateStops = [] {
  std::array<bool, 256> stops{};
  for (const unsigned char c : {'[', '{', '"', '\'', '|', '>', '\r'}) stops[c] = true;
  return stops;
}();

// The first byte from `from` on that can change the state of `DeepFlowNesting` outside every
// flow collection, quoted and block scalar: a bracket that may open a flow collection, a quote, a
// block scalar indicator, or a carriage return that breaks a line alone. The lines before the one
// that holds it leave no state behind at their breaks (a comment, an anchor or a word ends with
// its line), so the caller passes over them without reading them.
inline std::size_t NextLineStateChange(std::string_view text, std::size_t from) {
  const std::size_t size = text.size();
  std::size_t idx = from;
  for (;;) {
#if defined(__SSE2__)
    while (idx + 16 <= size) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + idx));
      const auto is = [&block](char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); };
      const __m128i hits = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(is('['), is('{')), _mm_or_si128(is('"'), is('\''))),
          _mm_or_si128(_mm_or_si128(is('|'), is('>')), is('\r')));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
      if (mask != 0) {
        idx += static_cast<std::size_t>(__builtin_ctz(mask));
        break;
      }
      idx += 16;
    }
#endif
    while (idx < size && !kLineStateStops[static_cast<unsigned char>(text[idx])]) ++idx;
    // A carriage return before a line feed ends its line as the line feed alone would.
    if (idx + 1 < size && text[idx] == '\r' && text[idx + 1] == '\n') {
      idx += 2;
      continue;
    }
    return idx;
  }
}

}  // namespace
}  // namespace corvantis::common::apidoc
