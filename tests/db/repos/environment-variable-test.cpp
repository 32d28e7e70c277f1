/*
 * Runs the environment-variable repo against a Postgres test database and checks the rows it
 * leaves behind. The tests insert globals and their per-environment values through the db model,
 * act through the repo, and read the outcome back mostly with raw SQL that includes deleted_at,
 * since unsetting marks rows instead of removing them. Ownership checks go to a fake that records
 * its calls and can be told to fail. Batches of operations normally run in a transaction that is
 * committed only on success, while the by-name calls take no transaction.
 */
#include "db/repos/environment-variable.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "db/db-content.hpp"
#include "db/query.hpp"
#include "support/fake-belongs-to.hpp"
#include "support/pg.hpp"
#include "support/scrambler.hpp"

namespace corvantis::db::repos {
namespace {

// gtest builds a new fixture object for each test, so recorded calls and failures set on the fake
// do not leak from one test into the next.
class EnvironmentVariableStoreTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    // This override replaces the base SetUp, so the base version has to be called by hand.
    WithTestScrambler::SetUp();
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    // test_db_ is dereferenced here, so the macro above has to fill it first.
    repo_ = NewEnvironmentVariableRepo(belongs_to_, test_db_->Handle());
  }

  db::Model model() const { return db::ToModel(test_db_->Handle()); }
  // Inserts a visible string global and returns its database ID, by default in workspace 4, the
  // one the tests act for. A failed insert is recorded with EXPECT and yields a default ID,
  // because ASSERT cannot be used in a function that returns a value.
  types::ID Global(const char* name, const char* value, const char* workspace = "4") {
    db::Global global;
    global.WorkspaceID = types::ID(workspace);
    global.Name = name;
    global.Type = "string";
    global.Value = value;
    global.Visible = true;
    auto stored = model().Of<db::Global>().Insert(global);
    EXPECT_TRUE(stored) << stored.error().Text();
    return stored ? stored->ID : types::ID();
  }
  // Inserts the value row of one global in one environment. The ASSERT leaves only this helper, so
  // the calling test runs on after a failed insert.
  void Value(const types::ID& global, const char* environment, const char* value, bool deleted = false) {
    db::GlobalValue row;
    row.GlobalID = global;
    row.EnvironmentID = types::ID(environment);
    row.Value = value;
    row.Visible = true;
    auto stored = model().Of<db::GlobalValue>().Insert(row);
    ASSERT_TRUE(stored) << stored.error().Text();
    // The row goes in live and is then stamped by its new ID, so a deleted row still carries the
    // value and visibility that a revival can bring back.
    if (deleted) test_db_->Run("UPDATE global_values SET deleted_at = now() WHERE id = " + stored->ID.Raw());
  }
  // As in the global-value tests: "value/visible", "-" when deleted, "none" without a row.
  std::string Pair(const types::ID& global, const char* environment) const {
    auto rows = test_db_->Db().Query(
        "SELECT value, visible, deleted_at IS NOT NULL FROM global_values WHERE global_id = $1 AND environment_id = $2",
        {pg::Value::ID(global), pg::Value::Text(environment)});
    EXPECT_TRUE(rows) << rows.error().Text();
    // A failed query also ends as "none", but by then the EXPECT above has failed the test.
    if (!rows || rows->Empty()) return "none";
    // Booleans arrive as the text t or f: a live, visible row holding v gives "v/t", and the same
    // row once deleted gives "v/t-".
    return rows->At(0, 0).value_or("NULL") + "/" + rows->At(0, 1).value_or("NULL") +
           (rows->At(0, 2) == "t" ? "-" : "");
  }
  // Deletion means a deleted_at stamp, so the row must still exist; a missing global fails the
  // test instead of counting as deleted.
  bool GlobalDeleted(const types::ID& global) const {
    auto rows = test_db_->Db().Query("SELECT deleted_at IS NOT NULL FROM globals WHERE id = $1", {pg::Value::ID(global)});
    EXPECT_TRUE(rows && rows->Size() == 1);
    return rows && rows->Size() == 1 && rows->At(0, 0) == "t";
  }
  // Runs the operations for workspace 4 in a transaction of their own and passes the repo's
  // failure on to the test.
  common::Failure Process(std::vector<EnvironmentVariableOperation> operations, const char* environment = "10") {
    ProcessEnvironmentVariablesParams params;
    params.WorkspaceID = types::ID("4");
    params.EnvironmentID = types::ID(environment);
    params.Operations = std::move(operations);
    auto tx = test_db_->Db().Begin();
    EXPECT_TRUE(tx);
    if (!tx) return common::Errorf("no transaction");
    // The params only borrow the transaction; `tx` owns it and outlives the repo call.
    params.Tx = tx->get();
    common::Failure failed = repo_->ProcessEnvironmentVariables(params);
    // A Failure is true when something went wrong, so this is the success path. After a failure
    // the transaction goes out of scope without a commit.
    if (!failed) {
      EXPECT_FALSE((*tx)->Commit());
    }
    return failed;
  }
  // The fields are global, value, unset and visible, in that order; an empty optional says nothing
  // about its part.
  static EnvironmentVariableOperation Unset(const types::ID& global) {
    return EnvironmentVariableOperation{global, std::nullopt, true, std::nullopt};
  }

  // The repo is given this same object, so a test can set failures and read the calls after the
  // repo has been built.
  std::shared_ptr<testing::FakeBelongsToRepo> belongs_to_ = std::make_shared<testing::FakeBelongsToRepo>();
  std::unique_ptr<testing::TestDatabase> test_db_;
  std::shared_ptr<PostgresEnvironmentVariableRepo> repo_;
};

TEST_F(EnvironmentVariableStoreTest, OverwritesByGlobalIDs) {
  const types::ID three = Global("three", "");
  const types::ID none = Global("none", "");
  Value(three, "10", "a");
  Value(three, "11", "b");
  Value(three, "12", "c");
  Value(three, "13", "d", /*deleted=*/true);
  // Writes each entry as "id:count " with a trailing blank, which is why the expected strings end
  // in one.
  auto stat = [](const std::vector<GlobalStat>& stats) {
    std::string out;
    for (const GlobalStat& s : stats) out += std::to_string(s.GlobalID) + ":" + std::to_string(s.EnvironmentValuesCount) + " ";
    return out;
  };
  // Only live values count: environments 10, 11 and 12 give 3, the deleted one in 13 is left out.
  // A global without values gets no entry, and an ID that is no number is passed over without
  // failing the call.
  auto all = repo_->OverwritesByGlobalIDs({three, none, types::ID("not-a-number")}, std::nullopt);
  ASSERT_TRUE(all) << all.error().Text();
  EXPECT_EQ(stat(*all), three.Raw() + ":3 ");
  // The second argument excludes an environment: without 11, only 10 and 12 are left, so the count
  // is 2.
  auto others = repo_->OverwritesByGlobalIDs({three}, types::ID("11"));
  ASSERT_TRUE(others) << others.error().Text();
  EXPECT_EQ(stat(*others), three.Raw() + ":2 ");
}

// Each case unsets the value in environment 10. The global goes with it only when its default is
// empty and no other environment holds a live value.
TEST_F(EnvironmentVariableStoreTest, UnsettingTheLastValueOfAGlobalWithoutDefaultDeletesIt) {
  struct Case {
    const char* reason;
    const char* default_value;
    bool valued_elsewhere;
    bool global_deleted;
  };
  const Case kCases[] = {
      {"no other value, no default", "", false, true},
      {"a value in another environment", "", true, false},
      {"a default value", "fallback", false, false},
  };
  for (const Case& c : kCases) {
    const types::ID global = Global(c.reason, c.default_value);
    Value(global, "10", "here");
    if (c.valued_elsewhere) Value(global, "11", "there");
    ASSERT_FALSE(Process({Unset(global)})) << c.reason;
    // The value row is marked deleted in all three cases, with its text kept.
    EXPECT_EQ(Pair(global, "10"), "here/t-") << c.reason;
    EXPECT_EQ(GlobalDeleted(global), c.global_deleted) << c.reason;
  }
}

TEST_F(EnvironmentVariableStoreTest, ProcessEnvironmentVariables) {
  // An empty batch succeeds and returns before the ownership checks.
  EXPECT_FALSE(Process({}));
  EXPECT_TRUE(belongs_to_->Calls().empty()) << "no operation, no check";

  const types::ID revived = Global("revived", "");
  const types::ID hidden = Global("hidden", "");
  const types::ID set = Global("set", "");
  Value(revived, "10", "kept", /*deleted=*/true);
  Value(set, "10", "old");
  // The operations apply in order. The first carries nothing but an ID and still revives its row;
  // the second creates a row with an empty value; the last two hit one global, so the second of
  // them changes visibility and keeps "new".
  ASSERT_FALSE(Process({
      EnvironmentVariableOperation{revived, std::nullopt, std::nullopt, std::nullopt},
      EnvironmentVariableOperation{hidden, std::nullopt, false, false},
      EnvironmentVariableOperation{set, "new", std::nullopt, std::nullopt},
      EnvironmentVariableOperation{set, std::nullopt, std::nullopt, false},
  }));
  EXPECT_EQ(Pair(revived, "10"), "kept/t") << "every upsert clears the deletion, keeping the value";
  EXPECT_EQ(Pair(hidden, "10"), "/f");
  EXPECT_EQ(Pair(set, "10"), "new/f");
  using Call = testing::FakeBelongsToRepo::Call;
  // One check covers the environment and one covers the globals. `set` is used by two operations
  // but is listed once, at its first position.
  EXPECT_EQ(belongs_to_->Calls(),
            (std::vector<Call>{{"EnvironmentsBelongsToWorkspace", types::ID("4"), {types::ID("10")}},
                               {"GlobalsBelongToWorkspace", types::ID("4"), {revived, hidden, set}}}));

  belongs_to_->Fail("GlobalsBelongToWorkspace", common::Errorf("global of another workspace"));
  const types::ID foreign = Global("foreign", "", "5");
  // The first operation is valid by itself; the refusal of the batch must keep it from taking
  // effect too.
  common::Failure refused = Process({EnvironmentVariableOperation{set, "newer", std::nullopt, std::nullopt},
                                     EnvironmentVariableOperation{foreign, "x", std::nullopt, std::nullopt}});
  EXPECT_EQ(refused.Text(), "global of another workspace");
  EXPECT_EQ(Pair(set, "10"), "new/f") << "nothing written";
  EXPECT_EQ(Pair(foreign, "10"), "none");
}

// With no Tx in the params the call goes to the process-wide db::DB(), and fails while that is
// null, even though the repo was built with a handle of its own.
TEST_F(EnvironmentVariableStoreTest, WithoutTransactionTheProcessHandleIsUsed) {
  const types::ID global = Global("g", "");
  ProcessEnvironmentVariablesParams params;
  params.WorkspaceID = types::ID("4");
  params.EnvironmentID = types::ID("10");
  params.Operations = {EnvironmentVariableOperation{global, "v", std::nullopt, std::nullopt}};
  ASSERT_EQ(db::DB(), nullptr);
  EXPECT_EQ(repo_->ProcessEnvironmentVariables(params).Text(), "INTERNAL_SERVER_ERROR: no database connection");
  db::DB() = test_db_->Handle();
  common::Failure failed = repo_->ProcessEnvironmentVariables(params);
  // Reset before the checks, so the process-wide handle does not stay set for later tests.
  db::DB().reset();
  EXPECT_FALSE(failed) << failed.Text();
  EXPECT_EQ(Pair(global, "10"), "v/t");
}

TEST_F(EnvironmentVariableStoreTest, ByName) {
  const types::ID unset = Global("token", "");
  Value(unset, "10", "old", /*deleted=*/true);
  ASSERT_FALSE(repo_->UpsertEnvironmentVariable(types::ID("4"), types::ID("10"), "token", "fresh"));
  EXPECT_EQ(Pair(unset, "10"), "fresh/t") << "the unset value is revived";

  // An unknown name creates both the global and its value row, and the text given becomes the
  // global's default as well.
  ASSERT_FALSE(repo_->UpsertEnvironmentVariable(types::ID("4"), types::ID("10"), "new name", "first"));
  auto made = model().Of<db::Global>().Where(db::Cond::Eq("name", pg::Value::Text("new name"))).Select();
  ASSERT_TRUE(made);
  ASSERT_EQ(made->size(), 1u);
  EXPECT_EQ(made->front().Type, "string");
  EXPECT_EQ(made->front().Value, "first");
  EXPECT_EQ(made->front().WorkspaceID, types::ID("4"));
  EXPECT_EQ(Pair(made->front().ID, "10"), "first/t");

  EXPECT_FALSE(repo_->UnsetEnvironmentVariable(types::ID("4"), types::ID("11"), "token")) << "no value there";
  ASSERT_FALSE(repo_->UnsetEnvironmentVariable(types::ID("4"), types::ID("10"), "token"));
  EXPECT_EQ(Pair(unset, "10"), "fresh/t-");
  // Unlike an unset through ProcessEnvironmentVariables, this one keeps a global that has neither
  // a default nor another value.
  EXPECT_FALSE(GlobalDeleted(unset)) << "the global stays";

  ASSERT_FALSE(repo_->UnsetEnvironmentVariables(types::ID("4"), types::ID("10")));
  EXPECT_EQ(Pair(made->front().ID, "10"), "first/t-");

  // From here the environment check fails, and all three calls must return that failure with its
  // text unchanged.
  belongs_to_->Fail("EnvironmentsBelongsToWorkspace", common::Errorf("not ours"));
  EXPECT_EQ(repo_->UpsertEnvironmentVariable(types::ID("4"), types::ID("12"), "token", "x").Text(), "not ours");
  EXPECT_EQ(repo_->UnsetEnvironmentVariable(types::ID("4"), types::ID("12"), "token").Text(), "not ours");
  EXPECT_EQ(repo_->UnsetEnvironmentVariables(types::ID("4"), types::ID("12")).Text(), "not ours");
}

// Each text serves as both name and value and must come back byte for byte. The bystander has to
// survive all of it.
TEST_F(EnvironmentVariableStoreTest, NamesAndValuesAreStoredVerbatim) {
  const types::ID bystander = Global("bystander", "same");
  Value(bystander, "10", "same");
  const std::vector<std::string> hostile = {"'", "\"", "$1", "x';-- ", "\\", "a'); DELETE FROM globals;--"};
  for (const std::string& text : hostile) {
    ASSERT_FALSE(repo_->UpsertEnvironmentVariable(types::ID("4"), types::ID("10"), text, text)) << text;
    auto made = model().Of<db::Global>().Where(db::Cond::Eq("name", pg::Value::Text(text))).Select();
    ASSERT_TRUE(made);
    ASSERT_EQ(made->size(), 1u) << text;
    EXPECT_EQ(made->front().Value, text);
    EXPECT_EQ(Pair(made->front().ID, "10"), text + "/t");
    ASSERT_FALSE(repo_->UnsetEnvironmentVariable(types::ID("4"), types::ID("10"), text)) << text;
    EXPECT_EQ(Pair(made->front().ID, "10"), text + "/t-");
  }
  EXPECT_EQ(Pair(bystander, "10"), "same/t");
  auto count = model().Of<db::Global>().Count();
  ASSERT_TRUE(count);
  // The bystander plus six texts makes 7 globals, as unsetting by name leaves the globals in
  // place.
  EXPECT_EQ(*count, 1 + static_cast<std::int64_t>(hostile.size()));
}

TEST_F(EnvironmentVariableStoreTest, AFailedUpsertGivesTheInternalError) {
  // With the table gone from its name, the lookup by name is the step that fails.
  test_db_->Run("ALTER TABLE globals RENAME TO globals_elsewhere");
  common::Failure failed = repo_->UpsertEnvironmentVariable(types::ID("4"), types::ID("10"), "token", "v");
  auto error = failed.As<common::Error>();
  ASSERT_NE(error, nullptr) << failed.Text();
  // The whole text is compared, including 42P01, the Postgres code for an undefined table.
  EXPECT_EQ(error->message(), "unable to fetch exising global. error was :ERROR #42P01 relation \"globals\" does not exist");
  EXPECT_TRUE(error->IsInternal());
  EXPECT_EQ(error->scope(), "INTERNAL");
}

TEST(EnvironmentVariableOperation, FromUpdateGlobalValues) {
  EnvironmentVariableOperation operation;
  const UpdateGlobalValues input{types::ID("3"), "v", false, true};
  EnvironmentVariableOperation& same = operation.FromUpdateGlobalValues(input);
  EXPECT_EQ(&same, &operation);
  EXPECT_EQ(operation.GlobalID, types::ID("3"));
  EXPECT_EQ(operation.Value, "v");
  // Comparing an optional with false passes only if it holds false; an empty one would fail here.
  EXPECT_EQ(operation.Unset, false);
  EXPECT_EQ(operation.Visible, true);
}

}  // namespace
}  // namespace corvantis::db::repos
