// `Organisation`'s JSON writer and the readers of its two JSON columns.

#include "types/organisation.hpp"

#include "common/json-writer.hpp"
#include "types/json-read.hpp"

namespace corvantis::types {
namespace {

// Prefixes a failure of reading one JSON column with the column's name.
template <class T>
common::Result<T> ReadColumn(std::string_view text, const char* column) {
  // Starts as a null pointer for the settings and as `std::nullopt` for the list, the same values
  // that a column holding JSON null must give.
  T out{};
  if (auto failure = common::FromJson(text, out)) return common::Errorf("%s: %w", column, failure);
  return out;
}

}  // namespace

common::Failure ReadJson(const common::JsonTree& value, WorkspaceSupportLink& out) {
  common::ObjectReader r(value, "WorkspaceSupportLink");
  // The `Field` calls are chained without a check between them; a failure comes out of `Done`, so
  // its result must be returned.
  r.Field("type", out.Type).Field("title", out.Title).Field("description", out.Description);
  r.Field("icon", out.Icon).Field("url", out.URL);
  return r.Done();
}

common::Failure ReadJson(const common::JsonTree& value, WorkspaceSettings& out) {
  common::ObjectReader r(value, "WorkspaceSettings");
  r.Field("supportTitle", out.SupportTitle).Field("supportSubtitle", out.SupportSubtitle);
  r.Field("supportDescription", out.SupportDescription).Field("supportLinks", out.SupportLinks);
  return r.Done();
}

void WriteJson(common::JsonWriter& writer, const Organisation& organisation) {
  using common::WriteField;
  writer.BeginObject();
  // An identifier that can't be encoded to its public form fails the whole document, not just this
  // key.
  WriteField(writer, "id", organisation.ID);
  WriteField(writer, "name", organisation.Name);
  WriteField(writer, "parent_id", organisation.ParentID);
  WriteField(writer, "accept_external_users", organisation.AcceptExternalUsers);
  WriteField(writer, "accept_internal_users", organisation.AcceptInternalUsers);
  // A list that was never created is written as null and an empty one as [], here and for the next
  // key.
  WriteField(writer, "accept_internal_users_from", organisation.AcceptInternalUsersFrom);
  WriteField(writer, "accept_external_users_from", organisation.AcceptExternalUsersFrom);
  WriteField(writer, "workspaceSettings", organisation.WorkspaceSettings);
  WriteField(writer, "defaultWorkspaceCreatorRoleId", organisation.DefaultWorkspaceCreatorRoleID);
  WriteField(writer, "defaultUserRoleId", organisation.DefaultUserRoleID);
  // No column holds this value, so a caller that wants it in the output has to set it after
  // loading the row.
  WriteField(writer, "storage", organisation.Storage);
  writer.EndObject();
}

common::Result<std::shared_ptr<WorkspaceSettings>> ReadWorkspaceSettingsJson(std::string_view json) {
  return ReadColumn<std::shared_ptr<WorkspaceSettings>>(json, "workspace_settings");
}

// The text `null` gives a list that doesn't exist, while `[]` gives one that exists and is empty.
// Callers must test the optional before using the vector.
common::Result<List<std::string>> ReadAcceptExternalUsersFromJson(std::string_view json) {
  return ReadColumn<List<std::string>>(json, "accept_external_users_from");
}

}  // namespace corvantis::types
