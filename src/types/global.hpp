// `Global`: a workspace-wide variable with a default value, and `GlobalValue`, its value in one
// environment.
#pragma once

#include <memory>
#include <string>

#include "types/id.hpp"
#include "types/list.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

struct Environment;
struct Global;
struct Workspace;

struct GlobalValue {
  types::ID ID;
  std::string Value;
  bool Visible = false;
  types::ID GlobalID;
  // The global's and the environment's records, when loaded.
  std::shared_ptr<types::Global> Global;
  types::ID EnvironmentID;
  std::shared_ptr<types::Environment> Environment;
};

// {"id", "value", "visible", "globalId", "global", "environmentId", "environment"}.
void WriteJson(common::JsonWriter& writer, const GlobalValue& value);

struct Global {
  types::ID ID;
  std::string Name;
  std::string DefaultValue;
  types::ID WorkspaceID;
  // The workspace's record, when loaded.
  std::shared_ptr<types::Workspace> Workspace;
  List<std::shared_ptr<GlobalValue>> Values;
  std::string TraceId;
  bool Visible = false;

  // Marks a global as a global operation's result; does nothing.
  void IsMaybeGlobal() const {}
};

// {"id", "name", "defaultValue", "workspaceId", "workspace", "values", "traceId", "visible"}.
void WriteJson(common::JsonWriter& writer, const Global& global);

}  // namespace corvantis::types
