// Unicode case mapping and UTF-8 decoding shared by the text helpers and the enumerations.
//
// Case mapping is the simple per-character mapping of the Unicode database (as the C library's
// UTF-8 locale knows it), independent of the process locale. Bytes that are not valid UTF-8 are
// kept as they are, so no input is lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvantis::common {

// The length of the valid UTF-8 character at `text[idx]`, or 0 when the bytes there are none
// (overlong forms, surrogates and code points past U+10FFFF included).
inline std::size_t Utf8Length(std::string_view text, std::size_t idx) {
  const auto lead = static_cast<unsigned char>(text[idx]);
  std::size_t extra = 0;
  std::uint32_t min = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) {
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, min = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, min = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, min = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (idx + extra >= text.size()) return 0;
  for (std::size_t more = 1; more <= extra; ++more) {
    const auto next = static_cast<unsigned char>(text[idx + more]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return extra + 1;
}

// One decoded character: `rune` is the code point, or -1 when the byte at the position does not
// start a valid UTF-8 sequence (overlong forms, surrogates and values above U+10FFFF included);
// `size` is the number of bytes consumed (1 for an invalid byte).
struct DecodedRune {
  std::int32_t rune;
  std::size_t size;
};

// Decodes the character that starts at `text[pos]`; `pos` must be below `text.size()`.
DecodedRune DecodeRune(std::string_view text, std::size_t pos);

// Appends the UTF-8 encoding of `rune` (a valid code point) to `out`.
void AppendRune(std::string& out, std::int32_t rune);

// `text` with every character lower-cased (Unicode simple mapping); invalid bytes unchanged.
std::string ToLower(std::string_view text);
// `text` with every character upper-cased (Unicode simple mapping); invalid bytes unchanged.
std::string ToUpper(std::string_view text);

}  // namespace corvantis::common
