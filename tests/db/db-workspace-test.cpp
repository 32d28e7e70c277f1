/*
 * Checks what workspace records do after they are read or inserted, and which of their members
 * reach the JSON text. The hooks AfterSelect and AfterInsert fill derived members in place, such
 * as a status or public identifiers, so a test calls the hook first and then looks at the record.
 * The JSON tests build a record in memory and search its text for fragments. A fragment that spans
 * several keys also pins their order and that nothing stands between them.
 */
#include "db/db-workspace.hpp"

#include <string>

#include <gtest/gtest.h>

#include "common/clock.hpp"
#include "support/scrambler.hpp"

namespace corvantis::db {
namespace {

class WorkspaceRows : public testing::WithTestScrambler {};

std::string Compact(const auto& value) {
  auto text = ToColumnJson(value);
  EXPECT_TRUE(text) << text.error().Text();
  return text ? *text : std::string();
}

TEST_F(WorkspaceRows, AutomationStatusFromTheClock) {
  // The clock is fixed at the middle of three instants, so no result depends on the real time.
  const types::Time now = types::Time::FromUnix(1800000000, 0);
  const types::Time past = types::Time::FromUnix(1700000000, 0);
  const types::Time future = types::Time::FromUnix(1900000000, 0);
  struct Case {
    const char* reason;
    bool deleted;
    bool enabled;
    std::optional<types::Time> start, end;
    const char* status;
  };
  // The first status that fits wins, in the order deleted, disabled, scheduled, ended, active.
  // With a start of 1900000000 and an end of 1700000000, both scheduled and ended would fit at
  // 1800000000, and scheduled is given. A start equal to the clock's time counts as begun.
  const Case kCases[] = {
      {"deleted wins over enabled", true, true, std::nullopt, std::nullopt, "deleted"},
      {"disabled whatever its times", false, false, future, past, "disabled"},
      {"future start before past end", false, true, future, past, "scheduled"},
      {"past end", false, true, past, past, "ended"},
      {"end without start", false, true, std::nullopt, past, "ended"},
      {"no times", false, true, std::nullopt, std::nullopt, "active"},
      {"started, ends later", false, true, past, future, "active"},
      {"starts exactly now", false, true, now, std::nullopt, "active"},
  };
  common::FixedClock clock(now);
  for (const Case& c : kCases) {
    Automation automation;
    if (c.deleted) automation.DeletedAt = past;
    automation.Enabled = c.enabled;
    automation.StartAt = c.start;
    automation.EndAt = c.end;
    EXPECT_TRUE(automation.AfterSelect(clock).IsNone());
    EXPECT_EQ(automation.Status, c.status) << c.reason;
  }
}

TEST_F(WorkspaceRows, SuiteHookTurnsScenarioIdentifiersPublic) {
  // Both hooks must convert alike, so that a suite looks the same just inserted as it does when
  // read later.
  for (bool insert : {false, true}) {
    Suite suite;
    suite.Scenarios = {{"1", "2", "not a number", ""}};
    EXPECT_TRUE((insert ? suite.AfterInsert() : suite.AfterSelect()).IsNone());
    // Text that is no number becomes empty instead of being dropped, so the four entries keep
    // their places.
    EXPECT_EQ(*suite.Scenarios,
              (std::vector<std::string>{*types::EncodeID("1"), *types::EncodeID("2"), "", ""}));
    ASSERT_TRUE(suite.Automations.has_value());
    EXPECT_TRUE(suite.Automations->empty());
    EXPECT_NE(Compact(suite).find("\"automations\":[]"), std::string::npos);
  }
  // An absent list stays absent; the hook does not turn it into an empty one.
  Suite empty;
  EXPECT_TRUE(empty.AfterSelect().IsNone());
  EXPECT_FALSE(empty.Scenarios.has_value());
}

TEST_F(WorkspaceRows, WorkspaceJsonKeysAndSecrets) {
  Workspace workspace;
  workspace.BillingPlanID = types::ID("3");
  workspace.UpcomingBillingPlanID = types::ID("4");
  workspace.SlackAccessToken = "xoxb-secret";
  workspace.APIKey = "api-secret";
  workspace.AlertNumberVerificationCode = "123456";
  workspace.Notifications.SlackToken = "xoxp-secret";
  std::string text = Compact(workspace);
  EXPECT_NE(text.find("\"billingPlanID\":\"" + *types::EncodeID("3") + "\",\"billingPlan\":null"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"upcomingBillingPlanID\":\"" + *types::EncodeID("4") + "\",\"upcomingBillingPlan\":null"),
            std::string::npos);
  EXPECT_NE(text.find("\"currentBillingCycle\":null"), std::string::npos);
  // The word "secret" is part of three values set above and 123456 is the fourth, so these two
  // entries look for leaked values. The others look for keys, which must be missing too.
  for (const char* hidden : {"secret", "123456", "notifications", "VerificationCode", "apiKey", "slackAccessToken",
                             "deletedAt"}) {
    EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
  }
  EXPECT_NE(text.find("\"alertNumberVerified\":false,\"stripeCustomerId\":\"\""), std::string::npos);
}

TEST_F(WorkspaceRows, AutomationIntegrationWritesItsIntegrationUnderAlert) {
  AutomationIntegration link;
  link.Integration = std::make_shared<Integration>();
  link.Integration->Type = IntegrationType("SLACK");
  link.Integration->AutomationID = types::ID("5");
  std::string text = Compact(link);
  // The fragment holds the whole object from brace to brace, so the AutomationID set above cannot
  // be in it. A zero time is written as the first day of year 1, not as null.
  EXPECT_NE(text.find(",\"alert\":{\"id\":\"\",\"type\":\"SLACK\",\"name\":\"\",\"workspaceId\":\"\","
                      "\"settings\":null,\"createdAt\":\"0001-01-01T00:00:00Z\"},\"workspaceId\""),
            std::string::npos)
      << text;
}

TEST_F(WorkspaceRows, AutomationJsonWritesOptionalTimesAndLeavesOutIntegrationIDs) {
  Automation automation;
  automation.StartAt = types::Time::FromUnix(1800000000, 500000000);
  automation.IntegerationIDs = {{types::ID("1")}};
  std::string text = Compact(automation);
  // 1800000000 seconds is 08:00:00 on that day, and 500000000 nanoseconds is written as .5 without
  // trailing zeros.
  EXPECT_NE(text.find("\"startAt\":\"2027-01-15T08:00:00.5Z\",\"endAt\":null,\"enabled\":false"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("integerationIds"), std::string::npos);
  EXPECT_NE(text.find("\"textAlerts\":false,\"automationIntegrations\":null}"), std::string::npos);
}

TEST_F(WorkspaceRows, BillingPlanJsonLeavesOutVisibilityAndTimes) {
  BillingPlan plan;
  plan.Description = {{"Runs", "Members"}};
  plan.Config.Credits = 100;
  plan.Legacy = true;
  // The whole text is compared, so a key added to the record's JSON fails here.
  EXPECT_EQ(Compact(plan),
            R"({"id":"","name":"","summary":"","description":["Runs","Members"],"monthlyPrice":0,"annualPrice":0,)"
            R"("config":{"color":"","tests":0,"runs":0,"credits":100,"members":0,"scheduledTests":false,)"
            R"("parallelExecutions":false},"stripeProductId":"","stripeMonthlyPriceId":"","stripeYearlyPriceId":"",)"
            R"("category":"","legacy":true})");
}

}  // namespace
}  // namespace corvantis::db
