// `Team`: a named group of a workspace's users that roles can be given to as a whole.
#pragma once

#include <memory>
#include <string>

#include "types/id.hpp"
#include "types/list.hpp"
#include "types/role.hpp"
#include "types/store-item.hpp"
#include "types/time.hpp"
#include "types/workspace-user.hpp"

namespace corvantis::common {
class RecordFields;
class JsonWriter;
}

namespace corvantis::types {

// Kept in the document store. Validation rules: ID, Name, WorkspaceID and CreatedAt required,
// Description at most 100 characters.
struct Team {
  types::ID ID;
  std::string Name;
  std::string Description;
  types::ID WorkspaceID;
  Time CreatedAt;
  List<types::ID> RoleIDs;
  List<types::ID> UserIDs;
  // The records behind `RoleIDs` and `UserIDs`, when loaded.
  List<std::shared_ptr<Role>> Roles;
  List<std::shared_ptr<WorkspaceUser>> Users;
};

// {"id", "name", "description", "workspaceId", "createdAt", "roleIds", "userIds", "roles",
// "users"}.
void WriteJson(common::JsonWriter& writer, const Team& team);

// ID, name, workspace and creation time required; description at most 100 characters.
void DescribeRecord(common::RecordFields& fields, const Team& team);

// {"id", "name", "description", "workspaceId", "createdAt", "roleIds", "userIds"}: roles and users
// are not stored. Texts are kept even when empty (the description always is); a null identifier
// list is left out, an empty one kept.
StoreItem ToStoreItem(const Team& team);

}  // namespace corvantis::types
