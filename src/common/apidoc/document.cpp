#include "common/apidoc/document.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <sstream>
#include <unordered_set>
#include <utility>
#include <vector>

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>
#include <yaml-cpp/yaml.h>
#include <yaml.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/bound.hpp"
#include "common/unicode.hpp"

#include "common/json-nesting.hpp"

namespace corvantis::common::apidoc {
namespace {

// Mappings with more keys than this get a hash index, both while building and in the document.
constexpr std::size_t kIndexFrom = 16;

using Object = Value::object_t;

// The mapping's entries as the plain vector they are stored in: appending there skips the linear
// duplicate search of `ordered_map`, which the builder does itself through its own index.
std::vector<Object::value_type>& Entries(Object& object) { return object; }
const std::vector<Object::value_type>& Entries(const Object& object) { return object; }

// Line and column (from 1) of byte `offset` of `text`.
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

// Builds the tree from a stream of start, key, value and end events, shared by the JSON and the
// YAML readers. Keeps its own stack (no recursion), the nesting level, the node count, duplicate
// keys (later value, first place) and YAML merge keys. Methods give an error text, empty for none.
//
// A YAML alias is placed as a placeholder (a binary value naming its anchor's slot) and counted
// with the nodes it stands for; the copies are made only once the whole tree is known to stay
// within the bounds, so an exponential alias bomb is refused before any copying.
class TreeBuilder {
 public:
  // The size of a finished subtree, so an alias can be checked before it is copied.
  struct Extent {
    std::size_t nodes = 1;
    std::size_t height = 0;  // levels of mappings and lists it holds; 0 for a scalar
    std::size_t bytes = 0;   // the text of its keys and scalars
  };

  bool InMapping() const { return depth_ > 0 && Top().mapping; }
  bool ExpectingKey() const { return InMapping() && !Top().has_key; }
  bool Done() const { return done_; }
  // Whether the node bound refused a node. The tree is given up then, but a reader that reads on
  // to be certain of the rest of the text may go on calling: from then on the builder keeps only
  // which containers are open and whether a mapping waits for its key, and refuses nothing more.
  bool Over() const { return over_; }

  // `counting`: no tree is built, only the nodes are counted and the nesting checked, as a reader
  // that counts a text first needs.
  explicit TreeBuilder(bool counting = false) : counting_(counting) {}
  // Whether the builder only counts: a reader need not make the values it places.
  bool Counting() const { return counting_ || over_; }

  std::string Open(bool mapping) {
    if (!over_ && !nesting_.Fits(1)) return TooDeep();
    std::string failure = over_ ? std::string() : Count(1);
    if (over_ || counting_) {
      OpenOver(mapping);
      if (!over_) nesting_.Open();
      return failure;
    }
    // Frames of closed containers are kept and taken again at their level, so the buffers of
    // their members, key and index are allocated once per level, not once per container.
    if (depth_ == stack_.size()) stack_.emplace_back();
    Frame& frame = stack_[depth_++];
    frame.mapping = mapping;
    frame.value = mapping ? Value() : Value::array();
    frame.nodes_before = nodes_ - 1;
    frame.bytes_before = bytes_;
    frame.height = 0;
    frame.has_key = false;
    frame.merge = false;
    nesting_.Open();  // within the bound: checked above
    return {};
  }

  // The next key of the open mapping; `merge` marks a YAML "<<" key, whose value is merged in.
  std::string Key(std::string key, bool merge) {
    Frame& frame = Top();
    // Counted unless the bound was met before; past it (now or before), only the frame changes.
    std::string failure = over_ ? std::string() : Count(1);
    if (over_ || counting_) {
      frame.has_key = true;
      return failure;
    }
    frame.has_key = true;
    frame.merge = merge;
    bytes_ += key.size();
    frame.key = std::move(key);
    return {};
  }

  // Places a finished value (a scalar, or an alias's copy of the given extent).
  std::string Put(Value value, Extent extent) {
    if (!over_ && !nesting_.Fits(static_cast<int>(extent.height))) return TooDeep();
    // As for a key.
    std::string failure = over_ ? std::string() : Count(extent.nodes);
    if (over_ || counting_) {
      PlaceOver();
      return failure;
    }
    bytes_ += extent.bytes;
    return Place(std::move(value), extent);
  }

  // Ends the open mapping or list; `copy`, when given, receives the finished value (for anchors).
  std::string Close(Value* copy, Extent* extent) {
    // The frame stays in `stack_` for the next container at its level; its parent is below it.
    Frame& frame = stack_[--depth_];
    if (over_ || counting_) {
      if (!over_) nesting_.Close();
      PlaceOver();
      return {};
    }
    nesting_.Close();
    const Extent done{nodes_ - frame.nodes_before, frame.height + 1, bytes_ - frame.bytes_before};
    if (frame.mapping) {
      // Moved into a vector reserved to size: growing a vector of `Object`'s const-keyed pairs
      // would copy every subtree at each reallocation.
      frame.value = Value::object();
      auto& entries = Entries(frame.value.get_ref<Object&>());
      entries.reserve(frame.members.size());
      for (auto& [key, member] : frame.members) entries.emplace_back(std::move(key), std::move(member));
      frame.members.clear();
      if (!frame.index.empty()) frame.index.clear();
    }
    if (copy) *copy = frame.value;
    if (extent) *extent = done;
    return Place(std::move(frame.value), done);
  }

  // Keeps the value of an anchor; gives the slot an alias names. Slots never change, and hold
  // placeholders only of earlier slots, so expanding them always ends.
  std::size_t SaveAnchor(Value value, Extent extent) {
    slots_.push_back(Slot{std::move(value), extent});
    return slots_.size() - 1;
  }

  // Places an alias of the anchor in `slot`.
  std::string PutAlias(std::size_t slot) {
    if (auto failure = CountAliasBytes(slots_[slot].extent.bytes); !failure.empty()) return failure;
    aliased_ = true;
    return Put(Value::binary({}, static_cast<std::uint64_t>(slot)), slots_[slot].extent);
  }

  // Counts `bytes` of text that an alias copies (its anchor's keys and scalars) against the budget.
  std::string CountAliasBytes(std::size_t bytes) {
    if (bytes > kMaxAliasBytes - alias_bytes_) {
      return "the aliases of the document copy more than " + std::to_string(kMaxAliasBytes) + " bytes";
    }
    alias_bytes_ += bytes;
    return {};
  }

  // The finished tree, every alias replaced by a copy of its anchor's value.
  Value TakeRoot() {
    if (!aliased_) return std::move(root_);  // no placeholder to replace: the walk is skipped
    std::vector<Value*> pending{&root_};
    while (!pending.empty()) {
      Value* node = pending.back();
      pending.pop_back();
      if (node->is_binary()) {
        *node = slots_[node->get_binary().subtype()].value;
        pending.push_back(node);
      } else if (node->is_object()) {
        for (auto& entry : Entries(node->get_ref<Object&>())) pending.push_back(&entry.second);
      } else if (node->is_array()) {
        for (auto& item : *node) pending.push_back(&item);
      }
    }
    return std::move(root_);
  }

 private:
  struct Slot {
    Value value;
    Extent extent;
  };

  // A placeholder replaced by its anchor's value, one level deep.
  void Unfold(Value& value) const {
    if (value.is_binary()) value = slots_[value.get_binary().subtype()].value;
  }

  struct Frame {
    bool mapping = false;
    Value value;                                       // a list's items, or the finished mapping
    std::vector<std::pair<std::string, Value>> members;  // a mapping's entries while it is open
    std::size_t nodes_before = 0;
    std::size_t bytes_before = 0;
    std::size_t height = 0;
    bool has_key = false;
    bool merge = false;
    std::string key;
    std::unordered_map<std::string, std::size_t> index;  // filled once the mapping is large
  };

  static std::string TooDeep() { return "nesting deeper than " + std::to_string(kMaxNesting) + " levels"; }

  std::string Count(std::size_t nodes) {
    if (nodes > kMaxNodes - nodes_) {
      over_ = true;
      return "the document holds more than " + std::to_string(kMaxNodes) + " nodes";
    }
    nodes_ += nodes;
    return {};
  }

  // Past the node bound (see `Over`): a container opened, and a node placed.
  void OpenOver(bool mapping) {
    if (depth_ == stack_.size()) stack_.emplace_back();
    Frame& frame = stack_[depth_++];
    frame.mapping = mapping;
    frame.has_key = false;
  }
  void PlaceOver() {
    if (depth_ == 0) {
      done_ = true;
    } else {
      Top().has_key = false;
    }
  }

  std::string Place(Value value, Extent extent) {
    if (depth_ == 0) {
      root_ = std::move(value);
      done_ = true;
      return {};
    }
    Frame& parent = Top();
    parent.height = std::max(parent.height, extent.height);
    if (!parent.mapping) {
      parent.value.push_back(std::move(value));
      return {};
    }
    parent.has_key = false;
    if (parent.merge) return Merge(parent, value);
    Set(parent, std::move(parent.key), std::move(value), true);
    return {};
  }

  // A merge value is a mapping or a list of mappings; their keys fill in what the mapping lacks,
  // earlier ones first. Keys written in the mapping itself win wherever they stand.
  std::string Merge(Frame& frame, Value& value) {
    Unfold(value);
    std::vector<Value*> sources;
    if (value.is_object()) {
      sources.push_back(&value);
    } else if (value.is_array()) {
      for (auto& item : value) {
        Unfold(item);
        if (!item.is_object()) return "a merge key needs a mapping or a list of mappings";
        sources.push_back(&item);
      }
    } else {
      return "a merge key needs a mapping or a list of mappings";
    }
    for (Value* source : sources) {
      for (auto& [key, member] : Entries(source->get_ref<Object&>())) {
        Set(frame, key, std::move(member), false);
      }
    }
    return {};
  }

  // Stores `key`; an existing key takes the value in its place when `replace`, else is kept.
  void Set(Frame& frame, std::string key, Value value, bool replace) {
    auto& entries = frame.members;
    std::optional<std::size_t> found;
    if (!frame.index.empty()) {
      if (auto it = frame.index.find(key); it != frame.index.end()) found = it->second;
    } else {
      for (std::size_t idx = 0; idx < entries.size(); ++idx) {
        if (entries[idx].first == key) {
          found = idx;
          break;
        }
      }
    }
    if (found) {
      if (replace) entries[*found].second = std::move(value);
      return;
    }
    if (!frame.index.empty()) {
      frame.index.emplace(key, entries.size());
    } else if (entries.size() + 1 > kIndexFrom) {
      for (std::size_t idx = 0; idx < entries.size(); ++idx) frame.index.emplace(entries[idx].first, idx);
      frame.index.emplace(key, entries.size());
    }
    entries.emplace_back(std::move(key), std::move(value));
  }

  Frame& Top() { return stack_[depth_ - 1]; }
  const Frame& Top() const { return stack_[depth_ - 1]; }

  // The open frames are the first `depth_`; those past them wait to be taken again.
  std::vector<Frame> stack_;
  std::size_t depth_ = 0;
  // One level per open frame of `stack_`.
  JsonNestingGuard nesting_{static_cast<int>(kMaxNesting)};
  std::vector<Slot> slots_;
  Value root_;
  std::size_t nodes_ = 0;
  std::size_t bytes_ = 0;        // text placed so far, aliases counted at each use
  std::size_t alias_bytes_ = 0;  // the part of `bytes_` that aliases copy
  bool aliased_ = false;         // whether any alias placeholder was placed
  bool done_ = false;
  bool counting_ = false;
  bool over_ = false;
};

// Whether a text may hold more than `kMaxNodes` nodes, for the fast readers (which take no
// aliases): an upper bound of its nodes from the bytes that can start one or more. In JSON a
// "{" or "[" starts a container and its first member, a "," the next one and a ":" a member's
// value. In YAML each "-" starts a list entry (and the list), each ":" or "?" a key and its value
// (and the mapping), and the flow indicators are JSON's. The bytes are counted wherever they
// stand, in scalars too: far more than the nodes of a real description, yet a fraction of the
// bound. A text that passes it is counted by its reader before it builds anything.
bool MayPassTheNodeBound(std::string_view text, bool yaml) {
  const std::size_t dash = yaml ? 2 : 0;
  const std::size_t colon = yaml ? 3 : 1;
  const std::size_t comma = yaml ? 2 : 1;
  std::size_t nodes = 1;
  std::size_t idx = 0;
#if defined(__SSE2__)
  const auto count = [](__m128i block, char c) {
    return static_cast<std::size_t>(__builtin_popcount(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))))));
  };
  for (; idx + 16 <= text.size(); idx += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + idx));
    nodes += dash * count(block, '-') + colon * (count(block, ':') + (yaml ? count(block, '?') : 0)) +
             comma * count(block, ',') + 2 * (count(block, '[') + count(block, '{'));
    if (nodes > kMaxNodes) return true;
  }
#endif
  for (; idx < text.size(); ++idx) {
    switch (text[idx]) {
      case '-': nodes += dash; break;
      case '?': nodes += yaml ? colon : 0; break;
      case ':': nodes += colon; break;
      case ',': nodes += comma; break;
      case '[':
      case '{': nodes += 2; break;
      default: break;
    }
  }
  return nodes > kMaxNodes;
}

// A failure with `text` that, when `refusal` is the tree builder's refusal of one of its bounds,
// names that bound for the entry point (common/bound.hpp). `language` is "JSON" or "YAML".
Failure WithRefusalBound(std::string text, const std::string& refusal, std::string_view language) {
  const auto starts = [&](std::string_view prefix) { return refusal.rfind(prefix, 0) == 0; };
  std::string bound;
  if (starts("nesting deeper than")) {
    bound = Sprintf("%s %s", language, refusal);
  } else if (starts("the aliases of the document copy more than")) {
    bound = Sprintf("YAML aliases would add more than %d MiB", kMaxAliasBytes >> 20);
  } else if (starts("the document holds more than")) {
    bound = Sprintf("%s documents of more than %d nodes", language, kMaxNodes);
  }
  if (bound.empty()) return Failure::New(std::move(text));
  return BoundFailure(std::move(text), std::move(bound));
}

// ---------------------------------------------------------------------------------------------
// JSON

class JsonSax : public nlohmann::json_sax<Value> {
 public:
  explicit JsonSax(TreeBuilder& builder) : builder_(builder) {}

  bool null() override { return Scalar(nullptr); }
  bool boolean(bool val) override { return Scalar(val); }
  bool number_integer(number_integer_t val) override { return Scalar(val); }
  bool number_unsigned(number_unsigned_t val) override { return Scalar(val); }
  bool number_float(number_float_t val, const string_t&) override { return Scalar(val); }
  bool string(string_t& val) override { return Scalar(std::move(val)); }
  bool binary(binary_t&) override { return Stop("binary values are not supported"); }
  bool start_object(std::size_t) override { return Stop(builder_.Open(true)); }
  bool key(string_t& val) override { return Stop(builder_.Key(std::move(val), false)); }
  bool end_object() override { return Stop(builder_.Close(nullptr, nullptr)); }
  bool start_array(std::size_t) override { return Stop(builder_.Open(false)); }
  bool end_array() override { return Stop(builder_.Close(nullptr, nullptr)); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    error_position_ = position;
    syntax_ = ex.what();
    return false;
  }

  // The builder's refusal, or empty.
  const std::string& refusal() const { return refusal_; }
  // nlohmann's syntax message and the byte after which it was found, or an empty message.
  const std::string& syntax() const { return syntax_; }
  std::size_t error_position() const { return error_position_; }

 private:
  bool Scalar(Value value) { return Stop(builder_.Put(std::move(value), {})); }
  bool Stop(std::string failure) {
    if (failure.empty()) return true;
    refusal_ = std::move(failure);
    return false;
  }

  TreeBuilder& builder_;
  std::string refusal_;
  std::string syntax_;
  std::size_t error_position_ = 0;
};

// A hand-written reader of strict JSON straight into the tree, for the texts it reads exactly as
// nlohmann's parser does (the same grammar, the same numbers, the same texts). It gives nothing on
// anything else (a syntax error, a refusal of the builder, invalid UTF-8, a number that is not
// finite), and the caller reads the text with nlohmann's parser, which alone words the failures.
std::size_t Utf8Length(std::string_view text, std::size_t idx);

// The first byte from `at` on that is a quote, a backslash, a control or not ASCII, or about
// there: blocks of 16 bytes that hold none of them are passed over at once, and the caller looks
// at the bytes from the one returned on.
std::size_t SkipPlainAscii(std::string_view text, std::size_t at) {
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
bool IsDigit(char c);
bool IsHex(char c);

class JsonScanner {
 public:
  // `counting`: the tree is not built (see `TreeBuilder`); the reading gives null for a text it
  // would read.
  JsonScanner(std::string_view text, bool counting) : text_(text), counting_(counting) {}

  // The tree, or nothing. Where the builder refuses a node (a bound of the document), nothing
  // and, where `refusal` is given, its refusal: nlohmann's parser reads no further ahead than
  // this reader before it hands a node on, so it meets the bound at the same node.
  std::optional<Value> Read(Failure* refusal) {
    refusal_ = refusal;
    TreeBuilder builder(counting_);
    Blanks();
    // `Node` reads one value; a mapping or a list stays open and the loop below fills it.
    if (!Node(builder)) return std::nullopt;
    while (!builder.Done()) {
      Blanks();
      if (at_ >= text_.size()) return std::nullopt;
      const char c = text_[at_];
      const bool mapping = builder.InMapping();
      if ((c == '}' && mapping) || (c == ']' && !mapping)) {
        ++at_;
        if (!Took(builder.Close(nullptr, nullptr))) return std::nullopt;
        first_ = false;
        continue;
      }
      if (!first_) {
        if (c != ',') return std::nullopt;
        ++at_;
        Blanks();
      }
      if (mapping) {
        std::string key;
        if (!String(key)) return std::nullopt;
        if (!Took(builder.Key(std::move(key), false))) return std::nullopt;
        Blanks();
        if (at_ >= text_.size() || text_[at_] != ':') return std::nullopt;
        ++at_;
        Blanks();
      }
      if (!Node(builder)) return std::nullopt;
    }
    Blanks();
    if (at_ != text_.size()) return std::nullopt;
    return builder.TakeRoot();
  }

 private:
  void Blanks() {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (at_ < text_.size() && !blank(text_[at_])) return;
#if defined(__SSE2__)
    // Indented text puts a line break and a run of blanks before most members.
    while (at_ + 16 <= text_.size()) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + at_));
      const auto is = [&block](char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); };
      const auto blanks = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(is(' '), is('\t')), _mm_or_si128(is('\n'), is('\r')))));
      if (blanks != 0xFFFF) {
        at_ += static_cast<std::size_t>(__builtin_ctz(~blanks));
        return;
      }
      at_ += 16;
    }
#endif
    while (at_ < text_.size() && blank(text_[at_])) ++at_;
  }

  // Reads the value at the cursor: a scalar is placed, a mapping or a list opened (an empty one
  // also closed). Sets `first_`: whether the next member would be the first of its container.
  bool Node(TreeBuilder& builder) {
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{' || c == '[') {
      ++at_;
      if (!Took(builder.Open(c == '{'))) return false;
      Blanks();
      if (at_ < text_.size() && text_[at_] == (c == '{' ? '}' : ']')) {
        ++at_;
        first_ = false;
        return Took(builder.Close(nullptr, nullptr));
      }
      first_ = true;
      return true;
    }
    first_ = false;
    Value value;
    if (c == '"') {
      std::string text;
      if (!String(text)) return false;
      value = std::move(text);
    } else if (Word("true")) {
      value = true;
    } else if (Word("false")) {
      value = false;
    } else if (Word("null")) {
      value = nullptr;
    } else if (!Number(value)) {
      return false;
    }
    return Took(builder.Put(std::move(value), {}));
  }

  // Whether the builder took a node; else its refusal is kept.
  bool Took(const std::string& failure) {
    if (failure.empty()) return true;
    if (refusal_ != nullptr) *refusal_ = WithRefusalBound("invalid json: " + failure, failure, "JSON");
    return false;
  }

  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?: an integer is unsigned when not negative and
  // signed when negative while it fits 64 bits, a float otherwise, as nlohmann reads them.
  bool Number(Value& value) {
    const std::size_t from = at_;
    auto digits = [&] {
      const std::size_t start = at_;
      while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
      return at_ - start;
    };
    const bool negative = at_ < text_.size() && text_[at_] == '-';
    if (negative) ++at_;
    if (at_ >= text_.size()) return false;
    if (text_[at_] == '0') {
      ++at_;
    } else if (digits() == 0) {
      return false;
    }
    bool integer = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) return false;
      integer = false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '-' || text_[at_] == '+')) ++at_;
      if (digits() == 0) return false;
      integer = false;
    }
    const std::string literal(text_.substr(from, at_ - from));
    if (integer) {
      errno = 0;
      char* end = nullptr;
      if (negative) {
        const long long number = std::strtoll(literal.c_str(), &end, 10);
        if (errno == 0) {
          value = static_cast<std::int64_t>(number);
          return true;
        }
      } else {
        const unsigned long long number = std::strtoull(literal.c_str(), &end, 10);
        if (errno == 0) {
          value = static_cast<std::uint64_t>(number);
          return true;
        }
      }
    }
    const double number = std::strtod(literal.c_str(), nullptr);
    if (!std::isfinite(number)) return false;
    value = number;
    return true;
  }

  // A quoted text: no control characters; the escapes of JSON, "\u" surrogates only in pairs.
  bool String(std::string& out) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    ++at_;
    out.clear();
    while (true) {
      std::size_t run = SkipPlainAscii(text_, at_);
      while (run < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[run]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c < 0x80) {
          ++run;
          continue;
        }
        // Text outside quoted texts is ASCII or a syntax error, so only here can UTF-8 be invalid.
        const std::size_t length = Utf8Length(text_, run);
        if (length == 0) return false;
        run += length;
      }
      out.append(text_.substr(at_, run - at_));
      at_ = run;
      if (at_ >= text_.size() || static_cast<unsigned char>(text_[at_]) < 0x20) return false;
      if (text_[at_] == '"') {
        ++at_;
        return true;
      }
      if (++at_ >= text_.size()) return false;
      const char escape = text_[at_++];
      switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto unit = Hex4();
          if (!unit) return false;
          std::uint32_t code = *unit;
          if (code >= 0xDC00 && code <= 0xDFFF) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (!Word("\\u")) return false;
            auto low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          }
          AppendRune(out, static_cast<std::int32_t>(code));
          break;
        }
        default:
          return false;
      }
    }
  }

  std::optional<std::uint32_t> Hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    std::uint32_t code = 0;
    for (std::size_t idx = 0; idx < 4; ++idx) {
      const char c = text_[at_ + idx];
      if (!IsHex(c)) return std::nullopt;
      code = code * 16 + static_cast<std::uint32_t>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    at_ += 4;
    return code;
  }

  std::string_view text_;
  bool counting_ = false;
  Failure* refusal_ = nullptr;
  std::size_t at_ = 0;
  bool first_ = false;
};

}  // namespace

// A text that may hold more nodes than a document may is counted first, without its tree.
std::optional<Value> ReadJsonFast(std::string_view text, Failure* refusal) {
  if (MayPassTheNodeBound(text, false) && !JsonScanner(text, true).Read(refusal)) return std::nullopt;
  return JsonScanner(text, false).Read(refusal);
}

Result<Value> ReadJsonReference(std::string_view text) {
  TreeBuilder builder;
  JsonSax sax(builder);
  try {
    Value::sax_parse(text.begin(), text.end(), &sax);
  } catch (const std::exception& ex) {
    return Failure::New(std::string("invalid json: ") + ex.what());
  }
  if (!sax.refusal().empty()) return WithRefusalBound("invalid json: " + sax.refusal(), sax.refusal(), "JSON");
  if (!sax.syntax().empty()) {
    // nlohmann's text reads "[json.exception.parse_error.101] parse error at line 1, column 2:
    // detail"; keep only the detail and give the position in our own words.
    std::string detail = sax.syntax();
    if (auto colon = detail.find(": "); colon != std::string::npos) detail = detail.substr(colon + 2);
    const std::size_t offset = sax.error_position() > 0 ? sax.error_position() - 1 : 0;
    const auto [line, column] = LineColumn(text, offset);
    return Failure::New(Sprintf("invalid json at line %d, column %d: %s", line, column, detail));
  }
  if (!builder.Done()) return Failure::New("invalid json: the text ends early");
  return builder.TakeRoot();
}

namespace {

// The reference reader reads only what the fast one does not, and not a text it has refused.
Result<Value> ReadJson(std::string_view text) {
  Failure refusal;
  if (auto tree = ReadJsonFast(text, &refusal)) return std::move(*tree);
  if (refusal) return refusal;
  return ReadJsonReference(text);
}

// ---------------------------------------------------------------------------------------------
// YAML

// The length of the valid UTF-8 character at `text[idx]`, or 0 when the bytes there are none
// (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t Utf8Length(std::string_view text, std::size_t idx) {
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

// Position of the first byte that is not valid UTF-8, if any.
std::optional<std::size_t> InvalidUtf8(std::string_view text) {
  std::size_t idx = 0;
  while (idx < text.size()) {
    const std::size_t length = Utf8Length(text, idx);
    if (length == 0) return idx;
    idx += length;
  }
  return std::nullopt;
}

bool AllOf(std::string_view text, std::size_t from, bool (*accept)(char)) {
  if (from >= text.size()) return false;
  for (std::size_t idx = from; idx < text.size(); ++idx) {
    if (!accept(text[idx])) return false;
  }
  return true;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOctal(char c) { return c >= '0' && c <= '7'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A decimal float of the core schema: [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool IsCoreFloat(std::string_view text) {
  std::size_t idx = 0;
  if (idx < text.size() && (text[idx] == '-' || text[idx] == '+')) ++idx;
  std::size_t int_digits = 0;
  while (idx < text.size() && IsDigit(text[idx])) ++idx, ++int_digits;
  std::size_t frac_digits = 0;
  if (idx < text.size() && text[idx] == '.') {
    ++idx;
    while (idx < text.size() && IsDigit(text[idx])) ++idx, ++frac_digits;
    if (int_digits == 0 && frac_digits == 0) return false;
  } else if (int_digits == 0) {
    return false;
  }
  if (idx < text.size() && (text[idx] == 'e' || text[idx] == 'E')) {
    ++idx;
    if (idx < text.size() && (text[idx] == '-' || text[idx] == '+')) ++idx;
    if (!AllOf(text, idx, IsDigit)) return false;
    idx = text.size();
  }
  return idx == text.size();
}

// An integer as nlohmann reads one: unsigned when not negative, signed when negative, and a
// float when a decimal does not fit 64 bits. `skip` leaves out a "0o" or "0x" prefix.
std::optional<Value> Integer(const std::string& text, int base, std::size_t skip) {
  const bool negative = text[0] == '-';
  const std::size_t from = (text[0] == '-' || text[0] == '+') ? 1 : skip;
  errno = 0;
  char* end = nullptr;
  const unsigned long long magnitude = std::strtoull(text.c_str() + from, &end, base);
  if (errno == 0 && end && *end == '\0') {
    if (!negative) return Value(static_cast<std::uint64_t>(magnitude));
    if (magnitude <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) + 1ULL) {
      return Value(static_cast<std::int64_t>(0 - magnitude));
    }
  }
  if (base != 10) return std::nullopt;
  return Value(std::strtod(text.c_str(), nullptr));
}

// A plain scalar by the YAML 1.2 core schema: null, booleans, integers (decimal, 0o octal, 0x
// hex), floats (with .inf and .nan); anything else is text. Null forms arrive as `OnNull`.
Value PlainScalar(const std::string& text) {
  // Compared as views: their sizes first, without measuring the words.
  const std::string_view view(text);
  if (view == "true" || view == "True" || view == "TRUE") return true;
  if (view == "false" || view == "False" || view == "FALSE") return false;
  if (view == "null" || view == "Null" || view == "NULL" || view == "~" || view.empty()) return nullptr;
  const std::size_t sign = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (AllOf(view, sign, IsDigit)) {
    if (auto value = Integer(text, 10, sign)) return *value;
  }
  if (text.size() > 2 && text[0] == '0' && text[1] == 'o' && AllOf(view, 2, IsOctal)) {
    if (auto value = Integer(text, 8, 2)) return *value;
    return text;
  }
  if (text.size() > 2 && text[0] == '0' && text[1] == 'x' && AllOf(view, 2, IsHex)) {
    if (auto value = Integer(text, 16, 2)) return *value;
    return text;
  }
  if (IsCoreFloat(view)) return std::strtod(text.c_str(), nullptr);
  const std::string_view unsigned_part = view.substr(sign);
  if (unsigned_part == ".inf" || unsigned_part == ".Inf" || unsigned_part == ".INF") {
    return text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  return text;
}

// Whether `PlainScalar` may give `text` anything but itself: the empty text, texts that begin as a
// number may, and the words of four or five letters that may be a null or a boolean.
bool MayResolve(std::string_view text) {
  if (text.empty()) return true;
  const char c = text[0];
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '~') return true;
  return (text.size() == 4 || text.size() == 5) &&
         (c == 't' || c == 'T' || c == 'f' || c == 'F' || c == 'n' || c == 'N');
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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsBreak(char c) { return c == '\n' || c == '\r'; }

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
std::size_t NextLineStateChange(std::string_view text, std::size_t from) {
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

// The offset of the first "[" or "{" that opens flow nesting deeper than `kMaxNesting`, if any.
// yaml-cpp scans a whole flow collection before it parses any of it, so a text of a million
// opening brackets would take seconds to refuse; this linear look finds it first. It counts a
// bracket only where a node may start (or anywhere inside a flow collection, where plain text may
// not hold brackets) and skips comments, quoted scalars and block scalars. It is an early refusal
// only: the parser below still enforces its own bound.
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
      ++idx;
      while (idx < size) {
        if (c == '"' && text[idx] == '\\') {
          idx += 2;
          continue;
        }
        if (text[idx] == c) {
          if (c == '\'' && idx + 1 < size && text[idx + 1] == '\'') {
            idx += 2;
            continue;
          }
          break;
        }
        ++idx;
      }
      ++idx;
      node_start = false;
      continue;
    }
    if (depth == 0 && node_start && (c == '|' || c == '>')) {
      // A block scalar: its lines are those indented deeper than the line that opens it.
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

// Raised inside the event handler to stop the YAML parser at the first refusal.
struct YamlRefusal {
  std::string text;
};

class YamlHandler : public YAML::EventHandler {
 public:
  YamlHandler(std::string_view text, TreeBuilder& builder) : text_(text), builder_(builder) {}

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
      Check(builder_.CountAliasBytes(target.scalar_text->size()));
      return Check(builder_.Key(*target.scalar_text, false));
    }
    Check(builder_.PutAlias(target.slot));
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    mark_ = mark;
    if (builder_.ExpectingKey()) {
      if (anchor != YAML::NullAnchor) {
        anchors_[anchor] = Anchor{builder_.SaveAnchor(Value(value), {1, 0, value.size()}), value};
      }
      return Check(builder_.Key(value, tag == "?" && value == "<<"));
    }
    Scalar(TaggedScalar(tag, value), anchor, value);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    Open(mark, anchor, false);
  }
  void OnSequenceEnd() override { Close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    Open(mark, anchor, true);
  }
  void OnMapEnd() override { Close(); }

  const YAML::Mark& mark() const { return mark_; }

 private:
  struct Anchor {
    std::size_t slot = 0;
    std::optional<std::string> scalar_text;  // set for scalars, which may serve as keys
  };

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

  void Open(const YAML::Mark& mark, YAML::anchor_t anchor, bool mapping) {
    mark_ = mark;
    if (builder_.ExpectingKey()) Refuse("a mapping key must be a scalar");
    Check(builder_.Open(mapping));
    open_anchors_.push_back(anchor);
  }

  void Close() {
    const YAML::anchor_t anchor = open_anchors_.back();
    open_anchors_.pop_back();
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
};

Failure YamlFailure(const YAML::Mark& mark, const std::string& detail) {
  std::string text = mark.line < 0 || mark.column < 0
                         ? "invalid yaml: " + detail
                         : Sprintf("invalid yaml at line %d, column %d: %s", mark.line + 1, mark.column + 1, detail);
  return WithRefusalBound(std::move(text), detail, "YAML");
}

// The same where the mark is byte `offset` of `text`.
Failure YamlFailureAt(std::string_view text, std::size_t offset, const std::string& detail) {
  const auto [line, column] = LineColumn(text, offset);
  return WithRefusalBound(Sprintf("invalid yaml at line %d, column %d: %s", line, column, detail), detail, "YAML");
}

// ---------------------------------------------------------------------------------------------
// The event reader over libyaml

// Why the event reader hands a text back to the reference reader.
struct NotCertain {};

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

// Whether the escapes of a double-quoted scalar are those both readers decode alike: the
// reference reader writes "\N", "\_", "\L" and "\P" as single bytes, not as UTF-8.
bool CommonEscapes(std::string_view text, ByteOffsets& offsets, const yaml_event_t& event) {
  const std::size_t from = offsets.At(event.start_mark.index);
  const std::string_view source = text.substr(from, offsets.At(event.end_mark.index) - from);
  for (std::size_t at = source.find('\\'); at != std::string_view::npos; at = source.find('\\', at + 2)) {
    if (at + 1 >= source.size()) return false;
    if (std::string_view("0abt\tnvfre \"/\\xuU").find(source[at + 1]) == std::string_view::npos) return false;
  }
  return true;
}

// Deepest nesting the event reader takes on; deeper texts go to the reference reader, whose own
// bound (a little under `kMaxNesting`) gives the refusal.
constexpr std::size_t kEventReaderNesting = 128;

// Reads the first document with libyaml into the tree, for the texts where its result is certain
// to equal the reference reader's: plain scalars, single-line quoted scalars and block scalars that
// do not keep their final line breaks, in block or flow collections, with anchors but no aliases
// and no tags or directives. Anything else (an error, a refusal, an alias, a tag, a second
// document, a multi-line quoted scalar, a "+" block scalar, a line separator that YAML 1.1 reads
// as a break) gives nothing, and the caller reads the text with the reference reader, so error
// texts and their positions always come from one place. `counting` as for the block-style
// reader.
std::optional<Value> ReadYamlEvents(std::string_view text, bool counting, Failure* refusal) {
  // YAML 1.1 reads NEL, LS and PS as line breaks; the reference reader takes them as text.
  for (std::string_view separator : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
    if (text.find(separator) != std::string_view::npos) return std::nullopt;
  }
  // A carriage return alone is a line break to libyaml but not to the reference reader.
  for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1)) {
    if (at + 1 >= text.size() || text[at + 1] != '\n') return std::nullopt;
  }
  TreeBuilder builder(counting);
  // As in the block-style reader: past the node bound the reading goes on without the tree, and
  // the text is refused at the end where the node's mark (libyaml's, in characters) is the
  // reference reader's; any other refusal hands the text over.
  std::optional<std::size_t> refused_at;
  std::string refused;
  auto check = [&](const std::string& failure, std::optional<std::size_t> at) {
    if (failure.empty()) return;
    if (!builder.Over() || !at) throw NotCertain{};
    refused_at = at;
    refused = failure;
  };
  try {
    YamlEvents events(text);
    ByteOffsets offsets(text);
    std::size_t depth = 0;
    std::vector<bool> flow_levels;  // per open collection, whether it is a flow one
    std::size_t flow_depth = 0;
    if (events.Next().type != YAML_STREAM_START_EVENT) return std::nullopt;
    const yaml_event_t& start = events.Next();
    if (start.type != YAML_DOCUMENT_START_EVENT || start.data.document_start.version_directive ||
        start.data.document_start.tag_directives.start != start.data.document_start.tag_directives.end) {
      return std::nullopt;
    }
    while (!builder.Done()) {
      const yaml_event_t& event = events.Next();
      switch (event.type) {
        case YAML_MAPPING_START_EVENT:
        case YAML_SEQUENCE_START_EVENT: {
          const bool mapping = event.type == YAML_MAPPING_START_EVENT;
          if (builder.ExpectingKey() || ++depth > kEventReaderNesting) return std::nullopt;
          if ((mapping ? event.data.mapping_start.tag : event.data.sequence_start.tag) != nullptr) return std::nullopt;
          const bool flow = mapping ? event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE
                                    : event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE;
          flow_levels.push_back(flow);
          flow_depth += flow ? 1 : 0;
          check(builder.Open(mapping), event.start_mark.index);
          break;
        }
        case YAML_MAPPING_END_EVENT:
        case YAML_SEQUENCE_END_EVENT:
          --depth;
          flow_depth -= flow_levels.back() ? 1 : 0;
          flow_levels.pop_back();
          check(builder.Close(nullptr, nullptr), std::nullopt);
          break;
        case YAML_SCALAR_EVENT: {
          const auto& scalar = event.data.scalar;
          if (scalar.tag != nullptr) return std::nullopt;
          std::string value(reinterpret_cast<const char*>(scalar.value), scalar.length);
          const bool plain = scalar.style == YAML_PLAIN_SCALAR_STYLE;
          // Inside a flow collection the reference reader refuses a "?" in a plain scalar.
          if (plain && flow_depth > 0 && value.find('?') != std::string::npos) return std::nullopt;
          if (scalar.style == YAML_SINGLE_QUOTED_SCALAR_STYLE || scalar.style == YAML_DOUBLE_QUOTED_SCALAR_STYLE) {
            if (event.start_mark.line != event.end_mark.line) return std::nullopt;
            if (scalar.style == YAML_DOUBLE_QUOTED_SCALAR_STYLE && !CommonEscapes(text, offsets, event)) {
              return std::nullopt;
            }
          } else if (!plain) {
            // The header: the indicator, then at most a chomping and an indentation indicator.
            const std::size_t at = offsets.At(event.start_mark.index);
            if (text.substr(at, 3).find('+') != std::string_view::npos) return std::nullopt;
          }
          if (builder.ExpectingKey()) {
            // An empty key's text is where the reference reader's position falls: not certain.
            if (plain && value.empty()) return std::nullopt;
            const bool merge = plain && value == "<<";
            check(builder.Key(std::move(value), merge), event.start_mark.index);
            break;
          }
          // An empty plain value has the reference reader's mark at the token after it.
          std::optional<std::size_t> at = event.start_mark.index;
          if (plain && value.empty()) at.reset();
          const std::size_t bytes = value.size();
          check(builder.Put(plain && MayResolve(value) ? PlainScalar(value) : Value(std::move(value)), {1, 0, bytes}),
                at);
          break;
        }
        default:  // an alias, or a stream or document event where a node belongs
          return std::nullopt;
      }
    }
    if (events.Next().type != YAML_DOCUMENT_END_EVENT || events.Next().type != YAML_STREAM_END_EVENT) {
      return std::nullopt;
    }
    if (refused_at) {
      // The reference reader looks at the whole text's UTF-8 before it reads any.
      if (refusal != nullptr && !InvalidUtf8(text)) {
        *refusal = YamlFailureAt(text, ByteOffsets(text).At(*refused_at), refused);
      }
      return std::nullopt;
    }
    return builder.TakeRoot();
  } catch (const NotCertain&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// As for JSON, a text that may hold too many nodes is counted first.
std::optional<Value> ReadYamlFast(std::string_view text, Failure* refusal) {
  if (MayPassTheNodeBound(text, true) && !ReadYamlEvents(text, true, refusal)) return std::nullopt;
  return ReadYamlEvents(text, false, refusal);
}

// ---------------------------------------------------------------------------------------------
// The line scanner for block-style YAML

namespace {

// Whether every byte of `text` is one the line scanner reads the way both other readers do:
// printable ASCII, line feeds, a carriage return only before a line feed, and valid UTF-8 of
// printable characters. Tabs, other controls, the C1 range (NEL among them), the line and
// paragraph separators, byte order marks and the two non-characters U+FFFE and U+FFFF are
// handed over.
bool PlainBytes(std::string_view text) {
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
std::size_t FindAnyOf(std::string_view text, std::size_t from, char a, char b, char c, char d) {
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

// A single pass over the lines of a block-style YAML text straight into the tree, for the subset
// that API descriptions are written in: block mappings and lists (a list may stand at its key's
// indentation; "?" keys too), plain and quoted scalars (over several lines too; keys on one
// line), "|" and ">"
// block scalars with default or "-" chomping and no indentation indicator, comments, and flow
// collections on one line of quoted and simple plain scalars. Anything else, or anything it is
// not certain to read exactly as the reference reader does (anchors, aliases, tags, directives,
// document markers, "?" keys over several lines, tabs, odd indentation, a syntax error, a refusal of the builder),
// throws `NotCertain`, and the text goes on to the event reader.
//
// Each method that reads a node leaves the cursor at the first byte of the next line that holds
// anything but blanks and comments (`NextLine`), or at the end of the text.
class BlockYamlScanner {
 public:
  // `counting`: the tree is not built (see `TreeBuilder`); the reading gives null for a text it
  // would read.
  BlockYamlScanner(std::string_view text, bool counting) : text_(text), builder_(counting) {}

  // The tree, or nothing. A text that holds more nodes than a document may gives nothing and,
  // where `refusal` is given, its refusal there.
  std::optional<Value> Read(Failure* refusal) {
    try {
      if (!PlainBytes(text_)) return std::nullopt;
      at_ = 0;
      NextLine();
      if (end_ || !IsEntryAt(at_)) return std::nullopt;
      Mapping(indent_);
      if (!end_ || !builder_.Done()) return std::nullopt;
      if (refused_at_) {
        if (refusal != nullptr) *refusal = YamlFailureAt(text_, *refused_at_, refused_);
        return std::nullopt;
      }
      return builder_.TakeRoot();
    } catch (const NotCertain&) {
      return std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

 private:
  // A refusal of the builder. The node bound is one every reader meets, the reference reader at
  // the same node, whose mark stands at `at` (none where this reader cannot tell it). The place is
  // kept and the reading goes on without the tree to the end: the reference reader looks ahead
  // of the node it gives, so the refusal is its text only where this reader is certain of the
  // whole text. Any other refusal hands the text over.
  void Check(const std::string& failure, std::optional<std::size_t> at) {
    if (failure.empty()) return;
    if (!builder_.Over() || !at) Refuse();
    refused_at_ = at;
    refused_ = failure;
  }
  [[noreturn]] static void Refuse() { throw NotCertain{}; }

  bool Eol(std::size_t idx) const { return idx >= text_.size() || text_[idx] == '\n' || text_[idx] == '\r'; }
  bool BlankOrEol(std::size_t idx) const { return Eol(idx) || text_[idx] == ' '; }
  std::size_t SkipSpaces(std::size_t idx) const {
#if defined(__SSE2__)
    // Indentation is often longer than a few spaces.
    while (idx + 16 <= text_.size()) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + idx));
      const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(' '))));
      if (spaces != 0xFFFF) return idx + static_cast<std::size_t>(__builtin_ctz(~spaces));
      idx += 16;
    }
#endif
    while (idx < text_.size() && text_[idx] == ' ') ++idx;
    return idx;
  }
  // The first ":", "#" or line break from `idx` on, or the end of the text: where a key, a plain
  // scalar or its line may end.
  std::size_t NextColonHashOrBreak(std::size_t idx) const { return FindAnyOf(text_, idx, ':', '#', '\n', '\r'); }
  // The first byte of the line after the one that holds `idx` (a carriage return only ever
  // stands before a line feed).
  std::size_t NextLineStart(std::size_t idx) const {
    if (idx >= text_.size()) return text_.size();
    if (text_[idx] == '\n') return idx + 1;  // most callers stand at the break already
    const void* found = std::memchr(text_.data() + idx, '\n', text_.size() - idx);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()) + 1 : text_.size();
  }
  // The end of the text of the line that holds `idx`: its line break or the end of the text.
  std::size_t LineTextEnd(std::size_t idx) const {
    const std::size_t next = NextLineStart(idx);
    std::size_t end = next;
    if (end > idx && end <= text_.size() && text_[end - 1] == '\n') --end;
    if (end > idx && text_[end - 1] == '\r') --end;
    return end;
  }

  // From the start of a line (`at_`) on to the next line that holds a node: sets `line_`,
  // `indent_` and the cursor at its first byte that is no space, or `end_`.
  void NextLine() {
    while (at_ < text_.size()) {
      const std::size_t first = SkipSpaces(at_);
      if (Eol(first)) {
        at_ = NextLineStart(first);
        continue;
      }
      if (text_[first] == '#') {
        at_ = NextLineStart(first);
        continue;
      }
      // A document marker or a directive belongs to the stream, not to the mapping.
      if (first == at_) {
        const std::string_view head = text_.substr(first, 3);
        if ((head == "---" || head == "...") && BlankOrEol(first + 3)) Refuse();
      }
      line_ = at_;
      indent_ = first - at_;
      at_ = first;
      return;
    }
    end_ = true;
    indent_ = 0;
  }

  // After a node that ends its line: blanks, then perhaps a comment, then the line break.
  void EndLine() {
    const std::size_t after = SkipSpaces(at_);
    if (after < text_.size() && text_[after] == '#') {
      if (text_[after - 1] != ' ') Refuse();
    } else if (!Eol(after)) {
      Refuse();
    }
    at_ = NextLineStart(after);
    NextLine();
  }

  bool IsDash(std::size_t idx) const { return idx < text_.size() && text_[idx] == '-' && BlankOrEol(idx + 1); }

  // Whether a plain scalar may start at `idx`: not at an indicator (a "-" only before a byte
  // that starts a word).
  bool PlainStart(std::size_t idx) const {
    if (Eol(idx) || text_[idx] == ' ') return false;
    const char c = text_[idx];
    if (c == '-') {
      if (idx + 1 >= text_.size()) return false;
      const char next = text_[idx + 1];
      return IsDigit(next) || next == '.' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
    }
    return std::string_view("?:,[]{}#&*!|>'\"%@`").find(c) == std::string_view::npos;
  }

  // Where the quoted scalar that starts at `idx` ends (past its closing quote), when it closes on
  // its line.
  std::optional<std::size_t> QuotedEnd(std::size_t idx) const {
    const char quote = text_[idx];
    for (std::size_t pos = idx + 1; !Eol(pos); ++pos) {
      if (quote == '"' && text_[pos] == '\\') {
        ++pos;
        if (Eol(pos)) return std::nullopt;
        continue;
      }
      if (text_[pos] != quote) continue;
      if (quote == '\'' && pos + 1 < text_.size() && text_[pos + 1] == '\'') {
        ++pos;
        continue;
      }
      return pos + 1;
    }
    return std::nullopt;
  }

  // Whether the line from `idx` on is a mapping entry: a key, then ":" before a blank or the end
  // of the line.
  bool IsKeyAt(std::size_t idx) const {
    if (Eol(idx)) return false;
    if (text_[idx] == '\'' || text_[idx] == '"') {
      const auto end = QuotedEnd(idx);
      return end && *end < text_.size() && text_[*end] == ':' && BlankOrEol(*end + 1);
    }
    // A flow collection, or a node with an anchor or a tag, is no key this reader takes.
    if (!PlainStart(idx)) return false;
    for (std::size_t pos = NextColonHashOrBreak(idx); !Eol(pos); pos = NextColonHashOrBreak(pos + 1)) {
      if (text_[pos] == ':' && BlankOrEol(pos + 1)) return true;
      if (text_[pos] == '#' && pos > idx && text_[pos - 1] == ' ') return false;
    }
    return false;
  }

  // Whether a mapping entry starts at `idx`: a key on the line, or a "?" key.
  bool IsEntryAt(std::size_t idx) const {
    return (idx < text_.size() && text_[idx] == '?' && BlankOrEol(idx + 1)) || IsKeyAt(idx);
  }

  // Reads the quoted scalar at the cursor; the cursor ends past it. It must close on its line,
  // unless `parent` gives the column of the block collection that holds it: then its lines go on
  // while they are indented deeper than that, folded as a plain scalar's are (blanks around a line
  // break left out, the break read as a space, each empty line between as a break); an escaped
  // line break is left out with the blanks after it. A line that ends in another escape is handed
  // over. Where the closing quote follows empty lines with no text after them, the reference
  // reader keeps one break for them all.
  std::string Quoted(std::optional<std::size_t> parent = std::nullopt) {
    const char quote = text_[at_];
    std::string out;
    std::size_t pos = at_ + 1;
    bool escape_last = false;
    std::size_t folded_empty = 0;  // the empty lines of a fold the text ends with
    for (;;) {
      const std::size_t run = FindAnyOf(text_, pos, quote, quote == '"' ? '\\' : quote, '\n', '\r');
      if (Eol(run)) {
        if (!parent || run >= text_.size()) Refuse();
        std::size_t end = run;
        while (end > pos && text_[end - 1] == ' ') --end;
        if (end == pos && escape_last) Refuse();
        out.append(text_.data() + pos, end - pos);
        pos = FoldBreaks(out, run, *parent, false, folded_empty);
        escape_last = false;
        continue;
      }
      if (run > pos) escape_last = false, folded_empty = 0;
      out.append(text_.data() + pos, run - pos);
      pos = run + 1;
      if (text_[run] == quote) {
        if (quote == '\'' && pos < text_.size() && text_[pos] == '\'') {
          out += '\'';
          ++pos;
          escape_last = false, folded_empty = 0;
          continue;
        }
        if (folded_empty > 1) out.resize(out.size() - (folded_empty - 1));
        at_ = pos;
        return out;
      }
      if (Eol(pos)) {
        // An escaped line break: the blanks before it stay, the break goes.
        if (!parent || pos >= text_.size()) Refuse();
        std::size_t empty = 0;
        pos = FoldBreaks(out, pos, *parent, true, empty);
        escape_last = false, folded_empty = 0;
        continue;
      }
      Escape(out, pos);
      escape_last = true, folded_empty = 0;
    }
  }

  // The line breaks of a quoted scalar from its break at `at` on: one reads as a space (nothing
  // when it is `escaped`), and each empty line after it as a break; `empty` counts those. Gives
  // where the text goes on, on the next line that holds any, which must be indented deeper than
  // `parent`.
  std::size_t FoldBreaks(std::string& out, std::size_t at, std::size_t parent, bool escaped,
                         std::size_t& empty) const {
    std::size_t line = NextLineStart(at);
    empty = 0;
    for (;;) {
      if (line >= text_.size()) Refuse();
      const std::size_t first = SkipSpaces(line);
      if (first >= text_.size()) Refuse();
      if (!Eol(first)) {
        if (first - line <= parent) Refuse();
        if (empty > 0) {
          out.append(empty, '\n');
        } else if (!escaped) {
          out += ' ';
        }
        return first;
      }
      ++empty;
      line = NextLineStart(first);
    }
  }

  // Decodes the escape whose letter is at `pos` (past the backslash); `pos` ends past it. Only
  // the escapes both other readers decode alike are taken.
  void Escape(std::string& out, std::size_t& pos) {
    const char letter = text_[pos++];
    std::size_t digits = 0;
    switch (letter) {
      case '0': out += '\0'; return;
      case 'a': out += '\a'; return;
      case 'b': out += '\b'; return;
      case 't': out += '\t'; return;
      case 'n': out += '\n'; return;
      case 'v': out += '\v'; return;
      case 'f': out += '\f'; return;
      case 'r': out += '\r'; return;
      case 'e': out += '\x1B'; return;
      case ' ': out += ' '; return;
      case '"': out += '"'; return;
      case '/': out += '/'; return;
      case '\\': out += '\\'; return;
      case 'x': digits = 2; break;
      case 'u': digits = 4; break;
      case 'U': digits = 8; break;
      default: Refuse();
    }
    if (pos + digits > text_.size()) Refuse();
    std::uint32_t code = 0;
    for (std::size_t idx = 0; idx < digits; ++idx) {
      const char c = text_[pos + idx];
      if (!IsHex(c)) Refuse();
      code = code * 16 + static_cast<std::uint32_t>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    pos += digits;
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) Refuse();
    AppendRune(out, static_cast<std::int32_t>(code));
  }

  // A mapping or a list whose first key, dash or bracket is at the cursor.
  void Open(bool mapping) {
    if (++depth_ > kEventReaderNesting) Refuse();
    Check(builder_.Open(mapping), at_);
  }
  void Close() {
    --depth_;
    Check(builder_.Close(nullptr, nullptr), std::nullopt);
  }
  // A scalar, and its first byte (a quote or a block scalar's indicator) in the text, or none
  // where this reader cannot tell where the reference reader places it.
  void PutText(std::string text, std::optional<std::size_t> from) {
    const std::size_t bytes = text.size();
    Check(builder_.Put(Value(std::move(text)), {1, 0, bytes}), from);
  }
  void PutPlain(std::string text, std::size_t from) {
    const std::size_t bytes = text.size();
    Value value = builder_.Counting() ? Value() : MayResolve(text) ? PlainScalar(text) : Value(std::move(text));
    Check(builder_.Put(std::move(value), {1, 0, bytes}), from);
  }
  void PutKey(std::string key, bool plain, std::optional<std::size_t> from) {
    const bool merge = plain && key == "<<";
    Check(builder_.Key(std::move(key), merge), from);
  }

  // A block mapping whose keys stand at column `column`; the cursor is at its first key.
  void Mapping(std::size_t column) {
    Open(true);
    for (;;) {
      if (text_[at_] == '?' && BlankOrEol(at_ + 1)) {
        ExplicitEntry(column);
      } else {
        Key();
        EntryValue(column);
      }
      if (end_ || indent_ < column) break;
      if (indent_ > column) Refuse();
    }
    Close();
  }

  // A block key up to its ":", which a blank or the end of the line follows; the cursor ends
  // past the ":".
  void Key() {
    const std::size_t from = at_;
    const char c = text_[at_];
    if (c == '\'' || c == '"') {
      std::string key = Quoted();
      if (at_ - from > kLongestKey || at_ >= text_.size() || text_[at_] != ':' || !BlankOrEol(at_ + 1)) Refuse();
      ++at_;
      return PutKey(std::move(key), false, from);
    }
    if (!PlainStart(at_)) Refuse();
    // The first ":" before a blank ends the key; a line break, a comment or a key too long
    // before it is handed over.
    std::size_t pos = NextColonHashOrBreak(at_);
    for (;; pos = NextColonHashOrBreak(pos + 1)) {
      if (pos - from > kLongestKey || Eol(pos)) Refuse();
      if (text_[pos] == ':' && BlankOrEol(pos + 1)) break;
      if (text_[pos] == '#' && text_[pos - 1] == ' ') Refuse();
    }
    if (text_[pos - 1] == ' ') Refuse();
    at_ = pos + 1;
    PutKey(std::string(text_.substr(from, pos - from)), true, from);
  }

  // An entry with a "?" key: a plain or quoted scalar on the line of the "?", then its value
  // after a ":" at the start of the next line, as a list entry's after its dash.
  void ExplicitEntry(std::size_t column) {
    at_ = SkipSpaces(at_ + 1);
    if (Eol(at_) || text_[at_] == '#') Refuse();
    // Where the reference reader places these keys is not looked into: they are rare.
    if (text_[at_] == '\'' || text_[at_] == '"') {
      PutKey(Quoted(), false, std::nullopt);
    } else {
      if (!PlainStart(at_)) Refuse();
      const std::size_t end = PlainLine(at_).first;
      PutKey(std::string(text_.substr(at_, end - at_)), true, std::nullopt);
      at_ = end;
    }
    EndLine();
    if (end_ || indent_ != column || text_[at_] != ':' || !BlankOrEol(at_ + 1)) Refuse();
    at_ = SkipSpaces(at_ + 1);
    if (Eol(at_) || text_[at_] == '#') {
      EndLine();
      if (!end_ && indent_ > column) return BlockNode(column);
      if (!end_ && indent_ == column && IsDash(at_)) Refuse();
      return PutNull();
    }
    if (IsDash(at_)) return Sequence(at_ - line_, false);
    if (IsEntryAt(at_)) return Mapping(at_ - line_);
    Inline(column);
  }

  // The value of a key of the block mapping at `column`; the cursor is past the key's ":".
  void EntryValue(std::size_t column) {
    at_ = SkipSpaces(at_);
    if (Eol(at_) || text_[at_] == '#') {
      EndLine();
      if (!end_ && indent_ > column) return BlockNode(column);
      // A list may stand at the indentation of its key.
      if (!end_ && indent_ == column && IsDash(at_)) return Sequence(column, true);
      return PutNull();
    }
    Inline(column);
  }

  // An empty value: the reference reader places it at the token after it, which is not looked for.
  void PutNull() { Check(builder_.Put(Value(nullptr), {1, 0, 0}), std::nullopt); }

  // A node on a line of its own, indented deeper than `parent` (the column of the collection
  // that holds it).
  void BlockNode(std::size_t parent) {
    if (IsDash(at_)) return Sequence(indent_, false);
    if (IsEntryAt(at_)) return Mapping(indent_);
    const char c = text_[at_];
    if (c == '|' || c == '>') Refuse();
    Inline(parent);
  }

  // A block list whose dashes stand at `column`; `compact` when it stands at its key's
  // indentation, where a line at that column without a dash goes on with the mapping.
  void Sequence(std::size_t column, bool compact) {
    Open(false);
    for (;;) {
      at_ = SkipSpaces(at_ + 1);
      if (Eol(at_) || text_[at_] == '#') {
        if (text_[at_ - 1] != ' ' && !Eol(at_)) Refuse();
        EndLine();
        if (!end_ && indent_ > column) {
          BlockNode(column);
        } else {
          PutNull();
        }
      } else if (IsDash(at_)) {
        Sequence(at_ - line_, false);  // a list in the entry, its first dash on the entry's line
      } else if (IsEntryAt(at_)) {
        Mapping(at_ - line_);
      } else {
        Inline(column);
      }
      if (end_ || indent_ < column) break;
      if (indent_ > column) Refuse();
      if (!IsDash(at_)) {
        if (compact) break;
        Refuse();
      }
    }
    Close();
  }

  // A scalar or a flow collection that starts at the cursor, on the line of its key or dash;
  // `parent` is the column of the collection that holds it.
  void Inline(std::size_t parent) {
    const char c = text_[at_];
    if (c == '|' || c == '>') return BlockScalar(parent);
    if (c == '\'' || c == '"') {
      const std::size_t from = at_;
      PutText(Quoted(parent), from);
      return EndLine();
    }
    if (c == '[' || c == '{') {
      Flow();
      return EndLine();
    }
    if (!PlainStart(at_)) Refuse();
    Plain(parent);
  }

  // One line of a plain scalar from `from` on: where its text ends (trailing blanks left out),
  // and whether a comment follows. A ":" before a blank is a syntax error or a key: handed over.
  std::pair<std::size_t, bool> PlainLine(std::size_t from) const {
    std::size_t pos = NextColonHashOrBreak(from);
    bool comment = false;
    for (; !Eol(pos); pos = NextColonHashOrBreak(pos + 1)) {
      const char c = text_[pos];
      if (c == ':' && BlankOrEol(pos + 1)) Refuse();
      if (c == '#' && text_[pos - 1] == ' ') {
        comment = true;
        break;
      }
    }
    while (pos > from && text_[pos - 1] == ' ') --pos;
    return {pos, comment};
  }

  // A plain scalar at the cursor; the lines after it that are indented deeper than `parent` go
  // on with it, folded: a line break reads as a space, and each empty line between as a break.
  void Plain(std::size_t parent) {
    auto [end, comment] = PlainLine(at_);
    std::size_t next = NextLineStart(end);
    std::string text(text_.substr(at_, end - at_));
    if (!comment) {
      std::size_t empty = 0;
      for (std::size_t line = next; line < text_.size();) {
        const std::size_t first = SkipSpaces(line);
        if (Eol(first)) {
          ++empty;
          line = NextLineStart(first);
          continue;
        }
        if (first - line <= parent || text_[first] == '#') break;
        // A line that goes on with the scalar: only a "#" there ends it, but a line that reads as
        // a list entry or a complex key is handed over.
        if (std::string_view("-?:").find(text_[first]) != std::string_view::npos && BlankOrEol(first + 1)) Refuse();
        const auto [line_end, line_comment] = PlainLine(first);
        if (line_comment) Refuse();
        if (empty == 0) {
          text += ' ';
        } else {
          text.append(empty, '\n');
        }
        text.append(text_.data() + first, line_end - first);
        empty = 0;
        line = next = NextLineStart(line_end);
      }
    }
    PutPlain(std::move(text), at_);
    at_ = next;
    NextLine();
  }

  // A "|" or ">" block scalar whose header is at the cursor, in the collection at column
  // `parent`. Its lines are those at its indentation (that of its first line that is not empty)
  // and the empty ones between them; a literal scalar keeps their breaks, a folded one reads the
  // break between two lines that do not start with a blank as a space. Default chomping keeps
  // one final break, "-" none.
  void BlockScalar(std::size_t parent) {
    const std::size_t from = at_;
    const bool literal = text_[at_] == '|';
    ++at_;
    const bool strip = at_ < text_.size() && text_[at_] == '-';
    if (strip) ++at_;
    if (!BlankOrEol(at_)) Refuse();  // a "+" or an indentation indicator
    const std::size_t after = SkipSpaces(at_);
    if (!Eol(after) && (text_[after] != '#' || after == at_)) Refuse();
    std::size_t line = NextLineStart(after);
    // Empty lines before the first line of text; none of them may be deeper than it.
    std::size_t breaks = 0;
    std::size_t deepest = 0;
    std::size_t first = 0;
    for (;;) {
      if (line >= text_.size()) Refuse();
      first = SkipSpaces(line);
      if (!Eol(first)) break;
      deepest = std::max(deepest, first - line);
      ++breaks;
      line = NextLineStart(first);
    }
    const std::size_t indent = first - line;
    if (indent <= parent || deepest > indent) Refuse();
    std::string out;
    bool leading_break = false;
    bool leading_blank = false;
    // `line` starts a line with at least `indent` spaces.
    for (;;) {
      const std::size_t from = line + indent;
      const bool trailing_blank = text_[from] == ' ';
      if (!literal && leading_break && !leading_blank && !trailing_blank) {
        if (breaks == 0) out += ' ';
      } else if (leading_break) {
        out += '\n';
      }
      out.append(breaks, '\n');
      breaks = 0;
      leading_blank = trailing_blank;
      const std::size_t text_end = LineTextEnd(from);
      out.append(text_.data() + from, text_end - from);
      if (text_end >= text_.size()) Refuse();  // the last line has no break
      leading_break = true;
      line = NextLineStart(text_end);
      // Empty lines, and the next line's indentation up to `indent`.
      for (;;) {
        std::size_t pos = line;
        while (pos < text_.size() && pos - line < indent && text_[pos] == ' ') ++pos;
        if (pos >= text_.size() || !Eol(pos)) break;
        ++breaks;
        line = NextLineStart(pos);
      }
      if (line >= text_.size() || SkipSpaces(line) - line < indent) break;
      if (line + indent >= text_.size()) Refuse();
    }
    if (!strip) out += '\n';
    PutText(std::move(out), from);
    at_ = line;
    NextLine();
  }

  // A flow collection on one line at the cursor; the cursor ends past its closing bracket.
  void Flow() {
    const bool mapping = text_[at_] == '{';
    const char close = mapping ? '}' : ']';
    Open(mapping);
    at_ = SkipSpaces(at_ + 1);
    if (at_ < text_.size() && text_[at_] == close) {
      ++at_;
      return Close();
    }
    for (;;) {
      if (mapping) {
        const std::size_t from = at_;
        const bool plain = at_ >= text_.size() || (text_[at_] != '\'' && text_[at_] != '"');
        std::string key = plain ? FlowPlain(true) : Quoted();
        if (at_ - from > kLongestKey || at_ >= text_.size() || text_[at_] != ':' || at_ + 1 >= text_.size() ||
            text_[at_ + 1] != ' ') {
          Refuse();
        }
        PutKey(std::move(key), plain, from);
        at_ = SkipSpaces(at_ + 1);
      }
      if (Eol(at_)) Refuse();
      const char c = text_[at_];
      const std::size_t from = at_;
      if (c == '[' || c == '{') {
        Flow();
      } else if (c == '\'' || c == '"') {
        PutText(Quoted(), from);
      } else {
        PutPlain(FlowPlain(false), from);
      }
      at_ = SkipSpaces(at_);
      if (Eol(at_)) Refuse();
      if (text_[at_] == close) {
        ++at_;
        return Close();
      }
      if (text_[at_] != ',') Refuse();
      at_ = SkipSpaces(at_ + 1);
      if (Eol(at_) || text_[at_] == close) Refuse();  // an empty entry
    }
  }

  // A plain scalar inside a flow collection: one or more words without indicators. A key ends
  // at its ":", a value at a "," or a closing bracket.
  std::string FlowPlain(bool key) {
    if (!PlainStart(at_)) Refuse();
    const std::size_t from = at_;
    std::size_t pos = at_;
    // A "?" inside is a syntax error to the reference reader: it stops the scalar here too.
    while (!Eol(pos) && std::string_view(",[]{}:#'\"?").find(text_[pos]) == std::string_view::npos) ++pos;
    if (Eol(pos)) Refuse();
    const char stop = text_[pos];
    if (key ? stop != ':' : (stop != ',' && stop != ']' && stop != '}')) Refuse();
    std::size_t end = pos;
    while (end > from && text_[end - 1] == ' ') --end;
    at_ = pos;
    return std::string(text_.substr(from, end - from));
  }

  // Implicit keys are at most 1024 characters long to the other readers; longer ones, and some a
  // little shorter, are handed over.
  static constexpr std::size_t kLongestKey = 1000;

  std::string_view text_;
  TreeBuilder builder_;
  std::optional<std::size_t> refused_at_;  // where the node bound refused a node, if it did
  std::string refused_;                    // and its text
  std::size_t at_ = 0;      // the cursor
  std::size_t line_ = 0;    // the first byte of the line `NextLine` found
  std::size_t indent_ = 0;  // the spaces before that line's first byte
  bool end_ = false;        // no line holds a node any more
  std::size_t depth_ = 0;
};

}  // namespace

// As for JSON, a text that may hold too many nodes is counted first.
std::optional<Value> ReadYamlBlockStyle(std::string_view text, Failure* refusal) {
  if (MayPassTheNodeBound(text, true) && !BlockYamlScanner(text, true).Read(refusal)) return std::nullopt;
  return BlockYamlScanner(text, false).Read(refusal);
}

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
  TreeBuilder builder;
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

namespace {

// The event reader first; the reference reader for every text it is not certain of.
// The reference reader's own checks come first there; libyaml refuses invalid UTF-8 itself, so
// only the early refusal of deep flow nesting has to come before the event reader.
// A text that a reader refuses for a bound of the document goes to no further reader.
Result<Value> ReadYaml(std::string_view text) {
  if (!DeepFlowNesting(text)) {
    Failure refusal;
    if (auto tree = ReadYamlBlockStyle(text, &refusal)) return std::move(*tree);
    if (refusal) return refusal;
    if (auto tree = ReadYamlFast(text, &refusal)) return std::move(*tree);
    if (refusal) return refusal;
  }
  return ReadYamlReference(text);
}

// ---------------------------------------------------------------------------------------------
// References

// Decodes %XX escapes; a malformed escape is kept as written.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t idx = 0; idx < text.size(); ++idx) {
    if (text[idx] == '%' && idx + 2 < text.size() && IsHex(text[idx + 1]) && IsHex(text[idx + 2])) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(idx + 1, 2)), nullptr, 16)));
      idx += 2;
    } else {
      out.push_back(text[idx]);
    }
  }
  return out;
}

// One pointer token with "~1" read as "/" and "~0" as "~".
std::string Unescaped(std::string_view token) {
  std::string out;
  for (std::size_t idx = 0; idx < token.size(); ++idx) {
    if (token[idx] == '~' && idx + 1 < token.size() && (token[idx + 1] == '0' || token[idx + 1] == '1')) {
      out.push_back(token[idx + 1] == '0' ? '~' : '/');
      ++idx;
    } else {
      out.push_back(token[idx]);
    }
  }
  return out;
}

// The index a token names in a list of `size` entries: digits without a leading zero.
std::optional<std::size_t> ListIndex(const std::string& token, std::size_t size) {
  if (token.empty() || token.size() > 18 || !AllOf(token, 0, IsDigit)) return std::nullopt;
  if (token.size() > 1 && token[0] == '0') return std::nullopt;
  const std::size_t index = std::stoull(token);
  if (index >= size) return std::nullopt;
  return index;
}

}  // namespace

Document::Document(Value root) : root_(std::move(root)) {
  // Walks the finished tree once, without recursion, indexing every large mapping.
  std::vector<const Value*> pending{&root_};
  while (!pending.empty()) {
    const Value* node = pending.back();
    pending.pop_back();
    if (node->is_object()) {
      const auto& entries = Entries(node->get_ref<const Object&>());
      if (entries.size() > kIndexFrom) {
        auto& index = index_[node];
        for (std::size_t idx = 0; idx < entries.size(); ++idx) index.emplace(entries[idx].first, idx);
      }
      for (const auto& entry : entries) pending.push_back(&entry.second);
    } else if (node->is_array()) {
      for (const auto& item : *node) pending.push_back(&item);
    }
  }
}

const Value* Document::Member(const Value& object, std::string_view key) const {
  if (!object.is_object()) return nullptr;
  const auto& entries = Entries(object.get_ref<const Object&>());
  if (auto it = index_.find(&object); it != index_.end()) {
    auto found = it->second.find(key);
    return found == it->second.end() ? nullptr : &entries[found->second].second;
  }
  // Sizes first, then the bytes: most keys of a mapping differ in size from the one looked for.
  for (const auto& entry : entries) {
    if (entry.first.size() == key.size() &&
        (key.empty() || std::memcmp(entry.first.data(), key.data(), key.size()) == 0)) {
      return &entry.second;
    }
  }
  return nullptr;
}

const Value* Document::Pointer(std::string_view ref) const {
  if (ref.empty() || ref[0] != '#') return nullptr;
  const std::string fragment = PercentDecoded(ref.substr(1));
  if (fragment.empty()) return &root_;
  if (fragment[0] != '/') return nullptr;
  const Value* node = &root_;
  std::size_t from = 1;
  while (true) {
    const std::size_t slash = fragment.find('/', from);
    const std::string token =
        Unescaped(std::string_view(fragment).substr(from, slash == std::string::npos ? std::string::npos : slash - from));
    if (node->is_object()) {
      node = Member(*node, token);
    } else if (node->is_array()) {
      auto index = ListIndex(token, node->size());
      node = index ? &(*node)[*index] : nullptr;
    } else {
      node = nullptr;
    }
    if (!node || slash == std::string::npos) return node;
    from = slash + 1;
  }
}

Result<Located> Document::Follow(const Value& node, const std::string& pointer) const {
  auto target = Resolve(node);
  if (!target) return target.error();
  return Located{target->Node, target->Ref != nullptr ? *target->Ref : pointer};
}

Result<Document::Target> Document::Resolve(const Value& node) const {
  const auto ref_of = [this](const Value& at) { return at.is_object() ? Member(at, "$ref") : nullptr; };
  const Value* written = ref_of(node);
  if (written == nullptr) return Target{&node, nullptr};

  Outcome outcome;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The references from `node` on, up to one resolved before or to the end of the chain: all of
    // them come to the same outcome.
    std::vector<const Value*> chain;
    std::unordered_set<const Value*> on_chain;
    const std::string* last = nullptr;  // the text of the last hop taken
    for (const Value* at = &node;;) {
      if (auto found = resolved_.find(at); found != resolved_.end()) {
        outcome = found->second;
        break;
      }
      const Value* ref = ref_of(*at);
      if (ref == nullptr) {
        outcome = Outcome{Outcome::Kind::kTarget, at, last};
        break;
      }
      if (!ref->is_string()) {
        chain.push_back(at);
        outcome = Outcome{Outcome::Kind::kNotText, ref, nullptr};
        break;
      }
      if (!on_chain.insert(at).second) {
        outcome = Outcome{Outcome::Kind::kCircular, nullptr, nullptr};
        break;
      }
      chain.push_back(at);
      const std::string& text = ref->get_ref<const std::string&>();
      const Value* target = Pointer(text);
      ++hops_;
      if (!target) {
        outcome = Outcome{Outcome::Kind::kDangling, nullptr, &text};
        break;
      }
      last = &text;
      at = target;
    }
    for (const Value* at : chain) resolved_.emplace(at, outcome);
  }
  switch (outcome.kind) {
    case Outcome::Kind::kTarget:
      return Target{outcome.node, outcome.ref};
    case Outcome::Kind::kNotText:
      return Failure::New(Sprintf("a reference holding %s does not resolve", KindName(*outcome.node)));
    case Outcome::Kind::kDangling:
      return Failure::New(Sprintf("reference \"%s\" does not resolve", *outcome.ref));
    case Outcome::Kind::kCircular:
      break;
  }
  // The cycle is named by the reference written at `node`, where the caller meets it.
  return Failure::New(Sprintf("reference \"%s\" is circular", written->get_ref<const std::string&>()));
}

std::size_t Document::HopsTaken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hops_;
}

Result<DocumentPtr> LoadDocument(std::string_view bytes) {
  std::string_view text = bytes;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return Failure::New("the document is empty");
  Result<Value> tree = text[first] == '{' ? ReadJson(text) : ReadYaml(text);
  if (!tree) return tree.error();
  if (!tree->is_object()) return Failure::New(Sprintf("the top level is %s, not a mapping", KindName(*tree)));
  if (!tree->contains("openapi") && !tree->contains("swagger")) {
    return Failure::New("the top level holds neither \"openapi\" nor \"swagger\"");
  }
  return DocumentPtr(std::make_shared<const Document>(std::move(tree).value()));
}

std::string ChildPointer(const std::string& pointer, std::string_view key) {
  std::string out;
  out.reserve(pointer.size() + 1 + key.size() + 8);
  out += pointer;
  out.push_back('/');
  // The runs between the two bytes a pointer escapes are copied whole.
  std::size_t from = 0;
  for (std::size_t idx = 0; idx < key.size(); ++idx) {
    if (key[idx] != '~' && key[idx] != '/') continue;
    out.append(key.data() + from, idx - from);
    out += key[idx] == '~' ? "~0" : "~1";
    from = idx + 1;
  }
  out.append(key.data() + from, key.size() - from);
  return out;
}

std::string KindName(const Value& value) {
  switch (value.type()) {
    case Value::value_t::object:
      return "a mapping";
    case Value::value_t::array:
      return "a list";
    case Value::value_t::string:
      return "a text";
    case Value::value_t::boolean:
      return "a boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
      return "a number";
    case Value::value_t::null:
    case Value::value_t::discarded:
    case Value::value_t::binary:
      break;
  }
  return "null";
}

}  // namespace corvantis::common::apidoc
