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

// One row of "folders". Headers, params and variables exist twice, once for the folder and once
// per user, each in a JSON column of its own. A member added here takes no part in the table
// description or the JSON until `VisitRow` below lists it too.
struct Folder {
  types::ID ID;
  std::string Name;
  types::ID WorkspaceID;
  // The parent is held by identifier alone; `VisitRow` lists no relation for it, so no parent
  // record hangs off a folder.
  types::ID ParentID;
  types::ID UserID;
  types::FolderType Type;
  types::Time CreatedAt;
  types::List<types::Grant> Grants;
  types::List<types::Header> Headers;
  // Several cases count as "no headers for this user": no map at all, a map without the user's
  // key, or a key whose list is absent or empty. Test the optional before looking up a user.
  ByUser<types::Header> UserHeaders;
  types::List<types::Variable> Variables;
  ByUser<types::QueryParam> UserParams;
  types::List<types::QueryParam> Params;
  ByUser<types::Variable> UserVariables;
  // Null when the folder sets none. Copying a `Folder` copies the pointer, not the record behind
  // it, so a change made through one copy shows in the other.
  std::shared_ptr<types::Authentication> Authentication;
  types::Time DeletedAt;
  types::FolderExecutionMode ExecutionMode;
  // The plain numbers start at 0 because C++ would otherwise leave them indeterminate in a
  // `Folder` declared without an initialiser.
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

// The single list that ties each member to its JSON key and its column. `R` may be const or not,
// so the same list works for visitors that read a row and for those that fill it. The constraint
// on `R` lets the compiler pick the right overload among the records' `VisitRow` templates.
template <common::MaybeConst<Folder> R, class V>
void VisitRow(R& r, V& v) {
  v.Field("id", r.ID, {.Field = "ID", .Name = "id"});
  v.Field("name", r.Name, {.Field = "Name", .Name = "name"});
  // The names run in three styles: JSON key `workspaceId`, member `WorkspaceID`, column
  // `workspace_id`. Each is spelled out, so renaming one means checking the other two by hand.
  v.Field("workspaceId", r.WorkspaceID, {.Field = "WorkspaceID", .Name = "workspace_id"});
  v.Field("parentId", r.ParentID, {.Field = "ParentID", .Name = "parent_id"});
  v.Field("userId", r.UserID, {.Field = "UserID", .Name = "user_id"});
  v.Field("type", r.Type, {.Field = "Type", .Name = "type"});
  v.Field("createdAt", r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  // `.Json` marks a column that holds a whole list or record as one JSON value, in contrast to the
  // `.Array` columns of `Scenario`.
  v.Field("grants", r.Grants, {.Field = "Grants", .Name = "grants", .Json = true});
  v.Field("headers", r.Headers, {.Field = "Headers", .Name = "headers", .Json = true});
  v.Field("userHeaders", r.UserHeaders, {.Field = "UserHeaders", .Name = "user_headers", .Json = true});
  v.Field("variables", r.Variables, {.Field = "Variables", .Name = "variables", .Json = true});
  v.Field("userParams", r.UserParams, {.Field = "UserParams", .Name = "user_params", .Json = true});
  v.Field("params", r.Params, {.Field = "Params", .Name = "params", .Json = true});
  v.Field("userVariables", r.UserVariables, {.Field = "UserVariables", .Name = "user_variables", .Json = true});
  v.Field("authentication", r.Authentication, {.Field = "Authentication", .Name = "authentication", .Json = true});
  // `Hidden` takes no JSON key: the column belongs to the table, but the deletion time stays out
  // of the JSON.
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
  v.Field("executionMode", r.ExecutionMode, {.Field = "ExecutionMode", .Name = "execution_mode"});
  v.Field("sortNumber", r.SortNumber, {.Field = "SortNumber", .Name = "sort_number"});
  v.Field("proxy", r.Proxy, {.Field = "Proxy", .Name = "proxy", .Json = true});
  v.Field("beforeScript", r.BeforeScript, {.Field = "BeforeScript", .Name = "before_script"});
  v.Field("afterScript", r.AfterScript, {.Field = "AfterScript", .Name = "after_script"});
  v.Field("timeout", r.Timeout, {.Field = "Timeout", .Name = "timeout"});
  v.Field("delay", r.Delay, {.Field = "Delay", .Name = "delay"});
  v.Field("allocatedMemory", r.AllocatedMemory, {.Field = "AllocatedMemory", .Name = "allocated_memory"});
  v.Field("sslVerification", r.SSLVerification, {.Field = "SSLVerification", .Name = "ssl_verification"});
  v.Field("followRedirects", r.FollowRedirects, {.Field = "FollowRedirects", .Name = "follow_redirects"});
  v.Field("maxRedirects", r.MaxRedirects, {.Field = "MaxRedirects", .Name = "max_redirects"});
  v.Field("history", r.History, {.Field = "History", .Name = "history"});
}

// `Scenario` and `Request` point at each other, so one has to be declared first. A `shared_ptr`
// may name an incomplete type, which makes this declaration enough for `Steps`.
struct Request;

// One row of "scenarios" with its optional relations. `FolderID` and `FolderIDs` are separate
// columns; the hooks below bring them together in memory after a read or an insert.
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
  // Written as `db::Folder` because the member has the same name as the type and hides it inside
  // the class. It is filled from the row `FolderID` points to, so changing the pointer alone does
  // not move the scenario.
  std::shared_ptr<db::Folder> Folder;
  // A step can point back through `Request::Scenario`. If both directions are set on the same
  // objects, the shared pointers form a cycle, and neither is freed until one link is cleared.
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
  // Does the same work as `AfterSelect`, so a change to the rule for folders belongs there.
  common::Failure AfterInsert();
};

template <common::MaybeConst<Scenario> R, class V>
void VisitRow(R& r, V& v) {
  // `.IntegerID` is set on the identifiers of scenarios and steps; the other row records in this
  // header leave it out, although their members have the same `types::ID` type.
  v.Field("id", r.ID, {.Field = "ID", .Name = "id", .IntegerID = true});
  v.Field("scope", r.Scope, {.Field = "Scope", .Name = "scope"});
  // An array column without a JSON key, so access entries can be stored and read without showing
  // in the scenario's JSON.
  v.Hidden(r.ACL, {.Field = "ACL", .Name = "acl", .Array = true});
  v.Field("title", r.Title, {.Field = "Title", .Name = "title"});
  v.Field("isDraft", r.IsDraft, {.Field = "IsDraft", .Name = "is_draft"});
  v.Field("workspaceId", r.WorkspaceID, {.Field = "WorkspaceID", .Name = "workspace_id"});
  v.Field("folderId", r.FolderID, {.Field = "FolderID", .Name = "folder_id"});
  v.Field("folderIds", r.FolderIDs, {.Field = "FolderIDs", .Name = "folder_ids", .Array = true});
  // A has-one relation: the join column is in this table. A scenario with `folder_id` 5 gets the
  // "folders" row with id 5. There is no `.Name`, since the relation is not itself a column.
  v.Field("folder", r.Folder,
          {.Field = "Folder", .Relation = RelationKind::kHasOne, .Related = "folders", .JoinColumn = "folder_id"});
  // A has-many relation: the join column is in the other table. Scenario 12 gets the "requests"
  // rows whose `scenario_id` is 12, so this string must match the column listed for
  // `Request::ScenarioID`.
  v.Field("steps", r.Steps,
          {.Field = "Steps", .Relation = RelationKind::kHasMany, .Related = "requests", .JoinColumn = "scenario_id"});
  v.Field("createdAt", r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
  v.Hidden(r.ImportReferenceID, {.Field = "ImportReferenceID", .Name = "import_reference_id"});
  v.Field("sortNumber", r.SortNumber, {.Field = "SortNumber", .Name = "sort_number"});
  // `Method` is optional so that absent differs from present; with `OmitEmpty` the key disappears
  // when there is no value, while the keys written through `Field` stay.
  v.OmitEmpty("method", r.Method, {.Field = "Method", .Name = "method"});
}

// A stored step.
struct Request {
  types::ID ID;
  std::string Caption;
  types::ID WorkspaceID;
  types::ID ScenarioID;
  types::ID EndpointID;
  // A plain integer, not a `types::ID`, and not the same as `ID`. Zero is a real value here, as
  // its column entry below shows.
  std::int64_t ScenarioStepID = 0;
  // The scenario this step belongs to, null until asked for. `ScenarioID` holds the stored link,
  // and it is what ties the step to its scenario in the database.
  std::shared_ptr<db::Scenario> Scenario;
  types::ID FolderID;
  types::List<types::ID> ActionIDs;
  std::shared_ptr<db::Folder> Folder;
  // Held by value, unlike the relations, so the settings can be used without a null check.
  RequestSettings Settings;
  types::List<types::RequestToken> Tokens;
  std::string ImportReferenceID;
  std::int64_t AllocatedMemory = 0;
  types::Time CreatedAt;
  types::Time DeletedAt;

  static const Table& Describe();
};

template <common::MaybeConst<Request> R, class V>
void VisitRow(R& r, V& v) {
  v.Field("id", r.ID, {.Field = "ID", .Name = "id", .IntegerID = true});
  v.Field("caption", r.Caption, {.Field = "Caption", .Name = "caption"});
  v.Field("workspaceId", r.WorkspaceID, {.Field = "WorkspaceID", .Name = "workspace_id"});
  v.Field("scenarioId", r.ScenarioID, {.Field = "ScenarioID", .Name = "scenario_id"});
  v.Field("endpointId", r.EndpointID, {.Field = "EndpointID", .Name = "endpoint_id"});
  // Marked so that a step with number 0 still has the 0 written, instead of the column being
  // treated as unset.
  v.Field("scenarioStepId", r.ScenarioStepID,
          {.Field = "ScenarioStepID", .Name = "scenario_step_id", .WrittenEvenWhenZero = true});
  // The reverse of `Scenario::Steps`, over the same `scenario_id` column: one side follows it to a
  // single row, the other gathers all rows that share it.
  v.Field("scenario", r.Scenario,
          {.Field = "Scenario",
           .Relation = RelationKind::kHasOne,
           .Related = "scenarios",
           .JoinColumn = "scenario_id"});
  v.Field("folderId", r.FolderID, {.Field = "FolderID", .Name = "folder_id"});
  v.Field("actionIds", r.ActionIDs, {.Field = "ActionIDs", .Name = "action_ids", .Array = true});
  v.Field("folder", r.Folder,
          {.Field = "Folder", .Relation = RelationKind::kHasOne, .Related = "folders", .JoinColumn = "folder_id"});
  // The whole settings document sits in one JSON column. Its keys are listed with the settings
  // record, so a new setting needs a key there and no new column here.
  v.Field("settings", r.Settings, {.Field = "Settings", .Name = "settings", .Json = true});
  v.Field("tokens", r.Tokens, {.Field = "Tokens", .Name = "tokens", .Json = true});
  // Unlike in `Scenario`, where it is hidden, the import reference of a step has a JSON key and is
  // written with the step.
  v.Field("importReferenceId", r.ImportReferenceID, {.Field = "ImportReferenceID", .Name = "import_reference_id"});
  v.Field("allocatedMemory", r.AllocatedMemory, {.Field = "AllocatedMemory", .Name = "allocated_memory"});
  v.Field("createdAt", r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
}

// Declared ahead because environments and globals hold lists of pointers to values, while each
// value points back to both.
struct GlobalValue;

// The JSON settings column of an environment.
struct EnvironmentSettings {
  // Null when the environment sets no authentication. Another setting of this document needs a
  // member here and a key in the list that `WriteJson` and `ReadJson` share.
  std::shared_ptr<types::Authentication> Authentication;
};

struct Environment {
  types::ID ID;
  std::string Name;
  types::ID WorkspaceID;
  std::string Type;
  // The values that globals take in this environment, matched by `environment_id`. Null until
  // loaded, and turned into an empty list by the hooks, so test for null on an environment built
  // by hand.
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
  // Same work as `AfterSelect`: a freshly inserted environment also shows a list and not null.
  common::Failure AfterInsert();
};

template <common::MaybeConst<Environment> R, class V>
void VisitRow(R& r, V& v) {
  v.Field("id", r.ID, {.Field = "ID", .Name = "id"});
  v.Field("name", r.Name, {.Field = "Name", .Name = "name"});
  v.Field("workspaceId", r.WorkspaceID, {.Field = "WorkspaceID", .Name = "workspace_id"});
  v.Field("type", r.Type, {.Field = "Type", .Name = "type"});
  // Environment 4 gets the "global_values" rows whose `environment_id` is 4. `Global` reads the
  // same table through `global_id`, so one value row can appear under both.
  v.Field("globalValues", r.GlobalValues,
          {.Field = "GlobalValues",
           .Relation = RelationKind::kHasMany,
           .Related = "global_values",
           .JoinColumn = "environment_id"});
  v.Field("createdAt", r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
  // Has a JSON key but no column: a query has to supply the count, and saving the record does not
  // store it.
  v.Field("references", r.References, {.Field = "References", .NotAColumn = true});
  v.Field("settings", r.Settings, {.Field = "Settings", .Name = "settings", .Json = true});
  v.Field("sslVerification", r.SSLVerification, {.Field = "SSLVerification", .Name = "ssl_verification"});
  v.Field("followRedirects", r.FollowRedirects, {.Field = "FollowRedirects", .Name = "follow_redirects"});
  v.Field("maxRedirects", r.MaxRedirects, {.Field = "MaxRedirects", .Name = "max_redirects"});
  v.Field("history", r.History, {.Field = "History", .Name = "history"});
  v.Field("timeout", r.Timeout, {.Field = "Timeout", .Name = "timeout"});
}

// One row of "globals". `Value` and `Visible` belong to the global itself; `GlobalValues` holds
// the separate rows that give a value and visibility for single environments.
struct Global {
  types::ID ID;
  types::ID WorkspaceID;
  std::string Name;
  std::string Type;
  std::string Value;
  bool Visible = false;
  // Holds JSON of any shape, so code that reads a particular key must first check that it is there
  // and has the expected type.
  common::JsonAny Settings;
  types::Time CreatedAt;
  types::Time DeletedAt;
  // Written under the key values.
  types::List<std::shared_ptr<GlobalValue>> GlobalValues;
  // Not a column, like `TraceId` below: both are 0 or empty unless something other than the table
  // fills them.
  std::int64_t References = 0;
  std::string TraceId;

  static const Table& Describe();

  // As `Environment`'s hooks.
  common::Failure AfterSelect();
  common::Failure AfterInsert();
};

template <common::MaybeConst<Global> R, class V>
void VisitRow(R& r, V& v) {
  v.Field("id", r.ID, {.Field = "ID", .Name = "id"});
  v.Field("workspaceId", r.WorkspaceID, {.Field = "WorkspaceID", .Name = "workspace_id"});
  v.Field("name", r.Name, {.Field = "Name", .Name = "name"});
  v.Field("type", r.Type, {.Field = "Type", .Name = "type"});
  // An empty string is a proper value for a global. The flag has it written, so clearing a value
  // reaches the database; `visible` needs the same for false.
  v.Field("value", r.Value, {.Field = "Value", .Name = "value", .WrittenEvenWhenZero = true});
  v.Field("visible", r.Visible, {.Field = "Visible", .Name = "visible", .WrittenEvenWhenZero = true});
  // `Any` instead of `Field`, because the member is free-form JSON and not a type with a key list
  // of its own.
  v.Any("settings", r.Settings, {.Field = "Settings", .Name = "settings", .Json = true});
  v.Field("createdAt", r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
  // The JSON key is `values`, whereas `Environment` uses `globalValues` for the member of the same
  // name. Clients depend on the keys, so the two are not interchangeable.
  v.Field("values", r.GlobalValues,
          {.Field = "GlobalValues",
           .Relation = RelationKind::kHasMany,
           .Related = "global_values",
           .JoinColumn = "global_id"});
  v.Field("references", r.References, {.Field = "References", .NotAColumn = true});
  v.Field("traceId", r.TraceId, {.Field = "TraceId", .NotAColumn = true});
}

// The value of a global in one environment.
struct GlobalValue {
  types::ID ID;
  types::ID GlobalID;
  // Qualified with `db::` for the same reason as in `Scenario`: the member name hides the type.
  // Setting it together with the global's own list creates a pointer cycle.
  std::shared_ptr<db::Global> Global;
  types::ID EnvironmentID;
  std::shared_ptr<db::Environment> Environment;
  std::string Value;
  bool Visible = false;
  types::Time DeletedAt;

  static const Table& Describe();
};

// Both relations are has-one: the row carries `global_id` and `environment_id` itself. A value
// with global 3 and environment 4 is what global 3 holds in environment 4.
template <common::MaybeConst<GlobalValue> R, class V>
void VisitRow(R& r, V& v) {
  v.Field("id", r.ID, {.Field = "ID", .Name = "id"});
  v.Field("globalId", r.GlobalID, {.Field = "GlobalID", .Name = "global_id"});
  v.Field("global", r.Global,
          {.Field = "Global", .Relation = RelationKind::kHasOne, .Related = "globals", .JoinColumn = "global_id"});
  v.Field("environmentId", r.EnvironmentID, {.Field = "EnvironmentID", .Name = "environment_id"});
  v.Field("environment", r.Environment,
          {.Field = "Environment",
           .Relation = RelationKind::kHasOne,
           .Related = "environments",
           .JoinColumn = "environment_id"});
  // As for `Global`, an empty value and a false `visible` are meaningful and must be written, not
  // skipped as unset.
  v.Field("value", r.Value, {.Field = "Value", .Name = "value", .WrittenEvenWhenZero = true});
  v.Field("visible", r.Visible, {.Field = "Visible", .Name = "visible", .WrittenEvenWhenZero = true});
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
}

// A stored template of random or fixed values.
struct Template {
  types::ID ID;
  types::ID WorkspaceID;
  std::string Type;
  std::string Name;
  // Free-form like the settings of a global: `Type` is a separate column, and nothing in this
  // record checks that the two fit together.
  common::JsonAny Settings;
  types::Time CreatedAt;
  types::Time DeletedAt;
  // How many steps use the template; filled by queries, not stored.
  std::int64_t References = 0;

  static const Table& Describe();
};

template <common::MaybeConst<Template> R, class V>
void VisitRow(R& r, V& v) {
  v.Field("id", r.ID, {.Field = "ID", .Name = "id"});
  v.Field("workspaceId", r.WorkspaceID, {.Field = "WorkspaceID", .Name = "workspace_id"});
  v.Field("type", r.Type, {.Field = "Type", .Name = "type"});
  v.Field("name", r.Name, {.Field = "Name", .Name = "name"});
  v.Any("settings", r.Settings, {.Field = "Settings", .Name = "settings", .Json = true});
  v.Field("createdAt", r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
  // Part of the JSON only. A template that was not loaded by a counting query shows 0, which then
  // does not mean that it is unused.
  v.Field("references", r.References, {.Field = "References", .NotAColumn = true});
}

// The JSON forms: the listed keys in order; deletion times, access entries and import references
// are never written; any JSON value is written as a decode and encode would.
void WriteJson(common::JsonWriter& w, const Folder& v);
void WriteJson(common::JsonWriter& w, const Scenario& v);
void WriteJson(common::JsonWriter& w, const Request& v);
void WriteJson(common::JsonWriter& w, const EnvironmentSettings& v);
// The only reader among these declarations: environment settings are decoded from a JSON document,
// while the row records around them have only writers here.
common::Failure ReadJson(const common::JsonTree& value, EnvironmentSettings& out);
void WriteJson(common::JsonWriter& w, const Environment& v);
void WriteJson(common::JsonWriter& w, const Global& v);
void WriteJson(common::JsonWriter& w, const GlobalValue& v);
void WriteJson(common::JsonWriter& w, const Template& v);

// The text a JSON column stores for `value`: compact, <, > and & escaped.
template <class T>
common::Result<std::string> ToColumnJson(const T& value) {
  // An indent of 0 gives the compact form. Encoding can fail, so the text comes wrapped in a
  // `Result` and must be checked before it is stored.
  return common::ToJson(value, common::JsonWriterOptions{.indent = 0, .escape_html = true});
}

// Reads a JSON column's text into `out`.
template <class T>
common::Failure FromColumnJson(std::string_view text, T& out) {
  // The counterpart of `ToColumnJson`. Check the returned failure before using `out`; `T` must be
  // a type that the JSON reader can fill.
  return common::FromJson(text, out);
}

}  // namespace corvantis::db
