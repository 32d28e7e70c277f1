// JSON writer of `UserAssignment`.

#include "types/user-assignment.hpp"

#include "common/json-writer.hpp"

namespace corvantis::types {

// Each member goes through `WriteField` with no condition around any call, so an empty email, a
// zero revision or a false flag still gets its key. The calls run in the key order listed in the
// header.
void WriteJson(common::JsonWriter& writer, const UserAssignment& assignment) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", assignment.ID);
  WriteField(writer, "userId", assignment.UserID);
  WriteField(writer, "workspaceId", assignment.WorkspaceID);
  WriteField(writer, "organisationId", assignment.OrganisationID);
  WriteField(writer, "roleIds", assignment.RoleIDs);
  WriteField(writer, "groupIds", assignment.GroupIDs);
  WriteField(writer, "inheritAssignments", assignment.InheritAssignments);
  WriteField(writer, "cascadeOrganisationAssignments", assignment.CascadeOrganisationAssignments);
  WriteField(writer, "cascadeWorkspaceAssignments", assignment.CascadeWorkspaceAssignments);
  WriteField(writer, "createdAt", assignment.CreatedAt);
  WriteField(writer, "email", assignment.Email);
  WriteField(writer, "revision", assignment.Revision);
  // Written to the JSON although the table does not keep it, so it shows what the record holds in
  // memory.
  WriteField(writer, "updated", assignment.Updated);
  writer.EndObject();
}

}  // namespace corvantis::types
