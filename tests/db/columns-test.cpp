/*
 * Pins the column metadata that describes database rows: table names, marks on columns, relations,
 * and the mapping from field to column name. Most checks sweep a shared list of tables and gather
 * what they find, then compare it with an exact expected set or count, so both a missing and an
 * unexpected entry fail. The naming check recomputes each stored column's name from its field with
 * a separate implementation of the rule. Expected values are written out by hand, so a change to a
 * row's metadata usually needs a matching change here.
 */
#include "db/columns.hpp"

#include <cctype>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "db/db-content.hpp"
#include "db/db-workspace.hpp"

namespace corvantis::db {
namespace {

// The sweeping tests see only the tables listed here. A new row type must be added for its
// soft-delete column, marks, relations and names to be checked at all, and its marked columns and
// relations must then also join the expected lists below.
const Table* const kAllTables[] = {
    &TableOf<Folder>(),    &TableOf<Scenario>(),   &TableOf<Request>(),
    &TableOf<Environment>(), &TableOf<Global>(),   &TableOf<GlobalValue>(),
    &TableOf<Template>(),  &TableOf<Workspace>(),  &TableOf<BillingPlan>(),
    &TableOf<BillingPlanInstance>(), &TableOf<Suite>(), &TableOf<Automation>(),
    &TableOf<AutomationIntegration>(), &TableOf<Integration>(),
};

// The naming rule of columns: lower case, an underscore before every upper-case letter other than
// the first that follows a lower-case letter or is followed by one.
std::string DerivedColumn(std::string_view field) {
  std::string name;
  for (std::size_t pos = 0; pos < field.size(); ++pos) {
    // The cast is needed because std::isupper and its relatives are undefined for negative values
    // other than EOF, and plain char may be signed.
    const auto c = static_cast<unsigned char>(field[pos]);
    if (pos > 0 && std::isupper(c)) {
      bool after_lower = std::islower(static_cast<unsigned char>(field[pos - 1]));
      // The length test must come first, since indexing a string_view past its end is undefined.
      // For the last letter it makes before_lower false, leaving after_lower to decide.
      bool before_lower = pos + 1 < field.size() && std::islower(static_cast<unsigned char>(field[pos + 1]));
      if (after_lower || before_lower) name += '_';
    }
    name += static_cast<char>(std::tolower(c));
  }
  return name;
}

TEST(Columns, TableNamesAndAliases) {
  struct Case {
    const Table& table;
    std::string_view record, name, alias;
  };
  const Case kCases[] = {
      {TableOf<Folder>(), "Folder", "folders", "folder"},
      {TableOf<Scenario>(), "Scenario", "scenarios", "scenario"},
      {TableOf<Request>(), "Request", "requests", "request"},
      {TableOf<Environment>(), "Environment", "environments", "environment"},
      {TableOf<Global>(), "Global", "globals", "global"},
      {TableOf<GlobalValue>(), "GlobalValue", "global_values", "global_value"},
      {TableOf<Template>(), "Template", "templates", "template"},
      {TableOf<Workspace>(), "Workspace", "workspaces", "workspace"},
      {TableOf<BillingPlan>(), "BillingPlan", "billing_plans", "billing_plan"},
      {TableOf<BillingPlanInstance>(), "BillingPlanInstance", "billing_plan_instances", "billing_plan_instance"},
      {TableOf<Suite>(), "Suite", "suites", "suite"},
      {TableOf<Automation>(), "Automation", "automations", "automation"},
      {TableOf<AutomationIntegration>(), "AutomationIntegration", "automation_integrations",
       "automation_integration"},
      {TableOf<Integration>(), "Integration", "integrations", "integration"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.table.Record, c.record);
    EXPECT_EQ(c.table.Name, c.name) << c.record;
    EXPECT_EQ(c.table.Alias, c.alias) << c.record;
  }
}

TEST(Columns, EveryRowSoftDeletesOnDeletedAt) {
  for (const Table* table : kAllTables) {
    const Column* deleted = table->SoftDeleteColumn();
    // Asserted rather than expected because the pointer is dereferenced next; the first table
    // without such a column ends the test.
    ASSERT_NE(deleted, nullptr) << table->Record;
    EXPECT_EQ(deleted->Field, "DeletedAt") << table->Record;
    EXPECT_EQ(deleted->Name, "deleted_at") << table->Record;
  }
}

TEST(Columns, MarkedColumnsAcrossAllRows) {
  // Sets make the result independent of the order of tables and columns. Entries are qualified by
  // record, as in Global.Settings and Suite.Scenarios, because the same field name occurs in
  // several rows.
  std::set<std::string> integer_ids, even_when_zero, arrays, json, not_columns;
  for (const Table* table : kAllTables) {
    for (const Column& column : table->Columns) {
      std::string name = std::string(table->Record) + "." + std::string(column.Field);
      if (column.IntegerID) integer_ids.insert(name);
      if (column.WrittenEvenWhenZero) even_when_zero.insert(name);
      if (column.Array) arrays.insert(name);
      if (column.Json) json.insert(name);
      if (column.NotAColumn) {
        not_columns.insert(name);
        EXPECT_FALSE(column.IsStored()) << name;
      }
    }
  }
  // These comparisons are exact in both directions: losing a mark fails just as adding one does.
  // Request.ScenarioStepID, for example, must keep its mark so that a zero is still written.
  EXPECT_EQ(integer_ids, (std::set<std::string>{"Request.ID", "Scenario.ID"}));
  EXPECT_EQ(even_when_zero, (std::set<std::string>{"Automation.Enabled", "Global.Value", "Global.Visible",
                                                   "GlobalValue.Value", "GlobalValue.Visible",
                                                   "Request.ScenarioStepID"}));
  EXPECT_EQ(arrays, (std::set<std::string>{"Request.ActionIDs", "Scenario.ACL", "Scenario.FolderIDs"}));
  EXPECT_EQ(json, (std::set<std::string>{
                      "BillingPlan.Config", "BillingPlan.Description", "Environment.Settings", "Folder.Authentication",
                      "Folder.Grants", "Folder.Headers", "Folder.Params", "Folder.Proxy", "Folder.UserHeaders",
                      "Folder.UserParams", "Folder.UserVariables", "Folder.Variables", "Global.Settings",
                      "Integration.Settings", "Request.Settings", "Request.Tokens", "Suite.Scenarios",
                      "Template.Settings", "Workspace.Notifications"}));
  EXPECT_EQ(not_columns,
            (std::set<std::string>{"Automation.IntegerationIDs", "Automation.Status", "Automation.Title",
                                   "BillingPlan.Legacy", "Environment.References", "Global.References",
                                   "Global.TraceId", "Integration.AutomationID", "Template.References"}));
}

TEST(Columns, RelationsAndTheirJoinColumns) {
  struct Case {
    const Table& table;
    std::string_view field;
    RelationKind kind;
    // Here related is a table's Name and join is a column's Name, unlike field, which is the
    // member's own name. An empty join stands for a relation that has no join column.
    std::string_view related, join;
  };
  const Case kCases[] = {
      {TableOf<Scenario>(), "Folder", RelationKind::kHasOne, "folders", "folder_id"},
      {TableOf<Scenario>(), "Steps", RelationKind::kHasMany, "requests", "scenario_id"},
      {TableOf<Request>(), "Scenario", RelationKind::kHasOne, "scenarios", "scenario_id"},
      {TableOf<Request>(), "Folder", RelationKind::kHasOne, "folders", "folder_id"},
      {TableOf<Environment>(), "GlobalValues", RelationKind::kHasMany, "global_values", "environment_id"},
      {TableOf<Global>(), "GlobalValues", RelationKind::kHasMany, "global_values", "global_id"},
      {TableOf<GlobalValue>(), "Global", RelationKind::kHasOne, "globals", "global_id"},
      {TableOf<GlobalValue>(), "Environment", RelationKind::kHasOne, "environments", "environment_id"},
      {TableOf<Workspace>(), "BillingPlan", RelationKind::kHasOne, "billing_plans", "billing_plan_id"},
      {TableOf<Workspace>(), "UpcomingBillingPlan", RelationKind::kHasOne, "billing_plans",
       "upcoming_billing_plan_id"},
      // Nothing names the current billing period, so nothing joins it.
      {TableOf<Workspace>(), "CurrentBillingCycle", RelationKind::kHasOne, "billing_plan_instances", ""},
      {TableOf<BillingPlanInstance>(), "Workspace", RelationKind::kHasOne, "workspaces", "workspace_id"},
      {TableOf<Suite>(), "Automations", RelationKind::kHasMany, "automations", "suite_id"},
      {TableOf<Automation>(), "Environment", RelationKind::kHasOne, "environments", "environment_id"},
      {TableOf<Automation>(), "Suite", RelationKind::kHasOne, "suites", "suite_id"},
      {TableOf<Automation>(), "AutomationIntegrations", RelationKind::kHasMany, "automation_integrations",
       "automation_id"},
      {TableOf<AutomationIntegration>(), "Integration", RelationKind::kHasOne, "integrations", "integration_id"},
      {TableOf<AutomationIntegration>(), "Workspace", RelationKind::kHasOne, "workspaces", "workspace_id"},
      {TableOf<AutomationIntegration>(), "Automation", RelationKind::kHasOne, "automations", "automation_id"},
  };
  std::size_t relations = 0;
  for (const Table* table : kAllTables) {
    for (const Column& column : table->Columns) {
      if (column.Relation != RelationKind::kNone) {
        ++relations;
        EXPECT_FALSE(column.IsStored()) << table->Record << "." << column.Field;
      }
    }
  }
  // The totals must agree because the loop below only looks up listed relations. Without this
  // count, a relation added to a row but not to kCases would go unnoticed.
  EXPECT_EQ(relations, std::size(kCases));
  for (const Case& c : kCases) {
    const Column* column = c.table.Find(c.field);
    ASSERT_NE(column, nullptr) << c.table.Record << "." << c.field;
    EXPECT_EQ(column->Relation, c.kind) << c.field;
    EXPECT_EQ(column->Related, c.related) << c.field;
    // For a has-many relation the join column sits in the related table: Scenario.Steps uses
    // scenario_id of requests, the same column through which Request.Scenario points back. That is
    // why the existence check below covers has-one relations only.
    EXPECT_EQ(column->JoinColumn, c.join) << c.field;
    // A has-one relation joins on this row's own column, which must exist.
    if (c.kind == RelationKind::kHasOne && !c.join.empty()) {
      EXPECT_NE(c.table.FindColumn(c.join), nullptr) << c.field;
    }
  }
}

TEST(Columns, NamesFollowTheNamingRuleExceptWhereListed) {
  // Columns the rule would not give: these fields name their columns.
  const std::set<std::string_view> kNamed = {"folder_ids", "action_ids", "reminder_50", "reminder_80",
                                             "reminder_100", "reminder_105"};
  std::size_t checked = 0;
  for (const Table* table : kAllTables) {
    for (const Column& column : table->Columns) {
      // Relations and fields kept out of the table have no stored column, so the rule does not
      // apply to them.
      if (!column.IsStored()) continue;
      ++checked;
      // FolderIDs would derive to folder_i_ds, because its D stands before a lower-case s, and
      // digits never get an underscore of their own. Such columns need explicit names.
      if (kNamed.count(column.Name) != 0) {
        // Keeps the exception list minimal: once the rule yields a listed name by itself, this
        // fails and the entry has to go.
        EXPECT_NE(DerivedColumn(column.Field), column.Name);
        continue;
      }
      EXPECT_EQ(DerivedColumn(column.Field), column.Name) << table->Record << "." << column.Field;
    }
  }
  // Guards against an empty sweep: if tables lost their columns or IsStored turned false
  // throughout, the loop would otherwise pass without comparing anything.
  EXPECT_GT(checked, 150u);
}

TEST(Columns, TemplateLookups) {
  const Table& table = TableOf<Template>();
  // Names come in field order and cover stored columns only, so the template's References field
  // does not appear.
  EXPECT_EQ(table.ColumnNames(), (std::vector<std::string_view>{"id", "workspace_id", "type", "name", "settings",
                                                                 "created_at", "deleted_at"}));
  ASSERT_NE(table.Find("Settings"), nullptr);
  EXPECT_TRUE(table.Find("Settings")->Json);
  // Find takes a field name and FindColumn a column name. Both point at the same Column object, so
  // comparing addresses is enough.
  EXPECT_EQ(table.FindColumn("workspace_id"), table.Find("WorkspaceID"));
  // A failed lookup gives null, for an unknown field as well as for an empty column name.
  EXPECT_EQ(table.Find("Missing"), nullptr);
  EXPECT_EQ(table.FindColumn(""), nullptr);
}

}  // namespace
}  // namespace corvantis::db
