/*
 * Drives the action converter from two directions, building records from inputs and from stored
 * items, and pins the exact error that each bad one yields. The first fixture pairs the converter
 * with a programmable checker and a base that cannot read, so its tests cover single conversions
 * and map reading alone. The second stores four actions and counts BatchGetItem requests, which
 * shows when the integrity check reads and what it refuses. Cases are mostly table rows carrying
 * an input and the expected error, and ExpectClass compares that error part by part. Some rows are
 * spoiled in two places at once, because the error that wins reveals the order of the checks.
 */
#include "db/repos/action-transformer.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "db/repos/action-fixtures.hpp"
#include "platform/aws/service-error.hpp"

namespace corvantis::db::repos {
namespace {

using types::ActionType;

// The parts of a common::Error that differ between cases; the level is left out because
// ExpectClass demands "ERROR" for all of them. Rows fill this by position, so swapping two of the
// string fields would still compile and quietly change what the rows mean.
struct Class {
  std::string message;
  std::string scope;
  std::string type;
  bool exposed;
};

const Class kValidation{"", "VALIDATION", "INTERNAL_SERVER_ERROR", false};

// Copies the constant and moves the text in, so a row names only its message: Validation("missing
// `input`") stands for {"missing `input`", "VALIDATION", "INTERNAL_SERVER_ERROR", false}.
Class Validation(std::string message) {
  Class c = kValidation;
  c.message = std::move(message);
  return c;
}

// A failed ASSERT leaves only this function, not the test that called it, so a table loop carries
// on with its next row. The null check has to come first because the lines after it dereference
// the error.
void ExpectClass(const common::Failure& failure, const Class& want, const std::string& reason) {
  auto error = failure.As<common::Error>();
  ASSERT_NE(error, nullptr) << reason << ": " << failure.Text();
  EXPECT_EQ(error->message(), want.message) << reason;
  EXPECT_EQ(error->scope(), want.scope) << reason;
  EXPECT_EQ(error->type(), want.type) << reason;
  EXPECT_EQ(error->level(), "ERROR") << reason;
  EXPECT_EQ(error->IsExposed(), want.exposed) << reason;
}

// A converter on a base that was never bootstrapped: any read would fail.
class ActionConversion : public testing::WithTestScrambler {
 protected:
  // An override replaces the base fixture's SetUp, so it is called by hand. The converter is built
  // last, since it takes the checker and the base.
  void SetUp() override {
    testing::WithTestScrambler::SetUp();
    base_ = std::make_shared<DynamoRepo>(DynamoRepoOptions{});
    checker_ = std::make_shared<testing::FakeBelongsToRepo>();
    // The clock stands still at kNow, which lets a test compare CreatedAt exactly.
    transformer_ = NewActionTransformerRepo(checker_, base_, std::make_shared<common::FixedClock>(kNow));
  }
  std::shared_ptr<DynamoRepo> base_;
  // Shared with the converter, so a test can register foreign ids and count calls after the
  // converter has been built.
  std::shared_ptr<testing::FakeBelongsToRepo> checker_;
  std::shared_ptr<ActionTransformerRepo> transformer_;
};

TEST_F(ActionConversion, ValidationRunsInOrder) {
  // Step 0 is registered as foreign to show that it counts as a given step: the expected error is
  // the checker's, not "missing `stepId`". A workspace of "0", by contrast, is reported as
  // missing.
  checker_->Foreign("StepsBelongToWorkspace", "step", {types::ID("0")});
  // With the first flag on, an absent step is an error and a given one goes to the checker. The
  // second flag, off here, is the one ActionIntegrity sets to get the integrity check for a single
  // input.
  const ToActionParams steps{true, false};
  // Applies the row's edit to the sample input for the type, so each row shows only what it
  // spoils. The `auto` parameter lets every row pass its own lambda.
  auto make = [](const ActionType& type, auto change) {
    auto input = InputOf(type);
    change(*input);
    return input;
  };
  struct Case {
    const char* reason;
    std::shared_ptr<types::ActionInput> input;
    // Rows about later checks pass no options; with the step check on, the sample's absent step
    // would be reported first and hide the fault under test.
    std::optional<ToActionParams> params;
    Class want;
  };
  // Precedence is visible where two things are wrong: "no step" also empties the workspace, yet
  // the error is about the step. The NOT_FOUND row empties the workspace too and is refused for
  // its type. The NTLM row spoils nothing, so that type is refused even when its input is
  // complete.
  const Case kCases[] = {
      {"null", nullptr, steps, Validation("missing `input`")},
      {"NOT_FOUND before step and workspace",
       make(ActionType::NOT_FOUND, [](types::ActionInput& in) { in.WorkspaceID = types::ID(); }), steps,
       {"an action with type 'NOT_FOUND' cannot be added.", "INTERNAL", "VALIDATION_INVALID_INPUT", true}},
      {"no step", make(ActionType::SET_BEARER_TOKEN, [](types::ActionInput& in) { in.WorkspaceID = types::ID(); }),
       steps, Validation("missing `stepId`")},
      {"step 0 goes to the checker",
       make(ActionType::SET_BEARER_TOKEN, [](types::ActionInput& in) { in.StepID = types::ID("0"); }), steps,
       {"step " + types::ID("0").String() + " is foreign", "ACCESS", "INTERNAL_SERVER_ERROR", false}},
      {"no workspace", make(ActionType::SET_BEARER_TOKEN, [](types::ActionInput& in) { in.WorkspaceID = types::ID("0"); }),
       std::nullopt, Validation("missing `workspaceId`")},
      {"execution type in lower case",
       make(ActionType::SET_BEARER_TOKEN, [](types::ActionInput& in) { in.ExecutionType = types::ActionExecutionType("before"); }),
       std::nullopt, Validation("invalid or missing `executionType`")},
      {"no failure behaviour",
       make(ActionType::SET_BEARER_TOKEN, [](types::ActionInput& in) { in.FailureBehaviour = types::ActionFailureBehaviour(); }),
       std::nullopt, Validation("invalid or missing `failureBehaviour`")},
      {"type FOO", make(ActionType::SET_BEARER_TOKEN, [](types::ActionInput& in) { in.Type = ActionType("FOO"); }),
       std::nullopt, Validation("invalid or missing `type`")},
      {"no settings", make(ActionType::SET_BEARER_TOKEN, [](types::ActionInput& in) { in.Settings = nullptr; }),
       std::nullopt, Validation("missing `settings`")},
      {"NTLM with everything", InputOf(ActionType::NTLM), std::nullopt,
       {"NTLM is not supported", "INTERNAL", "INTERNAL_SERVER_ERROR", false}},
  };
  for (const auto& c : kCases) {
    auto got = transformer_->ToAction(c.input, c.params);
    // The error may be read only once the result is known to be a failure; an unexpected success
    // ends the test here, with the row named.
    ASSERT_FALSE(got) << c.reason;
    ExpectClass(got.error(), c.want, c.reason);
  }
}

// The options are absent throughout, so a row passes the common checks and fails in the part that
// belongs to its type.
TEST_F(ActionConversion, EachConversionChecksItsBlock) {
  // Scenario 31 comes with the unedited sample for EXECUTE_SCENARIO, while global 45 is put in by
  // its row. Both checks run without any options, unlike the step check.
  checker_->Foreign("ScenariosBelongToWorkspace", "scenario", {types::ID("31")});
  checker_->Foreign("GlobalsBelongToWorkspace", "global", {types::ID("45")});
  // Keeps the settings object but gives it only an API key block. That gets past the general check
  // for missing settings, so the error must come from the conversion looking for its own block,
  // and a block of another kind does not satisfy it.
  auto without_blocks = [](const ActionType& type) {
    auto input = InputOf(type);
    input->Settings = std::make_shared<types::ActionSettingsInput>();
    input->Settings->SetAPIKey = InputOf(ActionType::SET_API_KEY)->Settings->SetAPIKey;
    return input;
  };
  // "0" is refused as missing, whereas "45" is well formed and gets as far as the checker.
  auto global = [](const char* id) {
    auto input = InputOf(ActionType::SET_GLOBAL_VALUE);
    input->Settings->SetGlobalValue->GlobalID = types::ID(id);
    return input;
  };
  // Both "0" and an empty id count as missing here. Through ToActions an empty id fails earlier
  // and differently, as WhatIsReadAndWhen shows.
  auto ref_to = [](const char* id) {
    auto input = InputOf(ActionType::REF);
    input->Settings->Ref->RefActionID = types::ID(id);
    return input;
  };
  const Class access{"", "ACCESS", "INTERNAL_SERVER_ERROR", false};
  struct Case {
    const char* reason;
    std::shared_ptr<types::ActionInput> input;
    Class want;
  };
  const Case kCases[] = {
      {"bearer token with only an API key block", without_blocks(ActionType::SET_BEARER_TOKEN),
       Validation("missing `settings.setBearerToken` field.")},
      {"scenario run without its block", without_blocks(ActionType::EXECUTE_SCENARIO),
       Validation("missing `settings.executeScenario` field.")},
      {"global setter without its block", without_blocks(ActionType::SET_GLOBAL_VALUE),
       Validation("missing `settings.setGlobalValue` field.")},
      {"basic authentication without its block", without_blocks(ActionType::SET_BASIC_AUTHENTICATION),
       Validation("missing `settings.setbasicAuthentication` field.")},
      {"reference without its block", without_blocks(ActionType::REF), Validation("missing settings")},
      {"global 0", global("0"), Validation("missing `globalId`")},
      {"a foreign global", global("45"),
       {"global " + types::ID("45").String() + " is foreign", "ACCESS", "INTERNAL_SERVER_ERROR", false}},
      {"a foreign scenario", InputOf(ActionType::EXECUTE_SCENARIO),
       {"scenario " + types::ID("31").String() + " is foreign", "ACCESS", "INTERNAL_SERVER_ERROR", false}},
      {"reference to 0", ref_to("0"), Validation("missing `refActionId`")},
      {"reference to nothing", ref_to(""), Validation("missing `refActionId`")},
  };
  for (const auto& c : kCases) {
    auto got = transformer_->ToAction(c.input, std::nullopt);
    ASSERT_FALSE(got) << c.reason;
    ExpectClass(got.error(), c.want, c.reason);
  }
  // The helper above puts an API key block into every input it makes, so the case for that block
  // has to clear it by hand.
  auto missing_api_key_block = InputOf(ActionType::SET_API_KEY);
  missing_api_key_block->Settings->SetAPIKey = nullptr;
  auto got = transformer_->ToAction(missing_api_key_block, std::nullopt);
  ASSERT_FALSE(got);
  ExpectClass(got.error(), Validation("missing `settings.setAPIKey` field."), "API key without its block");
}

// Covers the three states of an input's identifier: absent gives a generated one of 26 characters,
// empty is kept as empty, and a given text is kept unchanged.
TEST_F(ActionConversion, NewIdentifiersAndTheCommonFields) {
  auto first = transformer_->ToAction(InputOf(ActionType::SET_BEARER_TOKEN), std::nullopt);
  auto second = transformer_->ToAction(InputOf(ActionType::SET_BEARER_TOKEN), std::nullopt);
  ASSERT_TRUE(first && second);
  EXPECT_EQ((*first)->ActionID().Raw().size(), 26u);
  EXPECT_EQ((*second)->ActionID().Raw().size(), 26u);
  // Both inputs are alike and the clock does not move, so an identifier derived from those alone
  // would repeat here.
  EXPECT_NE((*first)->ActionID(), (*second)->ActionID());

  auto empty_id = transformer_->ToAction(WithID(InputOf(ActionType::SET_BEARER_TOKEN), ""), std::nullopt);
  ASSERT_TRUE(empty_id) << empty_id.error().Text();
  EXPECT_EQ((*empty_id)->ActionID().Raw(), "") << "a present identifier is taken as it is";

  auto input = WithID(InputOf(ActionType::SET_API_KEY), "01XAD1I0Q8K2F4U3S8K8Q6ABZK");
  // A step is given but no options are, so the record must carry 7 while the checker's count at
  // the end of the test stays at 0.
  input->StepID = types::ID("7");
  auto got = transformer_->ToAction(input, std::nullopt);
  ASSERT_TRUE(got) << got.error().Text();
  // Conversion returns a pointer to the common base; the cast proves which concrete record was
  // made and gives access to the API key fields.
  auto key = std::dynamic_pointer_cast<types::ActionSetAPIKey>(*got);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ID.Raw(), "01XAD1I0Q8K2F4U3S8K8Q6ABZK");
  EXPECT_EQ(key->Name, "an action");
  EXPECT_EQ(key->WorkspaceID, kWorkspaceW);
  EXPECT_EQ(key->StepID, types::ID("7"));
  EXPECT_EQ(key->ScenarioID, types::ID("30"));
  EXPECT_EQ(key->Type, ActionType::SET_API_KEY);
  EXPECT_EQ(key->ExecutionType, types::ActionExecutionType::BEFORE);
  EXPECT_EQ(key->FailureBehaviour, types::ActionFailureBehaviour::STOP);
  EXPECT_EQ(key->CreatedAt, kNow);
  EXPECT_TRUE(key->DeletedAt.IsZero());
  EXPECT_EQ(key->APIKey, "s3cr3t-key");
  EXPECT_EQ(key->Destination, types::AuthenticationTokenSegment::QUERY_STRING);
  EXPECT_EQ(key->Bearer, "x-api-key");
  EXPECT_EQ(checker_->CallsOf("StepsBelongToWorkspace"), 0u) << "no options, no step check";
}

// The "type" attribute selects the record before the other attributes are read, so an unsupported
// type is reported without a word about the rest.
TEST_F(ActionConversion, FromMapChoosesTheRecordByType) {
  using Item = platform::aws::Item;
  // Attributes are in DynamoDB's typed form, "S" for text and "N" for numbers. "unknown" matches
  // no field and must not stop the read; the step is left out on purpose for the check below.
  const Item bearer = {{"workspaceId", {{"S", "12"}}}, {"id", {{"S", "a"}}}, {"type", {{"S", "SET_BEARER_TOKEN"}}},
                       {"token", {{"S", "s3cr3t"}}}, {"unknown", {{"N", "1"}}}};
  auto read = transformer_->FromMap({bearer});
  ASSERT_TRUE(read) << read.error().Text();
  ASSERT_EQ(read->size(), 1u);
  auto token = std::dynamic_pointer_cast<types::ActionSetBearerToken>(read->front());
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(token->Token, "s3cr3t");
  EXPECT_TRUE(token->StepID.IsZero()) << "a missing attribute leaves its field empty";

  Item bool_token = bearer;
  bool_token["token"] = {{"BOOL", true}};
  // Puts the secret where a time is parsed, so an error that quoted the bad value would give it
  // away.
  Item secret_time = bearer;
  secret_time["createdAt"] = {{"S", "s3cr3t"}};
  Item ntlm = bearer;
  ntlm["type"] = {{"S", "NTLM"}};
  Item untyped = bearer;
  untyped.erase("type");
  const Class internal{"", "INTERNAL", "INTERNAL_SERVER_ERROR", false};
  struct Case {
    const char* reason;
    std::vector<Item> items;
    std::string message;
  };
  // The message is the type's text followed by " type is not supported", so an item with no type
  // yields one that starts with a space. In the first row a good item precedes the bad one, and
  // the whole list still fails.
  const Case kCases[] = {
      {"NTLM", {bearer, ntlm}, "NTLM type is not supported"},
      {"no type", {untyped}, " type is not supported"},
      {"a flag where text belongs", {bool_token},
       "unable to unmarshal instance of ActionSetBearerToken. dynamodb error was: dynamo: attribute \"token\" is not an S"},
      {"a secret where a time belongs", {secret_time},
       "unable to unmarshal instance of ActionSetBearerToken. dynamodb error was: dynamo: attribute \"createdAt\" is "
       "not an S holding an RFC 3339 time"},
  };
  for (const auto& c : kCases) {
    auto got = transformer_->FromMap(c.items);
    ASSERT_FALSE(got) << c.reason;
    Class want = internal;
    want.message = c.message;
    ExpectClass(got.error(), want, c.reason);
    // Errors may name an attribute but must not quote stored values. All these lists contain the
    // secret except the one whose token became a flag.
    EXPECT_EQ(got.error().Text().find("s3cr3t"), std::string::npos) << c.reason;
  }
  auto none = transformer_->FromMap({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// Stored in workspace 12: a reusable action, one of step 7, one stored with step "0"; in
// workspace 13 a reusable one.
class ActionIntegrity : public ActionsOnMoto {
 protected:
  // A skip or fatal failure inside the base SetUp returns only from that function, so it is tested
  // here before anything is stored.
  void SetUp() override {
    ActionsOnMoto::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The last argument is the step. A null pointer means no step at all, which makes an action
    // reusable, and is kept distinct from a stored "0".
    Store({Stored(kWorkspaceW, kReusable, nullptr), Stored(kWorkspaceW, kOfStep, "7"),
           Stored(kWorkspaceW, kStepZero, "0"), Stored(kOtherWorkspace, kElsewhere, nullptr)});
  }
  // Without options such a reference converts even when it points into another workspace, so the
  // failures below come from the integrity check and not from the conversion.
  static std::shared_ptr<types::ActionInput> RefTo(const char* id) {
    auto input = InputOf(types::ActionType::REF);
    input->Settings->Ref->RefActionID = types::ID(id);
    return input;
  }
  static constexpr const char* kReusable = "01HZX3Q6J9W8M1R2T3V4W5X001";
  static constexpr const char* kOfStep = "01HZX3Q6J9W8M1R2T3V4W5X002";
  static constexpr const char* kStepZero = "01HZX3Q6J9W8M1R2T3V4W5X003";
  static constexpr const char* kElsewhere = "01HZX3Q6J9W8M1R2T3V4W5X004";
};

// Two rules are checked: a referenced action must exist in the workspace and be reusable, and an
// input that names a stored action must keep that action's step. Step 7 is stored for kOfStep, so
// an input saying 8 is refused and the message names the 8.
TEST_F(ActionIntegrity, ReferencesAndStoredActionsMustMatch) {
  auto of_step_elsewhere = WithID(InputOf(types::ActionType::SET_BEARER_TOKEN), kOfStep);
  of_step_elsewhere->StepID = types::ID("8");
  auto of_step_kept = WithID(InputOf(types::ActionType::SET_BEARER_TOKEN), kOfStep);
  of_step_kept->StepID = types::ID("7");
  const std::string not_found = "VALIDATION_ENTITY_NOT_FOUND";
  struct Case {
    const char* reason;
    std::vector<std::shared_ptr<types::ActionInput>> inputs;
    std::string message;  // empty: converted
  };
  // The action stored with step "0" is not refused as belonging to a step, as the one of step 7
  // is. It fails in the step comparison instead, where "0" does not equal the empty step.
  const Case kCases[] = {
      {"a reference to a reusable action of the workspace", {RefTo(kReusable)}, ""},
      {"a stored action kept on its step", {of_step_kept, RefTo(kReusable)}, ""},
      {"a reference to another workspace's action", {RefTo(kElsewhere)},
       std::string("action with id '") + kElsewhere + "' does not exist"},
      {"a reference to a step action", {RefTo(kOfStep)},
       std::string("action with id '") + kOfStep + "' is not reusable and cannot be referenced by other actions"},
      {"a stored action named with another step", {of_step_elsewhere},
       std::string("action with id '") + kOfStep + "' does not belong to step with id '" + types::ID("8").String() + "'"},
      {"a reference to one stored with step 0", {RefTo(kStepZero)},
       std::string("action with id '") + kStepZero + "' does not belong to step with id ''"},
  };
  for (const auto& c : kCases) {
    // The transport keeps a running total, so each row measures the difference. The row with two
    // ids shows that they share one request.
    const int before = transport_->Count("BatchGetItem");
    // The first flag would demand a step from ToAction, yet references without one convert here.
    // The integrity check also runs although its own flag is off.
    auto got = transformer_->ToActions(c.inputs, ToActionParams{true, false});
    EXPECT_EQ(transport_->Count("BatchGetItem") - before, 1) << c.reason << ": one read for the list";
    if (c.message.empty()) {
      ASSERT_TRUE(got) << c.reason << ": " << got.error().Text();
      EXPECT_EQ(got->size(), c.inputs.size()) << c.reason;
      continue;
    }
    ASSERT_FALSE(got) << c.reason;
    ExpectClass(got.error(), {c.message, "INTERNAL", not_found, true}, c.reason);
  }
  // One row carries step 7, so a step check would have raised this count.
  EXPECT_EQ(checker_->CallsOf("StepsBelongToWorkspace"), 0u) << "the options of ToActions are not read";
}

// The order of calls matters: the BatchGetItem counts are totals for the test, 0 after the first
// three calls and 1 after the next.
TEST_F(ActionIntegrity, WhatIsReadAndWhen) {
  // This id is not stored; the mark alone keeps it out of the lookup.
  auto marked_new = WithID(InputOf(types::ActionType::SET_BEARER_TOKEN), "01HZX3Q6J9W8M1R2T3V4W5X999");
  marked_new->IsNewAction = true;
  auto only_new = transformer_->ToActions({InputOf(types::ActionType::SET_API_KEY), marked_new}, std::nullopt);
  ASSERT_TRUE(only_new) << only_new.error().Text();
  EXPECT_EQ(only_new->size(), 2u);
  auto none = transformer_->ToActions({}, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto unchecked = transformer_->ToAction(RefTo(kElsewhere), std::nullopt);
  EXPECT_TRUE(unchecked) << "no options, no integrity check";
  EXPECT_EQ(transport_->Count("BatchGetItem"), 0) << "new actions are not looked up";

  // The reference before the null is still looked up, which is why the count rises to 1 before the
  // null element is reported.
  auto with_null = transformer_->ToActions({RefTo(kReusable), nullptr}, std::nullopt);
  ASSERT_FALSE(with_null);
  ExpectClass(with_null.error(), Validation("missing `input`"), "a null element");
  EXPECT_EQ(transport_->Count("BatchGetItem"), 1) << "after the integrity check";

  // The second flag gives a single conversion the same integrity check, and the same message, that
  // ToActions applies by itself.
  auto single = transformer_->ToAction(RefTo(kOfStep), ToActionParams{false, true});
  ASSERT_FALSE(single);
  EXPECT_EQ(single.error().As<common::Error>()->message(),
            std::string("action with id '") + kOfStep + "' is not reusable and cannot be referenced by other actions");

  // The service refuses an empty key text; so does the client, before sending.
  const int before = transport_->Count();
  // The integrity read comes before conversion, so the empty id meets the client's key check and
  // never reaches "missing `refActionId`".
  auto empty_ref = transformer_->ToActions({RefTo("")}, std::nullopt);
  ASSERT_FALSE(empty_ref);
  auto service = platform::aws::FindServiceError(empty_ref.error());
  ASSERT_NE(service, nullptr) << empty_ref.error().Text();
  EXPECT_EQ(service->Code(), "ValidationException");
  // Without a name, Count covers requests of all kinds, so an equal total means that nothing was
  // sent.
  EXPECT_EQ(transport_->Count(), before);
}

}  // namespace
}  // namespace corvantis::db::repos
