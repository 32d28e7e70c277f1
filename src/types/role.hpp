// `Role`: a named set of permission codes assigned to users of an organisation or a workspace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/row-list.hpp"
#include "common/type-traits.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/list.hpp"
#include "types/time.hpp"

namespace corvantis::common {
class JsonWriter;
class XClock;
}

namespace corvantis::types {

struct Role {
  types::ID ID;
  std::int64_t Revision = 0;
  std::string Name;
  std::string Description;
  std::optional<types::ID> WorkspaceID;
  std::optional<types::ID> OrganisationID;
  // Permission codes of the catalogue.
  List<std::string> Permissions;
  Time CreatedAt;
  Time UpdatedAt;
  Time DeletedAt;  // never written
  bool PreDefined = false;
  bool Inherited = false;  // not stored: set by the role listing
  std::optional<std::string> LegacyID;
  bool IsOrganisationInheritable = false;
  bool IsWorkspaceInheritable = false;
  RoleType Type;  // not stored: set by the role listing
};

// A role's one field list (common/row-list.hpp): its JSON keys and its columns of the table
// "roles", walked by the JSON writer below and by the database layer (db/db-access.hpp). The
// deletion time is never written to JSON; the inheritance switches are written to the table even
// when false; `Inherited` and `Type` are set by the role listing from computed result columns.
template <common::MaybeConst<Role> R, class V>
void VisitRow(R& r, V& v) {
  v.Field("id", r.ID, {.Field = "ID", .Name = "id"});
  v.Field("revision", r.Revision, {.Field = "Revision", .Name = "revision"});
  v.Field("name", r.Name, {.Field = "Name", .Name = "name"});
  v.Field("description", r.Description, {.Field = "Description", .Name = "description"});
  v.Field("workspaceId", r.WorkspaceID, {.Field = "WorkspaceID", .Name = "workspace_id"});
  v.Field("organisationId", r.OrganisationID, {.Field = "OrganisationID", .Name = "organisation_id"});
  v.Field("permissions", r.Permissions, {.Field = "Permissions", .Name = "permissions", .Array = true});
  v.Field("createdAt", r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  v.Field("updatedAt", r.UpdatedAt, {.Field = "UpdatedAt", .Name = "updated_at"});
  v.Hidden(r.DeletedAt, common::kDeletedAtColumn);
  v.Field("preDefined", r.PreDefined, {.Field = "PreDefined", .Name = "pre_defined"});
  v.Field("inherited", r.Inherited, {.Field = "Inherited", .Name = "inherited", .ScanOnly = true});
  v.Field("legacyId", r.LegacyID, {.Field = "LegacyID", .Name = "legacy_id"});
  v.Field("isOrganisationInheritable", r.IsOrganisationInheritable,
          {.Field = "IsOrganisationInheritable", .Name = "is_organisation_inheritable", .WrittenEvenWhenZero = true});
  v.Field("isWorkspaceInheritable", r.IsWorkspaceInheritable,
          {.Field = "IsWorkspaceInheritable", .Name = "is_workspace_inheritable", .WrittenEvenWhenZero = true});
  v.Field("type", r.Type, {.Field = "Type", .Name = "type", .ScanOnly = true});
}

void WriteJson(common::JsonWriter& writer, const Role& role);

// The four roles built into the program. Each has `PreDefined` set, revision 0, no workspace,
// organisation or legacy identifier, both inheritance switches off, an empty role type and zero
// update and deletion times. Only the Owner carries permission codes ("*:*",
// "collections_extra:view_all"); the others hold an empty (not null) list.
//
// The records are built during static initialisation with a zero creation time; the wiring gives
// them their creation times from its clock at start (`StampPredefinedRoles`), and they are
// read-only afterwards.
const Role& RoleOwner();
const Role& RoleAdmin();
const Role& RoleUser();
const Role& RoleGuest();
// The four predefined roles in the order Owner, Admin, User, Guest.
const std::vector<const Role*>& AllPredefinedRoles();

// Sets the creation times of the predefined roles from `clock`, one reading per role in the order
// Owner, Guest, User, Admin. For start-up wiring and tests only: call it before anything reads
// the roles concurrently.
void StampPredefinedRoles(const common::XClock& clock);

}  // namespace corvantis::types
