// The YAML reader over libyaml's events, for the texts it is certain to read as the reference reader does.
#include "common/apidoc/document.hpp"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <yaml.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/apidoc/text-scan.hpp"
#include "common/apidoc/tree-builder.hpp"
#include "common/apidoc/yaml-common.hpp"

namespace corvantis::common::apidoc {
namespace {

// Owns one libyaml parser and its current event.
class YamlEvents {
 public:
  explicit YamlEvents(std::string_view text) {
    ok_ = yaml_parser_initialize(&parser_) != 0;
    if (!ok_) return;
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  }
  YamlEvents(const YamlEvents&) = delete;
  YamlEvents& operator=(const YamlEvents&) = delete;
  ~YamlEvents() {
    if (has_event_) yaml_event_delete(&event_);
    if (ok_) yaml_parser_delete(&parser_);
  }

  // The next event; any syntax error gives the text back.
  const yaml_event_t& Next() {
    if (has_event_) yaml_event_delete(&event_);
    has_event_ = false;
    if (!ok_ || yaml_parser_parse(&parser_, &event_) == 0) throw NotCertain{};
    has_event_ = true;
    return event_;
  }

 private:
  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool ok_ = false;
  bool has_event_ = false;
};

// libyaml's marks count characters; this turns them into byte offsets of the text, for marks that
// only move forward.
class ByteOffsets {
 public:
  explicit ByteOffsets(std::string_view text) : text_(text) {}

  std::size_t At(std::size_t characters) {
    while (characters_ < characters && bytes_ < text_.size()) {
#if defined(__SSE2__)
      // A run of ASCII bytes is as many characters: up to sixteen are passed over at once.
      if (characters - characters_ >= 16 && bytes_ + 16 <= text_.size()) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + bytes_));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
        const std::size_t ascii = high == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(high));
        if (ascii > 0) {
          bytes_ += ascii;
          characters_ += ascii;
          SkipContinuation();
          continue;
        }
      }
#endif
      ++bytes_;
      SkipContinuation();
      ++characters_;
    }
    return bytes_;
  }

 private:
  // Past the continuation bytes of the character that ends before `bytes_`.
  void SkipContinuation() {
    while (bytes_ < text_.size() && (static_cast<unsigned char>(text_[bytes_]) & 0xC0) == 0x80) ++bytes_;
  }

  std::string_view text_;
  std::size_t characters_ = 0;
  std::size_t bytes_ = 0;
};

// Whether the escapes of a double-quoted scalar are all of those this reader takes: "\N", "\_",
// "\L" and "\P", rare in descriptions, are left to the reference reader, as the line scanner
// leaves them.
bool CommonEscapes(std::string_view source) {
  for (std::size_t at = source.find('\\'); at != std::string_view::npos; at = source.find('\\', at + 2)) {
    if (at + 1 >= source.size()) return false;
    if (std::string_view("0abt\tnvfre \"/\\xuU").find(source[at + 1]) == std::string_view::npos) return false;
  }
  return true;
}

// Whether libyaml breaks the lines of `text` where the reference reader does: YAML 1.1 reads
// NEL, LS and PS as line breaks, the reference reader takes them as text; and a carriage return
// alone is a line break to libyaml but not to the reference reader.
bool CommonLineBreaks(std::string_view text) {
  for (std::string_view separator : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
    if (text.find(separator) != std::string_view::npos) return false;
  }
  for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1)) {
    if (at + 1 >= text.size() || text[at + 1] != '\n') return false;
  }
  return true;
}

// Whether the text's last line lacks its line break: libyaml ends a block scalar that ends there
// without a final break and leaves out a last line of blanks, where YAML keeps both (the end of the
// text stands for the break). Such texts are rare enough to hand over whole.
bool EndsWithoutBreak(std::string_view text) { return !text.empty() && text.back() != '\n'; }

bool IsFlowIndicator(char c) { return c == ',' || c == '[' || c == ']' || c == '{' || c == '}'; }

// One reading of `ReadYamlFast` (below): the events of the first document into the tree. Each
// step gives false, or throws `NotCertain`, where the text is handed over.
class EventReading {
 public:
  explicit EventReading(std::string_view text)
      : text_(text), builder_(text.size()), events_(text), offsets_(text) {}

  std::optional<Value> Read() {
    if (!DocumentStart()) return std::nullopt;
    while (!builder_.Done()) {
      const yaml_event_t& event = Next();
      Between(event);
      if (!Node(event)) return std::nullopt;
    }
    for (const yaml_event_type_t type : {YAML_DOCUMENT_END_EVENT, YAML_STREAM_END_EVENT}) {
      const yaml_event_t& event = Next();
      if (event.type != type) return std::nullopt;
      Between(event);
    }
    return builder_.TakeRoot();
  }

 private:
  // The next event, and where its text starts and ends. A mark behind the last one (libyaml gives
  // none) is not certain.
  const yaml_event_t& Next() {
    const yaml_event_t& event = events_.Next();
    if (event.start_mark.index < last_mark_ || event.end_mark.index < event.start_mark.index) throw NotCertain{};
    last_mark_ = event.end_mark.index;
    from_ = offsets_.At(event.start_mark.index);
    to_ = offsets_.At(event.end_mark.index);
    return event;
  }

  // The stream's start and a document's without directives.
  bool DocumentStart() {
    if (events_.Next().type != YAML_STREAM_START_EVENT) return false;
    const yaml_event_t& start = events_.Next();
    return start.type == YAML_DOCUMENT_START_EVENT && !start.data.document_start.version_directive &&
           start.data.document_start.tag_directives.start == start.data.document_start.tag_directives.end;
  }

  // What libyaml passes over between the last event and `event` (and, in a flow collection, inside
  // an opening event, which may hold a "?"): blanks, line breaks, indicators and comments. YAML
  // 1.1 reads some of it otherwise than YAML does, which hands the text over:
  //   a "#" after a byte that is no blank starts a comment to libyaml and is a syntax error;
  //   a "?" in a flow collection is a key indicator to libyaml wherever it stands ("[?a]",
  //   "{?a: b}"), and to YAML only before a blank, and the rare texts with one are not looked into;
  //   the lines of a flow collection in a block one must be indented deeper than the block
  //   collection (its closing bracket too), with spaces: libyaml looks at neither.
  // A line with blanks alone holds no node and may be indented less.
  void Between(const yaml_event_t& event) {
    const bool scalar = event.type == YAML_SCALAR_EVENT;
    const std::size_t to = scalar ? from_ : to_;
    const std::size_t end = to_;
    for (std::size_t at = std::min(passed_, to); at < to; ++at) {
      const char c = text_[at];
      if (c == '#') {
        if (at > 0 && !IsBlank(text_[at - 1]) && !IsBreak(text_[at - 1])) throw NotCertain{};
        while (at + 1 < to && !IsBreak(text_[at + 1])) ++at;
      } else if (c == '?' && flow_depth_ > 0) {
        throw NotCertain{};
      } else if (c == '\n' && flow_depth_ > 0) {
        FlowLine(at + 1);
      }
    }
    // A plain scalar of a flow collection may go on over lines.
    if (scalar && flow_depth_ > 0 && event.start_mark.line != event.end_mark.line) {
      for (std::size_t at = to; at < end; ++at) {
        if (text_[at] == '\n') FlowLine(at + 1);
      }
    }
    passed_ = std::max(passed_, end);
  }

  // The line from `at` on inside a flow collection: blanks alone, or indented by spaces deeper than
  // the block collection that holds the flow one.
  void FlowLine(std::size_t at) const {
    std::size_t first = at;
    while (first < text_.size() && text_[first] == ' ') ++first;
    if (first >= text_.size() || IsBreak(text_[first])) return;
    if (text_[first] == '\t' || first - at < flow_indent_) throw NotCertain{};
  }

  // The event of a node, or of the end of a collection.
  bool Node(const yaml_event_t& event) {
    switch (event.type) {
      case YAML_MAPPING_START_EVENT:
      case YAML_SEQUENCE_START_EVENT:
        return Open(event);
      case YAML_MAPPING_END_EVENT:
      case YAML_SEQUENCE_END_EVENT:
        Close();
        return true;
      case YAML_SCALAR_EVENT:
        return Scalar(event);
      default:  // an alias, or a stream or document event where a node belongs
        return false;
    }
  }

  bool Open(const yaml_event_t& event) {
    const bool mapping = event.type == YAML_MAPPING_START_EVENT;
    if (builder_.ExpectingKey() || ++depth_ > kEventReaderNesting) return false;
    if ((mapping ? event.data.mapping_start.tag : event.data.sequence_start.tag) != nullptr) return false;
    if (!AnchorEnds(mapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor)) {
      return false;
    }
    const bool flow = mapping ? event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE
                              : event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE;
    if (flow && flow_depth_ == 0) {
      // The lines of the flow collection go deeper than the innermost block collection.
      flow_indent_ = block_columns_.empty() ? 0 : block_columns_.back() + 1;
    }
    if (!flow) block_columns_.push_back(event.start_mark.column);
    flow_levels_.push_back(flow);
    flow_depth_ += flow ? 1 : 0;
    Check(builder_.Open(mapping));
    return true;
  }

  // Whether libyaml ends the anchor of the event at hand, if it has one, where YAML does: libyaml ends it at
  // the first byte that is not a letter, a digit, "-" or "_", YAML only at a blank, a line break
  // or a flow indicator ("&a:b c" is the anchor "a:b" to YAML, the anchor "a" of ":b c" to
  // libyaml).
  bool AnchorEnds(const yaml_char_t* anchor) {
    if (anchor == nullptr) return true;
    const std::size_t at = from_;
    const std::size_t after = at + 1 + std::char_traits<char>::length(reinterpret_cast<const char*>(anchor));
    if (at >= text_.size() || text_[at] != '&') return false;
    return after >= text_.size() || IsBlank(text_[after]) || IsBreak(text_[after]) || IsFlowIndicator(text_[after]);
  }

  void Close() {
    --depth_;
    flow_depth_ -= flow_levels_.back() ? 1 : 0;
    if (!flow_levels_.back()) block_columns_.pop_back();
    flow_levels_.pop_back();
    Check(builder_.Close(nullptr, nullptr));
  }

  bool Scalar(const yaml_event_t& event) {
    const auto& scalar = event.data.scalar;
    if (scalar.tag != nullptr || !AnchorEnds(scalar.anchor)) return false;
    std::string value(reinterpret_cast<const char*>(scalar.value), scalar.length);
    const bool plain = scalar.style == YAML_PLAIN_SCALAR_STYLE;
    if (!CommonScalar(event, value)) return false;
    if (builder_.ExpectingKey()) {
      // An empty key's text is where the reference reader's position falls: not certain.
      if (plain && value.empty()) return false;
      const bool merge = plain && value == "<<";
      Check(builder_.Key(std::move(value), merge));
      return true;
    }
    const std::size_t bytes = value.size();
    Check(builder_.Put(plain && MayResolve(value) ? PlainScalar(value) : Value(std::move(value)), {1, 0, bytes}));
    return true;
  }

  // Whether the reference reader reads the scalar of `event`, whose text is `value`, alike.
  bool CommonScalar(const yaml_event_t& event, const std::string& value) {
    const auto& scalar = event.data.scalar;
    const bool plain = scalar.style == YAML_PLAIN_SCALAR_STYLE;
    // Inside a flow collection the reference reader refuses a "?" in a plain scalar.
    if (plain && flow_depth_ > 0 && value.find('?') != std::string::npos) return false;
    // libyaml takes a "-", "?" or ":" before a blank or alone for a plain scalar in a flow
    // collection ("[-]"); YAML takes it for an indicator there.
    if (plain && !value.empty() && (value[0] == '-' || value[0] == '?' || value[0] == ':') &&
        (value.size() == 1 || IsBlank(value[1]))) {
      return false;
    }
    if (scalar.style == YAML_SINGLE_QUOTED_SCALAR_STYLE || scalar.style == YAML_DOUBLE_QUOTED_SCALAR_STYLE) {
      if (event.start_mark.line != event.end_mark.line) return false;
      return scalar.style != YAML_DOUBLE_QUOTED_SCALAR_STYLE || CommonEscapes(text_.substr(from_, to_ - from_));
    }
    if (plain) return true;
    return CommonBlockScalar(event);
  }

  // Whether the block scalar of `event` is read alike. Its header (after its anchor) is the
  // indicator, at most a chomping and an indentation indicator, then a blank or the line's end:
  // libyaml takes a "#" right after them for a comment, and a "+" keeps final line breaks that
  // the reference reader does not. An empty line before the first line of text must not hold more
  // spaces than that line is indented: libyaml reads such a text as YAML refuses it.
  bool CommonBlockScalar(const yaml_event_t& event) {
    std::size_t at = from_;
    if (event.data.scalar.anchor != nullptr) {
      at = text_.find_first_of("|>", at);
      if (at == std::string_view::npos) return false;
    }
    std::size_t end = at + 1;
    while (end < text_.size() && end < at + 3 && (text_[end] == '-' || IsDigit(text_[end]))) ++end;
    if (end < text_.size() && !IsBlank(text_[end]) && !IsBreak(text_[end])) return false;
    std::size_t line = text_.find('\n', end);
    std::size_t deepest = 0;
    while (line != std::string_view::npos) {
      ++line;
      std::size_t first = line;
      while (first < text_.size() && text_[first] == ' ') ++first;
      if (first < text_.size() && text_[first] == '\t') return false;
      if (first < text_.size() && !IsBreak(text_[first])) return first - line >= deepest;
      deepest = std::max(deepest, first - line);
      line = text_.find('\n', first);
    }
    return true;
  }

  // As in the block-style reader: a refusal of the builder (nesting too deep; without aliases
  // there is no other) hands the text over.
  void Check(const std::string& failure) {
    if (!failure.empty()) throw NotCertain{};
  }

  std::string_view text_;
  TreeBuilder builder_;
  YamlEvents events_;
  ByteOffsets offsets_;
  std::size_t depth_ = 0;
  std::vector<bool> flow_levels_;  // per open collection, whether it is a flow one
  std::size_t flow_depth_ = 0;
  std::vector<std::size_t> block_columns_;  // the column of each open block collection
  std::size_t flow_indent_ = 0;  // the spaces each line of the open flow collections needs
  std::size_t passed_ = 0;       // the bytes `Between` has looked at
  std::size_t last_mark_ = 0;    // the end of the last event, in characters
  std::size_t from_ = 0;         // the bytes of the last event
  std::size_t to_ = 0;
};

}  // namespace

// Reads the first document with libyaml into the tree, for the texts where its result is certain
// to equal the reference reader's: plain scalars, single-line quoted scalars and block scalars that
// do not keep their final line breaks, in block or flow collections, with anchors but no aliases
// and no tags or directives. Anything else (an error, a refusal, an alias, a tag, a second
// document, a multi-line quoted scalar, a "+" block scalar, a line separator that YAML 1.1 reads
// as a break, and each place where libyaml reads as YAML 1.1 a text that YAML reads otherwise or
// refuses, as `Between`, `AnchorEnds`, `CommonScalar` and `CommonBlockScalar` find them) gives
// nothing, and the caller reads the text with the reference reader, so error texts and their
// positions always come from one place.
std::optional<Value> ReadYamlFast(std::string_view text) {
  if (!CommonLineBreaks(text) || EndsWithoutBreak(text)) return std::nullopt;
  try {
    return EventReading(text).Read();
  } catch (const NotCertain&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is no fault of the text: the run ends as out of memory
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace corvantis::common::apidoc
