#include "types/actions.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/json-writer.hpp"
#include "support/golden.hpp"
#include "support/scrambler.hpp"
#include "types/action-id.hpp"

namespace corvantis::types {
namespace {

const Time kCreated = Time::FromUnix(1767225600, 123000000);

// The common members of a filled action, in a workspace, scenario and step with decimal
// identifiers (public forms differ from raw ones) and a ULID of its own.
template <class Record>
std::shared_ptr<Record> Filled(const char* id) {
  auto action = std::make_shared<Record>();
  action->WorkspaceID = types::ID("12");
  action->ScenarioID = types::ID("34");
  action->StepID = types::ID("56");
  action->ID = types::ID(id);
  action->Name = "Log in";
  action->ExecutionType = ActionExecutionType::BEFORE;
  action->FailureBehaviour = ActionFailureBehaviour::STOP;
  action->CreatedAt = kCreated;
  return action;
}

std::shared_ptr<ActionSetBasicAuthentication> Basic() {
  auto action = Filled<ActionSetBasicAuthentication>("01HX00000000000000000000BA");
  action->Username = "ann";
  action->Password = "s3cret";
  action->Prefix = "Basic";
  action->Bearer = "Authorization";
  return action;
}

std::shared_ptr<ActionSetBearerToken> Bearer() {
  auto action = Filled<ActionSetBearerToken>("01HX00000000000000000000BT");
  action->Token = "tok";
  action->Prefix = "Bearer";
  action->Bearer = "Authorization";
  return action;
}

std::shared_ptr<ActionSetAPIKey> APIKey() {
  auto action = Filled<ActionSetAPIKey>("01HX00000000000000000000AK");
  action->APIKey = "key-1";
  action->Destination = AuthenticationTokenSegment::QUERY_STRING;
  action->Bearer = "api_key";
  return action;
}

std::shared_ptr<ActionSetGlobalValue> GlobalValue() {
  auto action = Filled<ActionSetGlobalValue>("01HX00000000000000000000GV");
  action->GlobalID = types::ID("78");
  action->Global = std::make_shared<Global>();
  action->Global->ID = types::ID("78");
  action->Global->Name = "token";
  action->SetDefaultValue = false;
  action->Segment = RequestSegment::RESPONSE_BODY;
  action->Path = "$.token";
  return action;
}

std::shared_ptr<ActionExecuteScenario> ExecuteScenario() {
  auto action = Filled<ActionExecuteScenario>("01HX00000000000000000000ES");
  action->TargetScenarioID = types::ID("90");
  action->TargetScenario = std::make_shared<Scenario>();
  action->TargetScenario->ID = types::ID("90");
  action->TargetScenario->Title = "Log in first";
  return action;
}

std::shared_ptr<ActionRef> Ref() {
  auto action = Filled<ActionRef>("01HX00000000000000000000RF");
  action->RefActionID = types::ID("01HX00000000000000000000BT");
  auto target = Bearer();
  target->StepID = types::ID("0");
  action->Action = target;
  return action;
}

struct KindCase {
  const char* type;
  std::shared_ptr<Action> action;
  const char* golden;
  const char* store;  // the store view after the common head
};

// The store view's common head of `Filled`, raw identifiers.
std::string StoreHead(const char* id, const char* type) {
  return std::string(R"({workspaceId: "12", scenarioId: "34", stepId: "56", id: ")") + id +
         R"(", name: "Log in", type: ")" + type + R"(", executionType: "BEFORE", failureBehaviour: "STOP")";
}

class ActionRecords : public testing::WithTestScrambler {};

TEST_F(ActionRecords, WriteJsonAndStoreViewsOfEveryKind) {
  const KindCase kCases[] = {
      {"SET_BASIC_AUTHENTICATION", Basic(), "types/action-set-basic-authentication.want.json",
       nullptr},  // own order, checked below
      {"SET_BEARER_TOKEN", Bearer(), "types/action-set-bearer-token.want.json",
       R"(, token: "tok", prefix: "Bearer", bearer: "Authorization", createdAt: time(2026-01-01T00:00:00.123Z)})"},
      {"SET_API_KEY", APIKey(), "types/action-set-api-key.want.json",
       R"(, apiKey: "key-1", segment: "QUERY_STRING", bearer: "api_key", createdAt: time(2026-01-01T00:00:00.123Z)})"},
      {"SET_GLOBAL_VALUE", GlobalValue(), "types/action-set-global-value.want.json",
       R"(, globalId: "78", setDefaultValue: false, segment: "RESPONSE_BODY", path: "$.token", )"
       R"(createdAt: time(2026-01-01T00:00:00.123Z)})"},
      {"EXECUTE_SCENARIO", ExecuteScenario(), "types/action-execute-scenario.want.json",
       R"(, targetScenarioId: "90", createdAt: time(2026-01-01T00:00:00.123Z)})"},
      {"REF", Ref(), "types/action-ref.want.json",
       R"(, refActionId: "01HX00000000000000000000BT", createdAt: time(2026-01-01T00:00:00.123Z)})"},
  };
  for (const KindCase& c : kCases) {
    auto text = common::ToJson(c.action);
    ASSERT_TRUE(text) << c.type << ": " << text.error().Text();
    testing::ExpectGolden(*text, c.golden);
    if (c.store == nullptr) continue;
    const std::string id = c.action->ActionID().Raw();
    EXPECT_EQ(DebugString(c.action->ToStoreItem()), StoreHead(id.c_str(), c.type) + c.store) << c.type;
  }
}

TEST_F(ActionRecords, BasicAuthenticationKeepsItsOwnKeyOrderInJsonAndStore) {
  auto action = Basic();
  action->DeletedAt = Time::FromUnix(1767225700, 0);
  EXPECT_EQ(DebugString(action->ToStoreItem()),
            R"({workspaceId: "12", scenarioId: "34", stepId: "56", id: "01HX00000000000000000000BA", name: "Log in", )"
            R"(type: "SET_BASIC_AUTHENTICATION", failureBehaviour: "STOP", executionType: "BEFORE", )"
            R"(createdAt: time(2026-01-01T00:00:00.123Z), deletedAt: time(2026-01-01T00:01:40Z), username: "ann", )"
            R"(password: "s3cret", prefix: "Basic", bearer: "Authorization"})");
  auto text = common::ToJson(action, {.indent = 0});
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_EQ(*text,
            R"({"workspaceId":"1276818753","scenarioId":"1842682363","stepId":"243793053",)"
            R"("id":"01HX00000000000000000000BA","name":"Log in","type":"SET_BASIC_AUTHENTICATION",)"
            R"("failureBehaviour":"STOP","executionType":"BEFORE","createdAt":"2026-01-01T00:00:00.123Z",)"
            R"("deletedAt":"2026-01-01T00:01:40Z","username":"ann","password":"s3cret","prefix":"Basic",)"
            R"("bearer":"Authorization"})");
}

TEST_F(ActionRecords, LeaveOutOfTheStoreWhatIsNeverStored) {
  struct Case {
    const char* what;
    std::shared_ptr<Action> action;
    const char* json_has;
    const char* json_lacks;
    const char* store_has;
    const char* store_lacks;
  };
  const Case kCases[] = {
      {"a reference nests its target in JSON only", Ref(), R"("action":{)", R"("refActionId")", "refActionId",
       "action"},
      {"a scenario run nests its scenario in JSON only", ExecuteScenario(), R"("scenario":{)", nullptr,
       "targetScenarioId", "scenario"},
      {"a global setter nests its global in JSON only", GlobalValue(), R"("global":{)", nullptr, "globalId", "global"},
      {"an API key's destination is its segment in both", APIKey(), R"("segment":"QUERY_STRING")",
       R"("destination")", "segment", "destination"},
  };
  for (const Case& c : kCases) {
    auto text = common::ToJson(c.action, {.indent = 0});
    ASSERT_TRUE(text) << c.what << ": " << text.error().Text();
    EXPECT_NE(text->find(c.json_has), std::string::npos) << c.what << ": " << *text;
    if (c.json_lacks != nullptr) {
      EXPECT_EQ(text->find(c.json_lacks), std::string::npos) << c.what << ": " << *text;
    }
    const StoreItem item = c.action->ToStoreItem();
    EXPECT_NE(FindAttribute(item, c.store_has), nullptr) << c.what;
    EXPECT_EQ(FindAttribute(item, c.store_lacks), nullptr) << c.what;
  }
}

TEST_F(ActionRecords, WriteAZeroDeletionTimeToJsonButNotToTheStore) {
  auto action = Bearer();
  EXPECT_FALSE(action->IsDeleted());
  EXPECT_EQ(FindAttribute(action->ToStoreItem(), "deletedAt"), nullptr);
  auto text = common::ToJson(action, {.indent = 0});
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_NE(text->find(R"("deletedAt":"0001-01-01T00:00:00Z")"), std::string::npos) << *text;

  action->DeletedAt = Time::FromUnix(1767225700, 0);
  EXPECT_TRUE(action->IsDeleted());
  const StoreItem item = action->ToStoreItem();
  const StoreValue* deleted = FindAttribute(item, "deletedAt");
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->kind(), StoreValue::Kind::kTime);
  EXPECT_EQ(deleted->time(), action->DeletedAt);
}

TEST_F(ActionRecords, LeaveEmptyTextsOutOfTheStoreButKeepTheSwitch) {
  struct Case {
    const char* what;
    std::shared_ptr<ActionBase> action;
    std::vector<const char*> absent;
  };
  auto nameless = Bearer();
  nameless->Name.clear();
  auto stepless = GlobalValue();
  stepless->StepID = types::ID("");
  stepless->Path.clear();
  auto bare = std::make_shared<ActionSetGlobalValue>();
  const Case kCases[] = {
      {"no name", nameless, {"name"}},
      {"no step, no path", stepless, {"stepId", "path"}},
      {"nothing set", bare,
       {"workspaceId", "scenarioId", "stepId", "id", "name", "executionType", "failureBehaviour", "globalId",
        "segment", "path", "deletedAt"}},
  };
  for (const Case& c : kCases) {
    const StoreItem item = c.action->ToStoreItem();
    for (const char* name : c.absent) EXPECT_EQ(FindAttribute(item, name), nullptr) << c.what << ": " << name;
  }
  // Always there: the kind, the switch and the creation time (zero included).
  EXPECT_EQ(DebugString(bare->ToStoreItem()),
            R"({type: "SET_GLOBAL_VALUE", setDefaultValue: false, createdAt: time(0001-01-01T00:00:00Z)})");
}

TEST(ActionOperations, ReportIdentityStepAndReusability) {
  struct Case {
    const char* step;
    bool reusable;
  };
  const Case kCases[] = {
      {"", true},
      {"0", true},  // the text "0" is no step
      {"7", false},
      {"00", false},  // only the single digit counts as zero
      {"01HX00000000000000000000ST", false},
  };
  for (const Case& c : kCases) {
    const std::vector<std::shared_ptr<ActionBase>> actions = {
        std::make_shared<ActionRef>(),           std::make_shared<ActionExecuteScenario>(),
        std::make_shared<ActionSetGlobalValue>(), std::make_shared<ActionSetBearerToken>(),
        std::make_shared<ActionSetAPIKey>(),     std::make_shared<ActionSetBasicAuthentication>()};
    for (const auto& record : actions) {
      record->ID = types::ID("01HX00000000000000000000ID");
      record->StepID = types::ID(c.step);
      const Action& action = *record;
      action.IsAction();
      EXPECT_EQ(action.IsReusable(), c.reusable) << record->Type << " step '" << c.step << "'";
      EXPECT_EQ(action.ParentStepID().Raw(), c.step) << record->Type;
      EXPECT_EQ(action.ActionID().Raw(), "01HX00000000000000000000ID") << record->Type;
      EXPECT_FALSE(action.IsDeleted()) << record->Type;
    }
  }
}

TEST(ActionRecordKinds, StartWithTheirOwnType) {
  EXPECT_EQ(ActionRef().Type, ActionType::REF);
  EXPECT_EQ(ActionExecuteScenario().Type, ActionType::EXECUTE_SCENARIO);
  EXPECT_EQ(ActionSetGlobalValue().Type, ActionType::SET_GLOBAL_VALUE);
  EXPECT_EQ(ActionSetBearerToken().Type, ActionType::SET_BEARER_TOKEN);
  EXPECT_EQ(ActionSetAPIKey().Type, ActionType::SET_API_KEY);
  EXPECT_EQ(ActionSetBasicAuthentication().Type, ActionType::SET_BASIC_AUTHENTICATION);
}

TEST(ActionRecordJson, AReferenceToItselfFailsTheDocumentInsteadOfLooping) {
  auto action = Ref();
  action->Action = action;
  auto text = common::ToJson(std::shared_ptr<Action>(action));
  EXPECT_FALSE(text);
  action->Action.reset();  // break the cycle so the record is freed
}

TEST(ActionKeys, NewActionIDSetsIdentifierAndWorkspaceOnly) {
  const types::ActionID key = NewActionID(types::ID("01HX00000000000000000000ID"), types::ID("12"));
  EXPECT_EQ(key.ID.Raw(), "01HX00000000000000000000ID");
  EXPECT_EQ(key.WorkspaceID.Raw(), "12");
  EXPECT_EQ(key.StepID.Raw(), "");
  EXPECT_FALSE(key.Ref);
}

TEST(ActionKeys, IncludedInComparesIdentifierAndWorkspaceOnly) {
  const types::ActionID key = NewActionID(types::ID("1"), types::ID("12"));
  types::ActionID other_step = NewActionID(types::ID("1"), types::ID("12"));
  other_step.StepID = types::ID("7");
  other_step.Ref = true;
  struct Case {
    const char* what;
    std::vector<types::ActionID> keys;
    bool included;
  };
  const Case kCases[] = {
      {"same identifier and workspace, another step", {other_step}, true},
      {"another workspace", {NewActionID(types::ID("1"), types::ID("13"))}, false},
      {"another identifier", {NewActionID(types::ID("2"), types::ID("12"))}, false},
      {"raw texts compared exactly", {NewActionID(types::ID("01"), types::ID("12"))}, false},
      {"found after others", {NewActionID(types::ID("2"), types::ID("12")), other_step}, true},
      {"empty list", {}, false},
  };
  for (const Case& c : kCases) EXPECT_EQ(key.IncludedIn(c.keys), c.included) << c.what;
}

}  // namespace
}  // namespace corvantis::types
