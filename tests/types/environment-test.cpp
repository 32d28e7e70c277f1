/*
 * Checks the JSON of environments, globals and workspaces, mostly by building records in memory
 * and comparing the whole text with a golden file. Globals, values and environments refer to each
 * other, so the back-references are separate short records, which keeps the object graph free of
 * cycles. The billing plan of a workspace is held through a base type and is checked with error
 * lists, through a table of compact fragments.
 */
#include "types/environment.hpp"

#include <gtest/gtest.h>

#include "common/json-writer.hpp"
#include "support/golden.hpp"
#include "support/scrambler.hpp"
#include "types/global.hpp"
#include "types/import.hpp"
#include "types/workspace.hpp"

namespace corvantis::types {
namespace {

class EnvironmentJson : public testing::WithTestScrambler {};

TEST_F(EnvironmentJson, WritesSettingsAsAnObjectWithoutAuthentication) {
  Environment environment;
  environment.ID = types::ID("31");
  environment.Name = "Dev";
  environment.Type = EnvironmentType::PRIVATE;
  environment.GlobalValues.emplace();
  environment.SSLVerification = SSLVerification::NOT_SET;
  // The %g format of printf would write this as 1e-06, so the golden text also fixes how a small
  // number is spelled.
  environment.Timeout = 0.000001;
  environment.FollowRedirects = FollowRedirects::NOT_SET;
  environment.MaxRedirects = 10;
  environment.History = HistoryBehaviour::STORE;
  auto text = common::ToJson(environment);
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/environment-without-authentication.want.json");
}

// The converter's shape: a value stands under its environment and under its global; its own
// environment and global members are short records of their own.
TEST_F(EnvironmentJson, AGlobalValueIsWrittenInFullWhereverItStands) {
  auto global = std::make_shared<Global>();
  global->ID = types::ID("41");
  global->Name = "token";
  global->Values.emplace();
  global->Visible = true;

  auto value = std::make_shared<GlobalValue>();
  value->ID = types::ID("42");
  value->Value = "abc";
  value->Visible = true;
  // A separate record with the same identifier, not the outer global: pointing back at that one
  // would close the loop global, value, global, which the writer cannot finish. The environment
  // below is shortened for the same reason.
  value->Global = std::make_shared<Global>();
  value->Global->ID = global->ID;
  value->Global->Name = global->Name;
  value->Global->Visible = true;
  value->Environment = std::make_shared<Environment>();
  value->Environment->ID = types::ID("43");
  global->Values->push_back(value);

  auto environment = std::make_shared<Environment>();
  environment->ID = types::ID("43");
  environment->Name = "Dev";
  environment->GlobalValues = {{value}};

  ImportResult result;
  result.Type = ImportFileType::POSTMAN_ENVIRONMENT;
  result.Records = {{
      std::make_shared<ImportRecord>(
          ImportRecord{global->ID, ImportStatus::IMPORTED, "", ImportType::GLOBAL, nullptr, nullptr, nullptr, global, ""}),
      std::make_shared<ImportRecord>(ImportRecord{environment->ID, ImportStatus::IMPORTED, "", ImportType::ENVIRONMENT,
                                                  nullptr, nullptr, environment, nullptr, ""}),
  }};
  auto text = common::ToJson(result);
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/environment-values-under-environment-and-global.want.json");

  // The first and the last match coincide when the text has one such object, so a value that wrote
  // its global twice or nested another would fail.
  const std::string value_text = *common::ToJson(*value);
  EXPECT_EQ(value_text.find("\"global\": {"), value_text.rfind("\"global\": {"));
}

TEST_F(EnvironmentJson, AWorkspaceBillingPlanOfErrorsIsAnObjectWithTheKeyErrors) {
  struct Case {
    const char* name;
    std::shared_ptr<MaybeBillingPlan> plan;
    const char* want;
  };
  auto errors = std::make_shared<Errors>();
  // The second element is a null pointer, and it keeps its place in the list as null.
  errors->Errors = {{std::make_shared<Error>(Error{ErrorScope::ACCESS, ErrorType::ACCESS_PERMISSION_DENIED,
                                                   "no plan for you"}),
                     nullptr}};
  // Its list is never created, so the object is still written, with null under the key.
  auto no_errors = std::make_shared<Errors>();
  const Case kCases[] = {
      {"empty", nullptr, "null"},
      {"errors", errors,
       "{\"errors\":[{\"scope\":\"ACCESS\",\"type\":\"ACCESS_PERMISSION_DENIED\",\"message\":\"no plan for you\"},"
       "null]}"},
      {"errors never created", no_errors, "{\"errors\":null}"},
  };
  for (const auto& c : kCases) {
    Workspace workspace;
    workspace.BillingPlan = c.plan;
    auto text = common::ToJson(workspace, {0, true});
    ASSERT_TRUE(text) << c.name;
    // The neighbouring keys are part of the search, so the match cannot come from another null in
    // the text, and the order of the three members is fixed too.
    EXPECT_NE(text->find(std::string("\"billingPlanID\":\"\",\"billingPlan\":") + c.want + ",\"createdAt\""),
              std::string::npos)
        << c.name << ": " << *text;
  }
}

TEST_F(EnvironmentJson, WritesAWorkspaceInKeyOrder) {
  Workspace workspace;
  workspace.ID = types::ID("51");
  workspace.Name = "Shop";
  workspace.DefaultEnvironmentID = types::ID("52");
  workspace.DefaultEnvironment = std::make_shared<Environment>();
  workspace.DefaultEnvironment->Name = "Dev";
  workspace.BillingPlanID = types::ID("01HZY5W9X1QF2M8TB3K7R6N4PC");
  workspace.CreatedAt = Time::FromUnix(1767225600, 5, 0);
  workspace.StripeCustomerID = "cus_1";
  workspace.StripeSubscriptionID = "sub_1";
  workspace.OrganisationID = types::ID("53");
  auto text = common::ToJson(workspace);
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/workspace.want.json");
}

}  // namespace
}  // namespace corvantis::types
