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

#include "common/json-reader.hpp"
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

// The JSON forms of the settings and their links, under the rules of common/json-reader.hpp:
// unknown keys skipped, a null member left empty, a value of the wrong kind failing the read,
// enumerations read unchecked.
common::Failure ReadJson(const common::JsonTree& value, WorkspaceSupportLink& out);
common::Failure ReadJson(const common::JsonTree& value, WorkspaceSettings& out);

// Reads the column workspace_settings: JSON null gives a null pointer, an object the settings.
// A failure's text starts with "workspace_settings: ", e.g. "workspace_settings:
// WorkspaceSettings.supportTitle: json: cannot unmarshal number into text" (the reader's own
// text after the prefix).
common::Result<std::shared_ptr<WorkspaceSettings>> ReadWorkspaceSettingsJson(std::string_view json);

// Reads the column accept_external_users_from: JSON null gives a null list, an array of texts the
// list (a null element reads as ""). A failure's text starts with "accept_external_users_from: ".
common::Result<List<std::string>> ReadAcceptExternalUsersFromJson(std::string_view json);

}  // namespace corvantis::types
