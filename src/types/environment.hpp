// `Environment`: a named set of values of a workspace's globals, with its own authentication and
// request settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/list.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

struct Authentication;
struct GlobalValue;
struct Workspace;

// Held by value, so an environment's settings are always written as an object.
struct EnvironmentSettings {
  std::shared_ptr<types::Authentication> Authentication;
};

// {"authentication"}.
void WriteJson(common::JsonWriter& writer, const EnvironmentSettings& settings);

struct Environment {
  types::ID ID;
  std::string Name;
  EnvironmentType Type;
  types::ID WorkspaceID;
  // The workspace's record, when loaded.
  std::shared_ptr<types::Workspace> Workspace;
  List<std::shared_ptr<GlobalValue>> GlobalValues;
  EnvironmentSettings Settings;
  types::SSLVerification SSLVerification;
  double Timeout = 0;
  types::FollowRedirects FollowRedirects;
  std::int64_t MaxRedirects = 0;
  HistoryBehaviour History;
};

// {"id", "name", "type", "workspaceId", "workspace", "globalValues", "settings",
// "sslVerification", "timeout", "followRedirects", "maxRedirects", "history"}.
void WriteJson(common::JsonWriter& writer, const Environment& environment);

}  // namespace corvantis::types
