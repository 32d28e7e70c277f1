#include "db/db-content.hpp"

#include <algorithm>

#include "db/json-fields.hpp"

namespace corvantis::db {

using common::Failure;
using common::JsonTree;
using common::JsonWriter;

namespace {

constexpr Column kFolderColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "Name", .Name = "name"},
    {.Field = "WorkspaceID", .Name = "workspace_id"},
    {.Field = "ParentID", .Name = "parent_id"},
    {.Field = "UserID", .Name = "user_id"},
    {.Field = "Type", .Name = "type"},
    {.Field = "CreatedAt", .Name = "created_at"},
    {.Field = "Grants", .Name = "grants", .Json = true},
    {.Field = "Headers", .Name = "headers", .Json = true},
    {.Field = "UserHeaders", .Name = "user_headers", .Json = true},
    {.Field = "Variables", .Name = "variables", .Json = true},
    {.Field = "UserParams", .Name = "user_params", .Json = true},
    {.Field = "Params", .Name = "params", .Json = true},
    {.Field = "UserVariables", .Name = "user_variables", .Json = true},
    {.Field = "Authentication", .Name = "authentication", .Json = true},
    kDeletedAtColumn,
    {.Field = "ExecutionMode", .Name = "execution_mode"},
    {.Field = "SortNumber", .Name = "sort_number"},
    {.Field = "Proxy", .Name = "proxy", .Json = true},
    {.Field = "BeforeScript", .Name = "before_script"},
    {.Field = "AfterScript", .Name = "after_script"},
    {.Field = "Timeout", .Name = "timeout"},
    {.Field = "Delay", .Name = "delay"},
    {.Field = "AllocatedMemory", .Name = "allocated_memory"},
    {.Field = "SSLVerification", .Name = "ssl_verification"},
    {.Field = "FollowRedirects", .Name = "follow_redirects"},
    {.Field = "MaxRedirects", .Name = "max_redirects"},
    {.Field = "History", .Name = "history"},
};

constexpr Column kScenarioColumns[] = {
    {.Field = "ID", .Name = "id", .IntegerID = true},
    {.Field = "Scope", .Name = "scope"},
    {.Field = "ACL", .Name = "acl", .Array = true},
    {.Field = "Title", .Name = "title"},
    {.Field = "IsDraft", .Name = "is_draft"},
    {.Field = "WorkspaceID", .Name = "workspace_id"},
    {.Field = "FolderID", .Name = "folder_id"},
    {.Field = "FolderIDs", .Name = "folder_ids", .Array = true},
    {.Field = "Folder", .Relation = RelationKind::kHasOne, .Related = "folders", .JoinColumn = "folder_id"},
    {.Field = "Steps", .Relation = RelationKind::kHasMany, .Related = "requests", .JoinColumn = "scenario_id"},
    {.Field = "CreatedAt", .Name = "created_at"},
    kDeletedAtColumn,
    {.Field = "ImportReferenceID", .Name = "import_reference_id"},
    {.Field = "SortNumber", .Name = "sort_number"},
    {.Field = "Method", .Name = "method"},
};

constexpr Column kRequestColumns[] = {
    {.Field = "ID", .Name = "id", .IntegerID = true},
    {.Field = "Caption", .Name = "caption"},
    {.Field = "WorkspaceID", .Name = "workspace_id"},
    {.Field = "ScenarioID", .Name = "scenario_id"},
    {.Field = "EndpointID", .Name = "endpoint_id"},
    {.Field = "ScenarioStepID", .Name = "scenario_step_id", .WrittenEvenWhenZero = true},
    {.Field = "Scenario", .Relation = RelationKind::kHasOne, .Related = "scenarios", .JoinColumn = "scenario_id"},
    {.Field = "FolderID", .Name = "folder_id"},
    {.Field = "ActionIDs", .Name = "action_ids", .Array = true},
    {.Field = "Folder", .Relation = RelationKind::kHasOne, .Related = "folders", .JoinColumn = "folder_id"},
    {.Field = "Settings", .Name = "settings", .Json = true},
    {.Field = "Tokens", .Name = "tokens", .Json = true},
    {.Field = "ImportReferenceID", .Name = "import_reference_id"},
    {.Field = "AllocatedMemory", .Name = "allocated_memory"},
    {.Field = "CreatedAt", .Name = "created_at"},
    kDeletedAtColumn,
};

constexpr Column kEnvironmentColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "Name", .Name = "name"},
    {.Field = "WorkspaceID", .Name = "workspace_id"},
    {.Field = "Type", .Name = "type"},
    {.Field = "GlobalValues",
     .Relation = RelationKind::kHasMany,
     .Related = "global_values",
     .JoinColumn = "environment_id"},
    {.Field = "CreatedAt", .Name = "created_at"},
    kDeletedAtColumn,
    {.Field = "References", .NotAColumn = true},
    {.Field = "Settings", .Name = "settings", .Json = true},
    {.Field = "SSLVerification", .Name = "ssl_verification"},
    {.Field = "FollowRedirects", .Name = "follow_redirects"},
    {.Field = "MaxRedirects", .Name = "max_redirects"},
    {.Field = "History", .Name = "history"},
    {.Field = "Timeout", .Name = "timeout"},
};

constexpr Column kGlobalColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "WorkspaceID", .Name = "workspace_id"},
    {.Field = "Name", .Name = "name"},
    {.Field = "Type", .Name = "type"},
    {.Field = "Value", .Name = "value", .WrittenEvenWhenZero = true},
    {.Field = "Visible", .Name = "visible", .WrittenEvenWhenZero = true},
    {.Field = "Settings", .Name = "settings", .Json = true},
    {.Field = "CreatedAt", .Name = "created_at"},
    kDeletedAtColumn,
    {.Field = "GlobalValues", .Relation = RelationKind::kHasMany, .Related = "global_values", .JoinColumn = "global_id"},
    {.Field = "References", .NotAColumn = true},
    {.Field = "TraceId", .NotAColumn = true},
};

constexpr Column kGlobalValueColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "GlobalID", .Name = "global_id"},
    {.Field = "Global", .Relation = RelationKind::kHasOne, .Related = "globals", .JoinColumn = "global_id"},
    {.Field = "EnvironmentID", .Name = "environment_id"},
    {.Field = "Environment",
     .Relation = RelationKind::kHasOne,
     .Related = "environments",
     .JoinColumn = "environment_id"},
    {.Field = "Value", .Name = "value", .WrittenEvenWhenZero = true},
    {.Field = "Visible", .Name = "visible", .WrittenEvenWhenZero = true},
    kDeletedAtColumn,
};

constexpr Column kTemplateColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "WorkspaceID", .Name = "workspace_id"},
    {.Field = "Type", .Name = "type"},
    {.Field = "Name", .Name = "name"},
    {.Field = "Settings", .Name = "settings", .Json = true},
    {.Field = "CreatedAt", .Name = "created_at"},
    kDeletedAtColumn,
    {.Field = "References", .NotAColumn = true},
};

}  // namespace

const Table& Folder::Describe() {
  static constexpr Table kTable{.Record = "Folder", .Name = "folders", .Alias = "folder", .Columns = kFolderColumns};
  return kTable;
}

const Table& Scenario::Describe() {
  static constexpr Table kTable{.Record = "Scenario",
                                .Name = "scenarios",
                                .Alias = "scenario",
                                .ExtraColumnsIgnored = true,
                                .Columns = kScenarioColumns};
  return kTable;
}

const Table& Request::Describe() {
  static constexpr Table kTable{
      .Record = "Request", .Name = "requests", .Alias = "request", .Columns = kRequestColumns};
  return kTable;
}

const Table& Environment::Describe() {
  static constexpr Table kTable{
      .Record = "Environment", .Name = "environments", .Alias = "environment", .Columns = kEnvironmentColumns};
  return kTable;
}

const Table& Global::Describe() {
  static constexpr Table kTable{.Record = "Global", .Name = "globals", .Alias = "global", .Columns = kGlobalColumns};
  return kTable;
}

const Table& GlobalValue::Describe() {
  static constexpr Table kTable{
      .Record = "GlobalValue", .Name = "global_values", .Alias = "global_value", .Columns = kGlobalValueColumns};
  return kTable;
}

const Table& Template::Describe() {
  static constexpr Table kTable{
      .Record = "Template", .Name = "templates", .Alias = "template", .Columns = kTemplateColumns};
  return kTable;
}

Failure Scenario::AfterSelect() {
  if (FolderID.IsZero()) return {};
  if (!FolderIDs) FolderIDs.emplace();
  if (std::find(FolderIDs->begin(), FolderIDs->end(), FolderID) == FolderIDs->end()) FolderIDs->push_back(FolderID);
  return {};
}

Failure Scenario::AfterInsert() { return AfterSelect(); }

Failure Environment::AfterSelect() {
  EnsureList(GlobalValues);
  return {};
}

Failure Environment::AfterInsert() { return AfterSelect(); }

Failure Global::AfterSelect() {
  EnsureList(GlobalValues);
  return {};
}

Failure Global::AfterInsert() { return AfterSelect(); }

void WriteJson(JsonWriter& w, const Folder& v) {
  WriteObject(w, v, [](const Folder& r, FieldWriter& f) {
    f.Field("id", r.ID).Field("name", r.Name).Field("workspaceId", r.WorkspaceID).Field("parentId", r.ParentID);
    f.Field("userId", r.UserID).Field("type", r.Type).Field("createdAt", r.CreatedAt).Field("grants", r.Grants);
    f.Field("headers", r.Headers).Field("userHeaders", r.UserHeaders).Field("variables", r.Variables);
    f.Field("userParams", r.UserParams).Field("params", r.Params).Field("userVariables", r.UserVariables);
    f.Field("authentication", r.Authentication).Field("executionMode", r.ExecutionMode);
    f.Field("sortNumber", r.SortNumber).Field("proxy", r.Proxy).Field("beforeScript", r.BeforeScript);
    f.Field("afterScript", r.AfterScript).Field("timeout", r.Timeout).Field("delay", r.Delay);
    f.Field("allocatedMemory", r.AllocatedMemory).Field("sslVerification", r.SSLVerification);
    f.Field("followRedirects", r.FollowRedirects).Field("maxRedirects", r.MaxRedirects).Field("history", r.History);
  });
}

void WriteJson(JsonWriter& w, const Scenario& v) {
  WriteObject(w, v, [](const Scenario& r, FieldWriter& f) {
    f.Field("id", r.ID).Field("scope", r.Scope).Field("title", r.Title).Field("isDraft", r.IsDraft);
    f.Field("workspaceId", r.WorkspaceID).Field("folderId", r.FolderID).Field("folderIds", r.FolderIDs);
    f.Field("folder", r.Folder).Field("steps", r.Steps).Field("createdAt", r.CreatedAt);
    f.Field("sortNumber", r.SortNumber);
    if (r.Method) f.Field("method", r.Method);
  });
}

void WriteJson(JsonWriter& w, const Request& v) {
  WriteObject(w, v, [](const Request& r, FieldWriter& f) {
    f.Field("id", r.ID).Field("caption", r.Caption).Field("workspaceId", r.WorkspaceID);
    f.Field("scenarioId", r.ScenarioID).Field("endpointId", r.EndpointID).Field("scenarioStepId", r.ScenarioStepID);
    f.Field("scenario", r.Scenario).Field("folderId", r.FolderID).Field("actionIds", r.ActionIDs);
    f.Field("folder", r.Folder).Field("settings", r.Settings).Field("tokens", r.Tokens);
    f.Field("importReferenceId", r.ImportReferenceID).Field("allocatedMemory", r.AllocatedMemory);
    f.Field("createdAt", r.CreatedAt);
  });
}

namespace {

constexpr auto kEnvironmentSettings = [](auto& r, auto& v) { v.Field("authentication", r.Authentication); };

}  // namespace

void WriteJson(JsonWriter& w, const EnvironmentSettings& v) { WriteObject(w, v, kEnvironmentSettings); }

Failure ReadJson(const JsonTree& value, EnvironmentSettings& out) {
  return ReadObject(value, "EnvironmentSettings", out, kEnvironmentSettings);
}

void WriteJson(JsonWriter& w, const Environment& v) {
  WriteObject(w, v, [](const Environment& r, FieldWriter& f) {
    f.Field("id", r.ID).Field("name", r.Name).Field("workspaceId", r.WorkspaceID).Field("type", r.Type);
    f.Field("globalValues", r.GlobalValues).Field("createdAt", r.CreatedAt).Field("references", r.References);
    f.Field("settings", r.Settings).Field("sslVerification", r.SSLVerification);
    f.Field("followRedirects", r.FollowRedirects).Field("maxRedirects", r.MaxRedirects);
    f.Field("history", r.History).Field("timeout", r.Timeout);
  });
}

void WriteJson(JsonWriter& w, const Global& v) {
  WriteObject(w, v, [](const Global& r, FieldWriter& f) {
    f.Field("id", r.ID).Field("workspaceId", r.WorkspaceID).Field("name", r.Name).Field("type", r.Type);
    f.Field("value", r.Value).Field("visible", r.Visible).Any("settings", r.Settings);
    f.Field("createdAt", r.CreatedAt).Field("values", r.GlobalValues).Field("references", r.References);
    f.Field("traceId", r.TraceId);
  });
}

void WriteJson(JsonWriter& w, const GlobalValue& v) {
  WriteObject(w, v, [](const GlobalValue& r, FieldWriter& f) {
    f.Field("id", r.ID).Field("globalId", r.GlobalID).Field("global", r.Global);
    f.Field("environmentId", r.EnvironmentID).Field("environment", r.Environment).Field("value", r.Value);
    f.Field("visible", r.Visible);
  });
}

void WriteJson(JsonWriter& w, const Template& v) {
  WriteObject(w, v, [](const Template& r, FieldWriter& f) {
    f.Field("id", r.ID).Field("workspaceId", r.WorkspaceID).Field("type", r.Type).Field("name", r.Name);
    f.Any("settings", r.Settings).Field("createdAt", r.CreatedAt).Field("references", r.References);
  });
}

}  // namespace corvantis::db
