// The JSON writer of the output document and of every model record.
//
// Records write themselves through a free function `WriteJson(JsonWriter&, const T&)` found by
// argument-dependent lookup; this header provides it for texts, numbers, booleans, optionals
// (null when empty), shared pointers (null when null, the record in place otherwise), lists
// (`std::vector`, wrapped in `std::optional` where "never created" must read as null), text-keyed
// maps (keys in byte order) and generic `JsonAny` trees.
//
// The writer is buffered: the first failure (an identifier that can't be encoded, a number that is
// not finite, a time outside years 0-9999, a cycle, nesting past `kMaxDepth`) is kept, everything
// after it is ignored, and `Finish` returns that failure instead of any text.
//
// Which JSON header to use: this one for writing any JSON (the output and export documents, JSON
// columns, every record's `WriteJson`). To read back JSON that this writer wrote, into typed
// members, common/json-reader.hpp (model records: types/json-read.hpp). To read documents from
// outside (collections, exports, API descriptions) by paths, common/json-path.hpp.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/failure.hpp"
#include "common/json-nesting.hpp"
#include "common/result.hpp"

namespace corvantis::common {

struct JsonWriterOptions {
  // Spaces per level; 0 writes compact JSON without any line breaks.
  int indent = 2;
  // Write <, > and & as \u003c, \u003e, \u0026 (the output document); U+2028 and U+2029 are
  // always escaped.
  bool escape_html = true;
  // With `indent` 0: still one member or element per line, only without indentation, and a blank
  // after each colon.
  bool break_lines = false;
};

class JsonWriter {
 public:
  // Nesting of objects and arrays deeper than this fails the document.
  static constexpr int kMaxDepth = kMaxJsonNesting;

  explicit JsonWriter(JsonWriterOptions options = {});

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The next member's key; only inside an object.
  void Key(std::string_view key);
  // `Key` for a key the caller knows to need no escaping (a record's own field names, written for
  // every record): it is copied without being looked at. Checked in builds with assertions.
  void PlainKey(std::string_view key);
  // `PlainKey(key)` then `String(text)`, put together in one piece when both are short.
  void PlainKeyString(std::string_view key, std::string_view text);

  void String(std::string_view text);
  void Int(std::int64_t value);
  void Uint(std::uint64_t value);
  void Bool(bool value);
  // Shortest round-trip digits; plain notation for 0 and 1e-6 <= |v| < 1e21, exponent form
  // outside (1e-7, 1e+21); NaN and infinities fail the document.
  void Double(double value);
  // `Double`, but a magnitude from 2^53 up to 1e21, where `Double` gives every digit of the exact
  // value (2^63 as 9223372036854775808), gets the shortest round-trip digits padded with zeros to
  // the units (9223372036854776000). For numbers read from a document, so that a number the
  // document wrote with those digits is written back with them.
  void ShortestDouble(double value);
  void Null();

  // Keeps the first failure; later writes are ignored.
  void Fail(Failure failure);
  bool failed() const { return !failure_.IsNone(); }

  // Guards a reference against cycles: false (and the document fails) when `record` is already
  // being written. Every successful `Enter` is paired with `Leave`.
  bool Enter(const void* record);
  void Leave(const void* record);

  // Hands the text to `sink` in pieces of about `chunk` bytes as it is written, instead of
  // keeping the whole document; `Finish` then passes the rest and returns the empty text. A sink
  // failure fails the document. Whoever reads the pieces must drop them when `Finish` fails.
  using Sink = std::function<Failure(std::string_view piece)>;
  void StreamTo(Sink sink, std::size_t chunk = std::size_t{1} << 20);
  // As `StreamTo`, handing over the writer's buffer itself: the piece is `buffer[0, size)`, and the
  // sink may take the buffer, leaving another (an emptied one, to save growing it again) in its
  // place, so that a piece is passed on without a copy.
  using BufferSink = std::function<Failure(std::string& buffer, std::size_t size)>;
  void StreamBuffersTo(BufferSink sink, std::size_t chunk = std::size_t{1} << 20);

  // The text (no final line break), or the first failure.
  Result<std::string> Finish();

  // A member value that repeats from record to record (the blank settings blocks every record
  // carries, thousands of times in one document) is written once and its text copied after. When
  // the last value of type T kept by this writer at this depth is one that `same(kept)` says this
  // one equals, its text is put again; otherwise `write()` writes this one, and its text is kept
  // with `keep()`, a copy of the value that later ones are compared with. Outside an object's
  // member, or once the document has failed, `write()` just writes.
  template <class T, class Same, class Write, class Keep>
  void Repeated(const Same& same, const Write& write, const Keep& keep) {
    if (!AtMember()) return write();
    PutKeptOrWrite<T>(same, write, keep, true);
  }

  // `Repeated` for a run of members of the object being written, after at least one of them:
  // when the last run of type T kept at this depth is one that `same(kept)` says this one equals,
  // its text is put again; otherwise `write()` writes the members and their text is kept with
  // `keep()`. Anywhere else, or once the document has failed, `write()` just writes.
  template <class T, class Same, class Write, class Keep>
  void RepeatedRun(const Same& same, const Write& write, const Keep& keep) {
    if (!AtRun()) return write();
    PutKeptOrWrite<T>(same, write, keep, false);
  }

 private:
  // What `Repeated` (a member's value, `value` true) and `RepeatedRun` share once they know the
  // text may be kept.
  template <class T, class Same, class Write, class Keep>
  void PutKeptOrWrite(const Same& same, const Write& write, const Keep& keep, bool value) {
    Kept& kept = KeptOf(typeid(T), frames_.size());
    if (kept.value != nullptr && same(*static_cast<const T*>(kept.value.get()))) {
      value ? BeforeValue() : Drain();
      return Append(kept.text);
    }
    const std::size_t from = BeginKeeping();
    write();
    EndKeeping(kept, from, [&] { return std::make_shared<const T>(keep()); });
  }

  void BeforeValue();
  // `Double` or, when `shortest`, `ShortestDouble`.
  void PutDouble(double value, bool shortest);
  void Open(char bracket);
  void Close(char bracket);
  // Passes the text so far to the sink once it holds a whole chunk.
  void Drain();

  // Where the next `room` bytes go: the text is out_[0, size_), and out_ is kept longer than that
  // so that a token is put together in place. What was written there counts once `size_` grows.
  char* Room(std::size_t room) {
    if (out_.size() - size_ < room) Grow(room);
    return out_.data() + size_;
  }
  void Grow(std::size_t room);
  void Put(char c) {
    *Room(1) = c;
    ++size_;
  }
  void Append(std::string_view text);
  // `text` escaped, without quotes.
  void AppendEscaped(std::string_view text);
  // The room a line break with the indent of `depth` levels takes, and writing it at `to`.
  std::size_t LineRoom(std::size_t depth) const;
  char* LineBreak(char* to, std::size_t depth) const;
  // Whether `PlainKey` may put `key` in one piece here; and putting it at `to` (the comma when
  // `comma`, the line break, the quoted key and the separator), giving the end.
  bool AtPlainKey(std::string_view key) const;
  char* PutPlainKey(char* to, std::string_view key, bool comma, std::size_t depth) const;

  // The text of a repeated value and the value itself, one of each type and depth.
  struct Kept {
    const std::type_info* type = nullptr;
    std::size_t depth = 0;
    std::string text;
    std::shared_ptr<const void> value;
  };
  Kept& KeptOf(const std::type_info& type, std::size_t depth);
  // Whether the next value is an object member's, and the document has not failed.
  bool AtMember() const { return !failed() && !frames_.empty() && frames_.back().is_object && frames_.back().after_key; }
  // Whether the next member is one after another of the object, and the document has not failed:
  // what is written next starts with the separator, whatever comes.
  bool AtRun() const {
    return !failed() && !frames_.empty() && frames_.back().is_object && !frames_.back().after_key &&
           !frames_.back().empty;
  }
  // The text from `BeginKeeping` on is held in the buffer until `EndKeeping` copies it.
  std::size_t BeginKeeping();
  void EndKeeping(Kept& kept, std::size_t from, const std::function<std::shared_ptr<const void>()>& value);

  struct Frame {
    bool is_object = false;
    bool empty = true;
    bool after_key = false;
  };

  JsonWriterOptions options_;
  // Blanks per level (0 without indentation), and whether members and elements start a line.
  std::size_t indent_ = 0;
  bool line_break_ = false;
  std::string out_;
  std::size_t size_ = 0;
  std::vector<Frame> frames_;
  // The records being written, outermost first; those past the first few are also in a set, so
  // that a deep nesting of records costs no long scans.
  std::vector<const void*> active_;
  std::unordered_set<const void*> deep_active_;
  Failure failure_;
  BufferSink sink_;
  std::size_t chunk_ = 0;
  // Values being kept (nested ones too): the sink is not passed their text until they end.
  int keeping_ = 0;
  // A deque, so that a kept entry stays where it is while a nested value adds another.
  std::deque<Kept> kept_;
};

// Escapes `text` as the body of a JSON string (without the quotes), under the writer's rules:
// ", \, \b \t \n \f \r, other controls as \u00xx, invalid UTF-8 bytes as \ufffd, U+2028/U+2029
// always, and <, > and & when `escape_html`.
std::string EscapeJsonString(std::string_view text, bool escape_html);
// The same, appended to `out`, so a writer escapes into its buffer without a string per value.
void AppendEscapedJsonString(std::string& out, std::string_view text, bool escape_html);

// Shortest round-trip text of a finite double in the writer's notation.
std::string FormatJsonNumber(double value);
// The same in the notation of `JsonWriter::ShortestDouble`.
std::string FormatShortestJsonNumber(double value);

// A generic JSON value for "any value" members (examples, defaults, stored settings).
using JsonAny = nlohmann::ordered_json;

void WriteJson(JsonWriter& w, std::string_view v);
inline void WriteJson(JsonWriter& w, const std::string& v) { w.String(v); }
inline void WriteJson(JsonWriter& w, const char* v) { w.String(v ? v : ""); }
inline void WriteJson(JsonWriter& w, bool v) { w.Bool(v); }
template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>, int> = 0>
void WriteJson(JsonWriter& w, T v) {
  w.Int(static_cast<std::int64_t>(v));
}
template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>, int> = 0>
void WriteJson(JsonWriter& w, T v) {
  w.Uint(static_cast<std::uint64_t>(v));
}
inline void WriteJson(JsonWriter& w, double v) { w.Double(v); }
inline void WriteJson(JsonWriter& w, float v) { w.Double(static_cast<double>(v)); }
void WriteJson(JsonWriter& w, const JsonAny& v);

template <class T>
void WriteJson(JsonWriter& w, const std::optional<T>& v) {
  if (!v) {
    w.Null();
    return;
  }
  WriteJson(w, *v);
}

template <class T>
void WriteJson(JsonWriter& w, const std::shared_ptr<T>& v) {
  if (!v) {
    w.Null();
    return;
  }
  if (!w.Enter(v.get())) return;
  WriteJson(w, *v);
  w.Leave(v.get());
}

template <class T>
void WriteJson(JsonWriter& w, const std::vector<T>& v) {
  w.BeginArray();
  for (const auto& element : v) WriteJson(w, element);
  w.EndArray();
}

template <class T>
void WriteJson(JsonWriter& w, const std::map<std::string, T>& v) {
  w.BeginObject();
  for (const auto& [key, value] : v) {
    w.Key(key);
    WriteJson(w, value);
  }
  w.EndObject();
}

// One member of an object whose key needs no escaping (a record's own field name): the key, then
// the value. A text is written with its key in one piece; a value type of another namespace whose
// JSON is a text can say so with an overload of its own, found by argument-dependent lookup.
template <class T>
void WritePlainMember(JsonWriter& w, std::string_view key, const T& value) {
  w.PlainKey(key);
  WriteJson(w, value);
}
inline void WritePlainMember(JsonWriter& w, std::string_view key, const std::string& value) {
  w.PlainKeyString(key, value);
}

// One member of an object: the key, then the value.
template <class T>
void WriteField(JsonWriter& w, std::string_view key, const T& value) {
  w.Key(key);
  WriteJson(w, value);
}

// Writes `value` as a whole document.
template <class T>
Result<std::string> ToJson(const T& value, JsonWriterOptions options = {}) {
  JsonWriter w(options);
  WriteJson(w, value);
  return w.Finish();
}

}  // namespace corvantis::common
