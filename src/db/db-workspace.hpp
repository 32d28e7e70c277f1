// The row records of the wider service's workspaces with their billing data and alert settings,
// billing plans and billing periods, test suites, scheduled automations and alert integrations;
// each with its table description (`Describe`), its JSON form and, for suites and automations, the
// hooks the PostgreSQL layer calls after reading (and for suites inserting) a row.
//
// Secrets stay in their columns and never go to JSON: the workspace's Slack access token, API key
// and phone verification code, and the Slack token of its notifications.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/clock.hpp"
#include "common/failure.hpp"
#include "common/json-reader.hpp"
#include "common/json-writer.hpp"
#include "db/columns.hpp"
#include "db/db-content.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/list.hpp"
#include "types/time.hpp"

namespace corvantis::db {

// The kind of an alert integration; any text.
struct IntegrationType : types::TextType<IntegrationType> {
  using TextType::TextType;
  static constexpr std::string_view kName = "IntegrationType";
};

// Where a workspace's alerts go; the JSON of the notifications column. The Slack token is stored
// as given: read and write it only as this column, never log it.
struct WorkspaceNotifications {
  std::string Email;
  std::string Mobile;
  std::string SlackToken;
  std::string SlackChannel;
};

// Stored as one JSON document in the plan's `config` column, so a new limit needs a member here
// and a key in `kBillingPlanConfig`, but no column of its own.
struct BillingPlanConfig {
  std::string Color;
  // The counts start at zero and are plain numbers, so a limit of zero cannot be told from one
  // that was never set.
  std::int64_t Tests = 0;
  std::int64_t Runs = 0;
  std::int64_t Credits = 0;
  std::int64_t Members = 0;
  bool ScheduledTests = false;
  bool ParallelExecutions = false;
};

// `Workspace` refers to a plan twice, as the current and as the upcoming one, each time with a
// joined object; `BillingPlanInstance` keeps only the plan's identifier.
struct BillingPlan {
  types::ID ID;
  std::string Name;
  std::string Summary;
  // A list of texts held in a single JSON column, unlike `Summary`, which is one plain text.
  types::List<std::string> Description;
  // Prices are whole numbers, and the record carries neither unit nor currency, so code that shows
  // or compares them must know both.
  std::int64_t MonthlyPrice = 0;
  std::int64_t AnnualPrice = 0;
  bool Visible = false;
  BillingPlanConfig Config;
  std::string StripeProductID;
  std::string StripeMonthlyPriceID;
  std::string StripeYearlyPriceID;
  types::Time CreatedAt;
  types::Time DeletedAt;
  types::BillingPlanCategory Category;
  // Has a JSON key but no column: the table cannot supply it, and it stays false unless code sets
  // it.
  bool Legacy = false;

  static const Table& Describe();
};

// One list describes both the columns and the JSON. `Field` ties a JSON key to a member and its
// column, while `Hidden` takes no key, which keeps the member out of the JSON. `MaybeConst` lets
// the same body visit a const record or a mutable one. The order of the calls is the order of the
// keys, and the designated initializers must follow the order in which the options are declared.
// The other `VisitRow` functions follow the same scheme.
template <common::MaybeConst<BillingPlan> R, class V>
void VisitRow(R& r, V& v) {
  v.Field("id", r.ID, {.Field = "ID", .Name = "id"});
  v.Field("name", r.Name, {.Field = "Name", .Name = "name"});
  v.Field("summary", r.Summary, {.Field = "Summary", .Name = "summary"});
  // `.Json` marks a column whose value is a JSON document, here the whole list in one column.
  v.Field("description", r.Description, {.Field = "Description", .Name = "description", .Json = true});
  v.Field("monthlyPrice", r.MonthlyPrice, {.Field = "MonthlyPrice", .Name = "monthly_price"});
  v.Field("annualPrice", r.AnnualPrice, {.Field = "AnnualPrice", .Name = "annual_price"});
  // Stored but without a key, so a reader of the JSON cannot tell from it whether the plan is
  // visible.
  v.Hidden(r.Visible, {.Field = "Visible", .Name = "visible"});
  v.Field("config", r.Config, {.Field = "Config", .Name = "config", .Json = true});
  v.Field("stripeProductId", r.StripeProductID, {.Field = "StripeProductID", .Name = "stripe_product_id"});
  v.Field("stripeMonthlyPriceId", r.StripeMonthlyPriceID,
          {.Field = "StripeMonthlyPriceID", .Name = "stripe_monthly_price_id"});
  v.Field("stripeYearlyPriceId", r.StripeYearlyPriceID,
          {.Field = "StripeYearlyPriceID", .Name = "stripe_yearly_price_id"});
  v.Hidden(r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  // The same column description serves the deletion time of each record in this header, so a
  // change to it reaches all their tables.
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
  v.Field("category", r.Category, {.Field = "Category", .Name = "category"});
  v.Field("legacy", r.Legacy, {.Field = "Legacy", .NotAColumn = true});
}

// `Workspace` and `BillingPlanInstance` point at each other, so one has to be declared ahead; a
// `shared_ptr` member may name a type that is not complete yet.
struct BillingPlanInstance;

// Billing state comes in two parallel groups, the current plan and the upcoming one, each with an
// identifier, a joined plan, a type text and a time. The members are independent: assigning a new
// identifier does not replace the joined plan, so code that changes one has to look after the
// others.
struct Workspace {
  types::ID ID;
  types::ID OrganisationID;
  std::string Name;
  types::ID DefaultEnvironmentID;
  bool IsDefault = false;
  types::ID BillingPlanID;
  // The `db::` is needed because the member bears the name of its type; the bare name would change
  // its meaning within the struct, which C++ does not allow.
  std::shared_ptr<db::BillingPlan> BillingPlan;
  std::string BillingPlanType;
  types::Time BillingPlanStartedAt;
  types::ID UpcomingBillingPlanID;
  std::shared_ptr<db::BillingPlan> UpcomingBillingPlan;
  std::string UpcomingBillingPlanType;
  types::Time UpcomingBillingPlanStartsAt;
  std::string BillingName;
  std::string BillingCompany;
  std::string BillingEmail;
  std::string BillingMobile;
  std::string BillingAddress;
  // No column names it, so no query joins it; null unless a caller sets it.
  std::shared_ptr<BillingPlanInstance> CurrentBillingCycle;
  WorkspaceNotifications Notifications;
  std::string SlackTeamID;
  std::string SlackTeamName;
  std::string SlackChannelID;
  std::string SlackChannelName;
  std::string SlackAccessToken;
  std::string AlertEmail;
  bool AlertEmailVerified = false;
  std::string AlertNumber;
  bool AlertNumberVerified = false;
  std::string AlertNumberVerificationCode;
  std::string StripeCustomerID;
  std::string StripeSubscriptionScheduleID;
  types::Time CreatedAt;
  std::string APIKey;
  std::string StripeCouponCode;
  types::Time DeletedAt;
  std::string UsageEmail;

  static const Table& Describe();
};

// Choose between `Field` and `Hidden` with care when adding a member: a secret passed to `Field`
// gets a JSON key. Billing periods and automation integrations also list a joined workspace under
// a key, so the choice matters beyond the workspace's own JSON.
template <common::MaybeConst<Workspace> R, class V>
void VisitRow(R& r, V& v) {
  v.Field("id", r.ID, {.Field = "ID", .Name = "id"});
  v.Field("organisationId", r.OrganisationID, {.Field = "OrganisationID", .Name = "organisation_id"});
  v.Field("name", r.Name, {.Field = "Name", .Name = "name"});
  v.Field("defaultEnvironmentId", r.DefaultEnvironmentID,
          {.Field = "DefaultEnvironmentID", .Name = "default_environment_id"});
  v.Field("isDefault", r.IsDefault, {.Field = "IsDefault", .Name = "is_default"});
  // The key ends in a capital "ID", as does `upcomingBillingPlanID`, while `organisationId` and
  // the billing period's `billingPlanId` do not. Consumers see the spelling as it is here, so
  // evening it out would rename a key for them.
  v.Field("billingPlanID", r.BillingPlanID, {.Field = "BillingPlanID", .Name = "billing_plan_id"});
  // A relation instead of a column, hence no `.Name`. For `kHasOne` the join column lies in this
  // table: `billing_plan_id` holds the identifier of the one row wanted from `billing_plans`.
  v.Field("billingPlan", r.BillingPlan,
          {.Field = "BillingPlan",
           .Relation = RelationKind::kHasOne,
           .Related = "billing_plans",
           .JoinColumn = "billing_plan_id"});
  v.Field("billingPlanType", r.BillingPlanType, {.Field = "BillingPlanType", .Name = "billing_plan_type"});
  v.Field("billingPlanStartedAt", r.BillingPlanStartedAt,
          {.Field = "BillingPlanStartedAt", .Name = "billing_plan_started_at"});
  v.Field("upcomingBillingPlanID", r.UpcomingBillingPlanID,
          {.Field = "UpcomingBillingPlanID", .Name = "upcoming_billing_plan_id"});
  // Joins the same table as `billingPlan`; only the join column tells the two apart, so copying
  // one entry for the other means changing that too.
  v.Field("upcomingBillingPlan", r.UpcomingBillingPlan,
          {.Field = "UpcomingBillingPlan",
           .Relation = RelationKind::kHasOne,
           .Related = "billing_plans",
           .JoinColumn = "upcoming_billing_plan_id"});
  v.Field("upcomingBillingPlanType", r.UpcomingBillingPlanType,
          {.Field = "UpcomingBillingPlanType", .Name = "upcoming_billing_plan_type"});
  v.Field("upcomingBillingPlanStartsAt", r.UpcomingBillingPlanStartsAt,
          {.Field = "UpcomingBillingPlanStartsAt", .Name = "upcoming_billing_plan_starts_at"});
  v.Field("billingName", r.BillingName, {.Field = "BillingName", .Name = "billing_name"});
  v.Field("billingCompany", r.BillingCompany, {.Field = "BillingCompany", .Name = "billing_company"});
  v.Field("billingEmail", r.BillingEmail, {.Field = "BillingEmail", .Name = "billing_email"});
  v.Field("billingMobile", r.BillingMobile, {.Field = "BillingMobile", .Name = "billing_mobile"});
  v.Field("billingAddress", r.BillingAddress, {.Field = "BillingAddress", .Name = "billing_address"});
  // No column of the workspace names the billing period, so the relation has no join column.
  v.Field("currentBillingCycle", r.CurrentBillingCycle,
          {.Field = "CurrentBillingCycle", .Relation = RelationKind::kHasOne, .Related = "billing_plan_instances"});
  // Hidden as a whole because the JSON form of this value includes the Slack token; under a key
  // here, the token would go out with the workspace.
  v.Hidden(r.Notifications, {.Field = "Notifications", .Name = "notifications", .Json = true});
  v.Field("slackTeamId", r.SlackTeamID, {.Field = "SlackTeamID", .Name = "slack_team_id"});
  v.Field("slackTeamName", r.SlackTeamName, {.Field = "SlackTeamName", .Name = "slack_team_name"});
  v.Field("slackChannelId", r.SlackChannelID, {.Field = "SlackChannelID", .Name = "slack_channel_id"});
  v.Field("slackChannelName", r.SlackChannelName, {.Field = "SlackChannelName", .Name = "slack_channel_name"});
  // Only the token is hidden; the team and channel around it are written, so a reader can see
  // where alerts go without being able to use the connection.
  v.Hidden(r.SlackAccessToken, {.Field = "SlackAccessToken", .Name = "slack_access_token"});
  v.Field("alertEmail", r.AlertEmail, {.Field = "AlertEmail", .Name = "alert_email"});
  v.Field("alertEmailVerified", r.AlertEmailVerified, {.Field = "AlertEmailVerified", .Name = "alert_email_verified"});
  v.Field("alertNumber", r.AlertNumber, {.Field = "AlertNumber", .Name = "alert_number"});
  v.Field("alertNumberVerified", r.AlertNumberVerified,
          {.Field = "AlertNumberVerified", .Name = "alert_number_verified"});
  // The verified flag is written but the code is not: a code that could be read from the JSON
  // would no longer show that somebody holds the phone.
  v.Hidden(r.AlertNumberVerificationCode,
           {.Field = "AlertNumberVerificationCode", .Name = "alert_number_verification_code"});
  v.Field("stripeCustomerId", r.StripeCustomerID, {.Field = "StripeCustomerID", .Name = "stripe_customer_id"});
  v.Field("stripeSubscriptionScheduleId", r.StripeSubscriptionScheduleID,
          {.Field = "StripeSubscriptionScheduleID", .Name = "stripe_subscription_schedule_id"});
  // Written here, whereas a billing plan hides its creation time.
  v.Field("createdAt", r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  // Hidden like the other secrets, so code that needs the key has to take it from the record and
  // not from the JSON.
  v.Hidden(r.APIKey, {.Field = "APIKey", .Name = "api_key"});
  v.Field("stripeCouponCode", r.StripeCouponCode, {.Field = "StripeCouponCode", .Name = "stripe_coupon_code"});
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
  v.Field("usageEmail", r.UsageEmail, {.Field = "UsageEmail", .Name = "usage_email"});
}

// One billing period of a workspace.
struct BillingPlanInstance {
  types::ID ID;
  types::ID WorkspaceID;
  // Points back to the workspace, which may itself hold a period in `CurrentBillingCycle`. Two
  // objects that own each other through `shared_ptr` are never released, so do not link the same
  // pair in both directions.
  std::shared_ptr<db::Workspace> Workspace;
  types::ID BillingPlanID;
  // Allocated and used credit are two plain counters; the record does not hold the used amount
  // below the allocated one, so compute the remainder with a negative result in mind. With 100
  // allocated and 105 used it is -5.
  std::int64_t AllocatedCredit = 0;
  std::int64_t UsedCredit = 0;
  types::Time StartsAt;
  types::Time EndsAt;
  // Four separate flags with a column each; setting a later one does not set those before it.
  bool Reminder50 = false;
  bool Reminder80 = false;
  bool Reminder100 = false;
  bool Reminder105 = false;
  bool NextInstanceCreated = false;
  types::Time CreatedAt;
  types::Time DeletedAt;

  static const Table& Describe();
};

// The workspace is joined through `workspace_id`, and the three times that bound or date the
// period are written, while the deletion time is hidden.
template <common::MaybeConst<BillingPlanInstance> R, class V>
void VisitRow(R& r, V& v) {
  v.Field("id", r.ID, {.Field = "ID", .Name = "id"});
  v.Field("workspaceId", r.WorkspaceID, {.Field = "WorkspaceID", .Name = "workspace_id"});
  v.Field("workspace", r.Workspace,
          {.Field = "Workspace",
           .Relation = RelationKind::kHasOne,
           .Related = "workspaces",
           .JoinColumn = "workspace_id"});
  // Only the identifier is listed: there is no joined plan as there is on a workspace, so the
  // plan's details need a lookup of their own.
  v.Field("billingPlanId", r.BillingPlanID, {.Field = "BillingPlanID", .Name = "billing_plan_id"});
  v.Field("allocatedCredit", r.AllocatedCredit, {.Field = "AllocatedCredit", .Name = "allocated_credit"});
  v.Field("usedCredit", r.UsedCredit, {.Field = "UsedCredit", .Name = "used_credit"});
  v.Field("startsAt", r.StartsAt, {.Field = "StartsAt", .Name = "starts_at"});
  v.Field("endsAt", r.EndsAt, {.Field = "EndsAt", .Name = "ends_at"});
  v.Field("reminder50", r.Reminder50, {.Field = "Reminder50", .Name = "reminder_50"});
  v.Field("reminder80", r.Reminder80, {.Field = "Reminder80", .Name = "reminder_80"});
  v.Field("reminder100", r.Reminder100, {.Field = "Reminder100", .Name = "reminder_100"});
  v.Field("reminder105", r.Reminder105, {.Field = "Reminder105", .Name = "reminder_105"});
  v.Field("nextInstanceCreated", r.NextInstanceCreated,
          {.Field = "NextInstanceCreated", .Name = "next_instance_created"});
  v.Field("createdAt", r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
}

// Needed because a suite lists its automations while each automation points back to its suite.
struct Automation;

// Holds its scenarios as a list of identifiers in its own row, but its automations as separate
// rows that refer to it. Adding a scenario therefore changes this row, adding an automation does
// not.
struct Suite {
  types::ID ID;
  types::ID WorkspaceID;
  std::string Title;
  // Scenario identifiers: raw as stored, public after the hooks.
  types::List<std::string> Scenarios;
  // Comes from the relation, not from a column of the suite; the list can be absent until a hook
  // has run.
  types::List<std::shared_ptr<Automation>> Automations;
  types::Time CreatedAt;
  types::Time DeletedAt;

  static const Table& Describe();

  // After a read or an insert: every element of `Scenarios` becomes its public form (the empty
  // text when it has none), and an absent `Automations` list becomes an empty one. A suite after
  // its hook holds public forms where the column holds raw ones: it must not be written back as
  // it is.
  common::Failure AfterSelect();
  // Changes the record that was inserted, so code that goes on using it after the insert finds
  // public identifiers in place of the raw ones it put in.
  common::Failure AfterInsert();
};

template <common::MaybeConst<Suite> R, class V>
void VisitRow(R& r, V& v) {
  v.Field("id", r.ID, {.Field = "ID", .Name = "id"});
  v.Field("workspaceId", r.WorkspaceID, {.Field = "WorkspaceID", .Name = "workspace_id"});
  v.Field("title", r.Title, {.Field = "Title", .Name = "title"});
  // Column and JSON key share one member, so what is written depends on the moment: raw
  // identifiers before the hook, public ones after it.
  v.Field("scenarios", r.Scenarios, {.Field = "Scenarios", .Name = "scenarios", .Json = true});
  // For `kHasMany` the join column lies in the other table: `suite_id` is a column of
  // `automations`, and each automation that carries this suite's identifier belongs to the list.
  v.Field("automations", r.Automations,
          {.Field = "Automations",
           .Relation = RelationKind::kHasMany,
           .Related = "automations",
           .JoinColumn = "suite_id"});
  v.Field("createdAt", r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
}

// Declared ahead for the same reason: an automation lists these rows, and each of them points back
// to its automation.
struct AutomationIntegration;

// Joins a suite, an environment, a schedule and alert switches in one row. `Status` is the one
// member computed from others, so after changing `Enabled`, `StartAt`, `EndAt` or `DeletedAt` it
// is out of date until `AfterSelect` runs again.
struct Automation {
  types::ID ID;
  types::ID WorkspaceID;
  types::ID EnvironmentID;
  std::shared_ptr<db::Environment> Environment;
  std::string Title;
  types::ID SuiteID;
  std::shared_ptr<db::Suite> Suite;
  // A plain text without a relation, unlike `SuiteID`: nothing is joined through it, and it does
  // not have the identifier type of its neighbours.
  std::string WorkflowID;
  // Has a meaning only together with `IntervalUnit`; change or compare the two as a pair.
  std::int64_t Interval = 0;
  std::string IntervalUnit;
  std::string Timezone;
  // An absent bound is skipped by `AfterSelect`, so an automation with neither bound that is
  // enabled and not deleted is "active" at any time. With only a start it never becomes "ended".
  std::optional<types::Time> StartAt;
  std::optional<types::Time> EndAt;
  bool Enabled = false;
  types::Time CreatedAt;
  // Not optional: the zero time stands for a row that is not deleted, so test it with `IsZero` as
  // `AfterSelect` does.
  types::Time DeletedAt;
  // Set by `AfterSelect`; not stored.
  std::string Status;
  std::string AlertFrequency;
  bool EmailAlerts = false;
  bool SlackAlerts = false;
  bool TextAlerts = false;
  // Never written to JSON, not stored.
  types::List<types::ID> IntegerationIDs;
  types::List<std::shared_ptr<AutomationIntegration>> AutomationIntegrations;

  static const Table& Describe();

  // After a read, `Status` from the row and `clock`'s current time: "deleted" when `DeletedAt`
  // is set; else "disabled" when not `Enabled`; else "scheduled" when `StartAt` lies after now;
  // else "ended" when `EndAt` lies before now; else "active".
  common::Failure AfterSelect(const common::XClock& clock);
};

template <common::MaybeConst<Automation> R, class V>
void VisitRow(R& r, V& v) {
  v.Field("id", r.ID, {.Field = "ID", .Name = "id"});
  v.Field("workspaceId", r.WorkspaceID, {.Field = "WorkspaceID", .Name = "workspace_id"});
  v.Field("environmentId", r.EnvironmentID, {.Field = "EnvironmentID", .Name = "environment_id"});
  v.Field("environment", r.Environment,
          {.Field = "Environment",
           .Relation = RelationKind::kHasOne,
           .Related = "environments",
           .JoinColumn = "environment_id"});
  // Present in the JSON but not in the table, unlike the title of a suite, which is a column.
  v.Field("title", r.Title, {.Field = "Title", .NotAColumn = true});
  v.Field("suiteId", r.SuiteID, {.Field = "SuiteID", .Name = "suite_id"});
  v.Field("suite", r.Suite,
          {.Field = "Suite", .Relation = RelationKind::kHasOne, .Related = "suites", .JoinColumn = "suite_id"});
  v.Field("workflowId", r.WorkflowID, {.Field = "WorkflowID", .Name = "workflow_id"});
  v.Field("interval", r.Interval, {.Field = "Interval", .Name = "interval"});
  v.Field("intervalUnit", r.IntervalUnit, {.Field = "IntervalUnit", .Name = "interval_unit"});
  v.Field("timezone", r.Timezone, {.Field = "Timezone", .Name = "timezone"});
  v.Field("startAt", r.StartAt, {.Field = "StartAt", .Name = "start_at"});
  v.Field("endAt", r.EndAt, {.Field = "EndAt", .Name = "end_at"});
  // The only column in this header marked `WrittenEvenWhenZero`. False is a state of its own here,
  // the one that `AfterSelect` reports as "disabled", and not merely a value nobody set.
  v.Field("enabled", r.Enabled, {.Field = "Enabled", .Name = "enabled", .WrittenEvenWhenZero = true});
  v.Field("createdAt", r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
  // Holds for the moment of the read only. A stored copy would go stale as soon as the clock
  // passed a bound, so it has a key but no column.
  v.Field("status", r.Status, {.Field = "Status", .NotAColumn = true});
  v.Field("alertFrequency", r.AlertFrequency, {.Field = "AlertFrequency", .Name = "alert_frequency"});
  v.Field("emailAlerts", r.EmailAlerts, {.Field = "EmailAlerts", .Name = "email_alerts"});
  v.Field("slackAlerts", r.SlackAlerts, {.Field = "SlackAlerts", .Name = "slack_alerts"});
  v.Field("textAlerts", r.TextAlerts, {.Field = "TextAlerts", .Name = "text_alerts"});
  // Hidden and not a column, so it stays out of both the JSON and the table and lives only in
  // memory.
  v.Hidden(r.IntegerationIDs, {.Field = "IntegerationIDs", .NotAColumn = true});
  // Matches rows of `automation_integrations` by their `automation_id`. The elements are the
  // linking rows; the integration itself is one step further, in their `Integration` member.
  v.Field("automationIntegrations", r.AutomationIntegrations,
          {.Field = "AutomationIntegrations",
           .Relation = RelationKind::kHasMany,
           .Related = "automation_integrations",
           .JoinColumn = "automation_id"});
}

// Belongs to a workspace, not to a single automation: which automations it alerts for is kept in
// `AutomationIntegration` rows, so one integration can serve several.
struct Integration {
  types::ID ID;
  IntegrationType Type;
  std::string Name;
  types::ID WorkspaceID;
  // Never written to JSON, not stored.
  types::ID AutomationID;
  // Free-form JSON, so the compiler checks nothing about its content; code that reads a setting
  // has to handle one that is missing or of another type.
  common::JsonAny Settings;
  types::Time CreatedAt;
  types::Time DeletedAt;

  static const Table& Describe();
};

template <common::MaybeConst<Integration> R, class V>
void VisitRow(R& r, V& v) {
  v.Field("id", r.ID, {.Field = "ID", .Name = "id"});
  v.Field("type", r.Type, {.Field = "Type", .Name = "type"});
  v.Field("name", r.Name, {.Field = "Name", .Name = "name"});
  v.Field("workspaceId", r.WorkspaceID, {.Field = "WorkspaceID", .Name = "workspace_id"});
  v.Hidden(r.AutomationID, {.Field = "AutomationID", .NotAColumn = true});
  // Goes through `Any` instead of `Field` because the member has no fixed record type. It does
  // have a key, so whatever is put into the settings appears in the JSON of the integration.
  v.Any("settings", r.Settings, {.Field = "Settings", .Name = "settings", .Json = true});
  v.Field("createdAt", r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
}

// Which integration alerts for which automation.
struct AutomationIntegration {
  types::ID ID;
  types::ID IntegrationID;
  // Written under the key alert.
  std::shared_ptr<db::Integration> Integration;
  types::ID WorkspaceID;
  std::shared_ptr<db::Workspace> Workspace;
  // Together with `IntegrationID` this is the link itself; the pointers beside the identifiers are
  // joined objects and may be null when nothing has filled them.
  types::ID AutomationID;
  std::shared_ptr<db::Automation> Automation;
  types::Time CreatedAt;
  types::Time DeletedAt;

  static const Table& Describe();
};

// Three `kHasOne` relations, each joined through an identifier column of this same table.
template <common::MaybeConst<AutomationIntegration> R, class V>
void VisitRow(R& r, V& v) {
  v.Field("id", r.ID, {.Field = "ID", .Name = "id"});
  v.Field("integrationId", r.IntegrationID, {.Field = "IntegrationID", .Name = "integration_id"});
  // The key differs from the member and the column: the joined object appears as `alert`, its
  // identifier as `integrationId`. Renaming the member leaves the JSON as it is, renaming the key
  // does not.
  v.Field("alert", r.Integration,
          {.Field = "Integration",
           .Relation = RelationKind::kHasOne,
           .Related = "integrations",
           .JoinColumn = "integration_id"});
  v.Field("workspaceId", r.WorkspaceID, {.Field = "WorkspaceID", .Name = "workspace_id"});
  v.Field("workspace", r.Workspace,
          {.Field = "Workspace",
           .Relation = RelationKind::kHasOne,
           .Related = "workspaces",
           .JoinColumn = "workspace_id"});
  v.Field("automationId", r.AutomationID, {.Field = "AutomationID", .Name = "automation_id"});
  v.Field("automation", r.Automation,
          {.Field = "Automation",
           .Relation = RelationKind::kHasOne,
           .Related = "automations",
           .JoinColumn = "automation_id"});
  v.Field("createdAt", r.CreatedAt, {.Field = "CreatedAt", .Name = "created_at"});
  v.Hidden(r.DeletedAt, kDeletedAtColumn);
}

// The column's own form, token included.
void WriteJson(common::JsonWriter& w, const WorkspaceNotifications& v);
// The two values kept in JSON columns have a reader beside their writer because they must come
// back from the column; the row records below are only written. Check the returned `Failure`
// before using `out`.
common::Failure ReadJson(const common::JsonTree& value, WorkspaceNotifications& out);
void WriteJson(common::JsonWriter& w, const BillingPlanConfig& v);
common::Failure ReadJson(const common::JsonTree& value, BillingPlanConfig& out);

// The JSON forms: the listed keys in order; deletion times and secrets are never written.
void WriteJson(common::JsonWriter& w, const BillingPlan& v);
// Safe to extend only through `VisitRow`: the writer lists no members itself, so the key or its
// absence is decided there.
void WriteJson(common::JsonWriter& w, const Workspace& v);
void WriteJson(common::JsonWriter& w, const BillingPlanInstance& v);
// Write a suite after its hook has run; before that, the raw scenario identifiers would go out.
void WriteJson(common::JsonWriter& w, const Suite& v);
// `Status` is written as it stands, so an automation that never went through `AfterSelect` carries
// an empty text there.
void WriteJson(common::JsonWriter& w, const Automation& v);
void WriteJson(common::JsonWriter& w, const Integration& v);
void WriteJson(common::JsonWriter& w, const AutomationIntegration& v);

}  // namespace corvantis::db
