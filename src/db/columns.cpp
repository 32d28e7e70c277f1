// Definitions for columns.hpp: a table's columns found by field or by name, and its soft-delete one.

#include "db/columns.hpp"

namespace corvantis::db {

const Column* Table::Find(std::string_view field) const {
  for (const Column& column : Columns) {
    if (column.Field == field) return &column;
  }
  return nullptr;
}

const Column* Table::FindColumn(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const Column& column : Columns) {
    if (column.Name == name) return &column;
  }
  return nullptr;
}

const Column* Table::SoftDeleteColumn() const {
  for (const Column& column : Columns) {
    if (column.SoftDelete) return &column;
  }
  return nullptr;
}

std::vector<std::string_view> Table::ColumnNames() const {
  std::vector<std::string_view> names;
  for (const Column& column : Columns) {
    if (column.IsStored()) names.push_back(column.Name);
  }
  return names;
}

}  // namespace corvantis::db
