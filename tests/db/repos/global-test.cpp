/*
 * Runs the Postgres store of globals against a real test database, from single adds, updates and
 * deletes up to mixed batches. The fixture puts rows in place by direct inserts, calls the store,
 * then reads the tables back as short strings, so both the answer and the stored state are
 * checked. Ownership questions go to a fake whose answer a test can set by method name; two batch
 * tests use the real checker instead. Much of the file is about what must stay unchanged after a
 * refusal: rows of another workspace, rows already deleted, and work that a failed step rolls
 * back.
 */
#include "db/repos/global.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "db/db-content.hpp"
#include "db/query.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/dynamo.hpp"
#include "db/repos/environment-variable.hpp"
#include "db/repos/global-value.hpp"
#include "support/fake-belongs-to.hpp"
#include "support/pg.hpp"
#include "support/scrambler.hpp"

namespace corvantis::db::repos {
namespace {

using types::GlobalOp;
using types::ID;

// The delete test spells this workspace as a bare 4 in its SQL, so the two must change together.
const ID kWs("4");
const ID kOtherWs("5");

class GlobalStoreTest : public testing::WithTestScrambler {
 protected:
  // The base SetUp runs first, then the database is made, since the stores take its handle. All of
  // them share one fake, so an answer set with Fail reaches whichever store asks the question.
  void SetUp() override {
    WithTestScrambler::SetUp();
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    auto values = NewGlobalValueRepo(test_db_->Handle(), belongs_to_);
    auto variables = NewEnvironmentVariableRepo(belongs_to_, test_db_->Handle());
    repo_ = NewGlobalRepo(test_db_->Handle(), values, belongs_to_, variables);
  }

  // Inserts through the model and not through repo_, so the store's own rules on names, types and
  // ownership play no part. With the defaults, Global("token") reads back as "token/string/v/f".
  ID Global(const char* name, const char* value = "v", const ID& workspace = kWs, bool deleted = false) {
    db::Global global;
    global.WorkspaceID = workspace;
    global.Name = name;
    global.Type = "string";
    global.Value = value;
    global.Visible = false;
    auto stored = db::ToModel(test_db_->Handle()).Of<db::Global>().Insert(global);
    EXPECT_TRUE(stored) << stored.error().Text();
    // The ASSERT macros return without a value and can't be used in a function that returns one,
    // hence EXPECT followed by a plain return.
    if (!stored) return ID();
    if (deleted) test_db_->Run("UPDATE globals SET deleted_at = now() WHERE id = " + stored->ID.Raw());
    return stored->ID;
  }
  // Writes the value row straight to the table, so no ownership check runs and the environment
  // needs no setup here.
  void Value(const ID& global, const char* environment) {
    test_db_->Run("INSERT INTO global_values (global_id, environment_id, value, visible) VALUES (" + global.Raw() +
                  ", " + environment + ", 'x', true)");
  }
  // A stored step of `workspace` whose only token is of `type` and refers to `reference`.
  void Step(const ID& workspace, const char* type, const ID& reference, bool deleted = false) {
    test_db_->Run("INSERT INTO requests (workspace_id, tokens, deleted_at) VALUES (" + workspace.Raw() +
                  ", '[{\"type\":\"" + type + "\",\"subType\":\"\",\"referenceId\":\"" + reference.Raw() + "\"}]', " +
                  (deleted ? "now()" : "NULL") + ")");
  }
  // "name/type/value/visible", "-" after it when deleted, "none" without a row.
  std::string Row(const ID& global) const {
    // Deleted rows are read too, because the trailing "-" is how tests tell a soft delete from a
    // row that is gone. Postgres gives booleans as "t" and "f".
    auto rows = test_db_->Db().Query(
        "SELECT name, type, value, visible, deleted_at IS NOT NULL FROM globals WHERE id = $1", {pg::Value::ID(global)});
    EXPECT_TRUE(rows) << rows.error().Text();
    if (!rows || rows->Empty()) return "none";
    // NULL is spelled out so that it differs from an empty value: a cleared value shows as nothing
    // between two slashes, as in "named/number//f".
    return rows->At(0, 0).value_or("NULL") + "/" + rows->At(0, 1).value_or("NULL") + "/" +
           rows->At(0, 2).value_or("NULL") + "/" + rows->At(0, 3).value_or("NULL") + (rows->At(0, 4) == "t" ? "-" : "");
  }
  // The live values of the global.
  std::string LiveValues(const ID& global) const {
    auto rows = test_db_->Db().Query("SELECT count(*) FROM global_values WHERE deleted_at IS NULL AND global_id = $1",
                                     {pg::Value::ID(global)});
    EXPECT_TRUE(rows) << rows.error().Text();
    // A failed query gives "?", which equals no count, so the comparison in the test fails as
    // well.
    return rows ? rows->At(0, 0).value_or("NULL") : "?";
  }
  std::string GlobalCount() const {
    // Soft-deleted rows are counted too, so "0" means that nothing was ever stored or that it was
    // rolled back.
    auto rows = test_db_->Db().Query("SELECT count(*) FROM globals", {});
    return rows ? rows->At(0, 0).value_or("NULL") : "?";
  }
  // The error type matters: a BelongsToError is an answer that these IDs are not owned, while a
  // plain Failure means the question could not be answered. Batch treats the two differently.
  static common::Failure NotOwned(std::vector<ID> ids) {
    return std::make_shared<BelongsToError>("not in the workspace", std::move(ids));
  }

  // Set here so that it exists before SetUp hands it to the stores; googletest builds a new
  // fixture for each test, so answers and recorded calls don't carry over.
  std::shared_ptr<testing::FakeBelongsToRepo> belongs_to_ = std::make_shared<testing::FakeBelongsToRepo>();
  // Declared before repo_, so on destruction the fixture drops its store before its database.
  std::unique_ptr<testing::TestDatabase> test_db_;
  std::shared_ptr<PostgresGlobalRepo> repo_;
};

AddGlobalInput Input(const char* name, const char* type = "STRING") {
  // The type is upper case on purpose: the add tests expect it to be stored in lower case.
  AddGlobalInput input;
  input.Name = name;
  input.Type = types::GlobalType(type);
  input.DefaultValue = "default";
  return input;
}

TEST_F(GlobalStoreTest, DeleteCountsOnlyLiveStepsOfTheWorkspaceHoldingTheGlobalToken) {
  const ID global = Global("token");
  Value(global, "10");
  // Six steps refer to the global and three must count. The other three each miss one condition:
  // another workspace, already deleted, or a token of another type.
  for (int step = 0; step < 3; ++step) Step(kWs, "global", global);
  Step(kOtherWs, "global", global);
  Step(kWs, "global", global, /*deleted=*/true);
  Step(kWs, "template", global);

  auto refused = repo_->Delete(kWs, global);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "global " + global.String() + " is in use by 3 tests");
  // The refusal must leave both the global and its value live.
  EXPECT_EQ(Row(global), "token/string/v/f");
  EXPECT_EQ(LiveValues(global), "1");

  // Takes away the three steps that counted. The template step stays live and still refers to the
  // global, yet the delete now goes through.
  test_db_->Run("UPDATE requests SET deleted_at = now() WHERE workspace_id = 4 AND tokens @> '[{\"type\":\"global\"}]'");
  auto deleted = repo_->Delete(kWs, global);
  ASSERT_TRUE(deleted) << deleted.error().Text();
  EXPECT_EQ(*deleted, global);
  // The row stays with its contents and is marked deleted, and its values go with it.
  EXPECT_EQ(Row(global), "token/string/v/f-");
  EXPECT_EQ(LiveValues(global), "0");
}

TEST_F(GlobalStoreTest, DeleteOfAForeignGlobalKeepsItsValues) {
  // The global exists but in another workspace, and the answer is the plain "couldn't delete" one,
  // which doesn't reveal that.
  const ID foreign = Global("foreign", "v", kOtherWs);
  Value(foreign, "10");
  auto refused = repo_->Delete(kWs, foreign);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "couldn't delete global " + foreign.String());
  EXPECT_EQ(Row(foreign), "foreign/string/v/f");
  EXPECT_EQ(LiveValues(foreign), "1") << "the refused delete rolls the values back";
}

TEST_F(GlobalStoreTest, AddManyRefusesBeforeWritingAnything) {
  auto none = repo_->AddMany(kWs, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "missing input");

  // One name under the minimum length refuses the whole list, so the entry before it must not be
  // stored either.
  auto short_name = repo_->AddMany(kWs, {Input("fine"), Input("ab")});
  ASSERT_FALSE(short_name);
  EXPECT_NE(short_name.error().Text().find("min"), std::string::npos) << short_name.error().Text();
  EXPECT_EQ(GlobalCount(), "0");

  AddGlobalInput valued = Input("valued");
  valued.Environments.push_back(EnvironmentValues{ID("77"), "x", std::nullopt});
  // This refusal comes from the environment check on the values, at which point the global itself
  // is already inserted; the count below shows that the insert is undone.
  belongs_to_->Fail("EnvironmentsBelongsToWorkspace", NotOwned({ID("77")}));
  auto foreign = repo_->AddMany(kWs, {valued});
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().Text(), "not in the workspace");
  EXPECT_EQ(GlobalCount(), "0") << "the inserted global is rolled back";
}

TEST_F(GlobalStoreTest, AddStoresLowerCaseTypeVisibleByDefaultAndKeepsTheTrace) {
  AddGlobalInput input = Input("first");
  // The trace is not a column that Row reads; the caller gets it back on the result to match
  // answers to requests.
  input.TraceId = "trace-1";
  input.Environments.push_back(EnvironmentValues{ID("10"), "in ten", false});
  input.Environments.push_back(EnvironmentValues{ID("11"), "in eleven", std::nullopt});
  auto added = repo_->Add(kWs, input);
  ASSERT_TRUE(added) << added.error().Text();
  EXPECT_FALSE(added->ID.IsZero());
  EXPECT_EQ(added->TraceId, "trace-1");
  // The input names no visibility and gives "STRING"; the row is visible and holds "string".
  EXPECT_EQ(Row(added->ID), "first/string/default/t");
  EXPECT_EQ(LiveValues(added->ID), "2");
  auto rows = test_db_->Db().Query(
      "SELECT environment_id, visible FROM global_values WHERE global_id = $1 ORDER BY environment_id",
      {pg::Value::ID(added->ID)});
  ASSERT_TRUE(rows);
  // Ordered by environment, row 0 is environment 10 with its explicit false, and row 1 is
  // environment 11, where no visibility was given and true is stored.
  EXPECT_EQ(rows->At(0, 1), "f");
  EXPECT_EQ(rows->At(1, 1), "t");

  auto many = repo_->AddMany(kWs, {Input("second", "NUMBER"), Input("third")});
  ASSERT_TRUE(many) << many.error().Text();
  ASSERT_EQ(many->size(), 2u);
  // Results keep the order of the inputs, so a caller can pair them by position.
  EXPECT_EQ((*many)[0].Name, "second");
  EXPECT_EQ((*many)[0].Type, "number");
  EXPECT_EQ((*many)[1].Name, "third");
}

TEST_F(GlobalStoreTest, UpdateGlobal) {
  const ID global = Global("named", "old");
  const ID foreign = Global("foreign", "v", kOtherWs);
  const ID deleted = Global("deleted", "v", kWs, /*deleted=*/true);

  // Nothing is set in this update, so the call acts as a read: it returns the stored global and
  // writes nothing.
  UpdateGlobalInput only_empty_name;
  auto read = repo_->UpdateGlobal(kWs, global, only_empty_name, nullptr);
  ASSERT_TRUE(read) << read.error().Text();
  EXPECT_EQ(read->Value, "old");
  EXPECT_EQ(Row(global), "named/string/old/f");

  UpdateGlobalInput clear;
  // An empty string is a value to store, unlike a field left unset: the update above kept "old",
  // this one clears it.
  clear.DefaultValue = "";
  clear.Type = types::GlobalType::NUMBER;
  auto cleared = repo_->UpdateGlobal(kWs, global, clear, nullptr);
  ASSERT_TRUE(cleared) << cleared.error().Text();
  EXPECT_EQ(cleared->Value, "");
  EXPECT_EQ(Row(global), "named/number//f");

  UpdateGlobalInput rename;
  rename.Name = "renamed";
  // Both kinds of update run against both kinds of missing global, four cases in all. The update
  // with nothing to write must still look the global up within the workspace and among live rows,
  // or it would report success for a foreign or deleted one.
  for (const UpdateGlobalInput& update : {only_empty_name, rename}) {
    for (const ID& missing : {foreign, deleted}) {
      auto refused = repo_->UpdateGlobal(kWs, missing, update, nullptr);
      ASSERT_FALSE(refused);
      auto error = refused.error().As<common::Error>();
      ASSERT_NE(error, nullptr) << refused.error().Text();
      EXPECT_EQ(error->message(), "could not find a global with id `" + missing.String() + "` to update");
      EXPECT_EQ(error->scope(), "INTERNAL");
      EXPECT_EQ(error->type(), "VALIDATION_ENTITY_NOT_FOUND");
      EXPECT_FALSE(error->IsInternal());
    }
  }
  EXPECT_EQ(Row(foreign), "foreign/string/v/f");

  UpdateGlobalInput too_short;
  too_short.Name = "ab";
  EXPECT_FALSE(repo_->UpdateGlobal(kWs, global, too_short, nullptr));
  // The row still shows the effect of the earlier clearing update and nothing of the refused
  // rename.
  EXPECT_EQ(Row(global), "named/number//f");
}

TEST_F(GlobalStoreTest, UpdateRollsTheGlobalBackWhenAnEnvironmentChangeFails) {
  const ID global = Global("named");
  // A null update is refused with its own message, before any change.
  EXPECT_EQ(repo_->Update(kWs, global, nullptr).error().Text(),
            "please provide the updates to commence the procedure for updating global " + global.String());

  UpdateGlobalInput updates;
  // The rename and the environment change travel in one update. When the environment is refused,
  // the rename must not survive on its own.
  updates.Name = "renamed";
  auto change = std::make_shared<UpdateEnvironmentValue>();
  change->EnvironmentID = ID("10");
  change->Value = "new";
  updates.Environments.push_back(change);
  belongs_to_->Fail("EnvironmentsBelongsToWorkspace", NotOwned({ID("10")}));
  auto refused = repo_->Update(kWs, global, &updates);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Text().find("environment"), std::string::npos) << refused.error().Text();
  EXPECT_EQ(Row(global), "named/string/v/f");

  // An empty failure takes back the answer set above, so the check passes and the very same update
  // can succeed.
  belongs_to_->Fail("EnvironmentsBelongsToWorkspace", {});
  auto updated = repo_->Update(kWs, global, &updates);
  ASSERT_TRUE(updated) << updated.error().Text();
  EXPECT_EQ(updated->Name, "renamed");
  EXPECT_EQ(LiveValues(global), "1");
}

TEST_F(GlobalStoreTest, UpdateManyWritesOnlyValueAndVisibility) {
  // A zero workspace is refused whether or not there are entries, so the workspace check comes
  // ahead of the shortcut for an empty list.
  for (const std::vector<UpdatedGlobal>& entries : {std::vector<UpdatedGlobal>{}, {UpdatedGlobal{ID("1"), "n", types::GlobalType::STRING, "v", true}}}) {
    auto refused = repo_->UpdateMany(ID("0"), entries);
    // UpdateMany returns a Failure and not a result, so true means that it failed; the sense is
    // the reverse of the other calls.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused.As<common::Error>()->message(), "no workspace id was provided");
  }
  EXPECT_FALSE(repo_->UpdateMany(kWs, {}));

  const ID global = Global("kept");
  const ID foreign = Global("foreign", "v", kOtherWs);
  // The first entry also carries another name and type, and both are ignored: "kept/string/v/f"
  // becomes "kept/string/new/t". The foreign and the unknown global are passed over without a
  // failure.
  auto failure = repo_->UpdateMany(kWs, {UpdatedGlobal{global, "other", types::GlobalType::NUMBER, "new", true},
                                         UpdatedGlobal{foreign, "x", types::GlobalType::STRING, "new", true},
                                         UpdatedGlobal{ID("999"), "y", types::GlobalType::STRING, "z", true}});
  EXPECT_FALSE(failure) << failure.Text();
  EXPECT_EQ(Row(global), "kept/string/new/t");
  EXPECT_EQ(Row(foreign), "foreign/string/v/f");
}

TEST_F(GlobalStoreTest, UnsetGlobalsClearsDefaultValuesOnlyWhenAsked) {
  const ID global = Global("one", "value");
  const ID foreign = Global("foreign", "value", kOtherWs);
  EXPECT_EQ(repo_->UnsetGlobals(ID(""), {}).As<common::Error>()->message(), "no workspace id was provided");
  // The first flag decides about the default values. Here it is false and the row stays as it was,
  // although the second flag is set.
  EXPECT_FALSE(repo_->UnsetGlobals(kWs, UnsetGlobalsInput{ID("3"), false, true}));
  EXPECT_EQ(Row(global), "one/string/value/f");
  EXPECT_FALSE(repo_->UnsetGlobals(kWs, UnsetGlobalsInput{ID(), true, false}));
  // Visibility stays false here, unlike an unset through Batch, which also makes the global
  // visible again.
  EXPECT_EQ(Row(global), "one/string//f");
  EXPECT_EQ(Row(foreign), "foreign/string/value/f");
}

TEST_F(GlobalStoreTest, AddBlanksKeepsExistingNamesAndRunsOnTheProcessHandleWithoutATransaction) {
  const ID existing = Global("existing", "mine");
  // The handle belongs to the whole process, so it is saved and put back. Between the two no
  // ASSERT may stand, because its early return would leave later tests with the changed handle.
  const db::Handle saved = db::DB();
  db::DB() = nullptr;
  // Without a transaction the process handle is used, not the one the store was built with; with
  // that handle null the call fails.
  auto no_handle = repo_->AddBlanks(kWs, {"fresh"}, nullptr);
  EXPECT_FALSE(no_handle);
  db::DB() = test_db_->Handle();
  auto blanks = repo_->AddBlanks(kWs, {"fresh", "existing"}, nullptr);
  db::DB() = saved;
  ASSERT_TRUE(blanks) << blanks.error().Text();
  ASSERT_EQ(blanks->size(), 2u);
  // The "-" between the slashes is the value a blank is given. It is not the deleted mark, which
  // would follow the final "t".
  EXPECT_EQ(Row((*blanks)[0].ID), "fresh/string/-/t");
  // A name that exists gives back the stored global with its own value and visibility, so two
  // names add one row.
  EXPECT_EQ((*blanks)[1].ID, existing);
  EXPECT_EQ((*blanks)[1].Value, "mine");
  EXPECT_FALSE((*blanks)[1].Visible);
  EXPECT_EQ(GlobalCount(), "2");
}

TEST_F(GlobalStoreTest, AddBlanksOnATransactionGoesWithIt) {
  // RunInTx rolls back when the callback returns a failure. The blanks are written on that same
  // transaction, so they must vanish with it; written on another connection they would remain.
  common::Failure rolled_back = pg::RunInTx(test_db_->Db(), [&](pg::Tx& tx) -> common::Failure {
    auto blanks = repo_->AddBlanks(kWs, {"inside"}, &tx);
    EXPECT_TRUE(blanks) << blanks.error().Text();
    return common::Failure::New("undo");
  });
  EXPECT_EQ(rolled_back.Text(), "undo");
  EXPECT_EQ(GlobalCount(), "0");
}

TEST_F(GlobalStoreTest, ByParamsAndTheOtherReads) {
  const ID mine = Global("mine");
  const ID foreign = Global("foreign", "v", kOtherWs);
  Global("gone", "v", kWs, /*deleted=*/true);
  // A zero or empty ID sets no condition, so both workspaces are read. Three globals were stored,
  // and the deleted one is left out.
  auto all = repo_->ByParams(GlobalsByParamsInput{ID("0"), ID("")});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 2u);
  // Without a workspace, the ID alone finds a global of any workspace.
  auto one = repo_->ByParams(GlobalsByParamsInput{ID(), foreign});
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(one->front().WorkspaceID, kOtherWs);
  auto of_workspace = repo_->ByWorkspaceID(kWs);
  ASSERT_TRUE(of_workspace);
  ASSERT_EQ(of_workspace->size(), 1u);
  EXPECT_EQ(of_workspace->front().ID, mine);
  auto by_ids = repo_->ByGlobalIDs({mine, foreign});
  ASSERT_TRUE(by_ids);
  EXPECT_EQ(by_ids->size(), 2u) << "no workspace condition";
}

// An identifier that can be no key of the integer columns names no global: each read finds
// nothing and each change gives the store's own not-found answer.
TEST_F(GlobalStoreTest, IdentifiersThatCanBeNoKeyNameNoGlobal) {
  const ID global = Global("named", "old");
  const std::string padded = "0" + global.Raw();
  // The fourth is one more than the largest 64-bit signed integer. The last has the value of a
  // real key but a leading zero, so it must not be taken for that key.
  for (const ID& id : {ID("01JCXEN0000000000000000000"), ID("abc"), ID(""), ID("9223372036854775808"), ID(padded)}) {
    // A bad ID next to a good one must not spoil the whole read: the good one is still found.
    auto by_ids = repo_->ByGlobalIDs({id, global});
    ASSERT_TRUE(by_ids) << by_ids.error().Text();
    ASSERT_EQ(by_ids->size(), 1u) << id.Raw();
    EXPECT_EQ(by_ids->front().ID, global);
    // An empty ID counts as zero, which ByParams takes as no condition and not as an ID that
    // matches nothing.
    if (!id.IsZero()) {
      auto by_params = repo_->ByParams(GlobalsByParamsInput{kWs, id});
      ASSERT_TRUE(by_params) << by_params.error().Text();
      EXPECT_TRUE(by_params->empty()) << id.Raw();
      auto of_workspace = repo_->ByWorkspaceID(id);
      ASSERT_TRUE(of_workspace) << of_workspace.error().Text();
      EXPECT_TRUE(of_workspace->empty()) << id.Raw();
    }
    UpdateGlobalInput rename;
    rename.Name = "renamed";
    auto updated = repo_->UpdateGlobal(kWs, id, rename, nullptr);
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().Text(),
              "VALIDATION_ENTITY_NOT_FOUND: could not find a global with id `" + id.String() + "` to update")
        << id.Raw();
    // The same ID in the place of the workspace must not reach a global that does exist.
    auto elsewhere = repo_->UpdateGlobal(id, global, rename, nullptr);
    ASSERT_FALSE(elsewhere) << id.Raw() << " as the workspace";
    auto deleted = repo_->Delete(kWs, id);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().Text(), "couldn't delete global " + id.String()) << id.Raw();
  }
  // One check after the loop is enough, since any rename or delete that slipped through would show
  // in this row.
  EXPECT_EQ(Row(global), "named/string/old/f");
}

// The fields that are set choose the kind of request: an ID with a name is a change, an ID with
// unset is a delete or reset, and a name without an ID is an add. Tests set Value afterwards where
// they need it.
std::shared_ptr<GlobalOp> Op(std::optional<ID> id, std::optional<std::string> name = std::nullopt,
                             std::optional<bool> unset = std::nullopt, std::optional<std::string> trace = std::nullopt) {
  auto op = std::make_shared<GlobalOp>();
  op->GlobalID = std::move(id);
  op->Name = std::move(name);
  op->Unset = unset;
  op->TraceID = std::move(trace);
  return op;
}

// The message at each position; "" for none.
std::vector<std::string> Messages(const GlobalBatchResult& result) {
  // Keeps one entry per request, so a test can compare positions, and checks the scope and type of
  // each error on the way. "?" marks an error record without any error in it.
  std::vector<std::string> messages;
  for (const auto& errors : result.second) {
    if (errors == nullptr) {
      messages.emplace_back();
      continue;
    }
    EXPECT_TRUE(errors->Errors && errors->Errors->size() == 1u);
    if (!errors->Errors || errors->Errors->empty()) {
      messages.emplace_back("?");
      continue;
    }
    const types::Error& error = *errors->Errors->front();
    EXPECT_EQ(error.Scope.String(), "VALIDATION");
    EXPECT_EQ(error.Type.String(), "VALIDATION_INVALID_INPUT");
    messages.push_back(error.Message);
  }
  return messages;
}

TEST_F(GlobalStoreTest, BatchRefusalsOfEachKind) {
  const ID global = Global("target");
  const ID foreign = Global("foreign", "v", kOtherWs);
  belongs_to_->Fail("GlobalsBelongToWorkspace", NotOwned({foreign}));
  // One request for each way to be refused: null, a foreign change, an unset without an ID, an add
  // with an empty name, a change to a name that is too short, and a foreign unset. Each must be
  // answered at its own index.
  const auto result = repo_->Batch(kWs, {nullptr, Op(foreign, "renamed"), Op(std::nullopt, std::nullopt, true),
                                         Op(std::nullopt, ""), Op(global, "ab"), Op(foreign, std::nullopt, true)});
  EXPECT_EQ(Messages(result),
            (std::vector<std::string>{
                "missing input at index 0",
                "global with id '" + foreign.String() +
                    "' does not exist or you do not have sufficient permission to access this record.",
                "to delete a global, you must provide a value for 'globalId' field. entry at index '2' has missing "
                "'globalId'",
                "to add a global, you must provide a name. entry at index '3' has missing name",
                "An internal error occured while trying to update the global with id '" + global.String() + "'",
                "global with id '" + foreign.String() +
                    "' does not exist or you do not have sufficient permission to access this record.",
            }));
  // A refused request has a null result beside its error.
  for (const auto& produced : result.first) EXPECT_EQ(produced, nullptr);
  EXPECT_EQ(Row(global), "target/string/v/f");
  EXPECT_EQ(Row(foreign), "foreign/string/v/f");
  // Ownership is asked once for the whole batch. The foreign global appears in two requests but
  // once in the question, and requests without an ID add nothing to it.
  ASSERT_EQ(belongs_to_->Calls().size(), 1u);
  EXPECT_EQ(belongs_to_->Calls()[0].ids, (std::vector<ID>{foreign, global}));
}

TEST_F(GlobalStoreTest, BatchUnsetsResetOrDelete) {
  const ID with_values = Global("valued", "default");
  Value(with_values, "10");
  const ID without = Global("plain", "default");
  // The unset picks its effect by the values of the global: one with live environment values is
  // reset to an empty, visible default, and one without is deleted. The global without values is
  // named twice, at 0 and 2, and the result goes to the later position. ID 0 gives no error.
  const auto result = repo_->Batch(kWs, {Op(without, std::nullopt, true, "early"), Op(with_values, std::nullopt, true),
                                         Op(without, std::nullopt, true, "late"), Op(ID("0"), std::nullopt, true, "z")});
  EXPECT_EQ(Messages(result), (std::vector<std::string>{"", "", "", ""}));
  const auto& globals = result.first;
  EXPECT_EQ(globals[0], nullptr) << "a later unset of the same global takes the result";
  ASSERT_NE(globals[1], nullptr);
  EXPECT_EQ(globals[1]->Value, "");
  EXPECT_TRUE(globals[1]->Visible);
  EXPECT_EQ(Row(with_values), "valued/string//t");
  ASSERT_NE(globals[2], nullptr);
  EXPECT_EQ(globals[2]->TraceId, "late");
  EXPECT_EQ(globals[2]->Name, "plain");
  EXPECT_FALSE(globals[2]->DeletedAt.IsZero());
  // Deleting leaves the default value in place; only a reset clears it.
  EXPECT_EQ(Row(without), "plain/string/default/f-");
  ASSERT_NE(globals[3], nullptr);
  // What comes back for ID 0 carries just the ID and the trace of the request, with an empty name.
  EXPECT_EQ(globals[3]->ID, ID("0"));
  EXPECT_EQ(globals[3]->TraceId, "z");
  EXPECT_EQ(globals[3]->Name, "");
}

TEST_F(GlobalStoreTest, BatchRunsChangesBeforeUnsetsAndAddsLast) {
  const ID global = Global("before");
  const ID other = Global("other");
  auto change = Op(global, "after");
  change->TraceID = "t-change";
  change->Value = "changed";
  auto add = Op(std::nullopt, "added");
  add->TraceID = "t-add";
  // The unset stands first in the list but must run after the change to the same global. The
  // change writes "after" and "changed", then the unset deletes that row, so its result already
  // shows the new name.
  const auto result = repo_->Batch(kWs, {Op(global, std::nullopt, true), change, add, Op(other, "other2")});
  EXPECT_EQ(Messages(result), (std::vector<std::string>{"", "", "", ""}));
  const auto& globals = result.first;
  ASSERT_NE(globals[0], nullptr);
  EXPECT_EQ(globals[0]->Name, "after") << "the change ran before the unset";
  EXPECT_EQ(Row(global), "after/string/changed/f-");
  ASSERT_NE(globals[1], nullptr);
  EXPECT_EQ(globals[1]->TraceId, "t-change");
  ASSERT_NE(globals[2], nullptr);
  EXPECT_EQ(globals[2]->TraceId, "t-add");
  // An add without a value is stored with an empty one and is visible.
  EXPECT_EQ(Row(globals[2]->ID), "added/string//t");
  ASSERT_NE(globals[3], nullptr);
  EXPECT_EQ(Row(other), "other2/string/v/f");
}

TEST_F(GlobalStoreTest, BatchWhenTheOwnershipCheckCannotBeMade) {
  const ID global = Global("target");
  // A plain failure says nothing about who owns the global, so the store must not go on as if it
  // were owned, nor claim that it is not.
  belongs_to_->Fail("GlobalsBelongToWorkspace", common::Failure::New("connection lost"));
  const auto result = repo_->Batch(kWs, {Op(global, "renamed"), Op(global, std::nullopt, true), Op(std::nullopt, "added")});
  EXPECT_EQ(Messages(result),
            (std::vector<std::string>{
                "An internal error occured while trying to update the global with id '" + global.String() + "'",
                "An internal error occured while trying to delete the global with id '" + global.String() + "'",
                "",
            }));
  EXPECT_EQ(Row(global), "target/string/v/f");
  // An add names no existing global, so it doesn't depend on the check and still goes through.
  ASSERT_NE(result.first[2], nullptr);
  EXPECT_EQ(Row(result.first[2]->ID), "added/string//t");
}

// The store with the real ownership checker, reading `checker_db` (the test's database unless given).
std::shared_ptr<PostgresGlobalRepo> WithRealChecker(const db::Handle& db, const db::Handle& checker_db) {
  // The checker gets its own handle so that its reads can fail while the store's database keeps
  // working.
  auto checker = NewBelongsToRepo(checker_db, std::make_shared<DynamoRepo>(DynamoRepoOptions{}));
  return NewGlobalRepo(db, NewGlobalValueRepo(db, checker), checker, NewEnvironmentVariableRepo(checker, db));
}

TEST_F(GlobalStoreTest, BatchWithTheRealCheckerRefusesAMalformedIdentifierAndForeignGlobalsOnly) {
  const ID changed = Global("changed");
  const ID unset = Global("unset");
  const ID foreign_changed = Global("foreign1", "v", kOtherWs);
  const ID foreign_unset = Global("foreign2", "v", kOtherWs);
  const ID malformed("not-a-number");
  auto repo = WithRealChecker(test_db_->Handle(), test_db_->Handle());
  // Good and bad requests are mixed on purpose: the malformed ID must not make the check fail for
  // the others. Requests 0, 4 and 5 are refused, and 1, 2 and 3 take effect.
  const auto result = repo->Batch(kWs, {Op(malformed, "renamed"), Op(changed, "changed2"), Op(unset, std::nullopt, true),
                                        Op(std::nullopt, "added"), Op(foreign_changed, "renamed"),
                                        Op(foreign_unset, std::nullopt, true)});
  const auto refused = [](const ID& id) {
    return "global with id '" + id.String() +
           "' does not exist or you do not have sufficient permission to access this record.";
  };
  EXPECT_EQ(Messages(result), (std::vector<std::string>{refused(malformed), "", "", "", refused(foreign_changed),
                                                        refused(foreign_unset)}));
  const auto& globals = result.first;
  EXPECT_EQ(globals[0], nullptr);
  ASSERT_NE(globals[1], nullptr);
  EXPECT_EQ(Row(changed), "changed2/string/v/f");
  ASSERT_NE(globals[2], nullptr);
  EXPECT_EQ(Row(unset), "unset/string/v/f-");
  ASSERT_NE(globals[3], nullptr);
  EXPECT_EQ(Row(globals[3]->ID), "added/string//t");
  EXPECT_EQ(globals[4], nullptr);
  EXPECT_EQ(globals[5], nullptr);
  EXPECT_EQ(Row(foreign_changed), "foreign1/string/v/f");
  EXPECT_EQ(Row(foreign_unset), "foreign2/string/v/f");
}

TEST_F(GlobalStoreTest, BatchWithTheRealCheckerWhoseReadFailsRunsNoNamedRequest) {
  const ID global = Global("target");
  const ID other = Global("other");
  // The checker reads a database whose globals table is gone: its failure is no refusal, yet
  // its conversion gives a record all the same.
  auto broken = testing::TestDatabase::Create();
  ASSERT_NE(broken, nullptr);
  // With the table renamed, the database still answers but any read of globals gives an error.
  broken->Run("ALTER TABLE globals RENAME TO globals_gone");
  auto repo = WithRealChecker(test_db_->Handle(), broken->Handle());
  const auto result = repo->Batch(kWs, {Op(ID("not-a-number"), "renamed"), Op(global, "renamed"),
                                        Op(other, std::nullopt, true), Op(std::nullopt, "added")});
  // The malformed ID gets the internal error here and not the "does not exist" answer of the test
  // above, and its message shows an empty ID. The add alone goes through.
  EXPECT_EQ(Messages(result),
            (std::vector<std::string>{
                "An internal error occured while trying to update the global with id ''",
                "An internal error occured while trying to update the global with id '" + global.String() + "'",
                "An internal error occured while trying to delete the global with id '" + other.String() + "'",
                "",
            }));
  EXPECT_EQ(Row(global), "target/string/v/f");
  EXPECT_EQ(Row(other), "other/string/v/f");
  ASSERT_NE(result.first[3], nullptr);
  EXPECT_EQ(Row(result.first[3]->ID), "added/string//t");
}

TEST_F(GlobalStoreTest, BatchOfNothing) {
  const auto result = repo_->Batch(kWs, {});
  EXPECT_TRUE(result.first.empty());
  EXPECT_TRUE(result.second.empty());
  // An empty batch must not even ask about ownership.
  EXPECT_TRUE(belongs_to_->Calls().empty());
}

TEST_F(GlobalStoreTest, ABatchOfMoreAddsThanOneStatementCanBindStoresEveryOne) {
  // Postgres counts the bound parameters of a statement in 16 bits, so 65535 is the most it takes.
  // Even at one parameter per add, 70000 adds can't fit, so the store has to split them.
  constexpr int kAdds = 70000;
  std::vector<std::shared_ptr<GlobalOp>> ops;
  ops.reserve(kAdds);
  for (int i = 0; i < kAdds; ++i) {
    ops.push_back(Op(std::nullopt, "g" + std::to_string(i), std::nullopt, "t" + std::to_string(i)));
  }
  const auto result = repo_->Batch(kWs, ops);
  ASSERT_EQ(result.first.size(), static_cast<std::size_t>(kAdds));
  ASSERT_EQ(result.second.size(), static_cast<std::size_t>(kAdds));
  for (int i = 0; i < kAdds; ++i) {
    const auto at = static_cast<std::size_t>(i);
    // ASSERT stops at the first bad position; EXPECT could print a failure for every one of the
    // 70000.
    ASSERT_EQ(result.second[at], nullptr) << i;
    ASSERT_NE(result.first[at], nullptr) << i;
    // Name and trace are tied to the index, so a result that is shifted or swapped where two
    // statements meet would show.
    ASSERT_EQ(result.first[at]->Name, "g" + std::to_string(i));
    ASSERT_EQ(result.first[at]->TraceId, "t" + std::to_string(i));
  }
  EXPECT_EQ(GlobalCount(), std::to_string(kAdds));
  // Indexes start at 0, so the last name is g69999; its row shows that the final statement was
  // stored too.
  EXPECT_EQ(Row(result.first.back()->ID), "g69999/string//t");
}

}  // namespace
}  // namespace corvantis::db::repos
