#include "types/role.hpp"

#include "common/json-writer.hpp"

namespace corvantis::types {

void WriteJson(common::JsonWriter& writer, const Role& role) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", role.ID);
  WriteField(writer, "revision", role.Revision);
  WriteField(writer, "name", role.Name);
  WriteField(writer, "description", role.Description);
  WriteField(writer, "workspaceId", role.WorkspaceID);
  WriteField(writer, "organisationId", role.OrganisationID);
  WriteField(writer, "permissions", role.Permissions);
  WriteField(writer, "createdAt", role.CreatedAt);
  WriteField(writer, "updatedAt", role.UpdatedAt);
  WriteField(writer, "preDefined", role.PreDefined);
  WriteField(writer, "inherited", role.Inherited);
  WriteField(writer, "legacyId", role.LegacyID);
  WriteField(writer, "isOrganisationInheritable", role.IsOrganisationInheritable);
  WriteField(writer, "isWorkspaceInheritable", role.IsWorkspaceInheritable);
  WriteField(writer, "type", role.Type);
  writer.EndObject();
}

}  // namespace corvantis::types
