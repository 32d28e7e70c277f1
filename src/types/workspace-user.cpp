// JSON writer of `WorkspaceUser`.

#include "types/workspace-user.hpp"

#include "common/json-writer.hpp"

namespace corvantis::types {

// No call depends on a value: an empty name or email and a false `Invited` are handed to the
// writer too.
void WriteJson(common::JsonWriter& writer, const WorkspaceUser& user) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", user.ID);
  WriteField(writer, "name", user.Name);
  WriteField(writer, "email", user.Email);
  WriteField(writer, "invited", user.Invited);
  writer.EndObject();
}

}  // namespace corvantis::types
