// JSON writers of the role operations' inputs.

#include "types/role-input.hpp"

#include "common/json-writer.hpp"

namespace corvantis::types {

// Each overload turns the input of one role operation into a JSON object, writing its members one
// by one between the opening and closing calls. The key order is the order of the calls, so moving
// a line changes the text produced. Members go to the field writer unconditionally, with no null
// test or default applied here.
void WriteJson(common::JsonWriter& writer, const RoleInput& input) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "roleId", input.RoleID);
  WriteField(writer, "name", input.Name);
  WriteField(writer, "description", input.Description);
  WriteField(writer, "permissions", input.Permissions);
  WriteField(writer, "workspaceId", input.WorkspaceID);
  WriteField(writer, "organisationId", input.OrganisationID);
  WriteField(writer, "isOrganisationInheritable", input.IsOrganisationInheritable);
  WriteField(writer, "isWorkspaceInheritable", input.IsWorkspaceInheritable);
  writer.EndObject();
}

// Here the two scope identifiers come before `roleId`, while the other two writers start with it.
void WriteJson(common::JsonWriter& writer, const RolesInput& input) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "workspaceId", input.WorkspaceID);
  WriteField(writer, "organisationId", input.OrganisationID);
  WriteField(writer, "roleId", input.RoleID);
  writer.EndObject();
}

void WriteJson(common::JsonWriter& writer, const DeleteRoleInput& input) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "roleId", input.RoleID);
  WriteField(writer, "workspaceId", input.WorkspaceID);
  WriteField(writer, "organisationId", input.OrganisationID);
  writer.EndObject();
}

}  // namespace corvantis::types
