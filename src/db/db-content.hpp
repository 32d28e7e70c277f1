// The row records of a workspace's content as the content store keeps it in PostgreSQL: folders,
// scenarios, their steps (request rows), environments, globals with their per-environment values,
// and templates; each with its table description (`Describe`), its JSON form and the hooks the
// PostgreSQL layer calls after reading or inserting a row.
//
// Relations are filled only when a query asks for them; until then they are null.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/failure.hpp"
#include "common/json-reader.hpp"
#include "common/json-writer.hpp"
#include "db/columns.hpp"
#include "db/db-request-settings.hpp"
#include "types/authentication.hpp"
#include "types/enums.hpp"
#include "types/folder.hpp"
#include "types/id.hpp"
#include "types/json-read.hpp"
#include "types/list.hpp"
#include "types/proxy.hpp"
#include "types/request-token.hpp"
#include "types/time.hpp"

namespace corvantis::db {

// Per-user settings of a folder, keyed by the user's raw identifier (map keys stay raw in JSON).
template <class T>
using ByUser = std::optional<std::map<std::string, types::List<T>>>;

struct Folder {
  types::ID ID;
  std::string Name;
  types::ID WorkspaceID;
  types::ID ParentID;
  types::ID UserID;
  types::FolderType Type;
  types::Time CreatedAt;
  types::List<types::Grant> Grants;
  types::List<types::Header> Headers;
  ByUser<types::Header> UserHeaders;
  types::List<types::Variable> Variables;
  ByUser<types::QueryParam> UserParams;
  types::List<types::QueryParam> Params;
  ByUser<types::Variable> UserVariables;
  std::shared_ptr<types::Authentication> Authentication;
  types::Time DeletedAt;
  types::FolderExecutionMode ExecutionMode;
  std::int64_t SortNumber = 0;
  std::shared_ptr<types::Proxy> Proxy;
  std::string BeforeScript;
  std::string AfterScript;
  double Timeout = 0;
  double Delay = 0;
  std::int64_t AllocatedMemory = 0;
  types::SSLVerification SSLVerification;
  types::FollowRedirects FollowRedirects;
  std::int64_t MaxRedirects = 0;
  types::HistoryBehaviour History;

  static const Table& Describe();
};

struct Request;

struct Scenario {
  types::ID ID;
  types::ScenarioScope Scope;
  // Access entries; never written to JSON.
  types::List<std::string> ACL;
  std::string Title;
  bool IsDraft = false;
  types::ID WorkspaceID;
  types::ID FolderID;
  types::List<types::ID> FolderIDs;
  std::shared_ptr<db::Folder> Folder;
  types::List<std::shared_ptr<Request>> Steps;
  types::Time CreatedAt;
  types::Time DeletedAt;
  // Never written to JSON.
  std::string ImportReferenceID;
  std::int64_t SortNumber = 0;
  // Left out of JSON when absent.
  std::optional<std::string> Method;

  static const Table& Describe();

  // After a read or an insert: a `FolderID` that is neither empty nor "0" is appended to
  // `FolderIDs` when the list lacks it, so a scenario's own folder stands among its folders.
  common::Failure AfterSelect();
  common::Failure AfterInsert();
};

// A stored step.
struct Request {
  types::ID ID;
  std::string Caption;
  types::ID WorkspaceID;
  types::ID ScenarioID;
  types::ID EndpointID;
  std::int64_t ScenarioStepID = 0;
  std::shared_ptr<db::Scenario> Scenario;
  types::ID FolderID;
  types::List<types::ID> ActionIDs;
  std::shared_ptr<db::Folder> Folder;
  RequestSettings Settings;
  types::List<types::RequestToken> Tokens;
  std::string ImportReferenceID;
  std::int64_t AllocatedMemory = 0;
  types::Time CreatedAt;
  types::Time DeletedAt;

  static const Table& Describe();
};

struct GlobalValue;

// The JSON settings column of an environment.
struct EnvironmentSettings {
  std::shared_ptr<types::Authentication> Authentication;
};

struct Environment {
  types::ID ID;
  std::string Name;
  types::ID WorkspaceID;
  std::string Type;
  types::List<std::shared_ptr<GlobalValue>> GlobalValues;
  types::Time CreatedAt;
  types::Time DeletedAt;
  // How many steps use the environment; filled by queries, not stored.
  std::int64_t References = 0;
  EnvironmentSettings Settings;
  types::SSLVerification SSLVerification;
  types::FollowRedirects FollowRedirects;
  std::int64_t MaxRedirects = 0;
  types::HistoryBehaviour History;
  double Timeout = 0;

  static const Table& Describe();

  // After a read or an insert an absent `GlobalValues` list becomes an empty one, so JSON shows [].
  common::Failure AfterSelect();
  common::Failure AfterInsert();
};

struct Global {
  types::ID ID;
  types::ID WorkspaceID;
  std::string Name;
  std::string Type;
  std::string Value;
  bool Visible = false;
  common::JsonAny Settings;
  types::Time CreatedAt;
  types::Time DeletedAt;
  // Written under the key values.
  types::List<std::shared_ptr<GlobalValue>> GlobalValues;
  std::int64_t References = 0;
  std::string TraceId;

  static const Table& Describe();

  // As `Environment`'s hooks.
  common::Failure AfterSelect();
  common::Failure AfterInsert();
};

// The value of a global in one environment.
struct GlobalValue {
  types::ID ID;
  types::ID GlobalID;
  std::shared_ptr<db::Global> Global;
  types::ID EnvironmentID;
  std::shared_ptr<db::Environment> Environment;
  std::string Value;
  bool Visible = false;
  types::Time DeletedAt;

  static const Table& Describe();
};

// A stored template of random or fixed values.
struct Template {
  types::ID ID;
  types::ID WorkspaceID;
  std::string Type;
  std::string Name;
  common::JsonAny Settings;
  types::Time CreatedAt;
  types::Time DeletedAt;
  // How many steps use the template; filled by queries, not stored.
  std::int64_t References = 0;

  static const Table& Describe();
};

// The JSON forms: the listed keys in order; deletion times, access entries and import references
// are never written; any JSON value is written as a decode and encode would.
void WriteJson(common::JsonWriter& w, const Folder& v);
void WriteJson(common::JsonWriter& w, const Scenario& v);
void WriteJson(common::JsonWriter& w, const Request& v);
// {"authentication"}.
void WriteJson(common::JsonWriter& w, const EnvironmentSettings& v);
common::Failure ReadJson(const common::JsonTree& value, EnvironmentSettings& out);
void WriteJson(common::JsonWriter& w, const Environment& v);
void WriteJson(common::JsonWriter& w, const Global& v);
void WriteJson(common::JsonWriter& w, const GlobalValue& v);
void WriteJson(common::JsonWriter& w, const Template& v);

// The text a JSON column stores for `value`: compact, <, > and & escaped.
template <class T>
common::Result<std::string> ToColumnJson(const T& value) {
  return common::ToJson(value, common::JsonWriterOptions{.indent = 0, .escape_html = true});
}

// Reads a JSON column's text into `out`.
template <class T>
common::Failure FromColumnJson(std::string_view text, T& out) {
  return common::FromJson(text, out);
}

}  // namespace corvantis::db
