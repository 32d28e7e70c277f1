// The reference YAML reader over libfyaml's event parser, whose texts every YAML failure carries,
// and the look for deep flow nesting.
#include "common/apidoc/document.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <libfyaml.h>

#include "common/apidoc/text-scan.hpp"
#include "common/apidoc/tree-builder.hpp"
#include "common/apidoc/yaml-common.hpp"
#include "common/unicode.hpp"

namespace corvantis::common::apidoc {
namespace {

// The bytes that may change the state of `DeepFlowNesting` where no node starts and the line has
// begun: line breaks, comments and the indicators that start a node after them; inside a flow
// collection its brackets and commas as well.
constexpr std::array<bool, 256> kBlockStops = [] {
  std::array<bool, 256> stops{};
  for (const unsigned char c : {'\n', '\r', '#', '-', '?', ':'}) stops[c] = true;
  return stops;
}();
constexpr std::array<bool, 256> kFlowStops = [] {
  std::array<bool, 256> stops = kBlockStops;
  for (const unsigned char c : {'[', '{', ']', '}', ','}) stops[c] = true;
  return stops;
}();

// Past the quoted scalar whose opening quote is at `idx` (past the end of the text when it does
// not close).
std::size_t PastQuoted(std::string_view text, std::size_t idx) {
  const std::size_t size = text.size();
  const char quote = text[idx++];
  while (idx < size) {
    if (quote == '"' && text[idx] == '\\') {
      idx += 2;
      continue;
    }
    if (text[idx] == quote) {
      if (quote == '\'' && idx + 1 < size && text[idx + 1] == '\'') {
        idx += 2;
        continue;
      }
      break;
    }
    ++idx;
  }
  return idx + 1;
}

// The line break that ends the block scalar whose indicator is at `idx`, on a line indented by
// `line_indent`, or the end of the text: its lines are those indented deeper than that line.
std::size_t PastBlockScalar(std::string_view text, std::size_t idx, std::size_t line_indent) {
  const std::size_t size = text.size();
  while (idx < size && !IsBreak(text[idx])) ++idx;
  while (idx < size) {
    // `idx` is at the line break before the next line.
    const void* found = idx + 1 < size ? std::memchr(text.data() + idx + 1, '\n', size - idx - 1) : nullptr;
    const std::size_t line_end =
        found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : size;
    std::size_t first = idx + 1;
    while (first < line_end && text[first] == ' ') ++first;
    const bool blank = first >= line_end || text[first] == '\r';
    if (!blank && first - (idx + 1) <= line_indent) break;
    idx = line_end;
  }
  return idx;
}

}  // namespace

// A tokenizer's state machine (depth, line start, node start), kept whole: its states are read
// and set across every branch of one loop over the bytes, and split up they would be passed back
// and forth at each byte.
std::optional<std::size_t> DeepFlowNesting(std::string_view text) {
  std::size_t depth = 0;
  bool node_start = true;
  std::size_t line_indent = 0;
  bool at_line_start = true;
  std::size_t idx = 0;
  const std::size_t size = text.size();
  // The next byte at depth 0 that can change the state, and the start of its line; found again
  // once the cursor has passed it.
  std::size_t change = 0;
  std::size_t change_line = 0;
  bool change_found = false;
  auto next_is_blank = [&](std::size_t at) { return at + 1 >= size || IsBlank(text[at + 1]) || IsBreak(text[at + 1]); };
  while (idx < size) {
    if (depth == 0) {
      // Outside flow collections (quoted and block scalars are read whole below), the rest of a
      // line before the next byte that can change the state leaves none behind at its break.
      if (!change_found || idx > change) {
        change_found = true;
        change = NextLineStateChange(text, idx);
        if (change >= size) break;
        const void* last_break = memrchr(text.data() + idx, '\n', change - idx);
        change_line = last_break != nullptr
                          ? static_cast<std::size_t>(static_cast<const char*>(last_break) - text.data()) + 1
                          : idx;
      }
      if (idx < change_line) {
        idx = change_line;
        at_line_start = true;
        line_indent = 0;
        node_start = true;
      }
    }
    if (!node_start && !at_line_start) {
      // Inside a word no byte but these can change what follows: pass over the rest at once.
      const std::array<bool, 256>& stops = depth > 0 ? kFlowStops : kBlockStops;
      while (idx < size && !stops[static_cast<unsigned char>(text[idx])]) ++idx;
      if (idx >= size) break;
    }
    const char c = text[idx];
    if (IsBreak(c)) {
      at_line_start = true;
      line_indent = 0;
      node_start = true;
      ++idx;
      continue;
    }
    if (at_line_start) {
      if (c == ' ') {
        const std::size_t first = idx;
        while (idx < size && text[idx] == ' ') ++idx;
        line_indent += idx - first;
        continue;
      }
      at_line_start = false;
    }
    if (IsBlank(c)) {
      ++idx;
      continue;
    }
    if (c == '#' && (idx == 0 || IsBlank(text[idx - 1]) || IsBreak(text[idx - 1]))) {
      while (idx < size && !IsBreak(text[idx])) ++idx;
      continue;
    }
    // A quote opens a quoted scalar only where a node starts; inside a plain word it is text.
    if (node_start && (c == '"' || c == '\'')) {
      idx = PastQuoted(text, idx);
      node_start = false;
      continue;
    }
    if (depth == 0 && node_start && (c == '|' || c == '>')) {
      idx = PastBlockScalar(text, idx, line_indent);
      continue;
    }
    if ((node_start || depth > 0) && (c == '[' || c == '{')) {
      if (++depth >= kMaxNesting) return idx;
      node_start = true;
      ++idx;
      continue;
    }
    if (depth > 0 && (c == ']' || c == '}')) {
      --depth;
      node_start = false;
      ++idx;
      continue;
    }
    if (depth > 0 && c == ',') {
      node_start = true;
    } else if ((c == '-' || c == '?' || c == ':') && next_is_blank(idx)) {
      node_start = true;
    } else if (node_start && (c == '&' || c == '!')) {
      while (idx < size && !IsBlank(text[idx]) && !IsBreak(text[idx])) ++idx;
      continue;
    } else {
      node_start = false;
    }
    ++idx;
  }
  return std::nullopt;
}

namespace {

// The value of a scalar with `tag` (empty for none): a plain scalar without one by the core
// schema, any other without one as text; the core tags !!null, !!bool, !!int and !!float resolve
// the text as plain, every other tag gives text.
Value TaggedScalar(std::string_view tag, bool plain, const std::string& text) {
  static constexpr std::string_view kCore = "tag:yaml.org,2002:";
  if (tag.empty()) return plain ? PlainScalar(text) : Value(text);
  if (tag.substr(0, kCore.size()) != kCore) return text;
  const std::string_view name = tag.substr(kCore.size());
  if (name == "float") {
    Value value = PlainScalar(text);
    return value.is_number() ? Value(value.get<double>()) : value;
  }
  if (name == "null" || name == "bool" || name == "int") return PlainScalar(text);
  return text;
}

// ---------------------------------------------------------------------------------------------
// Scalar text read again from the source
//
// libfyaml gets the text of some scalars wrong: in a single-quoted one, two escaped quotes in a
// row read as three, and the text loses a character; in a double-quoted one over several lines, an
// escaped line break followed by empty lines loses the text after them, an escaped blank before a
// line break gives bytes that are not in the text, and an escaped backslash before a tab and a
// break loses the next line; a folded block scalar loses a break before a more-indented line and
// may end in a NUL byte. Where such a scalar starts it does get right, so the text of every quoted
// scalar, and of every block scalar in a block collection, is read again from the source by the
// grammar below: a block's lines are those deeper than its collection's column (plus its
// indentation indicator, where it has one). Where this reading is not certain (an escape it does
// not know, a surrogate, an empty line deeper than the text after it, a block at the top level or
// one whose last line of text ends the text without a line break), libfyaml's text stays.

// The length of the line break at `pos` ("\r\n" counts as one), or 0 where none is.
std::size_t BreakAt(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  if (text[pos] == '\n') return 1;
  if (text[pos] != '\r') return 0;
  return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
}

// The line start at `pos` and the empty lines after it (blanks only): one line feed each into
// `out`, counted in `count`. Gives the first byte that is no blank on the next line holding text.
std::size_t EmptyLines(std::string_view text, std::size_t pos, std::string& out, std::size_t& count) {
  for (;;) {
    std::size_t first = pos;
    while (first < text.size() && IsBlank(text[first])) ++first;
    const std::size_t brk = BreakAt(text, first);
    if (brk == 0) return first;
    out += '\n';
    ++count;
    pos = first + brk;
  }
}

// The text of the quoted scalar whose opening quote is at `at`. A line break, with the blanks
// around it, reads as a space, or as one line feed per empty line after it; an escaped line break
// is left out with the blanks after it, and each empty line after it is a line feed.
std::optional<std::string> QuotedText(std::string_view text, std::size_t at) {
  const char quote = text[at];
  const bool double_quoted = quote == '"';
  const std::size_t size = text.size();
  std::string out;
  std::size_t pos = at + 1;
  while (pos < size) {
    const char c = text[pos];
    if (c == quote) {
      if (double_quoted || pos + 1 >= size || text[pos + 1] != '\'') return out;
      out += '\'';
      pos += 2;
    } else if (double_quoted && c == '\\') {
      if (const std::size_t brk = BreakAt(text, pos + 1)) {
        std::size_t empty = 0;
        pos = EmptyLines(text, pos + 1 + brk, out, empty);
      } else if (!DecodeEscape(text, ++pos, out)) {
        return std::nullopt;
      }
    } else if (IsBlank(c) || IsBreak(c)) {
      std::size_t end = pos;
      while (end < size && IsBlank(text[end])) ++end;
      const std::size_t brk = BreakAt(text, end);
      if (brk == 0) {
        out.append(text.data() + pos, end - pos);
        pos = end;
        continue;
      }
      std::size_t empty = 0;
      pos = EmptyLines(text, end + brk, out, empty);
      if (empty == 0) out += ' ';
    } else {
      std::size_t end = pos + 1;
      while (end < size && text[end] != quote && text[end] != '\\' && !IsBlank(text[end]) && !IsBreak(text[end])) {
        ++end;
      }
      out.append(text.data() + pos, end - pos);
      pos = end;
    }
  }
  return std::nullopt;
}

// The text of the block scalar whose indicator ("|" or ">") is at `at`, in the block collection
// at column `parent`. Its indentation is the header's indicator past `parent`, or else that of
// its first line holding text (deeper than `parent`); its lines are those at that indentation and
// the empty ones between. A literal scalar keeps every line break; a folded one reads the break
// between two lines that do not start with a blank as a space, or as nothing before empty lines.
// Of the final breaks "-" keeps none, "+" all, and by default the first.
// `next`, where given, gets the start of the first line past the scalar.
std::optional<std::string> BlockText(std::string_view text, std::size_t at, std::size_t parent,
                                     std::size_t* next = nullptr) {
  const std::size_t size = text.size();
  const bool folded = text[at] == '>';
  std::size_t pos = at + 1;
  char chomping = 0;
  std::size_t indicator = 0;
  for (int header = 0; header < 2 && pos < size; ++header) {
    const char c = text[pos];
    if (chomping == 0 && (c == '-' || c == '+')) {
      chomping = c;
    } else if (indicator == 0 && c >= '1' && c <= '9') {
      indicator = static_cast<std::size_t>(c - '0');
    } else {
      break;
    }
    ++pos;
  }
  const std::size_t blanks = pos;
  while (pos < size && IsBlank(text[pos])) ++pos;
  if (pos < size && text[pos] == '#') {
    if (pos == blanks) return std::nullopt;
    while (pos < size && !IsBreak(text[pos])) ++pos;
  }
  if (pos < size && BreakAt(text, pos) == 0) return std::nullopt;
  std::size_t line = pos + BreakAt(text, pos);
  // The line breaks of the empty lines before the next line at the indentation, up to which the
  // blanks of `line` are passed over by `cursor`.
  std::size_t breaks = 0;
  std::size_t cursor = line;
  std::size_t indent = parent + indicator;
  const auto skip_indentation = [&] {
    for (;;) {
      cursor = line;
      while (cursor < size && cursor - line < indent && text[cursor] == ' ') ++cursor;
      const std::size_t brk = BreakAt(text, cursor);
      if (brk == 0) return;
      ++breaks;
      line = cursor + brk;
    }
  };
  if (indicator == 0) {
    std::size_t deepest = 0;
    for (;;) {
      cursor = line;
      while (cursor < size && text[cursor] == ' ') ++cursor;
      const std::size_t brk = BreakAt(text, cursor);
      if (brk == 0) break;
      deepest = std::max(deepest, cursor - line);
      ++breaks;
      line = cursor + brk;
    }
    const std::size_t first = cursor - line;
    if (cursor < size && first > parent && first < deepest) return std::nullopt;
    indent = std::max(parent + 1, std::max(deepest, first));
  } else {
    skip_indentation();
  }
  std::string out;
  bool last_break = false;
  while (cursor < size && cursor - line == indent) {
    out.append(breaks, '\n');
    const bool starts_blank = IsBlank(text[cursor]);
    std::size_t end = cursor;
    while (end < size && !IsBreak(text[end])) ++end;
    out.append(text.data() + cursor, end - cursor);
    const std::size_t brk = BreakAt(text, end);
    last_break = brk > 0;
    line = end + brk;
    breaks = 0;
    skip_indentation();
    if (cursor >= size || cursor - line != indent) break;
    if (folded && !starts_blank && !IsBlank(text[cursor])) {
      if (breaks == 0) out += ' ';
    } else {
      out += '\n';
    }
  }
  if (chomping != '-' && last_break) out += '\n';
  if (chomping == '+') out.append(breaks, '\n');
  if (next != nullptr) *next = line;
  return out;
}

// The indicator ("|" or ">") of the block scalar whose text starts at `content` (the line after
// its header), or npos where the line before is no block scalar's header.
std::size_t BlockIndicator(std::string_view text, std::size_t content) {
  if (content == 0 || content > text.size() || !IsBreak(text[content - 1])) return std::string_view::npos;
  std::size_t end = content - 1;
  if (end > 0 && text[end] == '\n' && text[end - 1] == '\r') --end;
  const std::size_t line = end == 0 ? 0 : text.rfind('\n', end - 1) + 1;  // npos + 1 is 0
  std::string_view header = text.substr(line, end - line);
  if (const std::size_t comment = header.find(" #"); comment != std::string_view::npos) header = header.substr(0, comment);
  if (const std::size_t comment = header.find("\t#"); comment != std::string_view::npos) header = header.substr(0, comment);
  while (!header.empty() && IsBlank(header.back())) header.remove_suffix(1);
  // A chomping indicator and an indentation indicator, in either order.
  for (int indicators = 0; indicators < 2 && !header.empty(); ++indicators) {
    const char c = header.back();
    if (c != '-' && c != '+' && (c < '1' || c > '9')) break;
    header.remove_suffix(1);
  }
  if (header.empty() || (header.back() != '|' && header.back() != '>')) return std::string_view::npos;
  return line + header.size() - 1;
}

// ---------------------------------------------------------------------------------------------
// Forms libfyaml refuses that YAML reads
//
// libfyaml refuses three valid forms: a flow collection's closing bracket that starts a line at
// its key's (or dash's) column, as js-yaml, PyYAML and npm yaml read it; an empty entry ("-"
// alone) of a list at its key's column; and a line of blanks holding a tab inside an indented
// block. And it reads a block scalar of no lines but empty ones in a nested collection past its
// end, taking in the nodes after it. A text it fails at one of them is read again with that form
// mended (the bracket moved one column on, the entry given "~", its null written out, the line
// emptied, the block written as the quoted scalar of its text), until it reads or stops
// elsewhere. Each later reading checks that every mend was read as meant, and the text keeps its
// first failure where one was not.

enum class MendKind { kBracket, kEmptyEntry, kTabLine, kEmptyBlock };
struct Mend {
  std::size_t at;  // in the mended text: the bracket, the "~", the emptied line's start
  MendKind kind;
};
struct MendedText {
  std::string text;
  std::vector<Mend> mends;
};

constexpr std::string_view kMendMisread = "a mend was not read as meant";
constexpr std::string_view kEmptyBlockOverrun = "an empty block scalar took in the lines after it";

// An empty block scalar that libfyaml read past its end: its indicator, and its text's line feeds.
struct Overrun {
  std::size_t at;
  std::size_t breaks;
};

// Whether libfyaml's failure may be one of the forms a mend covers.
bool MayBeMended(std::string_view failure) {
  for (const std::string_view cause : {"wrongly indented mapping end in flow mode",
                                       "wrongly indented sequence end in flow mode",
                                       "did not find expected node content", "invalid tab used as indentation"}) {
    if (failure.find(cause) != std::string_view::npos) return true;
  }
  return false;
}

// The indentation (in spaces) of the next line from `from` on that holds anything but blanks and
// a comment, or 0 for none.
std::size_t NextContentIndent(std::string_view text, std::size_t from) {
  std::size_t line = from;
  while (line < text.size()) {
    std::size_t first = line;
    while (first < text.size() && text[first] == ' ') ++first;
    std::size_t rest = first;
    while (rest < text.size() && IsBlank(text[rest])) ++rest;
    if (rest < text.size() && !IsBreak(text[rest]) && text[rest] != '#') return first - line;
    const std::size_t brk = text.find('\n', rest);
    if (brk == std::string_view::npos) break;
    line = brk + 1;
  }
  return 0;
}

// Whether the line from `first` (its first byte past the spaces) to `end` is a "-" alone, but for
// blanks and a comment.
bool LoneDash(std::string_view text, std::size_t first, std::size_t end) {
  if (first >= end || text[first] != '-') return false;
  if (first + 1 == end) return true;
  if (!IsBlank(text[first + 1])) return false;
  const std::size_t rest = text.find_first_not_of(" \t", first + 1);
  return rest >= end || text[rest] == '#';
}

// The start of line `line` (counted from 1) of `text`, or npos past its end.
std::size_t LineStart(std::string_view text, int line) {
  std::size_t at = 0;
  for (int count = 1; count < line; ++count) {
    at = text.find('\n', at);
    if (at == std::string_view::npos) return at;
    ++at;
  }
  return at;
}

// Mends in `mended` the form libfyaml refused with `failure` at `line` and `column` (from 1):
// false where the place holds no form a mend covers. The places of the mends made before move
// with the bytes after them.
bool MendAt(MendedText& mended, std::string_view failure, int line, int column) {
  std::string& text = mended.text;
  if (line <= 0 || column <= 0) return false;
  std::size_t start = LineStart(text, line);
  // A failure at the end of a text without a final line break is placed on the line after its
  // last, as if the break were there.
  if (start == std::string_view::npos && !text.empty() && !IsBreak(text.back()) &&
      LineStart(text, line - 1) != std::string_view::npos) {
    start = text.size();
  }
  if (start == std::string_view::npos || start > text.size()) return false;
  const auto shift = [&](std::size_t from, std::ptrdiff_t by) {
    for (Mend& mend : mended.mends) {
      if (mend.at >= from) mend.at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mend.at) + by);
    }
  };
  const auto place = [&](Mend mend) {
    const auto after = std::find_if(mended.mends.begin(), mended.mends.end(), [&](const Mend& m) { return m.at > mend.at; });
    mended.mends.insert(after, mend);
  };
  const auto line_end = [&](std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && !IsBreak(text[end])) ++end;
    return end;
  };
  // A line mended once is not mended again: the failure there is not one a mend covers.
  const std::size_t end_of_line = line_end(start);
  for (const Mend& mend : mended.mends) {
    if (mend.at >= start && mend.at <= end_of_line) return false;
  }
  std::size_t first = start;
  while (first < text.size() && text[first] == ' ') ++first;
  if (failure.find("end in flow mode") != std::string_view::npos) {
    const std::size_t at = start + static_cast<std::size_t>(column - 1);
    if (at != first || at >= text.size() || (text[at] != '}' && text[at] != ']')) return false;
    text.insert(at, 1, ' ');
    shift(at, 1);
    place({at + 1, MendKind::kBracket});
    return true;
  }
  if (failure.find("invalid tab used as indentation") != std::string_view::npos) {
    const std::size_t end = end_of_line;
    if (text.find_first_not_of(" \t", start) < end || text.substr(start, end - start).find('\t') == std::string::npos) {
      return false;
    }
    text.erase(start, end - start);
    shift(start + 1, -static_cast<std::ptrdiff_t>(end - start));
    place({start, MendKind::kTabLine});
    return true;
  }
  // An empty entry: the entry libfyaml did not find content for is on the last line before
  // `line` that holds more than blanks and a comment.
  while (start > 0) {
    const std::size_t previous = start - 1 == 0 ? 0 : text.rfind('\n', start - 2) + 1;  // npos + 1 is 0
    std::size_t dash = previous;
    while (dash < text.size() && text[dash] == ' ') ++dash;
    const std::size_t end = line_end(previous);
    if (LoneDash(text, dash, end)) {
      if (NextContentIndent(text, end) > dash - previous) return false;
      text.insert(dash + 1, " ~");
      shift(dash + 1, 2);
      place({dash + 2, MendKind::kEmptyEntry});
      return true;
    }
    const std::size_t rest = text.find_first_not_of(" \t", previous);
    if (rest < end && text[rest] != '#') return false;
    start = previous;
  }
  return false;
}

// Writes the empty block scalar of `overrun` in `mended` as the quoted scalar of its text ("",
// or a "\n" for each of its line feeds) in place of its header's indicators.
void MendEmptyBlock(MendedText& mended, const Overrun& overrun) {
  std::string& text = mended.text;
  std::size_t end = overrun.at + 1;
  while (end < text.size() && (text[end] == '-' || text[end] == '+' || (text[end] >= '1' && text[end] <= '9'))) ++end;
  std::string quoted = "\"";
  for (std::size_t count = 0; count < overrun.breaks; ++count) quoted += "\\n";
  quoted += '"';
  text.replace(overrun.at, end - overrun.at, quoted);
  const std::ptrdiff_t by = static_cast<std::ptrdiff_t>(quoted.size()) - static_cast<std::ptrdiff_t>(end - overrun.at);
  for (Mend& mend : mended.mends) {
    if (mend.at >= end) mend.at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mend.at) + by);
  }
  const auto after = std::find_if(mended.mends.begin(), mended.mends.end(), [&](const Mend& m) { return m.at > overrun.at; });
  mended.mends.insert(after, Mend{overrun.at, MendKind::kEmptyBlock});
}

// The text of a token; empty for none.
std::string_view TokenText(fy_token* token) {
  if (token == nullptr) return {};
  std::size_t size = 0;
  const char* text = fy_token_get_text(token, &size);
  // libfyaml makes the text of a token on first use: nothing comes back only when that fails.
  if (text == nullptr) throw std::bad_alloc();
  return {text, size};
}

struct ParserCloser {
  void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};
struct DiagCloser {
  void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};

// Where libfyaml prints a diagnostic that it does not collect (a few of its errors): kept in the
// text `user` points to, the last one only.
void KeepLast(fy_diag* /*diag*/, void* user, const char* text, std::size_t size) {
  std::string& kept = *static_cast<std::string*>(user);
  kept.assign(text, size);
}

// One reading of a text: the events of its first document into the tree, and every later one
// read through for its syntax.
class EventReading {
 public:
  // `mends`, where given, are those made in `text` (in the order of their places), each to be
  // read as it was meant: a mend that is not is a failure.
  EventReading(std::string_view text, const std::vector<Mend>* mends)
      : text_(text), builder_(text.size()), mends_(mends) {}

  // The empty block scalar whose overrun stopped the reading, if one did.
  const std::optional<Overrun>& EmptyBlockOverrun() const { return overrun_; }

  // The place of libfyaml's error, its line and column from 1; 0 and 0 for none.
  std::pair<int, int> FailurePlace() const { return {failure_line_, failure_column_}; }

  Result<Value> Read() {
    fy_diag_cfg diag_config{};
    fy_diag_cfg_default(&diag_config);
    diag_config.fp = nullptr;
    diag_config.output_fn = KeepLast;
    diag_config.user = &printed_;
    diag_config.level = FYET_ERROR;
    diag_.reset(fy_diag_create(&diag_config));
    if (!diag_) throw std::bad_alloc();
    fy_diag_set_collect_errors(diag_.get(), true);
    fy_parse_cfg config{};
    config.diag = diag_.get();
    // YAML 1.2 whatever the text's directive says; diagnostics kept for the failure, not printed;
    // no depth limit of libfyaml's own: the builder bounds the first document, and the event
    // parser keeps its levels on a stack of its own, not on the call stack.
    config.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 |
                                                   FYPCF_DISABLE_DEPTH_LIMIT | FYPCF_JSON_NONE);
    std::unique_ptr<fy_parser, ParserCloser> parser(fy_parser_create(&config));
    if (!parser || fy_parser_set_string(parser.get(), text_.data(), text_.size()) != 0) throw std::bad_alloc();
    parser_ = parser.get();
    std::size_t documents = 0;
    bool building = false;
    for (;;) {
      errno = 0;
      fy_event* event = fy_parser_parse(parser_);
      if (event == nullptr) break;
      const std::unique_ptr<fy_event, EventFree> owned(event, EventFree{parser_});
      if (const fy_mark* end = fy_event_end_mark(event); end != nullptr && end->line >= 0) last_ = *end;
      if (mends_ != nullptr && !MendReadAsMeant(*event)) return Failure::New(std::string(kMendMisread));
      if (event->type == FYET_DOCUMENT_START) {
        building = ++documents == 1;
        continue;
      }
      if (event->type == FYET_DOCUMENT_END) {
        building = false;
        continue;
      }
      std::string failure = building ? Take(*event) : Pass(*event);
      if (!failure.empty()) return Refusal(*event, failure);
    }
    if (fy_parser_get_stream_error(parser_)) return SyntaxFailure();
    if (mends_ != nullptr) {
      for (; next_mend_ < mends_->size(); ++next_mend_) {
        if ((*mends_)[next_mend_].kind != MendKind::kTabLine) return Failure::New(std::string(kMendMisread));
      }
    }
    if (documents == 0 || !builder_.Done()) return Failure::New("the document is empty");
    return builder_.TakeRoot();
  }

 private:
  struct EventFree {
    fy_parser* parser;
    void operator()(fy_event* event) const { fy_parser_event_free(parser, event); }
  };
  struct Anchor {
    std::size_t slot = 0;
    std::optional<std::string> scalar_text;  // set for scalars, which may serve as keys
  };

  // Places one event of the first document; gives the builder's refusal, empty for none.
  std::string Take(fy_event& event) {
    switch (event.type) {
      case FYET_SCALAR:
        return Scalar(event.scalar);
      case FYET_ALIAS:
        return Alias(std::string(TokenText(event.alias.anchor)));
      case FYET_MAPPING_START:
        return Open(true, event.mapping_start.anchor, event.mapping_start.mapping_start, event);
      case FYET_SEQUENCE_START:
        return Open(false, event.sequence_start.anchor, event.sequence_start.sequence_start, event);
      case FYET_MAPPING_END:
      case FYET_SEQUENCE_END:
        return Close();
      default:
        return {};
    }
  }

  // Reads an event of a later document for its syntax only, within the bound on nesting: libfyaml
  // keeps every open level, so an unbounded one would cost memory without limit.
  std::string Pass(const fy_event& event) {
    if (event.type == FYET_MAPPING_START || event.type == FYET_SEQUENCE_START) {
      if (++passed_depth_ > kMaxNesting) return "nesting deeper than " + std::to_string(kMaxNesting) + " levels";
    } else if (event.type == FYET_MAPPING_END || event.type == FYET_SEQUENCE_END) {
      --passed_depth_;
    }
    return {};
  }

  // Whether the mends up to `event` were read as meant: an empty entry's "~" as that entry's
  // scalar, a bracket moved off its key's column as the end of its flow collection, and no line
  // of blanks that was emptied inside a scalar (whose text it would be).
  bool MendReadAsMeant(fy_event& event) {
    const bool scalar = event.type == FYET_SCALAR;
    const bool flow_end = event.type == FYET_MAPPING_END || event.type == FYET_SEQUENCE_END;
    if (!scalar && !flow_end) return true;
    const fy_mark* start = scalar ? fy_token_start_mark(event.scalar.value) : fy_event_start_mark(&event);
    const fy_mark* end = scalar ? fy_token_end_mark(event.scalar.value) : start;
    if (start == nullptr || end == nullptr) return true;
    // A block scalar's token starts after its header, a quoted one's inside its quotes.
    const std::size_t from = start->input_pos > 0 ? start->input_pos - 1 : 0;
    const std::size_t to = end->input_pos + 1;
    for (; next_mend_ < mends_->size() && (*mends_)[next_mend_].at < from; ++next_mend_) {
      if ((*mends_)[next_mend_].kind != MendKind::kTabLine) return false;
    }
    if (next_mend_ >= mends_->size() || (*mends_)[next_mend_].at >= to) return true;
    const Mend& mend = (*mends_)[next_mend_++];
    if (scalar && mend.kind == MendKind::kEmptyBlock) {
      return mend.at + 1 == start->input_pos && fy_token_scalar_style(event.scalar.value) == FYSS_DOUBLE_QUOTED;
    }
    if (scalar) {
      return mend.kind == MendKind::kEmptyEntry && mend.at == start->input_pos &&
             fy_token_scalar_style(event.scalar.value) == FYSS_PLAIN && TokenText(event.scalar.value) == "~" &&
             (next_mend_ >= mends_->size() || (*mends_)[next_mend_].at >= to);
    }
    return mend.kind == MendKind::kBracket && mend.at == start->input_pos;
  }

  // Where the token ends in the text.
  static std::size_t end_of(fy_token* token) {
    const fy_mark* end = fy_token_end_mark(token);
    return end != nullptr ? end->input_pos : 0;
  }

  std::string Scalar(const fy_event_scalar_data& scalar) {
    const fy_scalar_style style = fy_token_scalar_style(scalar.value);
    const bool plain = style == FYSS_PLAIN;
    const fy_mark* start = fy_token_start_mark(scalar.value);
    const fy_mark* end = fy_token_end_mark(scalar.value);
    // libfyaml's text of a scalar read again from the source is not asked for: for some of them
    // it formats more bytes than it measured, and gives up with its work buffer unfreed.
    std::optional<std::string> again;
    if (start != nullptr && end != nullptr && start->input_pos <= text_.size()) {
      again = FromSource(style, *start, *end);
      if (overrun_) return std::string(kEmptyBlockOverrun);
    }
    std::string text = again ? std::move(*again) : std::string(TokenText(scalar.value));
    if (builder_.ExpectingKey()) {
      if (std::string failure = ImplicitKeyBound(scalar); !failure.empty()) return failure;
    }
    const std::string_view tag = TokenText(scalar.tag);
    // A key is its text as written; its anchor names the scalar as the core schema reads it.
    Value value = TaggedScalar(tag, plain, text);
    const TreeBuilder::Extent extent{1, 0, text.size()};
    if (scalar.anchor != nullptr) {
      anchors_[std::string(TokenText(scalar.anchor))] = Anchor{builder_.SaveAnchor(value, extent), text};
    }
    if (builder_.ExpectingKey()) {
      const bool merge = plain && tag.empty() && text == "<<";
      return builder_.Key(std::move(text), merge);
    }
    return builder_.Put(std::move(value), extent);
  }

  // The text of a quoted scalar, or of a block scalar in a block collection, read again from the
  // source with the grammar of `QuotedText` and `BlockText`: nothing where libfyaml's text stands
  // (a plain scalar, a block scalar at the top level or whose last line of text ends the text
  // without a line break, a form the reading is not certain of).
  std::optional<std::string> FromSource(fy_scalar_style style, const fy_mark& start, const fy_mark& end) {
    if (style == FYSS_DOUBLE_QUOTED || style == FYSS_SINGLE_QUOTED) {
      // The token's marks are those of its text, just inside the quotes.
      const char quote = style == FYSS_DOUBLE_QUOTED ? '"' : '\'';
      if (start.input_pos == 0 || text_[start.input_pos - 1] != quote) return std::nullopt;
      return QuotedText(text_, start.input_pos - 1);
    }
    if (style != FYSS_LITERAL && style != FYSS_FOLDED) return std::nullopt;
    // The column of the innermost block collection: the block's lines are those deeper than it.
    // At the top level (none), libfyaml's text stays.
    if (columns_.empty() || columns_.back() < 0) return std::nullopt;
    const std::size_t at = BlockIndicator(text_, start.input_pos);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t next = 0;
    std::optional<std::string> again = BlockText(text_, at, static_cast<std::size_t>(columns_.back()), &next);
    // A line of text that ends the text without a line break gets one, as libfyaml gives it (the
    // suite's L24T): that text stays. Empty lines that end it without one are read here.
    if (again && next >= text_.size() && !text_.empty() && !IsBreak(text_.back())) return std::nullopt;
    // libfyaml's block of no lines but empty ones takes in the lines after it up to one no deeper
    // than its parent's parent: the nodes there are lost, so the text is read again with the
    // block written as the quoted scalar of its text.
    if (again && next < end.input_pos && again->find_first_not_of('\n') == std::string::npos &&
        text_.substr(next, end.input_pos - next).find_first_not_of(" \t\r\n") != std::string_view::npos) {
      overrun_ = Overrun{at, again->size()};
    }
    return again;
  }

  // An implicit key (one not after "?") of more than 1,024 characters up to its ":" is refused,
  // as YAML bounds it; gives the refusal, empty for none.
  std::string ImplicitKeyBound(const fy_event_scalar_data& scalar) const {
    static constexpr std::size_t kImplicitKeyLimit = 1024;
    const fy_scalar_style style = fy_token_scalar_style(scalar.value);
    const bool quoted = style == FYSS_DOUBLE_QUOTED || style == FYSS_SINGLE_QUOTED;
    const fy_mark* value_start = fy_token_start_mark(scalar.value);
    const fy_mark* value_end = fy_token_end_mark(scalar.value);
    if (value_start == nullptr || value_end == nullptr) return {};
    // Where the key starts: its properties, or its opening quote.
    std::size_t from = value_start->input_pos - (quoted && value_start->input_pos > 0 ? 1 : 0);
    for (fy_token* token : {scalar.anchor, scalar.tag}) {
      const fy_mark* mark = token != nullptr ? fy_token_start_mark(token) : nullptr;
      if (mark != nullptr) from = std::min(from, mark->input_pos);
    }
    std::size_t colon = value_end->input_pos + (quoted ? 1 : 0);
    // Only a key of more than 1,024 bytes may hold more than 1,024 characters.
    if (colon <= from || colon - from <= kImplicitKeyLimit) return {};
    while (colon < text_.size() && IsBlank(text_[colon])) ++colon;
    if (colon >= text_.size() || text_[colon] != ':') return {};
    std::size_t before = from;
    while (before > 0 && IsBlank(text_[before - 1])) --before;
    if (before > 0 && text_[before - 1] == '?') return {};
    const std::string_view key = text_.substr(from, colon - from);
    const std::size_t characters = static_cast<std::size_t>(
        std::count_if(key.begin(), key.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    if (characters <= kImplicitKeyLimit) return {};
    return "an implicit key is longer than 1024 characters";
  }

  std::string Alias(const std::string& name) {
    const auto found = anchors_.find(name);
    if (found == anchors_.end()) return "an alias names an unknown anchor";
    const Anchor& target = found->second;
    if (builder_.ExpectingKey()) {
      if (!target.scalar_text) return "a mapping key must be a scalar";
      return builder_.PutAliasKey(*target.scalar_text);
    }
    return builder_.PutAlias(target.slot);
  }

  // Opens a collection whose start token is `start` (none where libfyaml makes none).
  std::string Open(bool mapping, fy_token* anchor, fy_token* start, fy_event& event) {
    if (builder_.ExpectingKey()) return "a mapping key must be a scalar";
    if (std::string failure = builder_.Open(mapping); !failure.empty()) return failure;
    const fy_token_type type = start != nullptr ? fy_token_get_type(start) : FYTT_NONE;
    const fy_mark* mark = start != nullptr ? fy_token_start_mark(start) : fy_event_start_mark(&event);
    const bool flow = type == FYTT_FLOW_MAPPING_START || type == FYTT_FLOW_SEQUENCE_START;
    columns_.push_back(flow || mark == nullptr ? -1 : mark->column);
    open_anchors_.push_back(anchor == nullptr ? std::nullopt : std::optional<std::string>(TokenText(anchor)));
    return {};
  }

  std::string Close() {
    columns_.pop_back();
    std::optional<std::string> anchor = std::move(open_anchors_.back());
    open_anchors_.pop_back();
    if (!anchor) return builder_.Close(nullptr, nullptr);
    Value saved;
    TreeBuilder::Extent extent;
    if (std::string failure = builder_.Close(&saved, &extent); !failure.empty()) return failure;
    anchors_[*anchor] = Anchor{builder_.SaveAnchor(std::move(saved), extent), std::nullopt};
    return {};
  }

  // The builder's refusal at `event`: "invalid yaml at line L, column C: <refusal>"; the budget
  // of alias nodes, which stops a text for what it expands to and not for a fault of its own,
  // gives its own text with the place after it.
  Failure Refusal(fy_event& event, const std::string& refusal) const {
    const fy_mark* start = fy_event_start_mark(&event);
    const fy_mark mark = start != nullptr && start->line >= 0 ? *start : last_;
    const int line = mark.line + 1;
    // An alias's mark is at its name: the place is its "*", just before.
    const int column = event.type == FYET_ALIAS && mark.column > 0 ? mark.column : mark.column + 1;
    std::string text;
    if (refusal.rfind(kAliasNodesRefusal, 0) == 0) {
      text = Sprintf("%s (at line %d, column %d)", refusal, line, column);
    } else {
      text = Sprintf("invalid yaml at line %d, column %d: %s", line, column, refusal);
    }
    return WithRefusalBound(std::move(text), refusal, "YAML");
  }

  // libfyaml's first error, at its place.
  Failure SyntaxFailure() {
    // An allocation that failed inside libfyaml ends the parse as an error: it is out of memory,
    // not a fault of the text.
    if (errno == ENOMEM) throw std::bad_alloc();
    void* iterator = nullptr;
    while (const fy_diag_error* error = fy_diag_errors_iterate(diag_.get(), &iterator)) {
      if (error->type != FYET_ERROR) continue;
      // Its line and column count from 1.
      failure_line_ = error->line;
      failure_column_ = error->column;
      return Failure::New(Sprintf("invalid yaml at line %d, column %d: %s", error->line, error->column,
                                  error->msg != nullptr ? error->msg : "syntax error"));
    }
    // One that was only printed: placed where the last event ended.
    std::string_view cause = printed_;
    if (cause.substr(0, 7) == "[ERR]: ") cause.remove_prefix(7);
    while (!cause.empty() && (cause.back() == '\n' || cause.back() == ' ')) cause.remove_suffix(1);
    if (cause.empty()) cause = "syntax error";
    return Failure::New(Sprintf("invalid yaml at line %d, column %d: %s", last_.line + 1, last_.column + 1, cause));
  }

  std::string_view text_;
  TreeBuilder builder_;
  std::unique_ptr<fy_diag, DiagCloser> diag_;
  fy_parser* parser_ = nullptr;
  std::string printed_;  // the last diagnostic libfyaml printed
  fy_mark last_{};       // where the last event ended
  std::unordered_map<std::string, Anchor> anchors_;
  std::vector<std::optional<std::string>> open_anchors_;
  std::vector<int> columns_;  // of each open collection: its column if a block one, else -1
  std::size_t passed_depth_ = 0;  // the open levels of a later document
  const std::vector<Mend>* mends_ = nullptr;
  int failure_line_ = 0;  // of libfyaml's error, from 1; 0 for none
  std::optional<Overrun> overrun_;  // where the reading stopped for an empty block's overrun
  int failure_column_ = 0;
  std::size_t next_mend_ = 0;  // the first of `mends_` not yet passed
};

}  // namespace

Result<Value> ReadYamlReference(std::string_view text) {
  if (auto bad = InvalidUtf8(text)) {
    const auto [line, column] = LineColumn(text, *bad);
    return Failure::New(Sprintf("invalid yaml at line %d, column %d: the text is not valid utf-8", line, column));
  }
  if (auto deep = DeepFlowNesting(text)) {
    const auto [line, column] = LineColumn(text, *deep);
    return BoundFailure(
        Sprintf("invalid yaml at line %d, column %d: nesting deeper than %d levels", line, column, kMaxNesting),
        Sprintf("YAML nesting deeper than %d levels", kMaxNesting));
  }
  EventReading reading(text, nullptr);
  Result<Value> read = reading.Read();
  if (read || (!reading.EmptyBlockOverrun() && !MayBeMended(read.error().Text()))) return read;
  // Each reading mends the form the one before stopped at, up to a bound: a text of more such
  // forms than that keeps its first failure.
  static constexpr int kMostMends = 64;
  MendedText mended{std::string(text), {}};
  std::pair<int, int> place = reading.FailurePlace();
  std::optional<Overrun> overrun = reading.EmptyBlockOverrun();
  std::string failure = read.error().Text();
  for (int round = 0; round < kMostMends; ++round) {
    if (overrun) {
      MendEmptyBlock(mended, *overrun);
    } else if (!MayBeMended(failure) || !MendAt(mended, failure, place.first, place.second)) {
      break;
    }
    EventReading again(mended.text, &mended.mends);
    Result<Value> tree = again.Read();
    if (tree) return tree;
    failure = tree.error().Text();
    place = again.FailurePlace();
    overrun = again.EmptyBlockOverrun();
  }
  return read;
}

}  // namespace corvantis::common::apidoc
