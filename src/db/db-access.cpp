#include "db/db-access.hpp"

namespace corvantis::db {
namespace {

constexpr Column kRoleColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "Revision", .Name = "revision"},
    {.Field = "Name", .Name = "name"},
    {.Field = "Description", .Name = "description"},
    {.Field = "WorkspaceID", .Name = "workspace_id"},
    {.Field = "OrganisationID", .Name = "organisation_id"},
    {.Field = "Permissions", .Name = "permissions", .Array = true},
    {.Field = "CreatedAt", .Name = "created_at"},
    {.Field = "UpdatedAt", .Name = "updated_at"},
    kDeletedAtColumn,
    {.Field = "PreDefined", .Name = "pre_defined"},
    // Set by the role listing from a computed result column.
    {.Field = "Inherited", .Name = "inherited", .ScanOnly = true},
    {.Field = "LegacyID", .Name = "legacy_id"},
    {.Field = "IsOrganisationInheritable", .Name = "is_organisation_inheritable", .WrittenEvenWhenZero = true},
    {.Field = "IsWorkspaceInheritable", .Name = "is_workspace_inheritable", .WrittenEvenWhenZero = true},
    {.Field = "Type", .Name = "type", .ScanOnly = true},
};

constexpr Column kPermissionColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "Name", .Name = "name"},
    {.Field = "Code", .Name = "code"},
    {.Field = "Description", .Name = "description"},
    {.Field = "CreatedAt", .Name = "created_at"},
    {.Field = "UpdatedAt", .Name = "updated_at"},
    kDeletedAtColumn,
};

constexpr Column kOrganisationColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "Name", .Name = "name"},
    {.Field = "ParentID", .Name = "parent_id"},
    {.Field = "AcceptExternalUsers", .Name = "accept_external_users"},
    {.Field = "AcceptInternalUsers", .Name = "accept_internal_users"},
    {.Field = "AcceptInternalUsersFrom", .Name = "accept_internal_users_from", .Array = true},
    {.Field = "AcceptExternalUsersFrom", .Name = "accept_external_users_from", .Json = true},
    {.Field = "WorkspaceSettings", .Name = "workspace_settings", .Json = true},
    {.Field = "DefaultWorkspaceCreatorRoleID", .Name = "default_workspace_creator_role_id"},
    {.Field = "DefaultUserRoleID", .Name = "default_user_role_id"},
    {.Field = "Storage", .NotAColumn = true},
};

constexpr Column kUserAssignmentColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "UserID", .Name = "user_id"},
    {.Field = "WorkspaceID", .Name = "workspace_id"},
    {.Field = "OrganisationID", .Name = "organisation_id"},
    // Text arrays: the identifiers are ULIDs.
    {.Field = "RoleIDs", .Name = "role_ids", .Array = true},
    {.Field = "GroupIDs", .Name = "group_ids", .Array = true},
    {.Field = "InheritAssignments", .Name = "inherit_assignments", .WrittenEvenWhenZero = true},
    {.Field = "CascadeOrganisationAssignments", .Name = "cascade_organisation_assignments", .WrittenEvenWhenZero = true},
    {.Field = "CascadeWorkspaceAssignments", .Name = "cascade_workspace_assignments", .WrittenEvenWhenZero = true},
    {.Field = "CreatedAt", .Name = "created_at"},
    {.Field = "Email", .Name = "email"},
    {.Field = "Revision", .Name = "revision"},
    {.Field = "Updated", .NotAColumn = true},
};

}  // namespace

template <>
const Table& TableOf<types::Role>() {
  static constexpr Table kTable{.Record = "Role",
                                .Name = "roles",
                                .Alias = "role",
                                .ExtraColumnsIgnored = true,
                                .Columns = kRoleColumns};
  return kTable;
}

template <>
const Table& TableOf<types::Permission2>() {
  static constexpr Table kTable{.Record = "Permission2",
                                .Name = "permissions",
                                .Alias = "permission",
                                .ExtraColumnsIgnored = true,
                                .Columns = kPermissionColumns};
  return kTable;
}

template <>
const Table& TableOf<types::Organisation>() {
  static constexpr Table kTable{.Record = "Organisation",
                                .Name = "organisations",
                                .Alias = "organisation",
                                .ExtraColumnsIgnored = true,
                                .Columns = kOrganisationColumns};
  return kTable;
}

template <>
const Table& TableOf<types::UserAssignment>() {
  static constexpr Table kTable{.Record = "UserAssignment",
                                .Name = "user_assignments",
                                .Alias = "user_assignment",
                                .ExtraColumnsIgnored = true,
                                .Columns = kUserAssignmentColumns};
  return kTable;
}

}  // namespace corvantis::db
