// JSON writers of `Environment` and its settings.

#include "types/environment.hpp"

#include "common/json-writer.hpp"
#include "types/authentication.hpp"
#include "types/global.hpp"
#include "types/workspace.hpp"

namespace corvantis::types {

// Writes an environment and its nested settings as JSON objects with a fixed key order. Each
// writer opens and closes exactly one object and leaves its record untouched, so the settings'
// object can stand as a plain field value inside the environment's.
void WriteJson(common::JsonWriter& writer, const EnvironmentSettings& settings) {
  writer.BeginObject();
  common::WriteField(writer, "authentication", settings.Authentication);
  writer.EndObject();
}

void WriteJson(common::JsonWriter& writer, const Environment& environment) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", environment.ID);
  WriteField(writer, "name", environment.Name);
  WriteField(writer, "type", environment.Type);
  WriteField(writer, "workspaceId", environment.WorkspaceID);
  // Held apart from the identifier above, which is therefore written whether or not the
  // workspace's record was loaded.
  WriteField(writer, "workspace", environment.Workspace);
  WriteField(writer, "globalValues", environment.GlobalValues);
  WriteField(writer, "settings", environment.Settings);
  WriteField(writer, "sslVerification", environment.SSLVerification);
  WriteField(writer, "timeout", environment.Timeout);
  WriteField(writer, "followRedirects", environment.FollowRedirects);
  WriteField(writer, "maxRedirects", environment.MaxRedirects);
  WriteField(writer, "history", environment.History);
  writer.EndObject();
}

}  // namespace corvantis::types
