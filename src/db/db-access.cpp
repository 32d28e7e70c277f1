// The table descriptions of the access records: roles, permissions, organisations, assignments.

#include "db/db-access.hpp"

namespace corvantis::db {
// Describes a table for a record that knows nothing of the database. The first call builds the
// static table with DescribeRow; later calls return a reference to that same object, so callers
// need not copy it. C++ runs the initialisation once, even when several threads make the first
// call together.
template <>
const Table& TableOf<types::Role>() {
  static const Table kTable = DescribeRow<types::Role>({.Record = "Role", .Name = "roles", .Alias = "role"});
  return kTable;
}

// The record is called `Permission2` while its table is "permissions", so `.Record` and `.Name`
// are given separately and neither can be derived from the other.
template <>
const Table& TableOf<types::Permission2>() {
  static const Table kTable = DescribeRow<types::Permission2>({.Record = "Permission2",
                                                               .Name = "permissions",
                                                               .Alias = "permission"});
  return kTable;
}

template <>
const Table& TableOf<types::Organisation>() {
  static const Table kTable = DescribeRow<types::Organisation>({.Record = "Organisation",
                                                                .Name = "organisations",
                                                                .Alias = "organisation"});
  return kTable;
}

template <>
const Table& TableOf<types::UserAssignment>() {
  static const Table kTable = DescribeRow<types::UserAssignment>({.Record = "UserAssignment",
                                                                  .Name = "user_assignments",
                                                                  .Alias = "user_assignment"});
  return kTable;
}

}  // namespace corvantis::db
