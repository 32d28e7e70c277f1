/*
 * Runs the action store against a DynamoDB imitation and checks both what it returns and which
 * requests it sends. Inputs from the shared fixtures go through the real converter into the table
 * and are read back by identifier or by query. A counting transport shows batching, paging and
 * calls that must not reach the table, and a fixed clock makes creation times predictable. Each
 * test starts from a fresh table, but the steps inside a test build on one another, so their order
 * matters.
 */
#include "db/repos/action.hpp"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "common/error.hpp"
#include "db/repos/action-fixtures.hpp"

namespace corvantis::db::repos {
namespace {

using types::ActionType;
using Inputs = std::vector<std::shared_ptr<types::ActionInput>>;

// Pads to five digits after a prefix of 21 characters, giving 26 in all: 12 ends in "00012". Equal
// lengths make text order follow number order, which the query test relies on. The number must be
// from 0 to 99999, as a longer one would make the unsigned padding length wrap around.
std::string Ulid(int n) {
  std::string digits = std::to_string(n);
  return "01HZX3Q6J9W8M1R2T3V4W" + std::string(5 - digits.size(), '0') + digits;
}

// A failure of another kind gives a marked text instead of a null access, so the comparison in the
// test fails and prints what really came.
std::string MessageOf(const common::Failure& failure) {
  auto error = failure.As<common::Error>();
  return error ? error->message() : "(not an Error) " + failure.Text();
}

class ActionStoreOnMoto : public ActionsOnMoto {
 protected:
  void SetUp() override {
    ActionsOnMoto::SetUp();
    // A skip or fatal assertion in the base SetUp only returns from that function. Without this
    // check the store would be built on a null base and converter.
    if (IsSkipped() || HasFatalFailure()) return;
    store_ = NewActionRepo(base_, transformer_);
  }

  // A new reusable bearer-token input with identifier `id`.
  static std::shared_ptr<types::ActionInput> Reusable(const std::string& id) {
    auto input = WithID(InputOf(ActionType::SET_BEARER_TOKEN), id.c_str());
    input->IsNewAction = true;
    return input;
  }
  // Starts from a reusable input; the step identifier is the only thing that makes the action
  // belong to a step.
  static std::shared_ptr<types::ActionInput> OfStep(const std::string& id, const char* step) {
    auto input = Reusable(id);
    input->StepID = types::ID(step);
    return input;
  }
  // ASSERT macros need a function returning void, and a failure leaves only this helper, not the
  // test that called it.
  void Upsert(const Inputs& inputs) {
    auto failure = store_->UpsertMany(inputs);
    ASSERT_FALSE(failure) << failure.Text();
  }
  // Keeps the order the store returned, so comparing the result also checks the order.
  std::vector<std::string> IdsOf(const std::vector<std::shared_ptr<types::Action>>& actions) {
    std::vector<std::string> ids;
    for (const auto& action : actions) ids.push_back(action->ActionID().Raw());
    return ids;
  }

  std::shared_ptr<ActionRepo> store_;
};

TEST_F(ActionStoreOnMoto, EveryKindComesBackAsItWasStored) {
  Upsert({Reusable(Ulid(1))});  // the target of the reference
  Inputs inputs;
  for (const auto& type : {ActionType::EXECUTE_SCENARIO, ActionType::SET_GLOBAL_VALUE,
                           ActionType::SET_BASIC_AUTHENTICATION, ActionType::SET_BEARER_TOKEN,
                           ActionType::SET_API_KEY, ActionType::REF}) {
    // The identifiers run from 10 to 15 in the order of the list, so Ulid(12) is the basic
    // authentication action read on its own further down.
    auto input = WithID(InputOf(type), Ulid(static_cast<int>(inputs.size()) + 10).c_str());
    input->IsNewAction = true;
    if (type == ActionType::REF) input->Settings->Ref->RefActionID = types::ID(Ulid(1));
    // One of the inputs belongs to a step, so the step attribute makes the round trip too.
    if (type == ActionType::SET_GLOBAL_VALUE) input->StepID = types::ID("7");
    inputs.push_back(input);
  }
  inputs[2]->Name = std::nullopt;
  // The expected records come from converting the same inputs separately. This matches what the
  // store writes only because the clock stands still between the two conversions.
  auto converted = transformer_->ToActions(inputs, std::nullopt);
  ASSERT_TRUE(converted) << converted.error().Text();
  Upsert(inputs);

  std::vector<types::ID> ids;
  for (const auto& input : inputs) ids.push_back(*input->ID);
  auto read = store_->GetByActionIDs(kWorkspaceW, ids);
  ASSERT_TRUE(read) << read.error().Text();
  ASSERT_EQ(read->size(), inputs.size());
  for (const auto& want : *converted) {
    const types::Action* got = nullptr;
    // Matched by identifier, because DynamoDB does not promise to return a batch read in the order
    // of its keys.
    for (const auto& candidate : *read) {
      if (candidate->ActionID() == want->ActionID()) got = candidate.get();
    }
    ASSERT_NE(got, nullptr) << want->ActionID().Raw();
    const types::Action& want_record = *want;
    // On references to polymorphic objects typeid gives the dynamic type, so this checks that
    // reading picked the right derived class and not just the right attributes.
    EXPECT_EQ(typeid(*got), typeid(want_record));
    EXPECT_EQ(types::DebugString(got->ToStoreItem()), types::DebugString(want->ToStoreItem()));
    // The loaded records are never stored.
    if (auto ref = dynamic_cast<const types::ActionRef*>(got)) {
      EXPECT_EQ(ref->Action, nullptr);
    }
    if (auto run = dynamic_cast<const types::ActionExecuteScenario*>(got)) {
      EXPECT_EQ(run->TargetScenario, nullptr);
    }
    if (auto global = dynamic_cast<const types::ActionSetGlobalValue*>(got)) {
      EXPECT_EQ(global->Global, nullptr);
    }
  }
  auto one = store_->GetByID(kWorkspaceW, types::ID(Ulid(12)));
  ASSERT_TRUE(one) << one.error().Text();
  auto basic = std::dynamic_pointer_cast<types::ActionSetBasicAuthentication>(*one);
  ASSERT_NE(basic, nullptr);
  EXPECT_EQ(basic->Password, "s3cr3t-password");
  EXPECT_EQ(basic->Name, "") << "a nameless action has no name";
  EXPECT_EQ(basic->CreatedAt, kNow) << "nanoseconds kept";
}

TEST_F(ActionStoreOnMoto, UpsertManyWritesInBatchesOf25) {
  // The transport's count runs on through the whole test, so each call is measured as the
  // difference before and after.
  auto count_writes = [&](const Inputs& inputs) {
    const int before = transport_->Count("BatchWriteItem");
    auto failure = store_->UpsertMany(inputs);
    EXPECT_FALSE(failure) << failure.Text();
    return transport_->Count("BatchWriteItem") - before;
  };
  Inputs inputs;
  EXPECT_EQ(count_writes(inputs), 0);
  for (int idx = 0; idx < 26; ++idx) inputs.push_back(Reusable(Ulid(100 + idx)));
  EXPECT_EQ(count_writes(Inputs(inputs.begin(), inputs.begin() + 25)), 1);
  // 26 actions need a batch of 25 and one of 1. DynamoDB takes at most 25 writes in a batch
  // request.
  EXPECT_EQ(count_writes(inputs), 2);

  // The same identifier twice: the later record is the one stored, in one batch.
  Inputs twice(inputs.begin(), inputs.begin() + 25);
  auto later = Reusable(Ulid(100));
  later->Name = "the later one";
  twice.push_back(later);
  // 26 records but 25 identifiers. DynamoDB refuses a batch write that names a key twice, so the
  // duplicate has to go before the list is cut into batches; otherwise there would be two
  // requests.
  EXPECT_EQ(count_writes(twice), 1);
  auto stored = store_->GetByID(kWorkspaceW, types::ID(Ulid(100)));
  ASSERT_TRUE(stored) << stored.error().Text();
  EXPECT_EQ(std::dynamic_pointer_cast<types::ActionSetBearerToken>(*stored)->Name, "the later one");
}

TEST_F(ActionStoreOnMoto, ReadingByIdentifiers) {
  Upsert({Reusable(Ulid(1)), Reusable(Ulid(2))});
  const types::ID a(Ulid(1)), b(Ulid(2)), missing(Ulid(3));
  auto both = store_->GetByActionIDs(kWorkspaceW, {a, a, b});
  ASSERT_TRUE(both) << both.error().Text();
  EXPECT_EQ(both->size(), 2u);
  const auto body = nlohmann::json::parse(transport_->Bodies("BatchGetItem").back());
  // Looks into the request itself: the repeated identifier must be dropped before sending, since
  // DynamoDB rejects a batch read with duplicate keys.
  EXPECT_EQ(body.at("RequestItems").at(base_->TableName("actions")).at("Keys").size(), 2u);

  // A batch read leaves out identifiers it does not find and reports no error, unlike the single
  // read further down. An identifier of another workspace counts as not found.
  auto only_a = store_->GetByActionIDs(kWorkspaceW, {missing, a});
  ASSERT_TRUE(only_a) << only_a.error().Text();
  EXPECT_EQ(IdsOf(*only_a), (std::vector<std::string>{a.Raw()}));
  auto none = store_->GetByActionIDs(kWorkspaceW, {missing});
  ASSERT_TRUE(none) << none.error().Text();
  EXPECT_TRUE(none->empty());
  auto elsewhere = store_->GetByActionIDs(kOtherWorkspace, {a});
  ASSERT_TRUE(elsewhere);
  EXPECT_TRUE(elsewhere->empty());

  const int before = transport_->Count();
  auto empty = store_->GetByActionIDs(kWorkspaceW, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(store_->DeleteByActionIDs(kWorkspaceW, {}));
  EXPECT_EQ(transport_->Count(), before) << "no identifiers, no request";

  auto exists = store_->Exist(kWorkspaceW, a);
  ASSERT_TRUE(exists) << exists.error().Text();
  EXPECT_TRUE(*exists);
  auto absent = store_->Exist(kWorkspaceW, missing);
  ASSERT_TRUE(absent) << absent.error().Text();
  EXPECT_FALSE(*absent);

  // Messages show an identifier through String(), while stored items and result lists use Raw(),
  // so the expected texts must be built the same way.
  const std::string not_found = "action with id `" + missing.String() + "` not found";
  auto by_id = store_->GetByID(kWorkspaceW, missing);
  ASSERT_FALSE(by_id);
  EXPECT_EQ(MessageOf(by_id.error()), not_found);
  EXPECT_EQ(by_id.error().As<common::Error>()->type(), "VALIDATION_ENTITY_NOT_FOUND");
  EXPECT_TRUE(by_id.error().As<common::Error>()->IsExposed());
  // Update does not create: an identifier that is not stored fails with the same message as a read
  // or a single deletion.
  auto update = store_->Update(Reusable(missing.Raw()));
  ASSERT_FALSE(update);
  EXPECT_EQ(MessageOf(update.error()), not_found);
  EXPECT_EQ(MessageOf(store_->DeleteByActionID(kWorkspaceW, missing)), not_found);
}

TEST_F(ActionStoreOnMoto, GetByParamReadsEveryPageInIdentifierOrder) {
  // Stored out of order on purpose, so the sorted result cannot come from the order of insertion.
  // The item of the other workspace must not turn up in any case.
  Upsert({OfStep(Ulid(5), "7"), Reusable(Ulid(3)), OfStep(Ulid(4), "0"), Reusable(Ulid(1)), OfStep(Ulid(2), "8")});
  Store({Stored(kOtherWorkspace, Ulid(6).c_str(), nullptr)});
  base_->DB->SetQueryPageSize(2);
  struct Case {
    const char* reason;
    ActionByParamsInput params;
    std::vector<std::string> want;
  };
  // The last field of the parameters leaves out actions that have a step attribute. Action 4 is
  // left out too, since its step "0" is stored like any other. With a single identifier the
  // exclusion still applies, so the step action 2 gives an empty list and no error.
  const Case kCases[] = {
      {"action 0: the whole workspace", {kWorkspaceW, types::ID("0"), false}, {Ulid(1), Ulid(2), Ulid(3), Ulid(4), Ulid(5)}},
      {"no step attribute only; step 0 is stored", {kWorkspaceW, types::ID(), true}, {Ulid(1), Ulid(3)}},
      {"one action", {kWorkspaceW, types::ID(Ulid(2)), false}, {Ulid(2)}},
      {"one step action, excluded", {kWorkspaceW, types::ID(Ulid(2)), true}, {}},
  };
  for (const auto& c : kCases) {
    auto got = store_->GetByParam(c.params);
    ASSERT_TRUE(got) << c.reason << ": " << got.error().Text();
    EXPECT_EQ(IdsOf(*got), c.want) << c.reason;
  }
  const int before = transport_->Count("Query");
  ASSERT_TRUE(store_->GetByParam({kWorkspaceW, types::ID(), true}));
  // Pages of 2, 2 and 1 items. Only two actions match, yet three queries are needed, because
  // DynamoDB applies a filter after it has counted the items of a page; stopping at a short or
  // empty page would lose matches.
  EXPECT_EQ(transport_->Count("Query") - before, 3) << "five items in pages of two";
}

TEST_F(ActionStoreOnMoto, AddAndUpdateWorkOnReusableActions) {
  // The input has no identifier, so the one returned was made during the call, with the 26
  // characters of a ULID.
  auto added = store_->Add(InputOf(ActionType::SET_API_KEY));
  ASSERT_TRUE(added) << added.error().Text();
  const types::ID id = (*added)->ActionID();
  EXPECT_EQ(id.Raw().size(), 26u);
  auto exists = store_->Exist(kWorkspaceW, id);
  ASSERT_TRUE(exists && *exists);

  const int before = transport_->Count();
  // The count taken before the loop also covers reads, so the refusal must come from the input
  // alone.
  for (const auto& type : {ActionType::REF, ActionType::NOT_FOUND}) {
    auto refused = store_->Add(InputOf(type));
    ASSERT_FALSE(refused);
    EXPECT_EQ(MessageOf(refused.error()), type.String() + " actions cannot be added directly");
  }
  EXPECT_EQ(MessageOf(store_->Add(nullptr).error()), "to add an action, you must provide the input");
  EXPECT_EQ(transport_->Count(), before) << "refused before anything is read or written";

  // An update replaces the item whole and stamps it anew.
  const types::Time later = types::Time::FromUnix(1718500000, 1);
  clock_->Set(later);
  // The identifier of the stored API key action with the settings of a bearer token: the replaced
  // item must come back as the other class.
  auto changed = WithID(InputOf(ActionType::SET_BEARER_TOKEN), id.Raw().c_str());
  auto updated = store_->Update(changed);
  ASSERT_TRUE(updated) << updated.error().Text();
  auto stored = store_->GetByID(kWorkspaceW, id);
  ASSERT_TRUE(stored) << stored.error().Text();
  auto token = std::dynamic_pointer_cast<types::ActionSetBearerToken>(*stored);
  ASSERT_NE(token, nullptr) << "the type may change";
  EXPECT_EQ(token->CreatedAt, later);

  auto as_ref = WithID(InputOf(ActionType::REF), id.Raw().c_str());
  EXPECT_EQ(MessageOf(store_->Update(as_ref).error()), "REF actions cannot be added directly");
  auto without_id = InputOf(ActionType::SET_BEARER_TOKEN);
  EXPECT_EQ(MessageOf(store_->Update(without_id).error()), "missing action id");
  EXPECT_EQ(MessageOf(store_->Update(nullptr).error()), "to update an action, you must provide the input");

  // A step named by the input must be one of the workspace.
  checker_->Foreign("StepsBelongToWorkspace", "step", {types::ID("99")});
  auto foreign = OfStep(id.Raw(), "99");
  auto refused = store_->Update(foreign);
  ASSERT_FALSE(refused);
  EXPECT_EQ(MessageOf(refused.error()), "step " + types::ID("99").String() + " is foreign");
  EXPECT_FALSE(store_->Add(OfStep(Ulid(77), "99")));

  // Attached to step 7, it can no longer be updated or deleted one by one.
  auto attached = store_->Update(OfStep(id.Raw(), "7"));
  ASSERT_TRUE(attached) << attached.error().Text();
  auto again = store_->Update(OfStep(id.Raw(), "7"));
  ASSERT_FALSE(again);
  EXPECT_EQ(MessageOf(again.error()), "action `" + id.String() + "` is attached to step");
}

TEST_F(ActionStoreOnMoto, Deleting) {
  Upsert({Reusable(Ulid(1)), OfStep(Ulid(2), "7")});
  const types::ID reusable(Ulid(1)), of_step(Ulid(2));
  auto refused = store_->DeleteByActionID(kWorkspaceW, of_step);
  EXPECT_EQ(MessageOf(refused), "action `" + of_step.String() + "` is not reusable");
  EXPECT_EQ(refused.As<common::Error>()->type(), "OPERATION_NOT_ALLOWED");
  EXPECT_TRUE(*store_->Exist(kWorkspaceW, of_step)) << "nothing deleted";

  EXPECT_FALSE(store_->DeleteByActionID(kWorkspaceW, reusable));
  EXPECT_FALSE(*store_->Exist(kWorkspaceW, reusable));
  // Deleting by a list has no check for reusable actions: it removes the step action that the
  // single deletion has just refused. The repeated identifier does no harm.
  EXPECT_FALSE(store_->DeleteByActionIDs(kWorkspaceW, {of_step, of_step}));
  EXPECT_FALSE(*store_->Exist(kWorkspaceW, of_step));

  // A table that does not exist: the batch fails and names the list as passed.
  auto missing_table = MotoBase(endpoint_, transport_, {});
  // The converter still uses the first base, so the inputs convert as usual and the errors come
  // from the missing table.
  ASSERT_TRUE(missing_table) << missing_table.error().Text();
  auto elsewhere = NewActionRepo(*missing_table, transformer_);
  auto failure = elsewhere->DeleteByActionIDs(kWorkspaceW, {of_step, of_step});
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the service's own wording open. The identifier appears twice because the message shows
  // the list before duplicates are dropped.
  EXPECT_EQ(MessageOf(failure).rfind("unable to delete actions [" + of_step.String() + " " + of_step.String() +
                                         "], error was: ResourceNotFoundException: ",
                                     0),
            0u)
      << MessageOf(failure);
  auto upsert = elsewhere->UpsertMany({Reusable(Ulid(9))});
  EXPECT_EQ(MessageOf(upsert).rfind("unable to upsert a batch actions. error was: ResourceNotFoundException: ", 0), 0u)
      << MessageOf(upsert);
  // The input carries the token "s3cr3t-token", so an error text that quoted the item would be
  // caught here.
  EXPECT_EQ(upsert.Text().find("s3cr3t"), std::string::npos) << "no value reaches an error";
  auto listing = elsewhere->GetByParam({kWorkspaceW, types::ID(), false});
  ASSERT_FALSE(listing);
  EXPECT_EQ(MessageOf(listing.error()).rfind("unable to get actions, error was: ResourceNotFoundException: ", 0), 0u);
}

}  // namespace
}  // namespace corvantis::db::repos
