// The fields of every row record, in the order of its table description (db/columns.hpp), for
// the PostgreSQL query builder (db/query.hpp): `VisitRowFields(row, v)` calls `v(field, member)`
// once per described field, relations and in-memory fields included. The builder pairs each
// member with its `Column` by the field's name.
//
// A record with a `VisitRow` list gets its `VisitRowFields` from that list, so both come from the
// one list; a record described by a constant array of columns declares its own overload here,
// naming the same fields in the same order (a test checks that the two agree).
#pragma once

#include <string_view>
#include <type_traits>

#include "db/columns.hpp"
#include "db/db-access.hpp"
#include "db/db-content.hpp"
#include "db/db-workspace.hpp"

namespace corvantis::db {

// Hands each entry of a `VisitRow` list to a query builder's visitor as (field, member).
template <class V>
class RowFieldVisit {
 public:
  explicit RowFieldVisit(V& visit) : visit_(visit) {}

  template <class T>
  RowFieldVisit& Field(std::string_view, T& member, const Column& column) {
    visit_(column.Field, member);
    return *this;
  }
  template <class T>
  RowFieldVisit& OmitEmpty(std::string_view, T& member, const Column& column) {
    visit_(column.Field, member);
    return *this;
  }
  template <class T>
  RowFieldVisit& Any(std::string_view, T& member, const Column& column) {
    visit_(column.Field, member);
    return *this;
  }
  template <class T>
  RowFieldVisit& Hidden(T& member, const Column& column) {
    visit_(column.Field, member);
    return *this;
  }

 private:
  V& visit_;
};

template <class Row, class V>
  requires requires(Row& row, RowFieldVisit<std::remove_reference_t<V>>& fields) { VisitRow(row, fields); }
void VisitRowFields(Row& row, V&& v) {
  RowFieldVisit<std::remove_reference_t<V>> fields(v);
  VisitRow(row, fields);
}

}  // namespace corvantis::db
