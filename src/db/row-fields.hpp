// The fields of every row record, in the order of its table description (db/columns.hpp), for
// the PostgreSQL query builder (db/query.hpp): `VisitRowFields(row, v)` calls `v(field, member)`
// once per described field, relations and in-memory fields included. The builder pairs each
// member with its `Column` by the field's name; a test checks that both lists name the same
// fields in the same order.
#pragma once

#include "db/db-access.hpp"
#include "db/db-content.hpp"
#include "db/db-workspace.hpp"

namespace corvantis::db {

template <class V>
void VisitRowFields(Folder& r, V&& v) {
  v("ID", r.ID); v("Name", r.Name); v("WorkspaceID", r.WorkspaceID); v("ParentID", r.ParentID);
  v("UserID", r.UserID); v("Type", r.Type); v("CreatedAt", r.CreatedAt); v("Grants", r.Grants);
  v("Headers", r.Headers); v("UserHeaders", r.UserHeaders); v("Variables", r.Variables);
  v("UserParams", r.UserParams); v("Params", r.Params); v("UserVariables", r.UserVariables);
  v("Authentication", r.Authentication); v("DeletedAt", r.DeletedAt); v("ExecutionMode", r.ExecutionMode);
  v("SortNumber", r.SortNumber); v("Proxy", r.Proxy); v("BeforeScript", r.BeforeScript);
  v("AfterScript", r.AfterScript); v("Timeout", r.Timeout); v("Delay", r.Delay);
  v("AllocatedMemory", r.AllocatedMemory); v("SSLVerification", r.SSLVerification);
  v("FollowRedirects", r.FollowRedirects); v("MaxRedirects", r.MaxRedirects); v("History", r.History);
}

template <class V>
void VisitRowFields(Scenario& r, V&& v) {
  v("ID", r.ID); v("Scope", r.Scope); v("ACL", r.ACL); v("Title", r.Title); v("IsDraft", r.IsDraft);
  v("WorkspaceID", r.WorkspaceID); v("FolderID", r.FolderID); v("FolderIDs", r.FolderIDs);
  v("Folder", r.Folder); v("Steps", r.Steps); v("CreatedAt", r.CreatedAt); v("DeletedAt", r.DeletedAt);
  v("ImportReferenceID", r.ImportReferenceID); v("SortNumber", r.SortNumber); v("Method", r.Method);
}

template <class V>
void VisitRowFields(Request& r, V&& v) {
  v("ID", r.ID); v("Caption", r.Caption); v("WorkspaceID", r.WorkspaceID); v("ScenarioID", r.ScenarioID);
  v("EndpointID", r.EndpointID); v("ScenarioStepID", r.ScenarioStepID); v("Scenario", r.Scenario);
  v("FolderID", r.FolderID); v("ActionIDs", r.ActionIDs); v("Folder", r.Folder); v("Settings", r.Settings);
  v("Tokens", r.Tokens); v("ImportReferenceID", r.ImportReferenceID); v("AllocatedMemory", r.AllocatedMemory);
  v("CreatedAt", r.CreatedAt); v("DeletedAt", r.DeletedAt);
}

template <class V>
void VisitRowFields(Environment& r, V&& v) {
  v("ID", r.ID); v("Name", r.Name); v("WorkspaceID", r.WorkspaceID); v("Type", r.Type);
  v("GlobalValues", r.GlobalValues); v("CreatedAt", r.CreatedAt); v("DeletedAt", r.DeletedAt);
  v("References", r.References); v("Settings", r.Settings); v("SSLVerification", r.SSLVerification);
  v("FollowRedirects", r.FollowRedirects); v("MaxRedirects", r.MaxRedirects); v("History", r.History);
  v("Timeout", r.Timeout);
}

template <class V>
void VisitRowFields(Global& r, V&& v) {
  v("ID", r.ID); v("WorkspaceID", r.WorkspaceID); v("Name", r.Name); v("Type", r.Type); v("Value", r.Value);
  v("Visible", r.Visible); v("Settings", r.Settings); v("CreatedAt", r.CreatedAt); v("DeletedAt", r.DeletedAt);
  v("GlobalValues", r.GlobalValues); v("References", r.References); v("TraceId", r.TraceId);
}

template <class V>
void VisitRowFields(GlobalValue& r, V&& v) {
  v("ID", r.ID); v("GlobalID", r.GlobalID); v("Global", r.Global); v("EnvironmentID", r.EnvironmentID);
  v("Environment", r.Environment); v("Value", r.Value); v("Visible", r.Visible); v("DeletedAt", r.DeletedAt);
}

template <class V>
void VisitRowFields(Template& r, V&& v) {
  v("ID", r.ID); v("WorkspaceID", r.WorkspaceID); v("Type", r.Type); v("Name", r.Name);
  v("Settings", r.Settings); v("CreatedAt", r.CreatedAt); v("DeletedAt", r.DeletedAt);
  v("References", r.References);
}

template <class V>
void VisitRowFields(Workspace& r, V&& v) {
  v("ID", r.ID); v("OrganisationID", r.OrganisationID); v("Name", r.Name);
  v("DefaultEnvironmentID", r.DefaultEnvironmentID); v("IsDefault", r.IsDefault);
  v("BillingPlanID", r.BillingPlanID); v("BillingPlan", r.BillingPlan);
  v("BillingPlanType", r.BillingPlanType); v("BillingPlanStartedAt", r.BillingPlanStartedAt);
  v("UpcomingBillingPlanID", r.UpcomingBillingPlanID); v("UpcomingBillingPlan", r.UpcomingBillingPlan);
  v("UpcomingBillingPlanType", r.UpcomingBillingPlanType);
  v("UpcomingBillingPlanStartsAt", r.UpcomingBillingPlanStartsAt); v("BillingName", r.BillingName);
  v("BillingCompany", r.BillingCompany); v("BillingEmail", r.BillingEmail);
  v("BillingMobile", r.BillingMobile); v("BillingAddress", r.BillingAddress);
  v("CurrentBillingCycle", r.CurrentBillingCycle); v("Notifications", r.Notifications);
  v("SlackTeamID", r.SlackTeamID); v("SlackTeamName", r.SlackTeamName); v("SlackChannelID", r.SlackChannelID);
  v("SlackChannelName", r.SlackChannelName); v("SlackAccessToken", r.SlackAccessToken);
  v("AlertEmail", r.AlertEmail); v("AlertEmailVerified", r.AlertEmailVerified);
  v("AlertNumber", r.AlertNumber); v("AlertNumberVerified", r.AlertNumberVerified);
  v("AlertNumberVerificationCode", r.AlertNumberVerificationCode); v("StripeCustomerID", r.StripeCustomerID);
  v("StripeSubscriptionScheduleID", r.StripeSubscriptionScheduleID); v("CreatedAt", r.CreatedAt);
  v("APIKey", r.APIKey); v("StripeCouponCode", r.StripeCouponCode); v("DeletedAt", r.DeletedAt);
  v("UsageEmail", r.UsageEmail);
}

template <class V>
void VisitRowFields(BillingPlan& r, V&& v) {
  v("ID", r.ID); v("Name", r.Name); v("Summary", r.Summary); v("Description", r.Description);
  v("MonthlyPrice", r.MonthlyPrice); v("AnnualPrice", r.AnnualPrice); v("Visible", r.Visible);
  v("Config", r.Config); v("StripeProductID", r.StripeProductID);
  v("StripeMonthlyPriceID", r.StripeMonthlyPriceID); v("StripeYearlyPriceID", r.StripeYearlyPriceID);
  v("CreatedAt", r.CreatedAt); v("DeletedAt", r.DeletedAt); v("Category", r.Category); v("Legacy", r.Legacy);
}

template <class V>
void VisitRowFields(BillingPlanInstance& r, V&& v) {
  v("ID", r.ID); v("WorkspaceID", r.WorkspaceID); v("Workspace", r.Workspace);
  v("BillingPlanID", r.BillingPlanID); v("AllocatedCredit", r.AllocatedCredit); v("UsedCredit", r.UsedCredit);
  v("StartsAt", r.StartsAt); v("EndsAt", r.EndsAt); v("Reminder50", r.Reminder50);
  v("Reminder80", r.Reminder80); v("Reminder100", r.Reminder100); v("Reminder105", r.Reminder105);
  v("NextInstanceCreated", r.NextInstanceCreated); v("CreatedAt", r.CreatedAt); v("DeletedAt", r.DeletedAt);
}

template <class V>
void VisitRowFields(Suite& r, V&& v) {
  v("ID", r.ID); v("WorkspaceID", r.WorkspaceID); v("Title", r.Title); v("Scenarios", r.Scenarios);
  v("Automations", r.Automations); v("CreatedAt", r.CreatedAt); v("DeletedAt", r.DeletedAt);
}

template <class V>
void VisitRowFields(Automation& r, V&& v) {
  v("ID", r.ID); v("WorkspaceID", r.WorkspaceID); v("EnvironmentID", r.EnvironmentID);
  v("Environment", r.Environment); v("Title", r.Title); v("SuiteID", r.SuiteID); v("Suite", r.Suite);
  v("WorkflowID", r.WorkflowID); v("Interval", r.Interval); v("IntervalUnit", r.IntervalUnit);
  v("Timezone", r.Timezone); v("StartAt", r.StartAt); v("EndAt", r.EndAt); v("Enabled", r.Enabled);
  v("CreatedAt", r.CreatedAt); v("DeletedAt", r.DeletedAt); v("Status", r.Status);
  v("AlertFrequency", r.AlertFrequency); v("EmailAlerts", r.EmailAlerts); v("SlackAlerts", r.SlackAlerts);
  v("TextAlerts", r.TextAlerts); v("IntegerationIDs", r.IntegerationIDs);
  v("AutomationIntegrations", r.AutomationIntegrations);
}

template <class V>
void VisitRowFields(AutomationIntegration& r, V&& v) {
  v("ID", r.ID); v("IntegrationID", r.IntegrationID); v("Integration", r.Integration);
  v("WorkspaceID", r.WorkspaceID); v("Workspace", r.Workspace); v("AutomationID", r.AutomationID);
  v("Automation", r.Automation); v("CreatedAt", r.CreatedAt); v("DeletedAt", r.DeletedAt);
}

template <class V>
void VisitRowFields(Integration& r, V&& v) {
  v("ID", r.ID); v("Type", r.Type); v("Name", r.Name); v("WorkspaceID", r.WorkspaceID);
  v("AutomationID", r.AutomationID); v("Settings", r.Settings); v("CreatedAt", r.CreatedAt);
  v("DeletedAt", r.DeletedAt);
}

template <class V>
void VisitRowFields(types::Role& r, V&& v) {
  v("ID", r.ID); v("Revision", r.Revision); v("Name", r.Name); v("Description", r.Description);
  v("WorkspaceID", r.WorkspaceID); v("OrganisationID", r.OrganisationID); v("Permissions", r.Permissions);
  v("CreatedAt", r.CreatedAt); v("UpdatedAt", r.UpdatedAt); v("DeletedAt", r.DeletedAt);
  v("PreDefined", r.PreDefined); v("Inherited", r.Inherited); v("LegacyID", r.LegacyID);
  v("IsOrganisationInheritable", r.IsOrganisationInheritable);
  v("IsWorkspaceInheritable", r.IsWorkspaceInheritable); v("Type", r.Type);
}

template <class V>
void VisitRowFields(types::Permission2& r, V&& v) {
  v("ID", r.ID); v("Name", r.Name); v("Code", r.Code); v("Description", r.Description);
  v("CreatedAt", r.CreatedAt); v("UpdatedAt", r.UpdatedAt); v("DeletedAt", r.DeletedAt);
}

template <class V>
void VisitRowFields(types::Organisation& r, V&& v) {
  v("ID", r.ID); v("Name", r.Name); v("ParentID", r.ParentID); v("AcceptExternalUsers", r.AcceptExternalUsers);
  v("AcceptInternalUsers", r.AcceptInternalUsers); v("AcceptInternalUsersFrom", r.AcceptInternalUsersFrom);
  v("AcceptExternalUsersFrom", r.AcceptExternalUsersFrom); v("WorkspaceSettings", r.WorkspaceSettings);
  v("DefaultWorkspaceCreatorRoleID", r.DefaultWorkspaceCreatorRoleID);
  v("DefaultUserRoleID", r.DefaultUserRoleID); v("Storage", r.Storage);
}

template <class V>
void VisitRowFields(types::UserAssignment& r, V&& v) {
  v("ID", r.ID); v("UserID", r.UserID); v("WorkspaceID", r.WorkspaceID); v("OrganisationID", r.OrganisationID);
  v("RoleIDs", r.RoleIDs); v("GroupIDs", r.GroupIDs); v("InheritAssignments", r.InheritAssignments);
  v("CascadeOrganisationAssignments", r.CascadeOrganisationAssignments);
  v("CascadeWorkspaceAssignments", r.CascadeWorkspaceAssignments); v("CreatedAt", r.CreatedAt);
  v("Email", r.Email); v("Revision", r.Revision); v("Updated", r.Updated);
}
}  // namespace corvantis::db
