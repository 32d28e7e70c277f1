// The PostgreSQL tables of the access records: roles, the permission catalogue, organisations and
// user assignments. The records themselves are model records (types/), which do not reach the
// database layer; their table descriptions are the specialisations of `TableOf` below instead of a
// `Describe()` on the record. A role lists its columns beside its JSON keys in its own header
// (types/role.hpp); the other three are listed here. Include this header to use
// `TableOf<types::Role>()` and the like.
#pragma once

#include "db/columns.hpp"
#include "types/organisation.hpp"
#include "types/permission.hpp"
#include "types/role.hpp"
#include "types/user-assignment.hpp"

namespace corvantis::db {

// Table "roles": soft-deleted on deleted_at; the inheritance switches are written even when false;
// `Inherited` and `Type` are read from a listing's result columns of those names.
template <>
const Table& TableOf<types::Role>();
// Table "permissions": soft-deleted on deleted_at.
template <>
const Table& TableOf<types::Permission2>();
// Table "organisations": the accept_internal_users_from array column, the JSON columns
// accept_external_users_from and workspace_settings; `Storage` is no column.
template <>
const Table& TableOf<types::Organisation>();
// Table "user_assignments": the array columns role_ids and group_ids, the three switches written
// even when false; `Updated` is no column.
template <>
const Table& TableOf<types::UserAssignment>();

template <common::MaybeConst<types::Permission2> R, class V>
void VisitRow(R& r, V& v) {
  v.Hidden(r.ID, {.Field = "ID", .Name = "id"});
  v.Hidden(r.Name, {.Field = "Name", .Name = "name"});
  v.Hidden(r.Code, {.Field = "Code", .Name = "code"});
  v.Hidden(r.Description, {.Field = "Description", .Name = "description"});
  v.Hidden(r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  v.Hidden(r.UpdatedAt, {.Field = "UpdatedAt", .Name = "updated_at"});
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
}

template <common::MaybeConst<types::Organisation> R, class V>
void VisitRow(R& r, V& v) {
  v.Hidden(r.ID, {.Field = "ID", .Name = "id"});
  v.Hidden(r.Name, {.Field = "Name", .Name = "name"});
  v.Hidden(r.ParentID, {.Field = "ParentID", .Name = "parent_id"});
  v.Hidden(r.AcceptExternalUsers, {.Field = "AcceptExternalUsers", .Name = "accept_external_users"});
  v.Hidden(r.AcceptInternalUsers, {.Field = "AcceptInternalUsers", .Name = "accept_internal_users"});
  v.Hidden(r.AcceptInternalUsersFrom,
           {.Field = "AcceptInternalUsersFrom", .Name = "accept_internal_users_from", .Array = true});
  v.Hidden(r.AcceptExternalUsersFrom,
           {.Field = "AcceptExternalUsersFrom", .Name = "accept_external_users_from", .Json = true});
  v.Hidden(r.WorkspaceSettings, {.Field = "WorkspaceSettings", .Name = "workspace_settings", .Json = true});
  v.Hidden(r.DefaultWorkspaceCreatorRoleID,
           {.Field = "DefaultWorkspaceCreatorRoleID", .Name = "default_workspace_creator_role_id"});
  v.Hidden(r.DefaultUserRoleID, {.Field = "DefaultUserRoleID", .Name = "default_user_role_id"});
  v.Hidden(r.Storage, {.Field = "Storage", .NotAColumn = true});
}

template <common::MaybeConst<types::UserAssignment> R, class V>
void VisitRow(R& r, V& v) {
  v.Hidden(r.ID, {.Field = "ID", .Name = "id"});
  v.Hidden(r.UserID, {.Field = "UserID", .Name = "user_id"});
  v.Hidden(r.WorkspaceID, {.Field = "WorkspaceID", .Name = "workspace_id"});
  v.Hidden(r.OrganisationID, {.Field = "OrganisationID", .Name = "organisation_id"});
  // Text arrays: the identifiers are ULIDs.
  v.Hidden(r.RoleIDs, {.Field = "RoleIDs", .Name = "role_ids", .Array = true});
  v.Hidden(r.GroupIDs, {.Field = "GroupIDs", .Name = "group_ids", .Array = true});
  v.Hidden(r.InheritAssignments,
           {.Field = "InheritAssignments", .Name = "inherit_assignments", .WrittenEvenWhenZero = true});
  v.Hidden(r.CascadeOrganisationAssignments,
           {.Field = "CascadeOrganisationAssignments",
            .Name = "cascade_organisation_assignments",
            .WrittenEvenWhenZero = true});
  v.Hidden(r.CascadeWorkspaceAssignments,
           {.Field = "CascadeWorkspaceAssignments",
            .Name = "cascade_workspace_assignments",
            .WrittenEvenWhenZero = true});
  v.Hidden(r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  v.Hidden(r.Email, {.Field = "Email", .Name = "email"});
  v.Hidden(r.Revision, {.Field = "Revision", .Name = "revision"});
  v.Hidden(r.Updated, {.Field = "Updated", .NotAColumn = true});
}

}  // namespace corvantis::db
