#include "types/folder.hpp"

#include "common/json-writer.hpp"
#include "types/authentication.hpp"
#include "types/proxy.hpp"

namespace corvantis::types {
namespace {

// Query parameters and variables share their five keys.
template <class T>
void WriteScopedValue(common::JsonWriter& writer, const T& value) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "name", value.Name);
  WriteField(writer, "value", value.Value);
  WriteField(writer, "scope", value.Scope);
  WriteField(writer, "state", value.State);
  WriteField(writer, "type", value.Type);
  writer.EndObject();
}

}  // namespace

void WriteJson(common::JsonWriter& writer, const Grant& grant) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "scope", grant.Scope);
  WriteField(writer, "id", grant.ID);
  WriteField(writer, "permissions", grant.Permissions);
  if (grant.Role) WriteField(writer, "role", grant.Role);
  if (grant.Team) WriteField(writer, "team", grant.Team);
  if (grant.User) WriteField(writer, "user", grant.User);
  writer.EndObject();
}

void WriteJson(common::JsonWriter& writer, const Header& header) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "name", header.Name);
  WriteField(writer, "value", header.Value);
  WriteField(writer, "status", header.Status);
  writer.EndObject();
}

void WriteJson(common::JsonWriter& writer, const QueryParam& param) { WriteScopedValue(writer, param); }

void WriteJson(common::JsonWriter& writer, const Variable& variable) { WriteScopedValue(writer, variable); }

void WriteJson(common::JsonWriter& writer, const Folder& folder) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", folder.ID);
  WriteField(writer, "name", folder.Name);
  WriteField(writer, "type", folder.Type);
  WriteField(writer, "storageEngine", folder.Storage);
  WriteField(writer, "storagePath", folder.StoragePath);
  WriteField(writer, "parentId", folder.ParentID);
  WriteField(writer, "createdAt", folder.CreatedAt);
  WriteField(writer, "parent", folder.Parent);
  WriteField(writer, "grants", folder.Grants);
  WriteField(writer, "headers", folder.Headers);
  WriteField(writer, "userHeaders", folder.UserHeaders);
  WriteField(writer, "params", folder.Params);
  WriteField(writer, "variables", folder.Variables);
  WriteField(writer, "authentication", folder.Authentication);
  WriteField(writer, "sortNumber", folder.SortNumber);
  WriteField(writer, "executionMode", folder.ExecutionMode);
  WriteField(writer, "proxy", folder.Proxy);
  WriteField(writer, "beforeScript", folder.BeforeScript);
  WriteField(writer, "afterScript", folder.AfterScript);
  WriteField(writer, "timeout", folder.Timeout);
  WriteField(writer, "delay", folder.Delay);
  WriteField(writer, "allocatedMemory", folder.AllocatedMemory);
  WriteField(writer, "sslVerification", folder.SSLVerification);
  WriteField(writer, "followRedirects", folder.FollowRedirects);
  WriteField(writer, "maxRedirects", folder.MaxRedirects);
  WriteField(writer, "history", folder.History);
  writer.EndObject();
}

}  // namespace corvantis::types
