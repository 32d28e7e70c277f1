// The inputs of the role operations: creating or changing a role, listing roles, deleting one.
//
// Members that a caller may leave out are null; the role services decide what a null means.
#pragma once

#include <optional>
#include <string>

#include "types/id.hpp"
#include "types/list.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

struct RoleInput {
  std::optional<types::ID> RoleID;
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  // Permission codes of the catalogue.
  List<std::string> Permissions;
  std::optional<types::ID> WorkspaceID;
  std::optional<types::ID> OrganisationID;
  std::optional<bool> IsOrganisationInheritable;
  std::optional<bool> IsWorkspaceInheritable;
};

// {"roleId", "name", "description", "permissions", "workspaceId", "organisationId",
// "isOrganisationInheritable", "isWorkspaceInheritable"}.
void WriteJson(common::JsonWriter& writer, const RoleInput& input);

struct RolesInput {
  std::optional<types::ID> WorkspaceID;
  std::optional<types::ID> OrganisationID;
  std::optional<types::ID> RoleID;
};

// {"workspaceId", "organisationId", "roleId"}.
void WriteJson(common::JsonWriter& writer, const RolesInput& input);

struct DeleteRoleInput {
  types::ID RoleID;
  std::optional<types::ID> WorkspaceID;
  std::optional<types::ID> OrganisationID;
};

// {"roleId", "workspaceId", "organisationId"}.
void WriteJson(common::JsonWriter& writer, const DeleteRoleInput& input);

}  // namespace corvantis::types
