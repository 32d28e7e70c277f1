/*
 * Runs the global value repository against a PostgreSQL test database and checks both what it
 * returns and the rows it leaves behind. The fixture builds the repository over that database and
 * a fake ownership checker, whose recorded calls and scripted failures show whether and how
 * ownership was asked. Tests seed rows through Value, act through repo_, and read the stored row
 * back through Pair, which sees deleted rows too. Two tests depend on the process-wide db::DB()
 * handle: one needs it empty, the other fills it and empties it again.
 */
#include "db/repos/global-value.hpp"

#include <gtest/gtest.h>

#include <functional>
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

using Call = testing::FakeBelongsToRepo::Call;

class GlobalValueStoreTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    // GoogleTest calls only the most derived SetUp, so the base class has to be set up by hand.
    WithTestScrambler::SetUp();
    // This must fill test_db_ before the next line takes its handle.
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    repo_ = NewGlobalValueRepo(test_db_->Handle(), belongs_to_);
  }

  // A value row as it stands, deleted or not: "value/visible", "-" after it when deleted, or
  // "none" when the pair has no row.
  std::string Pair(const types::ID& global, const types::ID& environment) const {
    // Plain SQL bypasses the repository, so its filter on deleted rows cannot hide anything.
    // PostgreSQL writes booleans as t and f: a visible live "a" reads "a/t", and "a/t-" once
    // deleted.
    auto rows = test_db_->Db().Query(
        "SELECT value, visible, deleted_at IS NOT NULL FROM global_values WHERE global_id = $1 AND environment_id = $2",
        {pg::Value::ID(global), pg::Value::ID(environment)});
    EXPECT_TRUE(rows) << rows.error().Text();
    // A failed query also gives "none", but the expectation above has by then marked the test as
    // failed.
    if (!rows || rows->Empty()) return "none";
    return rows->At(0, 0).value_or("NULL") + "/" + rows->At(0, 1).value_or("NULL") +
           (rows->At(0, 2) == "t" ? "-" : "");
  }
  // A deleted row is added live and then marked by SQL, so seeding does not rest on the delete
  // methods under test. A failed ASSERT here leaves only this helper; the calling test goes on.
  void Value(const char* global, const char* environment, const char* value, bool visible, bool deleted = false) {
    auto added = repo_->Add(GlobalValueInput{types::ID(global), types::ID(environment), value, visible});
    ASSERT_TRUE(added) << added.error().Text();
    if (deleted) test_db_->Run("UPDATE global_values SET deleted_at = now() WHERE id = " + added->ID.Raw());
  }
  // Deleted rows are counted as well, so 0 means that nothing was written at all. A failed count
  // gives -1, which no real count can equal.
  std::int64_t Count() const {
    auto count = db::ToModel(test_db_->Handle()).Of<db::GlobalValue>().WithDeleted().Count();
    EXPECT_TRUE(count);
    return count ? *count : -1;
  }

  // The fixture and the repository share this object, so a test can script a failure or clear the
  // calls after the repository is built.
  std::shared_ptr<testing::FakeBelongsToRepo> belongs_to_ = std::make_shared<testing::FakeBelongsToRepo>();
  // Declared before repo_, so it is destroyed after it: members go in reverse order.
  std::unique_ptr<testing::TestDatabase> test_db_;
  std::shared_ptr<PostgresGlobalValueRepo> repo_;
};

// A deleted row still occupies its pair, so a plain Add is refused for global 2 just as for the
// live global 1. Reviving a deleted row is left to UpdateEnvironmentValue.
TEST_F(GlobalValueStoreTest, AddOfAnExistingPairFailsDeletedOrNot) {
  Value("1", "10", "live", true);
  Value("2", "10", "gone", true, /*deleted=*/true);
  EXPECT_EQ(Pair(types::ID("1"), types::ID("10")), "live/t");
  for (const char* global : {"1", "2"}) {
    auto again = repo_->Add(GlobalValueInput{types::ID(global), types::ID("10"), "again", std::nullopt});
    ASSERT_FALSE(again) << global;
    EXPECT_TRUE(pg::IsUniqueViolation(again.error())) << again.error().Text();
  }
  auto added = repo_->Add(GlobalValueInput{types::ID("3"), types::ID("10"), "", std::nullopt});
  ASSERT_TRUE(added) << added.error().Text();
  EXPECT_TRUE(added->Visible) << "absent visibility is visible";
  EXPECT_EQ(Pair(types::ID("3"), types::ID("10")), "/t") << "an empty value is written";
}

TEST_F(GlobalValueStoreTest, AddMany) {
  const types::ID ws("4");
  // The first and third entries repeat the pair 1 and 10. Their values differ and another entry
  // stands between them, so neither hides the duplicate.
  const std::vector<GlobalValueInput> duplicated = {
      {types::ID("1"), types::ID("10"), "a", std::nullopt},
      {types::ID("2"), types::ID("10"), "b", false},
      {types::ID("1"), types::ID("10"), "c", std::nullopt},
  };
  auto refused = repo_->AddMany(ws, duplicated, true, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(),
            "there is a duplicate global value for environment: " + types::ID("10").String() +
                " and global: " + types::ID("1").String());
  EXPECT_EQ(Count(), 0);

  // Drops whatever the refused batch recorded, so the comparison below sees this batch alone.
  belongs_to_->ClearCalls();
  const std::vector<GlobalValueInput> two_globals = {
      {types::ID("1"), types::ID("10"), "a", std::nullopt},
      {types::ID("2"), types::ID("10"), "b", false},
      {types::ID("2"), types::ID("11"), "c", std::nullopt},
  };
  auto added = repo_->AddMany(ws, two_globals, true, nullptr);
  ASSERT_TRUE(added) << added.error().Text();
  ASSERT_EQ(added->size(), 3u);
  EXPECT_EQ((*added)[1].Value, "b");
  EXPECT_FALSE((*added)[1].Visible);
  // Two of the three inputs name environment 10, yet ownership is asked once for the whole batch,
  // with each environment listed once.
  EXPECT_EQ(belongs_to_->Calls(),
            (std::vector<Call>{{"EnvironmentsBelongsToWorkspace", ws, {types::ID("10"), types::ID("11")}}}));

  belongs_to_->Fail("EnvironmentsBelongsToWorkspace", common::Errorf("not ours"));
  const std::vector<GlobalValueInput> foreign = {{types::ID("5"), types::ID("12"), "x", std::nullopt}};
  auto checked = repo_->AddMany(ws, foreign, true, nullptr);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().Text(), "not ours");
  EXPECT_EQ(Pair(types::ID("5"), types::ID("12")), "none");
  // The fake still fails here, so success shows that the false flag skips the ownership check
  // altogether.
  ASSERT_TRUE(repo_->AddMany(ws, foreign, false, nullptr)) << "no check asked";
  EXPECT_EQ(Pair(types::ID("5"), types::ID("12")), "x/t");
}

// The members of a change are, in order, the environment, the value, the unset flag and the
// visibility; each of the last three may be absent. Each case runs in a transaction of its own on
// global 1 and environment 10.
TEST_F(GlobalValueStoreTest, UpdateEnvironmentValue) {
  const types::ID ws("4");
  using Change = repos::UpdateEnvironmentValue;
  struct Case {
    const char* reason;
    std::function<void()> before;
    Change change;
    std::string want;  // the pair after the change
    bool asks_owner;
  };
  // In the first case there is no row, so one is inserted with an empty value and visibility f,
  // hence "/f". The "unset false" case writes nothing but still asks for ownership, while a change
  // with all three parts absent returns before asking.
  const Case kCases[] = {
      {"only visibility off, no row yet", [] {}, {types::ID("10"), std::nullopt, std::nullopt, false}, "/f", true},
      {"only a value revives a deleted row and keeps its visibility",
       [&] { Value("1", "10", "old", false, true); }, {types::ID("10"), "new", std::nullopt, std::nullopt}, "new/f",
       true},
      {"value and visibility", [&] { Value("1", "10", "old", false, true); }, {types::ID("10"), "new", std::nullopt, true},
       "new/t", true},
      {"unset with a value deletes and ignores the value", [&] { Value("1", "10", "old", true); },
       {types::ID("10"), "new", true, std::nullopt}, "old/t-", true},
      {"unset false and nothing else changes nothing", [&] { Value("1", "10", "old", false, true); },
       {types::ID("10"), std::nullopt, false, std::nullopt}, "old/f-", true},
      {"an empty change makes no call", [&] { Value("1", "10", "old", true, true); },
       {types::ID("10"), std::nullopt, std::nullopt, std::nullopt}, "old/t-", false},
  };
  for (const Case& c : kCases) {
    // Removes the row for good. One that was merely marked deleted would still hold the pair, and
    // the next case's Value call would fail on it.
    test_db_->Run("DELETE FROM global_values");
    c.before();
    belongs_to_->ClearCalls();
    auto tx = test_db_->Db().Begin();
    ASSERT_TRUE(tx);
    common::Failure failed = repo_->UpdateEnvironmentValue(ws, types::ID("1"), &c.change, tx->get());
    // Commit returns a failure, so false means it succeeded. It comes before Pair, which reads
    // outside the transaction.
    ASSERT_FALSE((*tx)->Commit());
    EXPECT_FALSE(failed) << c.reason << ": " << failed.Text();
    EXPECT_EQ(Pair(types::ID("1"), types::ID("10")), c.want) << c.reason;
    EXPECT_EQ(belongs_to_->Calls().size(), c.asks_owner ? 1u : 0u) << c.reason;
  }
  EXPECT_FALSE(repo_->UpdateEnvironmentValue(ws, types::ID("1"), nullptr, nullptr)) << "an absent change";
}

// Walks through three failures in the order a call can meet them: ownership, the choice of
// connection, and the statement itself.
TEST_F(GlobalValueStoreTest, UpdateEnvironmentValueFailures) {
  const repos::UpdateEnvironmentValue change{types::ID("10"), "v", std::nullopt, std::nullopt};
  belongs_to_->Fail("EnvironmentsBelongsToWorkspace", common::Errorf("no such environment"));
  auto tx = test_db_->Db().Begin();
  ASSERT_TRUE(tx);
  common::Failure foreign = repo_->UpdateEnvironmentValue(types::ID("4"), types::ID("1"), &change, tx->get());
  auto error = foreign.As<common::Error>();
  ASSERT_NE(error, nullptr) << foreign.Text();
  // The checker's own "no such environment" is replaced by a message that names the environment in
  // its written form.
  EXPECT_EQ(error->message(), "environment `" + types::ID("10").String() + "` not found");
  EXPECT_EQ(error->scope(), "INTERNAL");
  EXPECT_EQ(error->type(), "VALIDATION_ENTITY_NOT_FOUND");
  EXPECT_TRUE(error->IsExposed());

  // An empty failure cancels the scripted one, so the next calls get past the ownership check.
  belongs_to_->Fail("EnvironmentsBelongsToWorkspace", common::Failure());
  ASSERT_EQ(db::DB(), nullptr);
  common::Failure no_handle = repo_->UpdateEnvironmentValue(types::ID("4"), types::ID("1"), &change, nullptr);
  EXPECT_EQ(no_handle.Text(), "INTERNAL_SERVER_ERROR: no database connection") << "without a transaction, the process-wide handle";

  // The write is an upsert that names the pair in ON CONFLICT, which PostgreSQL accepts only with
  // a matching unique constraint. Without it, the statement fails with 42P10.
  test_db_->Run("ALTER TABLE global_values DROP CONSTRAINT global_values_global_id_environment_id_key");
  common::Failure broken = repo_->UpdateEnvironmentValue(types::ID("4"), types::ID("1"), &change, tx->get());
  auto internal = broken.As<common::Error>();
  ASSERT_NE(internal, nullptr) << broken.Text();
  EXPECT_TRUE(internal->IsInternal());
  EXPECT_EQ(internal->type(), "INTERNAL_SERVER_ERROR");
  EXPECT_EQ(internal->message(),
            "ERROR #42P10 there is no unique or exclusion constraint matching the ON CONFLICT specification");
}

TEST_F(GlobalValueStoreTest, UpdateEnvironmentValuesSkipsAbsentChangesOnTheProcessHandle) {
  db::DB() = test_db_->Handle();
  const std::vector<std::shared_ptr<repos::UpdateEnvironmentValue>> changes = {
      std::make_shared<repos::UpdateEnvironmentValue>(
          repos::UpdateEnvironmentValue{types::ID("10"), "a", std::nullopt, std::nullopt}),
      nullptr,
      std::make_shared<repos::UpdateEnvironmentValue>(
          repos::UpdateEnvironmentValue{types::ID("11"), "b", std::nullopt, false}),
  };
  common::Failure failed = repo_->UpdateEnvironmentValues(types::ID("4"), types::ID("1"), changes, nullptr);
  // Emptied before the results are checked, so the handle does not leak into other tests;
  // UpdateEnvironmentValueFailures asserts that it is null.
  db::DB().reset();
  EXPECT_FALSE(failed) << failed.Text();
  // The first change gives no visibility and a new row defaults to visible; the third turns it
  // off. The null entry between them does not stop the third from being written.
  EXPECT_EQ(Pair(types::ID("1"), types::ID("10")), "a/t");
  EXPECT_EQ(Pair(types::ID("1"), types::ID("11")), "b/f");
}

TEST_F(GlobalValueStoreTest, UpdateTrimsSpacesOnly) {
  auto added = repo_->Add(GlobalValueInput{types::ID("1"), types::ID("10"), "old", true});
  ASSERT_TRUE(added);
  // Trimming at the end removes two spaces and stops at the tab, so the tab stays while the
  // leading spaces go.
  auto updated = repo_->Update(added->ID, "  new value\t  ");
  ASSERT_TRUE(updated) << updated.error().Text();
  EXPECT_EQ(updated->Value, "new value\t");
  auto unknown = repo_->Update(types::ID("999"), "x");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Text(), "could not update globalValue");
  auto broken = repo_->Update(types::ID("not-a-number"), "x");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Text(), "could not update globalValue");  // no such key: no row to update
}

TEST_F(GlobalValueStoreTest, ReadAndDeleteByGlobalOrEnvironment) {
  Value("1", "10", "a", true);
  Value("1", "11", "b", true);
  Value("2", "10", "c", true, true);
  // Environment 10 has two rows, "a" and the deleted "c", so one comes back. The two globals below
  // own three rows, of which "a" and "b" are live.
  auto by_environment = repo_->ByEnvironmentIDs({types::ID("10")});
  ASSERT_TRUE(by_environment);
  ASSERT_EQ(by_environment->size(), 1u) << "live values only";
  EXPECT_EQ(by_environment->front().Value, "a");
  auto by_global = repo_->ByGlobalIDs({types::ID("1"), types::ID("2")});
  ASSERT_TRUE(by_global);
  EXPECT_EQ(by_global->size(), 2u);

  EXPECT_FALSE(repo_->DeleteByGlobalID(types::ID("77"), nullptr)) << "no values is no failure";
  // Deletes "a" but leaves "b", which belongs to the same global in environment 11. The later
  // delete by global then reaches "b".
  EXPECT_FALSE(repo_->DeleteByEnvironmentID(types::ID("10"), nullptr));
  EXPECT_EQ(Pair(types::ID("1"), types::ID("10")), "a/t-");
  EXPECT_EQ(Pair(types::ID("1"), types::ID("11")), "b/t");
  EXPECT_FALSE(repo_->DeleteByGlobalID(types::ID("1"), nullptr));
  EXPECT_EQ(Pair(types::ID("1"), types::ID("11")), "b/t-");
}

}  // namespace
}  // namespace corvantis::db::repos
