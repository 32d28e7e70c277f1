// `Role`: a named set of permission codes assigned to users of an organisation or a workspace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/list.hpp"
#include "types/time.hpp"

namespace corvantis::common {
class JsonWriter;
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
  bool Inherited = false;
  std::optional<std::string> LegacyID;
  bool IsOrganisationInheritable = false;
  bool IsWorkspaceInheritable = false;
  RoleType Type;
};

// {"id", "revision", "name", "description", "workspaceId", "organisationId", "permissions",
// "createdAt", "updatedAt", "preDefined", "inherited", "legacyId", "isOrganisationInheritable",
// "isWorkspaceInheritable", "type"}.
void WriteJson(common::JsonWriter& writer, const Role& role);

}  // namespace corvantis::types
