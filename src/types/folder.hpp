// `Folder`: a folder of a workspace, which holds scenarios and other folders and passes its
// request settings (headers, query parameters, variables, authentication, proxy, scripts, limits)
// down to what it contains; with its access grants and the small records of those settings.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/type-traits.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/list.hpp"
#include "types/role.hpp"
#include "types/team.hpp"
#include "types/time.hpp"
#include "types/workspace-user.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

struct Authentication;
struct Proxy;

// One access grant on a folder: what `Permissions` the workspace, role, team or user `ID` has.
struct Grant {
  GrantScope Scope;
  types::ID ID;
  List<Permission> Permissions;
  // The records behind `ID`, when loaded; the only members of the output left out when null.
  std::shared_ptr<types::Role> Role;
  std::shared_ptr<types::Team> Team;
  std::shared_ptr<WorkspaceUser> User;
};

// Role, team and user are written only when not null, and never read back.
template <common::MaybeConst<Grant> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("scope", r.Scope).Field("id", r.ID).Field("permissions", r.Permissions);
  v.Loaded("role", r.Role).Loaded("team", r.Team).Loaded("user", r.User);
}

void WriteJson(common::JsonWriter& writer, const Grant& grant);

// A folder header.
struct Header {
  std::string Name;
  std::string Value;
  HeaderStatus Status;
};

template <common::MaybeConst<Header> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("name", r.Name).Field("value", r.Value).Field("status", r.Status);
}

void WriteJson(common::JsonWriter& writer, const Header& header);

// A folder query parameter.
struct QueryParam {
  std::string Name;
  std::string Value;
  QueryParamScope Scope;
  QueryParamState State;
  QueryParamType Type;
};

void WriteJson(common::JsonWriter& writer, const QueryParam& param);

// A folder variable.
struct Variable {
  std::string Name;
  std::string Value;
  VariableScope Scope;
  VariableState State;
  VariableType Type;
};

// Query parameters and variables share their five keys.
template <class R, class V>
  requires common::MaybeConst<R, QueryParam> || common::MaybeConst<R, Variable>
void VisitFields(R& r, V& v) {
  v.Field("name", r.Name).Field("value", r.Value).Field("scope", r.Scope).Field("state", r.State);
  v.Field("type", r.Type);
}

void WriteJson(common::JsonWriter& writer, const Variable& variable);

struct Folder {
  types::ID ID;
  std::string Name;
  FolderType Type;
  // Written under the key storageEngine.
  types::Storage Storage;
  std::string StoragePath;
  // Null for a top-level folder.
  std::optional<types::ID> ParentID;
  Time CreatedAt;
  // The parent's record, when loaded.
  std::shared_ptr<Folder> Parent;
  List<std::shared_ptr<Grant>> Grants;
  List<std::shared_ptr<Header>> Headers;
  List<std::shared_ptr<Header>> UserHeaders;
  List<std::shared_ptr<QueryParam>> Params;
  List<std::shared_ptr<Variable>> Variables;
  std::shared_ptr<types::Authentication> Authentication;
  std::int64_t SortNumber = 0;
  FolderExecutionMode ExecutionMode;
  std::shared_ptr<types::Proxy> Proxy;
  std::string BeforeScript;
  std::string AfterScript;
  double Timeout = 0;
  double Delay = 0;
  std::int64_t AllocatedMemory = 0;
  types::SSLVerification SSLVerification;
  types::FollowRedirects FollowRedirects;
  std::int64_t MaxRedirects = 0;
  HistoryBehaviour History;
  // Whether the caller may see the folder; set by access checks, never written.
  bool Granted = false;

  // Marks a folder as a folder operation's result; does nothing.
  void IsFolderOpResult() const {}
};

// The keys, in the order they are written (common/record-json.hpp).
template <common::MaybeConst<Folder> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("id", r.ID).Field("name", r.Name).Field("type", r.Type).Field("storageEngine", r.Storage);
  v.Field("storagePath", r.StoragePath).Field("parentId", r.ParentID).Field("createdAt", r.CreatedAt);
  v.Field("parent", r.Parent).Field("grants", r.Grants).Field("headers", r.Headers);
  v.Field("userHeaders", r.UserHeaders).Field("params", r.Params).Field("variables", r.Variables);
  v.Field("authentication", r.Authentication).Field("sortNumber", r.SortNumber);
  v.Field("executionMode", r.ExecutionMode).Field("proxy", r.Proxy).Field("beforeScript", r.BeforeScript);
  v.Field("afterScript", r.AfterScript).Field("timeout", r.Timeout).Field("delay", r.Delay);
  v.Field("allocatedMemory", r.AllocatedMemory).Field("sslVerification", r.SSLVerification);
  v.Field("followRedirects", r.FollowRedirects).Field("maxRedirects", r.MaxRedirects).Field("history", r.History);
}

// A folder that is its own ancestor fails the document.
void WriteJson(common::JsonWriter& writer, const Folder& folder);

}  // namespace corvantis::types
