/*
 * Pins the metadata of the access-control tables: roles, permissions, organisations and user
 * assignments. One table-driven test compares each table's names, stored columns and marks with
 * hand-written lists in field order, so reordering fields fails too. A second test covers role
 * fields that can be read from a query result but are not stored. Unlike permissions and roles,
 * two of these tables have no soft-delete column, and their rows are removed outright.
 */
#include "db/db-access.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace corvantis::db {
namespace {

using Names = std::vector<std::string_view>;

// The columns of `table` that carry `mark`, in field order.
template <class Mark>
Names ColumnsWith(const Table& table, Mark mark) {
  // Collects views, not copies, of the field names, so the table must outlive the result.
  Names names;
  for (const Column& column : table.Columns) {
    if (mark(column)) names.push_back(column.Field);
  }
  return names;
}

TEST(AccessTables, DescribeTheirTablesColumnsAndMarks) {
  struct Case {
    const Table& table;
    std::string_view name;
    std::string_view alias;
    // Holds column names such as role_ids, whereas the mark lists below hold field names such as
    // RoleIDs, because ColumnsWith collects Field.
    Names stored;
    std::string_view soft_delete;  // empty: rows are removed
    Names arrays;
    Names json;
    Names written_even_when_false;
    Names not_columns;  // in memory and JSON only, or read from a listing
  };
  const Case kCases[] = {
      {TableOf<types::Role>(),
       "roles",
       "role",
       {"id", "revision", "name", "description", "workspace_id", "organisation_id", "permissions", "created_at",
        "updated_at", "deleted_at", "pre_defined", "legacy_id", "is_organisation_inheritable",
        "is_workspace_inheritable"},
       "deleted_at",
       {"Permissions"},
       {},
       {"IsOrganisationInheritable", "IsWorkspaceInheritable"},
       {"Inherited", "Type"}},
      {TableOf<types::Permission2>(),
       "permissions",
       "permission",
       {"id", "name", "code", "description", "created_at", "updated_at", "deleted_at"},
       "deleted_at",
       {},
       {},
       {},
       {}},
      {TableOf<types::Organisation>(),
       "organisations",
       "organisation",
       {"id", "name", "parent_id", "accept_external_users", "accept_internal_users", "accept_internal_users_from",
        "accept_external_users_from", "workspace_settings", "default_workspace_creator_role_id",
        "default_user_role_id"},
       "",
       {"AcceptInternalUsersFrom"},
       {"AcceptExternalUsersFrom", "WorkspaceSettings"},
       {},
       {"Storage"}},
      {TableOf<types::UserAssignment>(),
       "user_assignments",
       "user_assignment",
       {"id", "user_id", "workspace_id", "organisation_id", "role_ids", "group_ids", "inherit_assignments",
        "cascade_organisation_assignments", "cascade_workspace_assignments", "created_at", "email", "revision"},
       "",
       {"RoleIDs", "GroupIDs"},
       {},
       {"InheritAssignments", "CascadeOrganisationAssignments", "CascadeWorkspaceAssignments"},
       {"Updated"}},
  };
  for (const Case& c : kCases) {
    // Adds the table name to each failure in this round, since the expectations below carry no
    // message of their own.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.table.Name, c.name);
    EXPECT_EQ(c.table.Alias, c.alias);
    EXPECT_EQ(c.table.ColumnNames(), c.stored);
    const Column* soft_delete = c.table.SoftDeleteColumn();
    // A table without a soft-delete column gives null, which is turned into an empty view so that
    // it can match the empty entry in the case.
    EXPECT_EQ(soft_delete == nullptr ? std::string_view() : soft_delete->Name, c.soft_delete);
    EXPECT_EQ(ColumnsWith(c.table, [](const Column& column) { return column.Array; }), c.arrays);
    EXPECT_EQ(ColumnsWith(c.table, [](const Column& column) { return column.Json; }), c.json);
    EXPECT_EQ(ColumnsWith(c.table, [](const Column& column) { return column.WrittenEvenWhenZero; }),
              c.written_even_when_false);
    // Asks IsStored instead of one particular mark, so it also catches scan-only fields such as
    // Inherited and Type of a role.
    EXPECT_EQ(ColumnsWith(c.table, [](const Column& column) { return !column.IsStored(); }), c.not_columns);
  }
}

TEST(AccessTables, RoleListingValuesAreReadFromResultColumnsButNeverWritten) {
  const Table& roles = TableOf<types::Role>();
  for (std::string_view name : {"inherited", "type"}) {
    // FindColumn must find these although ColumnNames leaves them out: a result column is matched
    // to its field by this name, while writes go by what is stored.
    const Column* column = roles.FindColumn(name);
    ASSERT_NE(column, nullptr) << name;
    EXPECT_TRUE(column->ScanOnly) << name;
    EXPECT_FALSE(column->IsStored()) << name;
  }
  EXPECT_EQ(roles.FindColumn("inherited"), roles.Find("Inherited"));
  EXPECT_EQ(roles.FindColumn("type"), roles.Find("Type"));
  // A field kept in memory only has no result column to be read from.
  EXPECT_EQ(TableOf<types::Organisation>().FindColumn("storage"), nullptr);
}

}  // namespace
}  // namespace corvantis::db
