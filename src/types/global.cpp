// JSON writers of `Global` and `GlobalValue`.

#include "types/global.hpp"

#include "common/json-writer.hpp"
#include "types/environment.hpp"
#include "types/workspace.hpp"

namespace corvantis::types {

// Writes globals and their per-environment values as JSON objects that can nest in each other: a
// global lists its values, and a value may point to its global and environment. Neither writer
// tracks the records it has visited, so whoever fills these pointers decides how deep the output
// goes.
void WriteJson(common::JsonWriter& writer, const GlobalValue& value) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", value.ID);
  WriteField(writer, "value", value.Value);
  WriteField(writer, "visible", value.Visible);
  WriteField(writer, "globalId", value.GlobalID);
  WriteField(writer, "global", value.Global);
  WriteField(writer, "environmentId", value.EnvironmentID);
  WriteField(writer, "environment", value.Environment);
  writer.EndObject();
}

void WriteJson(common::JsonWriter& writer, const Global& global) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", global.ID);
  WriteField(writer, "name", global.Name);
  WriteField(writer, "defaultValue", global.DefaultValue);
  WriteField(writer, "workspaceId", global.WorkspaceID);
  WriteField(writer, "workspace", global.Workspace);
  // Each value carries its own `Global` pointer, separate from the global being written here.
  WriteField(writer, "values", global.Values);
  WriteField(writer, "traceId", global.TraceId);
  WriteField(writer, "visible", global.Visible);
  writer.EndObject();
}

}  // namespace corvantis::types
