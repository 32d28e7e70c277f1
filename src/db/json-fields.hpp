// One list of keys per record serves both its JSON writer and its reader: a record's fields are
// visited with a `FieldWriter` to write them, or with a `common::ObjectReader` to read them.
//
//   template <class R, class V>
//   void VisitHeader(R& header, V& v) {
//     v.Field("name", header.Name).Field("value", header.Value);
//   }
//
// Use it for a record whose writer and reader should walk one key list, so that a key cannot be
// added to one and forgotten in the other; the kinds of values it reads and writes are those of
// common/json-writer.hpp and common/json-reader.hpp.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/json-reader.hpp"
#include "common/json-writer.hpp"
#include "types/json-read.hpp"

namespace corvantis::db {

// Writes each visited field as one member of the object being written.
class FieldWriter {
 public:
  explicit FieldWriter(common::JsonWriter& w) : w_(w) {}

  template <class T>
  FieldWriter& Field(std::string_view key, const T& value) {
    common::WriteField(w_, key, value);
    return *this;
  }
  // Left out when absent (and, for a list, when empty).
  template <class T>
  FieldWriter& OmitEmpty(std::string_view key, const std::optional<T>& value) {
    if (value && !IsEmptyValue(*value)) Field(key, value);
    return *this;
  }
  // Any JSON value, written as a decode and encode would.
  FieldWriter& Any(std::string_view key, const common::JsonAny& value) {
    w_.Key(key);
    common::WriteCanonicalJson(w_, value);
    return *this;
  }

 private:
  template <class T>
  static bool IsEmptyValue(const T&) {
    return false;
  }
  template <class T>
  static bool IsEmptyValue(const std::vector<T>& list) {
    return list.empty();
  }

  common::JsonWriter& w_;
};

// Writes `record` as one object through `visit`.
template <class R, class Visit>
void WriteObject(common::JsonWriter& w, const R& record, Visit visit) {
  w.BeginObject();
  FieldWriter fields(w);
  visit(record, fields);
  w.EndObject();
}

// Reads `record` from one object through `visit`.
template <class R, class Visit>
common::Failure ReadObject(const common::JsonTree& value, std::string_view name, R& record, Visit visit) {
  common::ObjectReader fields(value, name);
  visit(record, fields);
  return fields.Done();
}

// Makes an absent list an empty one, so JSON shows [] rather than null.
template <class T>
void EnsureList(std::optional<std::vector<T>>& list) {
  if (!list) list.emplace();
}

}  // namespace corvantis::db
