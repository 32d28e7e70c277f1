// Tests and clean-ups of texts and text lists shared by every component.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/unicode.hpp"

namespace corvantis::common {

// `text` without blanks (the space character only; tabs and line breaks stay) at both ends.
std::string_view TrimBlanks(std::string_view text);

// True when `list` holds `value` (case-sensitive, whole text).
bool ContainsString(const std::vector<std::string>& list, std::string_view value);
// True when some element equals `value` once both are lower-cased (Unicode rules).
bool ContainsStringCaseInsensitive(const std::vector<std::string>& list, std::string_view value);
// A new list with every element lower-cased, same order.
std::vector<std::string> LowerString(const std::vector<std::string>& list);
// `list` without repeats; the first occurrence of each text keeps its place.
std::vector<std::string> DeduplicateStrings(const std::vector<std::string>& list);

// Every occurrence of `from` in `text` replaced by `to`, literally, left to right; replaced text is
// not scanned again. An empty `from` matches nowhere: `text` comes back unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Every CR LF pair and every lone CR becomes one LF.
std::string NormaliseNewline(std::string_view text);
// Every CR and every LF removed.
std::string RemoveNewline(std::string_view text);
// `text` without white space at both ends: the ASCII spaces (tab, line feed, vertical tab, form
// feed, carriage return, blank) and the Unicode White_Space characters beyond ASCII (U+0085,
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). Invalid UTF-8 bytes
// are not white space.
std::string_view TrimSpace(std::string_view text);

// Line and column (from 1, a column counting bytes) of byte `offset` of `text`, as messages name a
// place in a file.
std::pair<std::size_t, std::size_t> LineColumn(std::string_view text, std::size_t offset);

}  // namespace corvantis::common
