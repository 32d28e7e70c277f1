// How one field of a row record's one field list (`VisitRow`, described in db/columns.hpp) lies
// in its table: `Column`. The list's JSON writer is `WriteRow` (common/record-json.hpp).
//
// It sits below the model so that a model record of types/ whose JSON its own folder writes (a
// role) can list its columns beside its JSON keys, in the one list that the database layer walks
// for the table description and the query fields. Use db/columns.hpp for everything else about
// tables; this header knows no table, no query and no JSON.
#pragma once

#include <string_view>

namespace corvantis::common {

enum class RelationKind {
  kNone,
  // The field holds the one row of `Related` whose id equals this row's column `JoinColumn`.
  kHasOne,
  // The field holds the rows of `Related` whose column `JoinColumn` equals this row's id.
  kHasMany,
};

// One field of a row record. A field is either a stored column (`Name` set), a relation
// (`Relation` set, filled only when a query asks for it) or kept in memory and JSON only
// (`NotAColumn`).
struct Column {
  // The record's field, spelled as in the record.
  std::string_view Field = {};
  // The column; empty for relations and for fields that are not columns.
  std::string_view Name = {};
  // An identifier stored as an integer rather than as its raw text.
  bool IntegerID = false;
  // A PostgreSQL array.
  bool Array = false;
  // A record, list or map kept as JSON text written by the JSON writer (identifiers inside in
  // public form, identifiers as map keys raw).
  bool Json = false;
  // Written on insert and update even when empty, zero or false; every other column writes such a
  // value as no value (the column's default on insert, NULL on update).
  bool WrittenEvenWhenZero = false;
  // Exists only in memory and in JSON.
  bool NotAColumn = false;
  // Deleting the row sets this time instead of removing the row; every read skips rows where it
  // is set.
  bool SoftDelete = false;
  // Not a column of the table: never written, but read from a query's result column named `Name`
  // when the query gives one (a listing that computes the value).
  bool ScanOnly = false;
  RelationKind Relation = RelationKind::kNone;
  // The table of the related rows.
  std::string_view Related = {};
  // Has-one: this row's column holding the related id; has-many: the related rows' column holding
  // this row's id. Empty for a relation no query can join.
  std::string_view JoinColumn = {};

  bool IsStored() const { return !Name.empty() && !ScanOnly; }
};

// The soft-delete column every row of this service has.
inline constexpr Column kDeletedAtColumn{.Field = "DeletedAt", .Name = "deleted_at", .SoftDelete = true};

}  // namespace corvantis::common
