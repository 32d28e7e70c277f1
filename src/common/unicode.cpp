// Simple Unicode case mapping through the C.UTF-8 locale, and UTF-8 decoding and encoding.

#include "common/unicode.hpp"

#include <locale.h>
#include <wctype.h>

namespace corvantis::common {
namespace {

// The C library's UTF-8 locale, made once; null when the system lacks it, in which case only
// ASCII letters change case.
locale_t Utf8Locale() {
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    // Platforms spell this locale in two ways, so the second spelling is tried before giving up.
    // The static keeps whichever result came first, null included, for the life of the process.
    if (made == locale_t{}) made = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t{});
    return made;
  }();
  return locale;
}

// Rebuilds `text` one decoded character at a time. A byte that decodes to -1 is copied raw and
// passed over alone, so decoding resumes at the very next byte. `DecodeRune` consumes at least one
// byte, which is what ends the loop.
template <class Map>
std::string MapRunes(std::string_view text, Map map) {
  std::string out;
  // Only a first estimate: a mapped character can take more or fewer bytes than its source, as
  // U+0131 (two bytes) upper-cases to "I" (one byte).
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const DecodedRune decoded = DecodeRune(text, pos);
    if (decoded.rune < 0) {
      out.push_back(text[pos]);
    } else {
      AppendRune(out, map(decoded.rune));
    }
    pos += decoded.size;
  }
  return out;
}

std::int32_t LowerRune(std::int32_t rune) {
  // ASCII is settled without the locale, so these letters change case even when none could be
  // made.
  if (rune < 0x80) return (rune >= 'A' && rune <= 'Z') ? rune + ('a' - 'A') : rune;
  const locale_t locale = Utf8Locale();
  if (locale == locale_t{}) return rune;
  const auto mapped = static_cast<std::int32_t>(towlower_l(static_cast<wint_t>(rune), locale));
  // A result outside the Unicode range, such as WEOF turned into -1, must not reach `AppendRune`,
  // so the character stays as it was.
  return (mapped < 0 || mapped > 0x10FFFF) ? rune : mapped;
}

std::int32_t UpperRune(std::int32_t rune) {
  if (rune < 0x80) return (rune >= 'a' && rune <= 'z') ? rune - ('a' - 'A') : rune;
  const locale_t locale = Utf8Locale();
  if (locale == locale_t{}) return rune;
  const auto mapped = static_cast<std::int32_t>(towupper_l(static_cast<wint_t>(rune), locale));
  return (mapped < 0 || mapped > 0x10FFFF) ? rune : mapped;
}

}  // namespace

DecodedRune DecodeRune(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  std::int32_t rune = 0;
  std::int32_t min = 0;
  // C0 and C1 are left out because they could only start overlong forms of ASCII; leads above F4
  // would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, rune = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, rune = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, rune = lead & 0x07, min = 0x10000;
  } else {
    return {-1, 1};
  }
  // Must come before the loop, which reads `length - 1` bytes past the lead without checking the
  // end again.
  if (pos + length > text.size()) return {-1, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {-1, 1};
    // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0x03 << 6 | 0x29 =
    // 0xE9.
    rune = (rune << 6) | (next & 0x3F);
  }
  // The lead byte alone cannot rule these out: E0 80 80 gives 0, below its `min` of 0x800, and F4
  // 90 80 80 gives 0x110000.
  if (rune < min || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return {-1, 1};
  return {rune, length};
}

void AppendRune(std::string& out, std::int32_t rune) {
  const auto put = [&](std::int32_t b) { out.push_back(static_cast<char>(b)); };
  if (rune < 0x80) {
    put(rune);
  } else if (rune < 0x800) {
    put(0xC0 | (rune >> 6));
    put(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    put(0xE0 | (rune >> 12));
    put(0x80 | ((rune >> 6) & 0x3F));
    put(0x80 | (rune & 0x3F));
  } else {
    put(0xF0 | (rune >> 18));
    put(0x80 | ((rune >> 12) & 0x3F));
    put(0x80 | ((rune >> 6) & 0x3F));
    put(0x80 | (rune & 0x3F));
  }
}

std::string ToLower(std::string_view text) { return MapRunes(text, LowerRune); }

std::string ToUpper(std::string_view text) { return MapRunes(text, UpperRune); }

}  // namespace corvantis::common
