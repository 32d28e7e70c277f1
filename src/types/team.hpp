// `Team`: a named group of a workspace's users that roles can be given to as a whole.
#pragma once

#include <memory>
#include <string>

#include "common/record-fields.hpp"
#include "common/type-traits.hpp"
#include "types/id.hpp"
#include "types/list.hpp"
#include "types/role.hpp"
#include "types/store-item.hpp"
#include "types/time.hpp"
#include "types/workspace-user.hpp"

namespace corvantis::common {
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

// A team's one field list (types/store-item.hpp): its JSON keys in order, its store attributes
// (texts kept even when empty, a null identifier list left out; roles and users not stored) and
// the validator's rules. The JSON writer, `ToStoreItem` and `DescribeRecord` all walk it.
template <common::MaybeConst<Team> R, class V>
void VisitStore(R& r, V& v) {
  v.Field("id", r.ID, common::FieldRules{"ID", "required"});
  v.Field("name", r.Name, common::FieldRules{"Name", "required"});
  v.Field("description", r.Description, common::FieldRules{"Description", "max=100"});
  v.Field("workspaceId", r.WorkspaceID, common::FieldRules{"WorkspaceID", "required"});
  v.Field("createdAt", r.CreatedAt, common::FieldRules{"CreatedAt", "required"});
  v.Field("roleIds", r.RoleIDs);
  v.Field("userIds", r.UserIDs);
  v.NotStored("roles", r.Roles);
  v.NotStored("users", r.Users);
}

void WriteJson(common::JsonWriter& writer, const Team& team);

// ID, name, workspace and creation time required; description at most 100 characters.
void DescribeRecord(common::RecordFields& fields, const Team& team);

// Roles and users are not stored. Texts are kept even when empty (the description always is); a
// null identifier list is left out, an empty one kept.
StoreItem ToStoreItem(const Team& team);

}  // namespace corvantis::types
