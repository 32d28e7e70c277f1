// The record JSON helpers (common/record-json.hpp) under the names the row records of this folder
// use, with the readers of the model records their JSON columns hold, and the JSON writer of a row
// record's `VisitRow` list (db/columns.hpp).
#pragma once

#include <string_view>

#include "common/record-json.hpp"
#include "db/columns.hpp"
#include "types/json-read.hpp"

namespace corvantis::db {

using common::EnsureList;
using common::FieldReader;
using common::FieldWriter;
using common::ReadObject;
using common::ReadRecord;
using common::WriteObject;
using common::WriteRecord;

// Writes each field of a row record's `VisitRow` list (db/columns.hpp) that is written to JSON.
class RowFieldWriter {
 public:
  explicit RowFieldWriter(common::JsonWriter& w) : fields_(w) {}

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
  RowFieldWriter& Any(std::string_view key, const common::JsonAny& value, const Column&) {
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
void WriteRow(common::JsonWriter& w, const Row& row) {
  w.BeginObject();
  RowFieldWriter fields(w);
  VisitRow(row, fields);
  w.EndObject();
}

}  // namespace corvantis::db
