// A lazy reader over the raw text of a JSON document: values are looked up by dotted paths and read
// through views, without decoding the whole document.
//
// Every format reader works on these views. Parsing never fails: text that is not JSON gives an
// absent document, and text cut short gives values that end at the end of the text; nothing reads
// past the text. A `JsonValue` is a kind and a byte range of the source, and every value shares
// ownership of the source text, so a value stays valid after the document it came from is gone.
// Parsing walks the text once and keeps where each object and array ends, so a lookup skips a
// nested value in one step instead of rescanning it. Nothing recurses: the depth of the input
// costs no stack. Numbers keep their literal text and objects keep duplicate keys, in
// document order.
//
//   JsonValue doc = ParseJson(bytes);
//   JsonValue schema = doc.Get("info.schema");
//   if (schema.IsString() && schema.Text() == kSchema) ...
//   for (const JsonValue& item : doc.Get("item").Elements()) ...
//
// Use it in the format readers, for documents from outside: lookups by path, no recursion, no
// failure on odd input. To read JSON this program wrote into records, use common/json-reader.hpp;
// to write JSON, common/json-writer.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantis::common {

// The kind of a value, decided by its first byte: 'n' Null, 'f' False, '-' or a digit Number, '"'
// String, 't' True, '{' or '[' JSON (an object or an array). An absent value has the kind Null.
enum class JsonKind { kNull, kFalse, kNumber, kString, kTrue, kJSON };

// The name of a kind as messages print it: "Null", "False", "Number", "String", "True", "JSON".
std::string_view JsonKindName(JsonKind kind);

struct JsonMember;
struct JsonSource;

// A view of one value of a document, or an absent value (the default). Cheap to copy: a shared
// handle on the source text and a byte range. Every operation is defined for every value, absent
// ones included, and none fails or throws.
class JsonValue {
 public:
  // An absent value: `Exists()` is false, the kind is Null, every view is empty.
  JsonValue() = default;

  // True when the lookup found a value; a JSON null counts as present.
  bool Exists() const { return source_ != nullptr; }
  // The kind decided by the value's first byte; Null for an absent value.
  JsonKind Kind() const { return kind_; }
  // `JsonKindName(Kind())`: "Null" also for an absent value.
  std::string_view KindName() const { return JsonKindName(kind_); }
  // A JSON value whose raw text begins with "{".
  bool IsObject() const;
  // A JSON value whose raw text begins with "[".
  bool IsArray() const;
  // A present value of kind String.
  bool IsString() const { return kind_ == JsonKind::kString; }
  // True when the whole text of the value's document is known to be one JSON text: RFC 8259's
  // grammar, quoted texts of valid UTF-8 whose "\u" surrogates come in pairs, numbers within
  // double range, a UTF-8 byte order mark allowed in front. False for any other text, an absent
  // value, and a text of 4 GiB or more, which is not scanned. Parsing finds it out in the same
  // walk that indexes the document; the lookups never depend on it.
  bool WholeText() const;

  // The exact source slice of the value (empty when absent). A string keeps its quotes and escapes;
  // a value cut short by the end of the text ends there. Valid as long as any value of the same
  // document lives.
  std::string_view Raw() const;
  // The text form: a string's content fully unescaped, a number's literal as written, "true" or
  // "false", the empty text for null or an absent value, the raw text of an object or an array.
  //
  // Unescaping handles every JSON escape and \uXXXX with surrogate pairs; a lone surrogate gives
  // U+FFFD. An escape that is not JSON (\x, \u12, a trailing backslash) is kept as written, and
  // every other byte is kept as it is, valid UTF-8 or not.
  std::string Text() const;
  // As `Text()`, except for a number that is not digits with an optional leading minus: it is
  // written in plain decimal, without exponent, with the fewest digits that give back the same
  // 64-bit float (1.50 gives "1.5", 1e3 "1000", 1e-7 "0.0000001"). A literal that is not a JSON
  // number, or that a 64-bit float cannot hold (1e400, 1e-400), is given as written.
  std::string NormalisedText() const;

  // True for a value of kind True; false for every other value (False, other kinds, absent).
  bool Bool() const { return kind_ == JsonKind::kTrue; }
  // The number as a 64-bit float; empty when the value is not a Number, its literal is not a JSON
  // number, or the literal lies outside the range of a 64-bit float (1e400, 1e-400).
  std::optional<double> Double() const;
  // The number as a 64-bit integer; empty unless the literal is a JSON number made of digits with
  // an optional leading minus ("-0" gives 0, "01" is no JSON number) and lies in the range of a
  // 64-bit signed integer.
  std::optional<std::int64_t> Int() const;

  // Looks up a dotted path below this value. Components are separated by "."; a backslash takes
  // the byte after it literally, so "a\.b" is the one key "a.b" (and "\\" a backslash). On an
  // object a component is a key, and the first of duplicate keys wins; on an array it is a decimal
  // index (from 0) or "#", the element count as a Number. Anything else gives an absent value: a
  // missing key, an index out of range, a step through a scalar or an absent value. The empty
  // path is the one empty key, and "a..b" passes through the key "".
  JsonValue Get(std::string_view path) const;
  // Looks up one key of an object, taken literally (for keys that come from data); the first of
  // duplicate keys wins. Absent when this is not an object or has no such key.
  JsonValue GetKey(std::string_view key) const;
  // The element at `index` (from 0) of an array; absent when out of range or not an array.
  JsonValue At(std::size_t index) const;

  // The number of elements of an array or of members of an object (duplicates counted); 0 for
  // every other value.
  std::size_t Size() const;
  // The elements of an array in document order; empty for every other value. One pass over the
  // array's text.
  std::vector<JsonValue> Elements() const;
  // The members of an object in document order, duplicate keys included, names unescaped; empty
  // for every other value. One pass over the object's text.
  std::vector<JsonMember> Members() const;
  // Calls `visit` with each element of an array in document order until it returns false; never
  // calls it for any other value. One pass over the array's text.
  void ForEachElement(const std::function<bool(const JsonValue& element)>& visit) const;
  // Calls `visit` with the unescaped name (valid during the call) and the value of each member of
  // an object in document order, duplicates included, until it returns false; never calls it for
  // any other value. One pass over the object's text.
  void ForEachMember(const std::function<bool(std::string_view name, const JsonValue& value)>& visit) const;

 private:
  friend class JsonKeys;
  friend JsonValue ParseJson(std::shared_ptr<const std::string> text);
  friend JsonValue ParseJsonView(std::string_view text);
  JsonValue(std::shared_ptr<const JsonSource> source, std::size_t begin, std::size_t end, JsonKind kind,
            std::uint32_t entry)
      : source_(std::move(source)), begin_(begin), end_(end), kind_(kind), entry_(entry) {}
  // The document's root value, its source indexed.
  static JsonValue FromSource(std::shared_ptr<JsonSource> source);
  // The value that starts at `pos` of this value's source and ends no later than `limit`; absent
  // when no value starts there.
  JsonValue ValueAt(std::size_t pos, std::size_t limit) const;
  // One step of `Get`.
  JsonValue Step(std::string_view component) const;

  std::shared_ptr<const JsonSource> source_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  JsonKind kind_ = JsonKind::kNull;
  // The entry of an object or array in its source's table of containers, or none (the largest
  // value): a scan of its children starts there instead of searching the table.
  std::uint32_t entry_ = ~std::uint32_t{0};
};

// The members of one object, found in one pass over its text, for a reader that looks up many
// keys of the same object: each lookup then compares the names kept here instead of walking the
// text again. A lookup gives what `GetKey` gives (the first of duplicate keys; absent when the
// value is not an object or has no such key). Holds a few members in place; an object with more
// is looked up as `GetKey` does.
class JsonKeys {
 public:
  explicit JsonKeys(const JsonValue& object);

  const JsonValue& Object() const { return object_; }
  bool IsObject() const { return object_.IsObject(); }
  std::string_view KindName() const { return object_.KindName(); }
  JsonValue GetKey(std::string_view key) const;

 private:
  static constexpr std::size_t kHeld = 12;
  // Set for the first `count_` only.
  struct Held {
    std::size_t key_begin;  // the raw name, quotes included
    std::size_t key_end;
    bool plain;  // the name holds no escape
    std::size_t value_begin;
    std::size_t value_end;
    JsonKind kind;
    std::uint32_t entry;
  };
  JsonValue object_;
  std::array<Held, kHeld> held_;
  std::size_t count_ = 0;
  bool all_held_ = true;
};

// One member of an object: its name, fully unescaped, and its value.
struct JsonMember {
  std::string name;
  JsonValue value;
};

// Reads `text` as a JSON document: the value that begins at its first byte after a UTF-8 byte
// order mark and blanks. Trailing text after that value is ignored. Never fails: empty text, blank
// text and text whose first byte begins no JSON value (XML, YAML, binary) give an absent value.
JsonValue ParseJson(std::string text);
// As above, sharing `text` instead of copying it; a null pointer gives an absent value.
JsonValue ParseJson(std::shared_ptr<const std::string> text);
// As above over text owned by the caller, which must outlive every value read from it: for a
// quick look at a document (what format it is) without copying it.
JsonValue ParseJsonView(std::string_view text);

}  // namespace corvantis::common
