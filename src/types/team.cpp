#include "types/team.hpp"

#include "common/record-fields.hpp"

#include "common/json-writer.hpp"

namespace corvantis::types {

void WriteJson(common::JsonWriter& writer, const Team& team) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", team.ID);
  WriteField(writer, "name", team.Name);
  WriteField(writer, "description", team.Description);
  WriteField(writer, "workspaceId", team.WorkspaceID);
  WriteField(writer, "createdAt", team.CreatedAt);
  WriteField(writer, "roleIds", team.RoleIDs);
  WriteField(writer, "userIds", team.UserIDs);
  WriteField(writer, "roles", team.Roles);
  WriteField(writer, "users", team.Users);
  writer.EndObject();
}

StoreItem ToStoreItem(const Team& team) {
  StoreItem item;
  AddText(item, "id", team.ID.Raw());
  AddText(item, "name", team.Name);
  AddText(item, "description", team.Description);
  AddText(item, "workspaceId", team.WorkspaceID.Raw());
  AddTime(item, "createdAt", team.CreatedAt);
  AddIDList(item, "roleIds", team.RoleIDs);
  AddIDList(item, "userIds", team.UserIDs);
  return item;
}

}  // namespace corvantis::types

namespace corvantis::types {

void DescribeRecord(common::RecordFields& fields, const Team& team) {
  fields.Record("Team")
      .Field("ID", "id", "required", team.ID)
      .Field("Name", "name", "required", team.Name)
      .Field("Description", "description", "max=100", team.Description)
      .Field("WorkspaceID", "workspaceId", "required", team.WorkspaceID)
      .Field("CreatedAt", "createdAt", "required", team.CreatedAt);
}

}  // namespace corvantis::types
