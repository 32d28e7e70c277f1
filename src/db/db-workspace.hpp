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

struct BillingPlanConfig {
  std::string Color;
  std::int64_t Tests = 0;
  std::int64_t Runs = 0;
  std::int64_t Credits = 0;
  std::int64_t Members = 0;
  bool ScheduledTests = false;
  bool ParallelExecutions = false;
};

struct BillingPlan {
  types::ID ID;
  std::string Name;
  std::string Summary;
  types::List<std::string> Description;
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
  bool Legacy = false;

  static const Table& Describe();
};

struct BillingPlanInstance;

struct Workspace {
  types::ID ID;
  types::ID OrganisationID;
  std::string Name;
  types::ID DefaultEnvironmentID;
  bool IsDefault = false;
  types::ID BillingPlanID;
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

// One billing period of a workspace.
struct BillingPlanInstance {
  types::ID ID;
  types::ID WorkspaceID;
  std::shared_ptr<db::Workspace> Workspace;
  types::ID BillingPlanID;
  std::int64_t AllocatedCredit = 0;
  std::int64_t UsedCredit = 0;
  types::Time StartsAt;
  types::Time EndsAt;
  bool Reminder50 = false;
  bool Reminder80 = false;
  bool Reminder100 = false;
  bool Reminder105 = false;
  bool NextInstanceCreated = false;
  types::Time CreatedAt;
  types::Time DeletedAt;

  static const Table& Describe();
};

struct Automation;

struct Suite {
  types::ID ID;
  types::ID WorkspaceID;
  std::string Title;
  // Scenario identifiers: raw as stored, public after the hooks.
  types::List<std::string> Scenarios;
  types::List<std::shared_ptr<Automation>> Automations;
  types::Time CreatedAt;
  types::Time DeletedAt;

  static const Table& Describe();

  // After a read or an insert: every element of `Scenarios` becomes its public form (the empty
  // text when it has none), and an absent `Automations` list becomes an empty one. A suite after
  // its hook holds public forms where the column holds raw ones: it must not be written back as
  // it is.
  common::Failure AfterSelect();
  common::Failure AfterInsert();
};

struct AutomationIntegration;

struct Automation {
  types::ID ID;
  types::ID WorkspaceID;
  types::ID EnvironmentID;
  std::shared_ptr<db::Environment> Environment;
  std::string Title;
  types::ID SuiteID;
  std::shared_ptr<db::Suite> Suite;
  std::string WorkflowID;
  std::int64_t Interval = 0;
  std::string IntervalUnit;
  std::string Timezone;
  std::optional<types::Time> StartAt;
  std::optional<types::Time> EndAt;
  bool Enabled = false;
  types::Time CreatedAt;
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

struct Integration {
  types::ID ID;
  IntegrationType Type;
  std::string Name;
  types::ID WorkspaceID;
  // Never written to JSON, not stored.
  types::ID AutomationID;
  common::JsonAny Settings;
  types::Time CreatedAt;
  types::Time DeletedAt;

  static const Table& Describe();
};

// Which integration alerts for which automation.
struct AutomationIntegration {
  types::ID ID;
  types::ID IntegrationID;
  // Written under the key alert.
  std::shared_ptr<db::Integration> Integration;
  types::ID WorkspaceID;
  std::shared_ptr<db::Workspace> Workspace;
  types::ID AutomationID;
  std::shared_ptr<db::Automation> Automation;
  types::Time CreatedAt;
  types::Time DeletedAt;

  static const Table& Describe();
};

// {"email", "mobile", "slackToken", "slackChannel"}: the column's own form, token included.
void WriteJson(common::JsonWriter& w, const WorkspaceNotifications& v);
common::Failure ReadJson(const common::JsonTree& value, WorkspaceNotifications& out);
// {"color", "tests", "runs", "credits", "members", "scheduledTests", "parallelExecutions"}.
void WriteJson(common::JsonWriter& w, const BillingPlanConfig& v);
common::Failure ReadJson(const common::JsonTree& value, BillingPlanConfig& out);

// The JSON forms: the listed keys in order; deletion times and secrets are never written.
void WriteJson(common::JsonWriter& w, const BillingPlan& v);
void WriteJson(common::JsonWriter& w, const Workspace& v);
void WriteJson(common::JsonWriter& w, const BillingPlanInstance& v);
void WriteJson(common::JsonWriter& w, const Suite& v);
void WriteJson(common::JsonWriter& w, const Automation& v);
void WriteJson(common::JsonWriter& w, const Integration& v);
void WriteJson(common::JsonWriter& w, const AutomationIntegration& v);

}  // namespace corvantis::db
