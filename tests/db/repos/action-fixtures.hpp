// What the action converter and action store tests share: inputs of every kind, and a fresh
// "actions" table on moto_server with the ownership checker's stand-in.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "db/repos/action-transformer.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/dynamo.hpp"
#include "db/repos/moto-base.hpp"
#include "support/cloud.hpp"
#include "support/dynamo.hpp"
#include "support/fake-belongs-to.hpp"
#include "support/scrambler.hpp"

namespace corvantis::db::repos {

inline const types::ID kWorkspaceW("12");
inline const types::ID kOtherWorkspace("13");
// The nanosecond part is not zero, so a time that loses precision on its way through the table no
// longer compares equal.
inline const types::Time kNow = types::Time::FromUnix(1718454645, 123456789);

// A valid input of `type` in workspace 12 with every block of its kind filled.
inline std::shared_ptr<types::ActionInput> InputOf(const types::ActionType& type) {
  // ID, StepID and IsNewAction are left for the caller to set. A type without a branch below, such
  // as NOT_FOUND, gets an empty settings block.
  auto input = std::make_shared<types::ActionInput>();
  input->WorkspaceID = kWorkspaceW;
  input->ScenarioID = types::ID("30");
  input->Name = "an action";
  input->Type = type;
  input->ExecutionType = types::ActionExecutionType::BEFORE;
  input->FailureBehaviour = types::ActionFailureBehaviour::STOP;
  input->Settings = std::make_shared<types::ActionSettingsInput>();
  auto& settings = *input->Settings;
  if (type == types::ActionType::EXECUTE_SCENARIO) {
    settings.ExecuteScenario = std::make_shared<types::ActionExecuteScenarioSettingsInput>();
    // Differs from the input's own ScenarioID, 30, so that mixing up the owner and the target
    // would show.
    settings.ExecuteScenario->ScenarioID = types::ID("31");
  } else if (type == types::ActionType::SET_GLOBAL_VALUE) {
    settings.SetGlobalValue = std::make_shared<types::ActionSetGlobalValueInput>();
    settings.SetGlobalValue->GlobalID = types::ID("44");
    settings.SetGlobalValue->SetDefaultValue = true;
    settings.SetGlobalValue->Segment = types::RequestSegment::RESPONSE_BODY;
    settings.SetGlobalValue->Path = "$.token";
  } else if (type == types::ActionType::SET_BASIC_AUTHENTICATION) {
    // The braces below fill the block by position, so reordering the members of the input type
    // would silently move these values.
    settings.SetBasicAuthentication = std::make_shared<types::ActionSetBasicAuthenticationInput>();
    *settings.SetBasicAuthentication = {"alice", "s3cr3t-password", "Basic", "yes"};
  } else if (type == types::ActionType::SET_BEARER_TOKEN) {
    settings.SetBearerToken = std::make_shared<types::ActionSetBearerTokenInput>();
    *settings.SetBearerToken = {"s3cr3t-token", "Bearer", ""};
  } else if (type == types::ActionType::SET_API_KEY) {
    settings.SetAPIKey = std::make_shared<types::ActionSetAPIKeyInput>();
    settings.SetAPIKey->APIKey = "s3cr3t-key";
    settings.SetAPIKey->Destination = types::AuthenticationTokenSegment::QUERY_STRING;
    settings.SetAPIKey->Bearer = "x-api-key";
  } else if (type == types::ActionType::REF) {
    settings.Ref = std::make_shared<types::ActionRefInput>();
    // No fixture stores this action; a test that stores the reference first points it at an action
    // that exists.
    settings.Ref->RefActionID = types::ID("01HZX3Q6J9W8M1R2T3V4W5XREF");
  } else if (type == types::ActionType::NTLM) {
    settings.Ntlm = std::make_shared<types::ActionNTLMInput>();
    settings.Ntlm->Username = "bob";
  }
  return input;
}

// Changes the input it is given and returns the same pointer, so that calls can be nested; no copy
// is made.
inline std::shared_ptr<types::ActionInput> WithID(std::shared_ptr<types::ActionInput> input, const char* id) {
  input->ID = types::ID(id);
  return input;
}

// A converter and a base on moto_server with a fresh "actions" table, a fake checker and a fixed
// clock; requests are counted.
class ActionsOnMoto : public testing::WithTestScrambler {
 protected:
  // The order matters: the base needs the transport, and the converter needs the checker and the
  // base. An early return here leaves the later members null, so a derived SetUp must check for a
  // skip or a fatal failure before using them.
  void SetUp() override {
    testing::WithTestScrambler::SetUp();
    CORVANTIS_REQUIRE_MOTO(endpoint);
    endpoint_ = endpoint;
    transport_ = std::make_shared<testing::CountingTransport>();
    // The last argument lists the tables to create. A base made with an empty list has no
    // "actions" table, which serves to provoke errors.
    auto base = MotoBase(endpoint, transport_, {"actions"});
    ASSERT_TRUE(base) << base.error().Text();
    base_ = *base;
    checker_ = std::make_shared<testing::FakeBelongsToRepo>();
    transformer_ = NewActionTransformerRepo(checker_, base_, clock_);
  }

  // Stores `items` as they are.
  void Store(const std::vector<platform::aws::Item>& items) {
    // Writes past the converter and the store, so none of their checks apply. The result is a
    // failure that tests true when something went wrong, hence ASSERT_FALSE.
    ASSERT_FALSE(base_->DB->BatchPut(base_->TableName("actions"), TableKeySchema(), items));
  }
  static platform::aws::Item Stored(const types::ID& workspace, const char* id, const char* step) {
    platform::aws::Item item = {{"workspaceId", {{"S", workspace.Raw()}}},
                                {"id", {{"S", id}}},
                                {"type", {{"S", "SET_BEARER_TOKEN"}}},
                                {"executionType", {{"S", "BEFORE"}}},
                                {"failureBehaviour", {{"S", "STOP"}}},
                                {"token", {{"S", "s3cr3t"}}},
                                {"createdAt", {{"S", "2024-01-02T03:04:05.5Z"}}}};
    // A null step leaves the attribute out altogether, which is not the same as a stored step "0":
    // filters on the attribute's presence tell them apart.
    if (step != nullptr) item["stepId"] = {{"S", step}};
    return item;
  }

  std::string endpoint_;
  std::shared_ptr<testing::CountingTransport> transport_;
  std::shared_ptr<DynamoRepo> base_;
  std::shared_ptr<testing::FakeBelongsToRepo> checker_;
  // The converter gets this same object, so setting the clock in a test changes the creation time
  // of the actions converted afterwards.
  std::shared_ptr<common::FixedClock> clock_ = std::make_shared<common::FixedClock>(kNow);
  std::shared_ptr<ActionTransformerRepo> transformer_;
};

}  // namespace corvantis::db::repos
