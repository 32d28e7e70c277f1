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
// libfyaml gets the text of some scalars over several lines wrong: in a double-quoted one, an
// escaped line break followed by empty lines loses the text after them, and an escaped blank
// before a line break gives bytes that are not in the text; a folded block scalar loses a break
// before a more-indented line and may end in a NUL byte. Where such a scalar starts and ends it
// does get right, so the text of every double-quoted scalar that escapes a line break or a blank
// before one, and of every block scalar without an indentation indicator, is read again from the
// source. Where this reading is not certain (an escape it does not know, a surrogate, an empty
// line deeper than the text after it, a text at the first column), libfyaml's text stays.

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

// The indicator of the block scalar whose text starts at `content` (the line after its header),
// where its header is "|" or ">" with no indentation indicator: npos for any other. Without one,
// the scalar's indentation is that of its first line holding text, whatever the collection
// around it, so the text can be read again without knowing that collection's column.
std::size_t BlockIndicator(std::string_view text, std::size_t content) {
  if (content == 0 || content > text.size() || !IsBreak(text[content - 1])) return std::string_view::npos;
  std::size_t end = content - 1;
  if (end > 0 && text[end] == '\n' && text[end - 1] == '\r') --end;
  const std::size_t line = end == 0 ? 0 : text.rfind('\n', end - 1) + 1;  // npos + 1 is 0
  std::string_view header = text.substr(line, end - line);
  if (const std::size_t comment = header.find(" #"); comment != std::string_view::npos) header = header.substr(0, comment);
  while (!header.empty() && IsBlank(header.back())) header.remove_suffix(1);
  if (!header.empty() && (header.back() == '-' || header.back() == '+')) header.remove_suffix(1);
  if (header.empty() || (header.back() != '|' && header.back() != '>')) return std::string_view::npos;
  return line + header.size() - 1;
}

// The indentation of the first line from `from` on that holds anything but spaces (0 for none).
std::size_t FirstIndent(std::string_view text, std::size_t from) {
  std::size_t line = from;
  for (std::size_t at = from; at < text.size(); ++at) {
    if (text[at] == ' ') continue;
    if (!IsBreak(text[at])) return at - line;
    line = at + 1;
  }
  return 0;
}

// Whether the double-quoted scalar from `from` to `to` escapes a line break, or a blank before
// one: the forms whose text is read again.
bool EscapesABreak(std::string_view text, std::size_t from, std::size_t to) {
  for (std::size_t at = text.find('\\', from); at < to && at != std::string_view::npos; at = text.find('\\', at + 2)) {
    if (at + 1 >= text.size()) break;
    if (BreakAt(text, at + 1) > 0) return true;
    if (IsBlank(text[at + 1])) {
      std::size_t end = at + 2;
      while (end < text.size() && IsBlank(text[end])) ++end;
      if (BreakAt(text, end) > 0) return true;
    }
  }
  return false;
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
  explicit EventReading(std::string_view text) : text_(text), builder_(text.size()) {}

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
        return Open(true, event.mapping_start.anchor);
      case FYET_SEQUENCE_START:
        return Open(false, event.sequence_start.anchor);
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

  // Where the token ends in the text.
  static std::size_t end_of(fy_token* token) {
    const fy_mark* end = fy_token_end_mark(token);
    return end != nullptr ? end->input_pos : 0;
  }

  std::string Scalar(const fy_event_scalar_data& scalar) {
    std::string text(TokenText(scalar.value));
    const fy_scalar_style style = fy_token_scalar_style(scalar.value);
    const bool plain = style == FYSS_PLAIN;
    if (style == FYSS_DOUBLE_QUOTED) {
      const fy_mark* start = fy_token_start_mark(scalar.value);
      const fy_mark* end = fy_token_end_mark(scalar.value);
      // The token's marks are those of its text, just inside the quotes.
      if (start != nullptr && end != nullptr && start->input_pos > 0 && start->input_pos <= text_.size() &&
          text_[start->input_pos - 1] == '"' && EscapesABreak(text_, start->input_pos, end->input_pos)) {
        if (std::optional<std::string> again = QuotedText(text_, start->input_pos - 1)) text = std::move(*again);
      }
    } else if (style == FYSS_LITERAL || style == FYSS_FOLDED) {
      // libfyaml may end a block's text in a NUL byte, which YAML never lets a block scalar hold.
      while (!text.empty() && text.back() == '\0') text.pop_back();
      const fy_mark* start = fy_token_start_mark(scalar.value);
      const std::size_t at = start != nullptr ? BlockIndicator(text_, start->input_pos) : std::string_view::npos;
      // A parent column of 0: without an indicator only the first line's indentation counts, and
      // a text at the first column (a scalar at the top level) keeps libfyaml's.
      // A text that ends without a line break in the scalar gives its last line a break, as
      // libfyaml's does (the suite's L24T): that text stays too.
      const bool ends_unbroken = !text_.empty() && !IsBreak(text_.back()) && end_of(scalar.value) >= text_.size();
      // A block of no lines but empty ones ends where its first line that is not empty is no
      // deeper than its parent, which a parent column of 0 cannot tell: libfyaml's text stays.
      const bool has_lines = text.find_first_not_of("\r\n") != std::string::npos;
      if (has_lines && at != std::string_view::npos && !ends_unbroken && FirstIndent(text_, start->input_pos) > 0) {
        if (std::optional<std::string> again = BlockText(text_, at, 0)) text = std::move(*again);
      }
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

  std::string Open(bool mapping, fy_token* anchor) {
    if (builder_.ExpectingKey()) return "a mapping key must be a scalar";
    if (std::string failure = builder_.Open(mapping); !failure.empty()) return failure;
    open_anchors_.push_back(anchor == nullptr ? std::nullopt : std::optional<std::string>(TokenText(anchor)));
    return {};
  }

  std::string Close() {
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
  Failure SyntaxFailure() const {
    // An allocation that failed inside libfyaml ends the parse as an error: it is out of memory,
    // not a fault of the text.
    if (errno == ENOMEM) throw std::bad_alloc();
    void* iterator = nullptr;
    while (const fy_diag_error* error = fy_diag_errors_iterate(diag_.get(), &iterator)) {
      if (error->type != FYET_ERROR) continue;
      // Its line and column count from 1.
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
  std::size_t passed_depth_ = 0;  // the open levels of a later document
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
  return EventReading(text).Read();
}

}  // namespace corvantis::common::apidoc
