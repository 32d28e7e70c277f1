// Table descriptions, read hooks and JSON forms of workspaces, billing, suites and automations.

#include "db/db-workspace.hpp"

#include "db/json-fields.hpp"

namespace corvantis::db {

using common::Failure;
using common::JsonTree;
using common::JsonWriter;

namespace {

// Gives the row records their table descriptions, read hooks and JSON forms. Each `Describe`
// builds its table once and hands out the same object on later calls. The two lambdas here list
// the keys of values kept inside JSON columns, and one list serves both `WriteObject` and
// `ReadObject`, so writing and reading use the same keys. Whole rows go through `WriteRow` and
// have a writer only. The hooks work on a record that is already filled: a suite's identifiers are
// rewritten in place, an automation's status is derived from the clock passed in.
constexpr auto kNotifications = [](auto& r, auto& v) {
  v.Field("email", r.Email).Field("mobile", r.Mobile).Field("slackToken", r.SlackToken);
  v.Field("slackChannel", r.SlackChannel);
};

// A key changed here changes what is written and what is looked up at once, so plans stored under
// the old key would no longer match.
constexpr auto kBillingPlanConfig = [](auto& r, auto& v) {
  v.Field("color", r.Color).Field("tests", r.Tests).Field("runs", r.Runs).Field("credits", r.Credits);
  v.Field("members", r.Members).Field("scheduledTests", r.ScheduledTests);
  v.Field("parallelExecutions", r.ParallelExecutions);
};

}  // namespace

// A function-local static is built on the first call, once even when threads race for it, so
// callers may keep the reference.
const Table& Workspace::Describe() {
  static const Table kTable =
      DescribeRow<Workspace>({.Record = "Workspace", .Name = "workspaces", .Alias = "workspace"});
  return kTable;
}

const Table& BillingPlan::Describe() {
  static const Table kTable = DescribeRow<BillingPlan>({.Record = "BillingPlan",
                                                        .Name = "billing_plans",
                                                        .Alias = "billing_plan"});
  return kTable;
}

const Table& BillingPlanInstance::Describe() {
  static const Table kTable = DescribeRow<BillingPlanInstance>({.Record = "BillingPlanInstance",
                                                                .Name = "billing_plan_instances",
                                                                .Alias = "billing_plan_instance"});
  return kTable;
}

const Table& Suite::Describe() {
  static const Table kTable = DescribeRow<Suite>({.Record = "Suite", .Name = "suites", .Alias = "suite"});
  return kTable;
}

const Table& Automation::Describe() {
  static const Table kTable = DescribeRow<Automation>({.Record = "Automation",
                                                       .Name = "automations",
                                                       .Alias = "automation"});
  return kTable;
}

const Table& AutomationIntegration::Describe() {
  static const Table kTable = DescribeRow<AutomationIntegration>({.Record = "AutomationIntegration",
                                                                  .Name = "automation_integrations",
                                                                  .Alias = "automation_integration"});
  return kTable;
}

const Table& Integration::Describe() {
  static const Table kTable = DescribeRow<Integration>({.Record = "Integration",
                                                        .Name = "integrations",
                                                        .Alias = "integration"});
  return kTable;
}

// Run it once per record: encoding expects raw identifiers, and a second run would feed it the
// public ones.
Failure Suite::AfterSelect() {
  if (Scenarios) {
    for (std::string& scenario : *Scenarios) {
      // A scenario without a public form becomes an empty text instead of being dropped, so the
      // list keeps its length and positions: of three entries with a bad second one, three remain.
      auto encoded = types::EncodeID(scenario);
      scenario = encoded ? std::move(*encoded) : std::string();
    }
  }
  // Stands outside the `if`, so it also runs for a suite without a scenario list; that list itself
  // stays absent.
  EnsureList(Automations);
  return {};
}

Failure Suite::AfterInsert() { return AfterSelect(); }

Failure Automation::AfterSelect(const common::XClock& clock) {
  // Read once, so both comparisons below judge the same instant.
  const types::Time now = clock.Now();
  if (!DeletedAt.IsZero()) {
    Status = "deleted";
  } else if (!Enabled) {
    Status = "disabled";
  } else if (StartAt && now.Before(*StartAt)) {
    // Both comparisons are strict, so the bounds count as active: with a start at 10:00 and an end
    // at 12:00, 09:59 gives "scheduled", 10:00 and 12:00 give "active", 12:01 gives "ended".
    Status = "scheduled";
  } else if (EndAt && EndAt->Before(now)) {
    Status = "ended";
  } else {
    Status = "active";
  }
  return {};
}

void WriteJson(JsonWriter& w, const WorkspaceNotifications& v) { WriteObject(w, v, kNotifications); }

Failure ReadJson(const JsonTree& value, WorkspaceNotifications& out) {
  return ReadObject(value, "WorkspaceNotifications", out, kNotifications);
}

void WriteJson(JsonWriter& w, const BillingPlanConfig& v) { WriteObject(w, v, kBillingPlanConfig); }

Failure ReadJson(const JsonTree& value, BillingPlanConfig& out) {
  return ReadObject(value, "BillingPlanConfig", out, kBillingPlanConfig);
}

void WriteJson(JsonWriter& w, const BillingPlan& v) { WriteRow(w, v); }

void WriteJson(JsonWriter& w, const Workspace& v) {
  // Notifications, the Slack access token, the API key and the phone verification code are never
  // written: whoever reads a workspace must not learn them.
  WriteRow(w, v);
}

void WriteJson(JsonWriter& w, const BillingPlanInstance& v) { WriteRow(w, v); }

void WriteJson(JsonWriter& w, const Suite& v) { WriteRow(w, v); }

void WriteJson(JsonWriter& w, const Automation& v) { WriteRow(w, v); }

void WriteJson(JsonWriter& w, const Integration& v) { WriteRow(w, v); }

void WriteJson(JsonWriter& w, const AutomationIntegration& v) { WriteRow(w, v); }

}  // namespace corvantis::db
