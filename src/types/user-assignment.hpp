// `UserAssignment`: the roles and groups a user holds in an organisation or a workspace.
#pragma once

#include <cstdint>
#include <string>

#include "types/id.hpp"
#include "types/list.hpp"
#include "types/time.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

// Table "user_assignments". `Updated` is not stored.
struct UserAssignment {
  types::ID ID;
  types::ID UserID;
  types::ID WorkspaceID;
  types::ID OrganisationID;
  // Text array columns: role identifiers are ULIDs.
  List<types::ID> RoleIDs;
  List<types::ID> GroupIDs;
  bool InheritAssignments = false;
  bool CascadeOrganisationAssignments = false;
  bool CascadeWorkspaceAssignments = false;
  Time CreatedAt;
  std::string Email;
  std::int64_t Revision = 0;
  bool Updated = false;
};

// {"id", "userId", "workspaceId", "organisationId", "roleIds", "groupIds", "inheritAssignments",
// "cascadeOrganisationAssignments", "cascadeWorkspaceAssignments", "createdAt", "email",
// "revision", "updated"}.
void WriteJson(common::JsonWriter& writer, const UserAssignment& assignment);

}  // namespace corvantis::types
