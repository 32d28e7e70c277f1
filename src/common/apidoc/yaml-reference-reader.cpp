// The reference YAML reader over yaml-cpp, whose texts every YAML failure carries, and the look for deep flow nesting.
#include "common/apidoc/document.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>
#include <yaml-cpp/yaml.h>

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

// ---------------------------------------------------------------------------------------------
// Scalar text read again from the source
//
// yaml-cpp gets the text of some quoted and block scalars wrong: it keeps a single line break for
// the empty lines before a closing quote, loses one of the final breaks a ">+" scalar keeps, and
// writes "\N" and "\_" as one byte each, not as UTF-8. Where each scalar starts and ends it does
// get right, so the handler reads the text of every quoted and block scalar again from the source,
// from the byte yaml-cpp's mark gives. Where this reading is not certain (an escape it does not
// know, a surrogate, an empty line deeper than the text after it, a block scalar at the top
// level), yaml-cpp's text stays.

// The length of the line break at `pos` ("\r\n" counts as one), or 0 where none is.
std::size_t BreakAt(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  if (text[pos] == '\n') return 1;
  if (text[pos] != '\r') return 0;
  return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
}

// Past the node properties (anchor, tag) at `pos` and the blanks and comments after them. Where
// a line break ends their line, on to the first byte that is no blank of the next line holding
// anything but a comment, and `crossed` is set: the properties may belong to an empty node there.
std::size_t PastProperties(std::string_view text, std::size_t pos, bool& crossed) {
  const std::size_t size = text.size();
  crossed = false;
  while (pos < size) {
    const char c = text[pos];
    if (!crossed && text.substr(pos, 2) == "!<") {
      while (pos < size && text[pos] != '>' && !IsBreak(text[pos])) ++pos;
      if (pos < size && text[pos] == '>') ++pos;
    } else if (!crossed && (c == '&' || c == '!')) {
      while (pos < size && !IsBlank(text[pos]) && !IsBreak(text[pos]) &&
             std::string_view(",[]{}").find(text[pos]) == std::string_view::npos) {
        ++pos;
      }
    } else if (IsBlank(c)) {
      ++pos;
    } else if (c == '#') {
      while (pos < size && !IsBreak(text[pos])) ++pos;
    } else if (const std::size_t brk = BreakAt(text, pos)) {
      crossed = true;
      pos += brk;
    } else {
      break;
    }
  }
  return pos;
}

// The column of byte `at`, on a line after the first.
std::size_t ColumnOf(std::string_view text, std::size_t at) {
  const std::size_t line_break = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  return line_break == std::string_view::npos ? at : at - line_break - 1;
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
std::optional<std::string> BlockText(std::string_view text, std::size_t at, std::size_t parent) {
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
  return out;
}

// The value of a scalar with `tag`: "?" is a plain scalar, "!" a quoted or block one (text);
// the core tags !!null, !!bool, !!int and !!float resolve as plain, every other tag gives text.
Value TaggedScalar(const std::string& tag, const std::string& text) {
  static const std::string kCore = "tag:yaml.org,2002:";
  if (tag == "?") return PlainScalar(text);
  if (tag == kCore + "float") {
    Value value = PlainScalar(text);
    return value.is_number() ? Value(value.get<double>()) : value;
  }
  if (tag == kCore + "null" || tag == kCore + "bool" || tag == kCore + "int") return PlainScalar(text);
  return text;
}

// Raised inside the event handler to stop the YAML parser at the first refusal.
struct YamlRefusal {
  std::string text;
};

class YamlHandler : public YAML::EventHandler {
 public:
  // yaml-cpp's marks leave out a byte order mark at the start of the text.
  YamlHandler(std::string_view text, TreeBuilder& builder)
      : text_(text), builder_(builder), bom_(text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0) {}

  void OnDocumentStart(const YAML::Mark& mark) override { mark_ = mark; }
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    mark_ = mark;
    if (builder_.ExpectingKey()) return Check(builder_.Key(NullKeyText(mark), false));
    Scalar(Value(nullptr), anchor, NullKeyText(mark));
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    mark_ = mark;
    auto it = anchors_.find(anchor);
    if (it == anchors_.end()) Refuse("an alias names an unknown anchor");
    const Anchor& target = it->second;
    if (builder_.ExpectingKey()) {
      if (!target.scalar_text) Refuse("a mapping key must be a scalar");
      return Check(builder_.PutAliasKey(*target.scalar_text));
    }
    Check(builder_.PutAlias(target.slot));
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& read) override {
    mark_ = mark;
    const std::string value = ScalarText(mark, read);
    if (builder_.ExpectingKey()) {
      if (anchor != YAML::NullAnchor) {
        anchors_[anchor] = Anchor{builder_.SaveAnchor(Value(value), {1, 0, value.size()}), value};
      }
      return Check(builder_.Key(value, tag == "?" && value == "<<"));
    }
    Scalar(TaggedScalar(tag, value), anchor, value);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value style) override {
    Open(mark, anchor, false, style);
  }
  void OnSequenceEnd() override { Close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value style) override {
    Open(mark, anchor, true, style);
  }
  void OnMapEnd() override { Close(); }

  const YAML::Mark& mark() const { return mark_; }

 private:
  struct Anchor {
    std::size_t slot = 0;
    std::optional<std::string> scalar_text;  // set for scalars, which may serve as keys
  };
  // An open collection, and for a block one the column of its keys or dashes.
  struct Level {
    bool block = false;
    std::size_t column = 0;
  };

  // The text of the scalar at `mark`, read again from the source where it is quoted or a block
  // scalar (see `QuotedText` and `BlockText`); `read` is yaml-cpp's. Properties that end their
  // line in a block collection belong to the node on a later line only where it is deeper than
  // the collection.
  std::string ScalarText(const YAML::Mark& mark, const std::string& read) const {
    if (mark.pos < 0) return read;
    bool crossed = false;
    const std::size_t at = PastProperties(text_, static_cast<std::size_t>(mark.pos) + bom_, crossed);
    if (at >= text_.size()) return read;
    const bool in_block = !levels_.empty() && levels_.back().block;
    if (crossed && in_block && ColumnOf(text_, at) <= levels_.back().column) return read;
    std::optional<std::string> text;
    const char c = text_[at];
    if (c == '"' || c == '\'') {
      text = QuotedText(text_, at);
    } else if ((c == '|' || c == '>') && in_block) {
      text = BlockText(text_, at, levels_.back().column);
    }
    return text ? std::move(*text) : read;
  }

  // The column of the block collection at `mark`: yaml-cpp's mark is at its first key or dash,
  // or at its properties. Those of the collection end their line (its first key or dash is on the
  // next line holding any); those of its first key stand on the key's line.
  std::size_t BlockColumn(const YAML::Mark& mark) const {
    const std::size_t column = mark.column < 0 ? 0 : static_cast<std::size_t>(mark.column);
    if (mark.pos < 0) return column;
    const std::size_t pos = static_cast<std::size_t>(mark.pos) + bom_;
    if (pos >= text_.size() || (text_[pos] != '&' && text_[pos] != '!')) return column;
    bool crossed = false;
    const std::size_t at = PastProperties(text_, pos, crossed);
    return crossed ? ColumnOf(text_, at) : column;
  }

  // yaml-cpp reports "~", "null" and an empty node alike; a key keeps the text as written.
  std::string NullKeyText(const YAML::Mark& mark) const {
    if (mark.pos < 0 || static_cast<std::size_t>(mark.pos) >= text_.size()) return "";
    const std::string_view rest = text_.substr(static_cast<std::size_t>(mark.pos));
    for (std::string_view word : {"null", "Null", "NULL", "~"}) {
      if (rest.substr(0, word.size()) == word) {
        const std::string_view after = rest.substr(word.size());
        if (after.empty() || after[0] == ':' || after[0] == ' ' || after[0] == '\t' || after[0] == '\n' ||
            after[0] == '\r' || after[0] == ',' || after[0] == ']' || after[0] == '}') {
          return std::string(word);
        }
      }
    }
    return "";
  }

  void Scalar(Value value, YAML::anchor_t anchor, const std::string& text) {
    const TreeBuilder::Extent extent{1, 0, text.size()};
    if (anchor != YAML::NullAnchor) anchors_[anchor] = Anchor{builder_.SaveAnchor(value, extent), text};
    Check(builder_.Put(std::move(value), extent));
  }

  void Open(const YAML::Mark& mark, YAML::anchor_t anchor, bool mapping, YAML::EmitterStyle::value style) {
    mark_ = mark;
    if (builder_.ExpectingKey()) Refuse("a mapping key must be a scalar");
    Check(builder_.Open(mapping));
    open_anchors_.push_back(anchor);
    const bool block = style != YAML::EmitterStyle::Flow;
    levels_.push_back(Level{block, block ? BlockColumn(mark) : 0});
  }

  void Close() {
    const YAML::anchor_t anchor = open_anchors_.back();
    open_anchors_.pop_back();
    levels_.pop_back();
    if (anchor == YAML::NullAnchor) return Check(builder_.Close(nullptr, nullptr));
    Value saved;
    TreeBuilder::Extent extent;
    Check(builder_.Close(&saved, &extent));
    anchors_[anchor] = Anchor{builder_.SaveAnchor(std::move(saved), extent), std::nullopt};
  }

  void Check(const std::string& failure) {
    if (!failure.empty()) Refuse(failure);
  }
  [[noreturn]] void Refuse(const std::string& failure) { throw YamlRefusal{failure}; }

  std::string_view text_;
  TreeBuilder& builder_;
  YAML::Mark mark_;
  std::unordered_map<YAML::anchor_t, Anchor> anchors_;
  std::vector<YAML::anchor_t> open_anchors_;
  std::vector<Level> levels_;
  std::size_t bom_;
};

// A syntax error, or a bound the text passes as written, reads "invalid yaml at line L, column C:
// <detail>"; the budget of alias nodes, which stops a text for what it expands to and not for a
// fault of its own, gives its own text with the place after it.
Failure YamlFailure(const YAML::Mark& mark, const std::string& detail) {
  const bool placed = mark.line >= 0 && mark.column >= 0;
  std::string text;
  if (detail.rfind(kAliasNodesRefusal, 0) == 0) {
    text = placed ? Sprintf("%s (at line %d, column %d)", detail, mark.line + 1, mark.column + 1) : detail;
  } else {
    text = placed ? Sprintf("invalid yaml at line %d, column %d: %s", mark.line + 1, mark.column + 1, detail)
                  : "invalid yaml: " + detail;
  }
  return WithRefusalBound(std::move(text), detail, "YAML");
}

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
  TreeBuilder builder(text.size());
  YamlHandler handler(text, builder);
  try {
    // yaml-cpp reads from a stream; the copy is the price of its interface.
    std::istringstream stream{std::string(text)};
    YAML::Parser parser(stream);
    if (!parser.HandleNextDocument(handler)) return Failure::New("the document is empty");
  } catch (const YamlRefusal& refusal) {
    return YamlFailure(handler.mark(), refusal.text);
  } catch (const YAML::DeepRecursion& ex) {
    // yaml-cpp's parser recurses per level and stops on its own a little below `kMaxNesting`.
    return BoundFailure(YamlFailure(ex.mark, "nesting deeper than the yaml reader allows").Text(),
                        Sprintf("YAML nesting deeper than the YAML reader allows (a little under %d levels)",
                                kMaxNesting));
  } catch (const YAML::Exception& ex) {
    return YamlFailure(ex.mark, ex.msg);
  } catch (const std::exception& ex) {
    return Failure::New(std::string("invalid yaml: ") + ex.what());
  }
  if (!builder.Done()) return Failure::New("the document is empty");
  return builder.TakeRoot();
}

}  // namespace corvantis::common::apidoc
