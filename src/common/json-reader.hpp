// The JSON reader of stored records: the counterpart of the JSON writer for values kept as JSON
// text (the JSON columns of database rows).
//
// Records read themselves through a free function `Failure ReadJson(const JsonTree&, T&)` found
// by argument-dependent lookup; this header provides it for texts, integers, numbers, booleans,
// generic `JsonAny` trees, optionals, shared pointers, lists and text-keyed maps. The rules follow
// the writer: a JSON null leaves a text, number, flag or record unchanged and empties an optional,
// a pointer, a list or a map; a key that is absent leaves its member unchanged; unknown keys are
// skipped; a value of the wrong JSON kind fails the read.
//
// Use it for JSON this program wrote itself (the JSON columns of database rows): it reads into
// typed members and fails on a value of the wrong kind. The model records' readers are in
// types/json-read.hpp. For documents from outside, which are read by paths and never fail on odd
// input, use common/json-path.hpp; for writing, common/json-writer.hpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/failure.hpp"
#include "common/json-nesting.hpp"
#include "common/json-writer.hpp"
#include "common/result.hpp"

namespace corvantis::common {

// A parsed JSON text, held whole; object keys in ascending byte order. (The lazy view of a document
// from outside is json-path.hpp's `JsonValue`; a file may use both.)
using JsonTree = nlohmann::json;

// Nesting of objects and arrays deeper than this fails the read.
inline constexpr int kMaxJsonReadDepth = kMaxJsonNesting;

// Parses one JSON text. Fails on invalid JSON, on trailing content and on nesting deeper than
// `kMaxJsonReadDepth`, with a text starting "json: ".
Result<JsonTree> ParseJsonText(std::string_view text);

// The failure of a value of the wrong kind: "json: cannot unmarshal <kind> into <target>", the
// kind being string, number, bool, array or object.
Failure JsonKindMismatch(const JsonTree& value, std::string_view target);

Failure ReadJson(const JsonTree& value, std::string& out);
Failure ReadJson(const JsonTree& value, bool& out);
// Integers only: a fraction, an exponent or a value outside 64 bits fails.
Failure ReadJson(const JsonTree& value, std::int64_t& out);
Failure ReadJson(const JsonTree& value, double& out);
// Any value, held as a decode and encode would: object keys in ascending byte order, every number
// as a 64-bit floating-point value; null reads as null.
Failure ReadJson(const JsonTree& value, JsonAny& out);

// Writes a generic value as a decode and encode would (see `ReadJson` of `JsonAny`), whatever the
// order and number kinds it holds in memory.
void WriteCanonicalJson(JsonWriter& w, const JsonAny& value);

// The containers read one another, so all are declared before any is defined.
template <class T>
Failure ReadJson(const JsonTree& value, std::optional<T>& out);
template <class T>
Failure ReadJson(const JsonTree& value, std::shared_ptr<T>& out);
template <class T>
Failure ReadJson(const JsonTree& value, std::vector<T>& out);
template <class T>
Failure ReadJson(const JsonTree& value, std::map<std::string, T>& out);

template <class T>
Failure ReadJson(const JsonTree& value, std::optional<T>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  T element = out ? std::move(*out) : T{};
  Failure failure = ReadJson(value, element);
  out = std::move(element);
  return failure;
}

template <class T>
Failure ReadJson(const JsonTree& value, std::shared_ptr<T>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  auto element = std::make_shared<T>();
  if (out) *element = *out;
  Failure failure = ReadJson(value, *element);
  out = std::move(element);
  return failure;
}

template <class T>
Failure ReadJson(const JsonTree& value, std::vector<T>& out) {
  if (value.is_null()) {
    out.clear();
    return {};
  }
  if (!value.is_array()) return JsonKindMismatch(value, "list");
  std::vector<T> elements(value.size());
  for (std::size_t element_idx = 0; element_idx < value.size(); ++element_idx) {
    if (Failure failure = ReadJson(value[element_idx], elements[element_idx])) return failure;
  }
  out = std::move(elements);
  return {};
}

template <class T>
Failure ReadJson(const JsonTree& value, std::map<std::string, T>& out) {
  if (value.is_null()) {
    out.clear();
    return {};
  }
  if (!value.is_object()) return JsonKindMismatch(value, "map");
  std::map<std::string, T> entries;
  for (const auto& [key, element] : value.items()) {
    if (Failure failure = ReadJson(element, entries[key])) return failure;
  }
  out = std::move(entries);
  return {};
}

// Reads the members of one JSON object into a record, key by key. A null value reads nothing; a
// value that is not an object fails. The first failure is kept and later keys are skipped.
//
//   ObjectReader r(value, "Header");
//   r.Field("name", header.Name);
//   r.Field("value", header.Value);
//   return r.Done();
class ObjectReader {
 public:
  ObjectReader(const JsonTree& value, std::string_view record);

  // True when the object has `key` (null counts as present).
  bool Has(std::string_view key) const;

  template <class T>
  ObjectReader& Field(std::string_view key, T& out) {
    if (failure_ || object_ == nullptr) return *this;
    auto it = object_->find(key);
    if (it == object_->end()) return *this;
    if (Failure failure = ReadJson(*it, out)) failure_ = Errorf("%s.%s: %w", record_, key, failure);
    return *this;
  }

  // As `Field`: a member left out when empty reads the same way.
  template <class T>
  ObjectReader& OmitEmpty(std::string_view key, T& out) {
    return Field(key, out);
  }
  // As `Field`, for a generic value.
  ObjectReader& Any(std::string_view key, JsonAny& out) { return Field(key, out); }

  Failure Done() const { return failure_; }

 private:
  const JsonTree* object_ = nullptr;
  std::string record_;
  Failure failure_;
};

// Reads a whole JSON text into `out`.
template <class T>
Failure FromJson(std::string_view text, T& out) {
  auto parsed = ParseJsonText(text);
  if (!parsed) return parsed.error();
  return ReadJson(*parsed, out);
}

}  // namespace corvantis::common
