// The workspace content rows: their table descriptions, read and insert hooks, and JSON writers.

#include "db/db-content.hpp"

#include <algorithm>

#include "db/json-fields.hpp"

namespace corvantis::db {

using common::Failure;
using common::JsonTree;
using common::JsonWriter;

// Built on the first call and shared afterwards, like the other `Describe` functions here.
// `DescribeRow` is given only the record, table and alias names; the columns are listed in the
// record's `VisitRow`, so a new column is added there.
const Table& Folder::Describe() {
  static const Table kTable = DescribeRow<Folder>({.Record = "Folder", .Name = "folders", .Alias = "folder"});
  return kTable;
}

const Table& Scenario::Describe() {
  static const Table kTable = DescribeRow<Scenario>({.Record = "Scenario", .Name = "scenarios", .Alias = "scenario"});
  return kTable;
}

const Table& Request::Describe() {
  static const Table kTable = DescribeRow<Request>({.Record = "Request", .Name = "requests", .Alias = "request"});
  return kTable;
}

const Table& Environment::Describe() {
  static const Table kTable = DescribeRow<Environment>({.Record = "Environment",
                                                        .Name = "environments",
                                                        .Alias = "environment"});
  return kTable;
}

const Table& Global::Describe() {
  static const Table kTable = DescribeRow<Global>({.Record = "Global", .Name = "globals", .Alias = "global"});
  return kTable;
}

const Table& GlobalValue::Describe() {
  static const Table kTable = DescribeRow<GlobalValue>({.Record = "GlobalValue",
                                                        .Name = "global_values",
                                                        .Alias = "global_value"});
  return kTable;
}

const Table& Template::Describe() {
  static const Table kTable = DescribeRow<Template>({.Record = "Template", .Name = "templates", .Alias = "template"});
  return kTable;
}

Failure Scenario::AfterSelect() {
  // A scenario without a folder leaves here before the list is touched, so an absent `FolderIDs`
  // stays absent instead of becoming empty.
  if (FolderID.IsZero()) return {};
  // The list may be absent and must exist before the search below dereferences it.
  if (!FolderIDs) FolderIDs.emplace();
  // With `FolderID` 7, an absent list becomes [7], [3] becomes [3, 7], and [7, 3] stays as it is.
  // The search makes repeated calls harmless.
  if (std::find(FolderIDs->begin(), FolderIDs->end(), FolderID) == FolderIDs->end()) FolderIDs->push_back(FolderID);
  return {};
}

// An inserted row gets the same completion as one that was read, so callers see the same lists
// either way.
Failure Scenario::AfterInsert() { return AfterSelect(); }

// The relation stays null unless a query fills it; only then is there a list to keep, and
// `EnsureList` covers the other case.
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

void WriteJson(JsonWriter& w, const Folder& v) { WriteRow(w, v); }

void WriteJson(JsonWriter& w, const Scenario& v) { WriteRow(w, v); }

void WriteJson(JsonWriter& w, const Request& v) { WriteRow(w, v); }

namespace {

// One key list serves both directions: `r` is deduced const when writing and mutable when reading,
// so the two forms cannot drift apart.
constexpr auto kEnvironmentSettings = [](auto& r, auto& v) { v.Field("authentication", r.Authentication); };

}  // namespace

void WriteJson(JsonWriter& w, const EnvironmentSettings& v) { WriteObject(w, v, kEnvironmentSettings); }

Failure ReadJson(const JsonTree& value, EnvironmentSettings& out) {
  return ReadObject(value, "EnvironmentSettings", out, kEnvironmentSettings);
}

void WriteJson(JsonWriter& w, const Environment& v) { WriteRow(w, v); }

void WriteJson(JsonWriter& w, const Global& v) { WriteRow(w, v); }

void WriteJson(JsonWriter& w, const GlobalValue& v) { WriteRow(w, v); }

void WriteJson(JsonWriter& w, const Template& v) { WriteRow(w, v); }

}  // namespace corvantis::db
