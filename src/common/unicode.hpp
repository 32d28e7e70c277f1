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
