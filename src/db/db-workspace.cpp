#include "db/db-workspace.hpp"

#include "db/json-fields.hpp"

namespace corvantis::db {

using common::Failure;
using common::JsonTree;
using common::JsonWriter;

namespace {

constexpr Column kWorkspaceColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "OrganisationID", .Name = "organisation_id"},
    {.Field = "Name", .Name = "name"},
    {.Field = "DefaultEnvironmentID", .Name = "default_environment_id"},
    {.Field = "IsDefault", .Name = "is_default"},
    {.Field = "BillingPlanID", .Name = "billing_plan_id"},
    {.Field = "BillingPlan",
     .Relation = RelationKind::kHasOne,
     .Related = "billing_plans",
     .JoinColumn = "billing_plan_id"},
    {.Field = "BillingPlanType", .Name = "billing_plan_type"},
    {.Field = "BillingPlanStartedAt", .Name = "billing_plan_started_at"},
    {.Field = "UpcomingBillingPlanID", .Name = "upcoming_billing_plan_id"},
    {.Field = "UpcomingBillingPlan",
     .Relation = RelationKind::kHasOne,
     .Related = "billing_plans",
     .JoinColumn = "upcoming_billing_plan_id"},
    {.Field = "UpcomingBillingPlanType", .Name = "upcoming_billing_plan_type"},
    {.Field = "UpcomingBillingPlanStartsAt", .Name = "upcoming_billing_plan_starts_at"},
    {.Field = "BillingName", .Name = "billing_name"},
    {.Field = "BillingCompany", .Name = "billing_company"},
    {.Field = "BillingEmail", .Name = "billing_email"},
    {.Field = "BillingMobile", .Name = "billing_mobile"},
    {.Field = "BillingAddress", .Name = "billing_address"},
    // No column of the workspace names the billing period, so the relation has no join column.
    {.Field = "CurrentBillingCycle", .Relation = RelationKind::kHasOne, .Related = "billing_plan_instances"},
    {.Field = "Notifications", .Name = "notifications", .Json = true},
    {.Field = "SlackTeamID", .Name = "slack_team_id"},
    {.Field = "SlackTeamName", .Name = "slack_team_name"},
    {.Field = "SlackChannelID", .Name = "slack_channel_id"},
    {.Field = "SlackChannelName", .Name = "slack_channel_name"},
    {.Field = "SlackAccessToken", .Name = "slack_access_token"},
    {.Field = "AlertEmail", .Name = "alert_email"},
    {.Field = "AlertEmailVerified", .Name = "alert_email_verified"},
    {.Field = "AlertNumber", .Name = "alert_number"},
    {.Field = "AlertNumberVerified", .Name = "alert_number_verified"},
    {.Field = "AlertNumberVerificationCode", .Name = "alert_number_verification_code"},
    {.Field = "StripeCustomerID", .Name = "stripe_customer_id"},
    {.Field = "StripeSubscriptionScheduleID", .Name = "stripe_subscription_schedule_id"},
    {.Field = "CreatedAt", .Name = "created_at"},
    {.Field = "APIKey", .Name = "api_key"},
    {.Field = "StripeCouponCode", .Name = "stripe_coupon_code"},
    kDeletedAtColumn,
    {.Field = "UsageEmail", .Name = "usage_email"},
};

constexpr Column kBillingPlanColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "Name", .Name = "name"},
    {.Field = "Summary", .Name = "summary"},
    {.Field = "Description", .Name = "description", .Json = true},
    {.Field = "MonthlyPrice", .Name = "monthly_price"},
    {.Field = "AnnualPrice", .Name = "annual_price"},
    {.Field = "Visible", .Name = "visible"},
    {.Field = "Config", .Name = "config", .Json = true},
    {.Field = "StripeProductID", .Name = "stripe_product_id"},
    {.Field = "StripeMonthlyPriceID", .Name = "stripe_monthly_price_id"},
    {.Field = "StripeYearlyPriceID", .Name = "stripe_yearly_price_id"},
    {.Field = "CreatedAt", .Name = "created_at"},
    kDeletedAtColumn,
    {.Field = "Category", .Name = "category"},
    {.Field = "Legacy", .NotAColumn = true},
};

constexpr Column kBillingPlanInstanceColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "WorkspaceID", .Name = "workspace_id"},
    {.Field = "Workspace", .Relation = RelationKind::kHasOne, .Related = "workspaces", .JoinColumn = "workspace_id"},
    {.Field = "BillingPlanID", .Name = "billing_plan_id"},
    {.Field = "AllocatedCredit", .Name = "allocated_credit"},
    {.Field = "UsedCredit", .Name = "used_credit"},
    {.Field = "StartsAt", .Name = "starts_at"},
    {.Field = "EndsAt", .Name = "ends_at"},
    {.Field = "Reminder50", .Name = "reminder_50"},
    {.Field = "Reminder80", .Name = "reminder_80"},
    {.Field = "Reminder100", .Name = "reminder_100"},
    {.Field = "Reminder105", .Name = "reminder_105"},
    {.Field = "NextInstanceCreated", .Name = "next_instance_created"},
    {.Field = "CreatedAt", .Name = "created_at"},
    kDeletedAtColumn,
};

constexpr Column kSuiteColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "WorkspaceID", .Name = "workspace_id"},
    {.Field = "Title", .Name = "title"},
    {.Field = "Scenarios", .Name = "scenarios", .Json = true},
    {.Field = "Automations", .Relation = RelationKind::kHasMany, .Related = "automations", .JoinColumn = "suite_id"},
    {.Field = "CreatedAt", .Name = "created_at"},
    kDeletedAtColumn,
};

constexpr Column kAutomationColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "WorkspaceID", .Name = "workspace_id"},
    {.Field = "EnvironmentID", .Name = "environment_id"},
    {.Field = "Environment",
     .Relation = RelationKind::kHasOne,
     .Related = "environments",
     .JoinColumn = "environment_id"},
    {.Field = "Title", .NotAColumn = true},
    {.Field = "SuiteID", .Name = "suite_id"},
    {.Field = "Suite", .Relation = RelationKind::kHasOne, .Related = "suites", .JoinColumn = "suite_id"},
    {.Field = "WorkflowID", .Name = "workflow_id"},
    {.Field = "Interval", .Name = "interval"},
    {.Field = "IntervalUnit", .Name = "interval_unit"},
    {.Field = "Timezone", .Name = "timezone"},
    {.Field = "StartAt", .Name = "start_at"},
    {.Field = "EndAt", .Name = "end_at"},
    {.Field = "Enabled", .Name = "enabled", .WrittenEvenWhenZero = true},
    {.Field = "CreatedAt", .Name = "created_at"},
    kDeletedAtColumn,
    {.Field = "Status", .NotAColumn = true},
    {.Field = "AlertFrequency", .Name = "alert_frequency"},
    {.Field = "EmailAlerts", .Name = "email_alerts"},
    {.Field = "SlackAlerts", .Name = "slack_alerts"},
    {.Field = "TextAlerts", .Name = "text_alerts"},
    {.Field = "IntegerationIDs", .NotAColumn = true},
    {.Field = "AutomationIntegrations",
     .Relation = RelationKind::kHasMany,
     .Related = "automation_integrations",
     .JoinColumn = "automation_id"},
};

constexpr Column kAutomationIntegrationColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "IntegrationID", .Name = "integration_id"},
    {.Field = "Integration",
     .Relation = RelationKind::kHasOne,
     .Related = "integrations",
     .JoinColumn = "integration_id"},
    {.Field = "WorkspaceID", .Name = "workspace_id"},
    {.Field = "Workspace", .Relation = RelationKind::kHasOne, .Related = "workspaces", .JoinColumn = "workspace_id"},
    {.Field = "AutomationID", .Name = "automation_id"},
    {.Field = "Automation",
     .Relation = RelationKind::kHasOne,
     .Related = "automations",
     .JoinColumn = "automation_id"},
    {.Field = "CreatedAt", .Name = "created_at"},
    kDeletedAtColumn,
};

constexpr Column kIntegrationColumns[] = {
    {.Field = "ID", .Name = "id"},
    {.Field = "Type", .Name = "type"},
    {.Field = "Name", .Name = "name"},
    {.Field = "WorkspaceID", .Name = "workspace_id"},
    {.Field = "AutomationID", .NotAColumn = true},
    {.Field = "Settings", .Name = "settings", .Json = true},
    {.Field = "CreatedAt", .Name = "created_at"},
    kDeletedAtColumn,
};

constexpr auto kNotifications = [](auto& r, auto& v) {
  v.Field("email", r.Email).Field("mobile", r.Mobile).Field("slackToken", r.SlackToken);
  v.Field("slackChannel", r.SlackChannel);
};

constexpr auto kBillingPlanConfig = [](auto& r, auto& v) {
  v.Field("color", r.Color).Field("tests", r.Tests).Field("runs", r.Runs).Field("credits", r.Credits);
  v.Field("members", r.Members).Field("scheduledTests", r.ScheduledTests);
  v.Field("parallelExecutions", r.ParallelExecutions);
};

}  // namespace

const Table& Workspace::Describe() {
  static constexpr Table kTable{.Record = "Workspace",
                                .Name = "workspaces",
                                .Alias = "workspace",
                                .ExtraColumnsIgnored = true,
                                .Columns = kWorkspaceColumns};
  return kTable;
}

const Table& BillingPlan::Describe() {
  static constexpr Table kTable{
      .Record = "BillingPlan", .Name = "billing_plans", .Alias = "billing_plan", .Columns = kBillingPlanColumns};
  return kTable;
}

const Table& BillingPlanInstance::Describe() {
  static constexpr Table kTable{.Record = "BillingPlanInstance",
                                .Name = "billing_plan_instances",
                                .Alias = "billing_plan_instance",
                                .Columns = kBillingPlanInstanceColumns};
  return kTable;
}

const Table& Suite::Describe() {
  static constexpr Table kTable{.Record = "Suite", .Name = "suites", .Alias = "suite", .Columns = kSuiteColumns};
  return kTable;
}

const Table& Automation::Describe() {
  static constexpr Table kTable{
      .Record = "Automation", .Name = "automations", .Alias = "automation", .Columns = kAutomationColumns};
  return kTable;
}

const Table& AutomationIntegration::Describe() {
  static constexpr Table kTable{.Record = "AutomationIntegration",
                                .Name = "automation_integrations",
                                .Alias = "automation_integration",
                                .Columns = kAutomationIntegrationColumns};
  return kTable;
}

const Table& Integration::Describe() {
  static constexpr Table kTable{
      .Record = "Integration", .Name = "integrations", .Alias = "integration", .Columns = kIntegrationColumns};
  return kTable;
}

Failure Suite::AfterSelect() {
  if (Scenarios) {
    for (std::string& scenario : *Scenarios) {
      auto encoded = types::EncodeID(scenario);
      scenario = encoded ? std::move(*encoded) : std::string();
    }
  }
  EnsureList(Automations);
  return {};
}

Failure Suite::AfterInsert() { return AfterSelect(); }

Failure Automation::AfterSelect(const common::XClock& clock) {
  const types::Time now = clock.Now();
  if (!DeletedAt.IsZero()) {
    Status = "deleted";
  } else if (!Enabled) {
    Status = "disabled";
  } else if (StartAt && now.Before(*StartAt)) {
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

void WriteJson(JsonWriter& w, const BillingPlan& v) {
  WriteObject(w, v, [](const BillingPlan& r, FieldWriter& f) {
    f.Field("id", r.ID).Field("name", r.Name).Field("summary", r.Summary).Field("description", r.Description);
    f.Field("monthlyPrice", r.MonthlyPrice).Field("annualPrice", r.AnnualPrice).Field("config", r.Config);
    f.Field("stripeProductId", r.StripeProductID).Field("stripeMonthlyPriceId", r.StripeMonthlyPriceID);
    f.Field("stripeYearlyPriceId", r.StripeYearlyPriceID).Field("category", r.Category);
    f.Field("legacy", r.Legacy);
  });
}

void WriteJson(JsonWriter& w, const Workspace& v) {
  // Notifications, the Slack access token, the API key and the phone verification code are never
  // written: whoever reads a workspace must not learn them.
  WriteObject(w, v, [](const Workspace& r, FieldWriter& f) {
    f.Field("id", r.ID).Field("organisationId", r.OrganisationID).Field("name", r.Name);
    f.Field("defaultEnvironmentId", r.DefaultEnvironmentID).Field("isDefault", r.IsDefault);
    f.Field("billingPlanID", r.BillingPlanID).Field("billingPlan", r.BillingPlan);
    f.Field("billingPlanType", r.BillingPlanType).Field("billingPlanStartedAt", r.BillingPlanStartedAt);
    f.Field("upcomingBillingPlanID", r.UpcomingBillingPlanID).Field("upcomingBillingPlan", r.UpcomingBillingPlan);
    f.Field("upcomingBillingPlanType", r.UpcomingBillingPlanType);
    f.Field("upcomingBillingPlanStartsAt", r.UpcomingBillingPlanStartsAt);
    f.Field("billingName", r.BillingName).Field("billingCompany", r.BillingCompany);
    f.Field("billingEmail", r.BillingEmail).Field("billingMobile", r.BillingMobile);
    f.Field("billingAddress", r.BillingAddress).Field("currentBillingCycle", r.CurrentBillingCycle);
    f.Field("slackTeamId", r.SlackTeamID).Field("slackTeamName", r.SlackTeamName);
    f.Field("slackChannelId", r.SlackChannelID).Field("slackChannelName", r.SlackChannelName);
    f.Field("alertEmail", r.AlertEmail).Field("alertEmailVerified", r.AlertEmailVerified);
    f.Field("alertNumber", r.AlertNumber).Field("alertNumberVerified", r.AlertNumberVerified);
    f.Field("stripeCustomerId", r.StripeCustomerID);
    f.Field("stripeSubscriptionScheduleId", r.StripeSubscriptionScheduleID).Field("createdAt", r.CreatedAt);
    f.Field("stripeCouponCode", r.StripeCouponCode).Field("usageEmail", r.UsageEmail);
  });
}

void WriteJson(JsonWriter& w, const BillingPlanInstance& v) {
  WriteObject(w, v, [](const BillingPlanInstance& r, FieldWriter& f) {
    f.Field("id", r.ID).Field("workspaceId", r.WorkspaceID).Field("workspace", r.Workspace);
    f.Field("billingPlanId", r.BillingPlanID).Field("allocatedCredit", r.AllocatedCredit);
    f.Field("usedCredit", r.UsedCredit).Field("startsAt", r.StartsAt).Field("endsAt", r.EndsAt);
    f.Field("reminder50", r.Reminder50).Field("reminder80", r.Reminder80).Field("reminder100", r.Reminder100);
    f.Field("reminder105", r.Reminder105).Field("nextInstanceCreated", r.NextInstanceCreated);
    f.Field("createdAt", r.CreatedAt);
  });
}

void WriteJson(JsonWriter& w, const Suite& v) {
  WriteObject(w, v, [](const Suite& r, FieldWriter& f) {
    f.Field("id", r.ID).Field("workspaceId", r.WorkspaceID).Field("title", r.Title);
    f.Field("scenarios", r.Scenarios).Field("automations", r.Automations).Field("createdAt", r.CreatedAt);
  });
}

void WriteJson(JsonWriter& w, const Automation& v) {
  WriteObject(w, v, [](const Automation& r, FieldWriter& f) {
    f.Field("id", r.ID).Field("workspaceId", r.WorkspaceID).Field("environmentId", r.EnvironmentID);
    f.Field("environment", r.Environment).Field("title", r.Title).Field("suiteId", r.SuiteID);
    f.Field("suite", r.Suite).Field("workflowId", r.WorkflowID).Field("interval", r.Interval);
    f.Field("intervalUnit", r.IntervalUnit).Field("timezone", r.Timezone).Field("startAt", r.StartAt);
    f.Field("endAt", r.EndAt).Field("enabled", r.Enabled).Field("createdAt", r.CreatedAt);
    f.Field("status", r.Status).Field("alertFrequency", r.AlertFrequency).Field("emailAlerts", r.EmailAlerts);
    f.Field("slackAlerts", r.SlackAlerts).Field("textAlerts", r.TextAlerts);
    f.Field("automationIntegrations", r.AutomationIntegrations);
  });
}

void WriteJson(JsonWriter& w, const Integration& v) {
  WriteObject(w, v, [](const Integration& r, FieldWriter& f) {
    f.Field("id", r.ID).Field("type", r.Type).Field("name", r.Name).Field("workspaceId", r.WorkspaceID);
    f.Any("settings", r.Settings).Field("createdAt", r.CreatedAt);
  });
}

void WriteJson(JsonWriter& w, const AutomationIntegration& v) {
  WriteObject(w, v, [](const AutomationIntegration& r, FieldWriter& f) {
    f.Field("id", r.ID).Field("integrationId", r.IntegrationID).Field("alert", r.Integration);
    f.Field("workspaceId", r.WorkspaceID).Field("workspace", r.Workspace).Field("automationId", r.AutomationID);
    f.Field("automation", r.Automation).Field("createdAt", r.CreatedAt);
  });
}

}  // namespace corvantis::db
