// How a row record lies in its PostgreSQL table: the table's name, and for every field of the
// record its column and the marks the PostgreSQL layer acts on when it reads, inserts, updates or
// deletes a row.
//
// A row record lists its fields once, beside the record, with a `VisitRow` found by
// argument-dependent lookup (a model record of types/ whose JSON writer walks the list too, such
// as a role, declares it in its own header; the other model records' lists are declared in this
// folder, before db/row-fields.hpp): per field its JSON key, the member and its `Column`, in the
// record's order.
//
//   template <common::MaybeConst<Template> R, class V>
//   void VisitRow(R& r, V& v) {
//     v.Field("id", r.ID, {.Field = "ID", .Name = "id"});
//     v.Any("settings", r.Settings, {.Field = "Settings", .Name = "settings", .Json = true});
//     v.Hidden(r.DeletedAt, kDeletedAtColumn);
//     v.Field("references", r.References, {.Field = "References", .NotAColumn = true});
//   }
//
// `Field`, `OmitEmpty` and `Any` are written to JSON as common/record-json.hpp writes them;
// `Hidden` is never written to JSON. The list is walked for the table description
// (`DescribeRow`, below), for the query builder's fields (`VisitRowFields`, db/row-fields.hpp) and
// for the JSON writer (`WriteRow`, db/json-fields.hpp). The record's static `Describe()` (or its
// `TableOf` specialisation) names the table:
//
//   const db::Table& Template::Describe() {
//     static const db::Table kTable =
//         db::DescribeRow<Template>({.Record = "Template", .Name = "templates", .Alias = "template"});
//     return kTable;
//   }
//
// A record may instead give `Describe()` a constant array of `Column`s and a `VisitRowFields`
// overload of its own that names the same fields in the same order.
#pragma once

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/row-list.hpp"
#include "common/type-traits.hpp"

namespace corvantis::db {

// The words of a field list and the description of one field live below the model, so that a
// model record of types/ can list its own columns (common/row-list.hpp).
using common::Column;
using common::kDeletedAtColumn;
using common::RelationKind;

struct Table {
  // The record's name.
  std::string_view Record = {};
  // The table, plural ("global_values").
  std::string_view Name = {};
  // The singular a query calls a row by ("global_value").
  std::string_view Alias = {};
  std::span<const Column> Columns = {};

  // The field's description; null when the record has no such field.
  const Column* Find(std::string_view field) const;
  // The description of the column named `name`; null when no field is stored there.
  const Column* FindColumn(std::string_view name) const;
  // The soft-delete column; null when deleting removes rows.
  const Column* SoftDeleteColumn() const;
  // The stored columns in field order (relations and in-memory fields left out).
  std::vector<std::string_view> ColumnNames() const;
};

// Collects the columns of a row record's `VisitRow` list, in order.
class ColumnCollector {
 public:
  template <class T>
  ColumnCollector& Field(std::string_view, const T&, const Column& column) {
    columns_.push_back(column);
    return *this;
  }
  template <class T>
  ColumnCollector& OmitEmpty(std::string_view, const T&, const Column& column) {
    columns_.push_back(column);
    return *this;
  }
  template <class T>
  ColumnCollector& Any(std::string_view, const T&, const Column& column) {
    columns_.push_back(column);
    return *this;
  }
  template <class T>
  ColumnCollector& Hidden(const T&, const Column& column) {
    columns_.push_back(column);
    return *this;
  }

  std::vector<Column> Take() && { return std::move(columns_); }

 private:
  std::vector<Column> columns_;
};

// `table` with the columns of `Row`'s `VisitRow` list; they live as long as the program.
template <class Row>
Table DescribeRow(Table table) {
  static const std::vector<Column> kColumns = [] {
    ColumnCollector collector;
    const Row row{};
    VisitRow(row, collector);
    return std::move(collector).Take();
  }();
  table.Columns = kColumns;
  return table;
}

// The description of the row record `Row`: its `Describe()`. A record that must not know this
// layer (a model record of types/) gets a specialisation instead (db/db-access.hpp).
template <class Row>
const Table& TableOf() {
  return Row::Describe();
}

}  // namespace corvantis::db
