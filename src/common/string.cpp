// Text helpers: Unicode-aware trims, list tests and clean-ups, newline handling and `ReplaceAll`.

#include "common/string.hpp"

#include <unordered_set>
#include <cstddef>
#include <cstdint>

namespace corvantis::common {
namespace {

// Takes a decoded code point, not a byte: 0x85 and 0xA0 also occur as continuation bytes inside
// longer UTF-8 sequences.
bool IsSpaceRune(std::int32_t rune) {
  switch (rune) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // U+200B, the zero width space, lies just past this range and is not trimmed.
      return rune >= 0x2000 && rune <= 0x200A;
  }
}

// Byte length of the white space character that ends at `end` (exclusive), 0 when none does.
// UTF-8 sequences are at most 4 bytes; each candidate start is decoded forwards.
std::size_t SpaceEndingAt(std::string_view text, std::size_t end) {
  for (std::size_t size = 1; size <= 4 && size <= end; ++size) {
    const std::size_t start = end - size;
    const DecodedRune decoded = DecodeRune(text, start);
    // The size must match so that the character ends exactly at `end`. For a text ending in C2 A0,
    // size 1 sees only a continuation byte, and size 2 decodes U+00A0 and returns 2.
    if (decoded.rune >= 0 && decoded.size == size) return IsSpaceRune(decoded.rune) ? size : 0;
  }
  return 0;
}

}  // namespace

// Strips only U+0020, so tabs and line breaks stay, unlike in `TrimSpace`. The result is a view
// into the caller's characters.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool ContainsString(const std::vector<std::string>& list, std::string_view value) {
  for (const std::string& element : list) {
    if (element == value) return true;
  }
  return false;
}

bool ContainsStringCaseInsensitive(const std::vector<std::string>& list, std::string_view value) {
  const std::string lower = ToLower(value);
  for (const std::string& element : list) {
    if (ToLower(element) == lower) return true;
  }
  return false;
}

std::vector<std::string> LowerString(const std::vector<std::string>& list) {
  std::vector<std::string> lowered;
  lowered.reserve(list.size());
  for (const std::string& element : list) lowered.push_back(ToLower(element));
  return lowered;
}

std::vector<std::string> DeduplicateStrings(const std::vector<std::string>& list) {
  std::vector<std::string> unique;
  // The views point into `list`, which does not change here. Views into `unique` could dangle when
  // it grows and moves its strings.
  std::unordered_set<std::string_view> seen;
  for (const std::string& element : list) {
    if (seen.insert(element).second) unique.push_back(element);
  }
  return unique;
}

std::string NormaliseNewline(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    // Skips the second half of a CR LF pair, so "a\r\n\rb" becomes "a\n\nb".
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

std::string RemoveNewline(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty()) {
    const DecodedRune decoded = DecodeRune(text, 0);
    // A negative rune, from bytes that do not decode, ends the trim and stays in the text.
    if (decoded.rune < 0 || !IsSpaceRune(decoded.rune)) break;
    text.remove_prefix(decoded.size);
  }
  while (!text.empty()) {
    const std::size_t size = SpaceEndingAt(text, text.size());
    if (size == 0) break;
    text.remove_suffix(size);
  }
  return text;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would match at `pos` without moving it on, and the loop would never end.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // The search resumes after the match in `text`, never in inserted text: replacing "aa" with
    // "b" in "aaa" gives "ba".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// Both numbers start at 1 and columns count bytes. In "ab\ncd", offset 4 gives {2, 2}, while
// offset 2, the line break itself, gives {1, 3}. An offset past the end gives the position just
// after the last byte.
std::pair<std::size_t, std::size_t> LineColumn(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t idx = 0; idx < offset && idx < text.size(); ++idx) {
    if (text[idx] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

}  // namespace corvantis::common
