// `Organisation`: the owner of workspaces, with its user-acceptance rules, default roles and the
// workspace settings it hands down.
//
// Its JSON keys mix two styles on purpose (the first six use underscores, the rest camel case):
// clients read them so. Two members are kept as JSON in their database columns; the readers below
// turn those columns back into members.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/list.hpp"
#include "types/workspace-settings.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

// Table "organisations". `Storage` is not stored.
struct Organisation {
  types::ID ID;
  std::string Name;
  types::ID ParentID;
  OrganisationUserAcceptance AcceptExternalUsers;
  OrganisationUserAcceptance AcceptInternalUsers;
  // A text array column.
  List<std::string> AcceptInternalUsersFrom;
  // A JSON column (`ReadAcceptExternalUsersFromJson`).
  List<std::string> AcceptExternalUsersFrom;
  // A JSON column (`ReadWorkspaceSettingsJson`).
  std::shared_ptr<types::WorkspaceSettings> WorkspaceSettings;
  types::ID DefaultWorkspaceCreatorRoleID;
  types::ID DefaultUserRoleID;
  types::Storage Storage;
};

// {"id", "name", "parent_id", "accept_external_users", "accept_internal_users",
// "accept_internal_users_from", "accept_external_users_from", "workspaceSettings",
// "defaultWorkspaceCreatorRoleId", "defaultUserRoleId", "storage"}.
void WriteJson(common::JsonWriter& writer, const Organisation& organisation);

// Reads the JSON form of `WorkspaceSettings`: JSON null gives a null pointer; an object gives the
// settings, with unknown keys ignored, null members left empty and null links kept as null
// elements. Anything else fails with "workspace settings: <reason>", e.g.
// "workspace settings: supportLinks[1].title: want a string, got Number". Text that is not JSON,
// or nests deeper than 64 levels, fails the same way.
common::Result<std::shared_ptr<WorkspaceSettings>> ReadWorkspaceSettingsJson(std::string_view json);

// Reads the JSON form of `AcceptExternalUsersFrom`: JSON null gives a null list, an array of
// texts the list; anything else fails with "accept_external_users_from: <reason>", e.g.
// "accept_external_users_from: [0]: want a string, got Number"; a null element reads as "".
common::Result<List<std::string>> ReadAcceptExternalUsersFromJson(std::string_view json);

}  // namespace corvantis::types
