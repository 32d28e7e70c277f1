// One list of keys per record, walked by its JSON writer and by its readers.
//
// A record declares its keys once, with a free function beside it, found by argument-dependent
// lookup:
//
//   template <common::MaybeConst<Header> R, class V>
//   void VisitFields(R& r, V& v) {
//     v.Field("name", r.Name).Field("value", r.Value).Field("status", r.Status);
//   }
//
// The list is walked with a `FieldWriter` to write the record (`WriteRecord`), with a
// `FieldReader` to read it back from JSON this program wrote (`ReadRecord`, the exact key rule of
// common/json-reader.hpp), and by common/json-fold-decoder.hpp to read a document from outside
// (its own key rule). A key added to the list is thus written and read alike.
//
// The words of a list:
//   Field(key, member)      written always; read by every reader.
//   OmitEmpty(key, member)  written unless absent (a null pointer, an empty optional) or an empty
//                           list; read as `Field`.
//   Any(key, member)        a generic value (`JsonAny`), written as a decode and encode would.
//   Loaded(key, member)     a record loaded beside this one: written when not null, never read.
//
// A row record's list (`VisitRow`, common/row-list.hpp and db/columns.hpp) adds a `Column` to each
// entry and a word `Hidden(member, column)` for a column never written to JSON; `WriteRow` writes
// such a list.
//
// Use this header for a record whose JSON keys are fixed by the record; the kinds of values it
// writes and reads are those of common/json-writer.hpp and common/json-reader.hpp.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/failure.hpp"
#include "common/json-reader.hpp"
#include "common/json-writer.hpp"
#include "common/row-list.hpp"
#include "common/type-traits.hpp"

namespace corvantis::common {

// Writes each visited field as one member of the object being written.
class FieldWriter {
 public:
  explicit FieldWriter(JsonWriter& w) : w_(w) {}

  // The keys are the list's own texts, which need no escaping.
  template <class T>
  FieldWriter& Field(std::string_view key, const T& value) {
    WritePlainMember(w_, key, value);
    return *this;
  }
  template <class T>
  FieldWriter& OmitEmpty(std::string_view key, const T& value) {
    if (!IsEmptyValue(value)) Field(key, value);
    return *this;
  }
  FieldWriter& Any(std::string_view key, const JsonAny& value) {
    w_.PlainKey(key);
    WriteCanonicalJson(w_, value);
    return *this;
  }
  template <class T>
  FieldWriter& Loaded(std::string_view key, const std::shared_ptr<T>& value) {
    if (value) Field(key, value);
    return *this;
  }

 private:
  template <class T>
  static bool IsEmptyValue(const T& value) {
    if constexpr (IsVector<T>::value) {
      return value.empty();
    } else if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
      return !value || IsEmptyValue(*value);
    } else {
      return false;
    }
  }

  JsonWriter& w_;
};

// Reads each visited field from one JSON object, under the rules of `ObjectReader`: keys match
// exactly, an absent key leaves its member unchanged, unknown keys are skipped.
class FieldReader {
 public:
  FieldReader(const JsonTree& value, std::string_view record) : reader_(value, record) {}

  template <class T>
  FieldReader& Field(std::string_view key, T& out) {
    reader_.Field(key, out);
    return *this;
  }
  template <class T>
  FieldReader& OmitEmpty(std::string_view key, T& out) {
    reader_.OmitEmpty(key, out);
    return *this;
  }
  FieldReader& Any(std::string_view key, JsonAny& out) {
    reader_.Any(key, out);
    return *this;
  }
  template <class T>
  FieldReader& Loaded(std::string_view, T&) {
    return *this;
  }

  bool Has(std::string_view key) const { return reader_.Has(key); }
  Failure Done() const { return reader_.Done(); }

 private:
  ObjectReader reader_;
};

// Writes `record` as one object through `visit(record, fields)`.
template <class R, class Visit>
void WriteObject(JsonWriter& w, const R& record, Visit visit) {
  w.BeginObject();
  FieldWriter fields(w);
  visit(record, fields);
  w.EndObject();
}

// Reads `record` from one object through `visit(record, fields)`; `name` starts the failure texts.
template <class R, class Visit>
Failure ReadObject(const JsonTree& value, std::string_view name, R& record, Visit visit) {
  FieldReader fields(value, name);
  visit(record, fields);
  return fields.Done();
}

// Writes `record` as one object through its `VisitFields`.
template <class R>
void WriteRecord(JsonWriter& w, const R& record) {
  WriteObject(w, record, [](const R& r, FieldWriter& fields) { VisitFields(r, fields); });
}

// Reads `record` from one object through its `VisitFields`.
template <class R>
Failure ReadRecord(const JsonTree& value, std::string_view name, R& record) {
  return ReadObject(value, name, record, [](R& r, FieldReader& fields) { VisitFields(r, fields); });
}

// Writes each field of a row record's `VisitRow` list that is written to JSON: `Field`,
// `OmitEmpty` and `Any` as `FieldWriter` writes them; `Hidden` never.
class RowFieldWriter {
 public:
  explicit RowFieldWriter(JsonWriter& w) : fields_(w) {}

  template <class T>
  RowFieldWriter& Field(std::string_view key, const T& value, const Column&) {
    fields_.Field(key, value);
    return *this;
  }
  template <class T>
  RowFieldWriter& OmitEmpty(std::string_view key, const T& value, const Column&) {
    fields_.OmitEmpty(key, value);
    return *this;
  }
  RowFieldWriter& Any(std::string_view key, const JsonAny& value, const Column&) {
    fields_.Any(key, value);
    return *this;
  }
  template <class T>
  RowFieldWriter& Hidden(const T&, const Column&) {
    return *this;
  }

 private:
  FieldWriter fields_;
};

// Writes a row record as one object through its `VisitRow` list.
template <class Row>
void WriteRow(JsonWriter& w, const Row& row) {
  w.BeginObject();
  RowFieldWriter fields(w);
  VisitRow(row, fields);
  w.EndObject();
}

// Makes an absent list an empty one, so JSON shows [] rather than null.
template <class T>
void EnsureList(std::optional<std::vector<T>>& list) {
  if (!list) list.emplace();
}

}  // namespace corvantis::common
