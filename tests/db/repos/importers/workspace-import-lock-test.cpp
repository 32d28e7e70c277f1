// The workspace lock of the workspace import on the real stores: how long an import waits for the
// one ahead of it, what it answers when that takes too long, and what becomes of an import whose
// lock's database session ends under it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/error.hpp"
#include "db/repos/global.hpp"
#include "db/repos/importers/import.hpp"
#include "db/repos/importers/scenario-importer.hpp"
#include "platform/pg/database.hpp"
#include "support/cloud.hpp"
#include "support/paths.hpp"
#include "support/pg.hpp"
#include "support/recording-logger.hpp"
#include "support/scrambler.hpp"
#include "support/workspace-stores.hpp"

namespace corvantis::db::repos {
namespace {

using Dup = types::ImportDuplicateBehaviour;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kBusy =
    "OPERATION_NOT_ALLOWED: another import holds the workspace; try again once it has finished";
constexpr std::string_view kLost =
    "INTERNAL_SERVER_ERROR: the import stopped: its hold on the workspace was lost (the database ended the session "
    "holding it); what it stored before stays stored";

// A Postman collection of `requests` one-step requests in one folder.
std::string Collection(int requests) {
  std::string items;
  for (int request = 0; request < requests; ++request) {
    items += std::string(request == 0 ? "" : ",") + R"({"name": "Request )" + std::to_string(request) +
             R"(", "request": {"method": "GET", "url": "https://api.example.test/r/)" + std::to_string(request) +
             R"("}})";
  }
  return R"({"info": {"name": "Locked", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
             "item": [{"name": "Folder", "item": [)" +
         items + "]}]}";
}

// The stores of the import passed through unchanged, but for `before_add`, which is handed the
// number of each scenario add (from 1, counted over every import) before the add runs.
class HookedStores final : public XWorkspaceImportStores {
 public:
  HookedStores(std::shared_ptr<XWorkspaceImportStores> inner, std::function<void(int)> before_add)
      : inner_(std::move(inner)), before_add_(std::move(before_add)) {}

  common::Result<std::unique_ptr<WorkspaceImportLock>> LockWorkspace(const types::ID& workspace_id) override {
    return inner_->LockWorkspace(workspace_id);
  }
  common::Result<std::vector<std::shared_ptr<db::Scenario>>> ScenariosByFolderIDs(
      const types::ID& workspace_id, const std::vector<types::ID>& folder_ids) override {
    return inner_->ScenariosByFolderIDs(workspace_id, folder_ids);
  }
  common::Result<std::shared_ptr<db::Scenario>> AddScenario(const types::ID& workspace_id, const types::ID& user_id,
                                                            const types::ScenarioInput& input) override {
    before_add_(++adds_);
    return inner_->AddScenario(workspace_id, user_id, input);
  }
  common::Result<std::shared_ptr<db::Scenario>> AddScenario(const types::ID& workspace_id, const types::ID& user_id,
                                                            const types::ScenarioInput& input,
                                                            ScenarioBatch& batch) override {
    before_add_(++adds_);
    return inner_->AddScenario(workspace_id, user_id, input, batch);
  }
  common::Result<std::vector<types::XFolder::Ref>> ImportFolders(const types::ID& workspace_id,
                                                                 const std::vector<types::XFolder::Ref>& nodes,
                                                                 const types::ID& parent_folder_id,
                                                                 const platform::pg::CommitCheck& check) override {
    return inner_->ImportFolders(workspace_id, nodes, parent_folder_id, check);
  }
  common::Result<ImportRecords> ImportGlobals(const types::ID& workspace_id, const types::ImportDuplicateBehaviour& duplicates,
                                              const parsers::ParsedGlobals& globals,
                                              const platform::pg::CommitCheck& check) override {
    return inner_->ImportGlobals(workspace_id, duplicates, globals, check);
  }

 private:
  std::shared_ptr<XWorkspaceImportStores> inner_;
  std::function<void(int)> before_add_;
  std::atomic<int> adds_{0};
};

// Polls `done` every 50 ms until it holds or `bound` has passed; whether it held.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const Clock::time_point end = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class WorkspaceImportLockTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    WithTestScrambler::SetUp();
    CORVANTIS_REQUIRE_MOTO(endpoint);
    endpoint_ = endpoint;
    CORVANTIS_PG_TEST_DATABASE(test_db_);
  }

  // The whole import road on `handle` (the test database's own when null), an import waiting
  // `lock_timeout` for its lock at most, its workspace stores behind `before_add` when set.
  std::shared_ptr<testing::WorkspaceStores> Road(std::chrono::milliseconds lock_timeout,
                                                 std::function<void(int)> before_add = {},
                                                 const db::Handle& handle = nullptr) {
    auto stores = testing::WorkspaceStores::Create(handle ? handle : test_db_->Handle(), endpoint_, logs_, clock_,
                                                   lock_timeout);
    EXPECT_TRUE(stores) << stores.error().Text();
    if (!stores) return nullptr;
    if (before_add) {
      auto hooked = std::make_shared<HookedStores>((*stores)->WorkspaceImport, std::move(before_add));
      (*stores)->ScenarioImporter->SetWorkspaceStores(hooked);
      (*stores)->Facade->SetWorkspaceStores(hooked);
    }
    return *stores;
  }

  static common::Result<std::shared_ptr<types::ImportResult>> Import(const testing::WorkspaceStores& road,
                                                                     std::string file_name, std::string bytes) {
    ScenarioImportParams params;
    params.WorkspaceID = types::ID("7");
    params.Duplicates = Dup(Dup::NEW);
    params.FileName = std::move(file_name);
    params.File = std::move(bytes);
    return road.Facade->Import(params);
  }

  // The first cell of `sql` on the test database.
  std::string Cell(const std::string& sql, const platform::pg::Values& values = {}) const {
    auto rows = test_db_->Db().Query(sql, values);
    EXPECT_TRUE(rows) << rows.error().Text();
    if (!rows || rows->Empty()) return "none";
    return rows->At(0, 0).value_or("NULL");
  }
  // Live rows of workspace 7 in `table` that meet `condition`.
  std::string Stored(const std::string& table, const std::string& condition = "true") const {
    return Cell("SELECT count(*) FROM " + table + " WHERE workspace_id = 7 AND deleted_at IS NULL AND (" + condition +
                ")");
  }
  // The advisory locks of the test database, held or waited for.
  std::string AdvisoryLocks(bool granted) const {
    return Cell(
        "SELECT count(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
        "WHERE l.locktype = 'advisory' AND l.granted = $1 AND d.datname = current_database()",
        {platform::pg::Value::Bool(granted)});
  }
  // The backend holding the workspace's lock; "none" when no backend does.
  std::string LockHolder() const {
    return Cell(
        "SELECT l.pid FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
        "WHERE l.locktype = 'advisory' AND l.granted AND d.datname = current_database()");
  }
  bool BackendGone(const std::string& pid) const {
    return Cell("SELECT count(*) FROM pg_stat_activity WHERE pid = $1", {platform::pg::Value::Text(pid)}) == "0";
  }

  std::string endpoint_;
  std::shared_ptr<testing::RecordingLoggerFactory> logs_ = std::make_shared<testing::RecordingLoggerFactory>();
  std::shared_ptr<common::FixedClock> clock_ =
      std::make_shared<common::FixedClock>(types::Time::FromUnix(1772600767, 250000000, 0));
  std::unique_ptr<testing::TestDatabase> test_db_;
};

// The database's statement timeout is a second, and the first import holds the workspace three
// times as long: the second waits for it all that time and then runs, numbering its titles past the
// first one's.
TEST_F(WorkspaceImportLockTest, AQueuedImportWaitsPastTheStatementTimeoutAndRunsAfterTheOneAhead) {
  platform::pg::Settings settings;
  settings.statement_timeout = std::chrono::seconds(1);
  auto short_db = platform::pg::Database::Open(test_db_->Url(), settings);
  ASSERT_TRUE(short_db) << short_db.error().Text();

  std::promise<void> paused;
  std::promise<void> resume;
  std::shared_future<void> resumed = resume.get_future().share();
  auto road = Road(
      testing::kImportLockTimeout,
      [&](int add) {
        if (add != 1) return;
        paused.set_value();
        resumed.wait();
      },
      *short_db);
  ASSERT_NE(road, nullptr);
  const std::string bytes = Collection(3);

  common::Result<std::shared_ptr<types::ImportResult>> first = common::Failure::New("not run");
  common::Result<std::shared_ptr<types::ImportResult>> second = common::Failure::New("not run");
  std::atomic<bool> second_done{false};
  // No assertion may leave the test before both threads are joined.
  std::thread first_run([&] { first = Import(*road, "locked.json", bytes); });
  const bool first_holds = paused.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  std::thread second_run([&] {
    second = Import(*road, "locked.json", bytes);
    second_done = true;
  });
  const bool second_waits = first_holds && Eventually([&] { return AdvisoryLocks(false) == "1"; }, std::chrono::seconds(60));
  // Three statement timeouts: an attempt under the statement timeout would have failed by now.
  Eventually([&] { return second_done.load(); }, std::chrono::seconds(3));
  const bool waited_it_out = !second_done;
  const std::string stored_while_waiting = Stored("scenarios");
  if (first_holds) resume.set_value();
  first_run.join();
  second_run.join();

  ASSERT_TRUE(first_holds) << "the first import never reached its first scenario";
  EXPECT_TRUE(second_waits) << "the second import does not wait for the workspace";
  EXPECT_TRUE(waited_it_out) << (second ? "it ran" : second.error().Text());
  EXPECT_EQ(stored_while_waiting, "0");
  ASSERT_TRUE(first) << first.error().Text();
  ASSERT_TRUE(second) << second.error().Text();
  EXPECT_EQ(Stored("scenarios"), "6");
  EXPECT_EQ(Cell("SELECT count(*) FROM scenarios WHERE workspace_id = 7 AND title LIKE '% (2)'"), "3");
}

// With a bound of a second, an import of each kind of file into a workspace another holds ends with
// the answer that says so, stores nothing, and lets the holder be.
TEST_F(WorkspaceImportLockTest, AnImportThatWaitsOutItsBoundSaysAnotherImportHoldsTheWorkspace) {
  struct Case {
    const char* file_name;
    std::string bytes;
    const char* table;  // where the import would store
  };
  const Case kCases[] = {
      {"locked.json", Collection(2), "scenarios"},
      {"globals.json", testing::ReadFileBytes(testing::FixturePath("postman-globals/globals.json")), "globals"},
      {"env.json", testing::ReadFileBytes(testing::FixturePath("postman-environment/environment.json")),
       "environments"},
  };
  auto road = Road(std::chrono::seconds(1));
  ASSERT_NE(road, nullptr);
  auto held = road->WorkspaceImport->LockWorkspace(types::ID("7"));
  ASSERT_TRUE(held) << held.error().Text();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file_name);
    auto result = Import(*road, c.file_name, c.bytes);
    ASSERT_FALSE(result);
    EXPECT_TRUE(common::IsExposedError(result.error()));
    EXPECT_EQ(result.error().Text(), kBusy);
    EXPECT_EQ(Stored(c.table), "0");
    EXPECT_EQ(AdvisoryLocks(true), "1");
    EXPECT_FALSE((*held)->Held()) << (*held)->Held().Text();
  }
  held->reset();
  auto after = Import(*road, "locked.json", Collection(2));
  EXPECT_TRUE(after) << after.error().Text();
}

// The lock's backend is ended (as an administrator would) just before the third scenario is added:
// the import stops with the answer that says so, and of its scenarios only the two stored before
// stay. The workspace is free for the next import.
TEST_F(WorkspaceImportLockTest, AnImportWhoseLockSessionIsEndedStopsAndCommitsNothingAfter) {
  std::string holder = "none";
  bool ended = false;
  auto road = Road(testing::kImportLockTimeout, [&](int add) {
    if (add != 3) return;
    holder = LockHolder();
    if (holder == "none") return;
    if (Cell("SELECT pg_terminate_backend($1)", {platform::pg::Value::Text(holder)}) != "t") return;
    ended = Eventually([&] { return BackendGone(holder); }, std::chrono::seconds(60));
  });
  ASSERT_NE(road, nullptr);

  auto result = Import(*road, "locked.json", Collection(5));
  ASSERT_TRUE(ended) << "the lock's backend (" << holder << ") was not ended";
  ASSERT_FALSE(result) << "the import ran on without its lock";
  EXPECT_TRUE(common::IsExposedError(result.error()));
  EXPECT_EQ(result.error().Text(), kLost);
  EXPECT_EQ(Stored("scenarios"), "2");

  auto next = Import(*road, "locked.json", Collection(5));
  EXPECT_TRUE(next) << next.error().Text();
  EXPECT_EQ(Stored("scenarios"), "7");
}

// The lock's backend is ended from inside a step's own statement, by a trigger on what the step
// inserts, before the step commits: the step is rolled back, nothing after it runs, and the import
// answers that its hold was lost. Over the steps that write environments, globals and folders, of
// a whole workspace, of a data dump and of the environment and globals files on their own. The
// folders go in one statement per level of their tree: the level in flight when the hold goes,
// the first or a later one, commits nothing, and neither do the levels before it.
TEST_F(WorkspaceImportLockTest, ALockEndedInsideAStepRollsTheStepBackAndStopsTheImport) {
  struct Case {
    std::string name;
    std::string file;
    std::string table;
    // The rows of the step in `table`, as a condition on a row and on a new row: the first of
    // them inserted ends the lock.
    std::string rows;
    std::string new_rows;
  };
  const std::string workspace = testing::FixturePath("corvantis/workspace.json");
  const std::string dump = testing::FixturePath("postman-dump/dump.json");
  const std::vector<Case> cases = {
      {"environments of a workspace", workspace, "environments", "true", "true"},
      // The environments' variables are stored as globals first; "tenant" is a global of its own.
      {"globals of a workspace", workspace, "globals", "name IN ('tenant', 'region')",
       "NEW.name IN ('tenant', 'region')"},
      // "Accounts" holds "Users": two levels.
      {"the top folders of a workspace", workspace, "folders", "true", "NEW.parent_id IS NULL"},
      {"the sub-folders of a workspace", workspace, "folders", "true", "NEW.parent_id IS NOT NULL"},
      {"environments of a data dump", dump, "environments", "true", "true"},
      {"folders of a data dump", dump, "folders", "true", "true"},
      {"an environment file", testing::FixturePath("postman-environment/environment.json"), "environments", "true", "true"},
      {"a globals file", testing::FixturePath("postman-globals/globals.json"), "globals", "true", "true"},
  };
  test_db_->Run(
      "CREATE FUNCTION end_import_lock() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "PERFORM pg_terminate_backend(l.pid, 60000) FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
      "WHERE l.locktype = 'advisory' AND l.granted AND d.datname = current_database(); RETURN NULL; END $$");
  auto road = Road(testing::kImportLockTimeout);
  ASSERT_NE(road, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rows = Stored(c.table, c.rows);
    const std::string scenarios = Stored("scenarios");
    test_db_->Run("CREATE TRIGGER end_import_lock AFTER INSERT ON " + c.table + " FOR EACH ROW WHEN (" + c.new_rows +
                  ") EXECUTE FUNCTION end_import_lock()");
    auto result = Import(*road, "import.json", testing::ReadFileBytes(c.file));
    test_db_->Run("DROP TRIGGER end_import_lock ON " + c.table);
    ASSERT_FALSE(result) << "the import ran on without its lock";
    EXPECT_TRUE(common::IsExposedError(result.error()));
    EXPECT_EQ(result.error().Text(), kLost);
    EXPECT_EQ(Stored(c.table, c.rows), rows);
    EXPECT_EQ(Stored("scenarios"), scenarios);
    EXPECT_EQ(AdvisoryLocks(true), "0");
  }
  // The workspace is free, and the steps store what they were stopped from storing.
  auto next = Import(*road, "workspace.json", testing::ReadFileBytes(workspace));
  ASSERT_TRUE(next) << next.error().Text();
  EXPECT_EQ(Stored("globals", "name IN ('tenant', 'region')"), "2");
}

// The lock's backend is ended just before the second scenario is added, and on the import's own
// thread a store that holds no lock then adds a global to another workspace: that add commits, as
// it would on any other thread. Only the writes the import hands its lock's check to answer to it.
TEST_F(WorkspaceImportLockTest, AWriteThatIsNotTheImportsCommitsOnItsThreadOnceTheHoldIsGone) {
  std::string holder = "none";
  bool ended = false;
  common::Failure elsewhere = common::Failure::New("not run");
  std::shared_ptr<testing::WorkspaceStores> road;
  road = Road(testing::kImportLockTimeout, [&](int add) {
    if (add != 2) return;
    holder = LockHolder();
    if (holder == "none") return;
    if (Cell("SELECT pg_terminate_backend($1)", {platform::pg::Value::Text(holder)}) != "t") return;
    ended = Eventually([&] { return BackendGone(holder); }, std::chrono::seconds(60));
    AddGlobalInput input;
    input.Name = "elsewhere";
    input.Type = types::GlobalType("STRING");
    input.DefaultValue = "kept";
    auto added = road->Globals->AddMany(types::ID("8"), {input});
    elsewhere = added ? common::Failure() : added.error();
  });
  ASSERT_NE(road, nullptr);

  auto result = Import(*road, "locked.json", Collection(3));
  ASSERT_TRUE(ended) << "the lock's backend (" << holder << ") was not ended";
  EXPECT_FALSE(elsewhere) << elsewhere.Text();
  EXPECT_EQ(Cell("SELECT count(*) FROM globals WHERE workspace_id = 8 AND name = 'elsewhere'"), "1");
  ASSERT_FALSE(result) << "the import ran on without its lock";
  EXPECT_EQ(result.error().Text(), kLost);
  EXPECT_EQ(Stored("scenarios"), "1");
}

// A database whose sessions may sit in a transaction half a second at most: the lock's session
// still holds the workspace after six times that, and the import runs to its end.
TEST_F(WorkspaceImportLockTest, TheIdleInTransactionTimeoutDoesNotEndTheLock) {
  test_db_->Run(
      "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET idle_in_transaction_session_timeout = 500', "
      "current_database()); END $$");
  // The kept connections began before the change; new ones take it.
  test_db_->Db().CloseIdle();
  ASSERT_EQ(Cell("SHOW idle_in_transaction_session_timeout"), "500ms");

  std::string holder = "none";
  bool held_throughout = false;
  auto road = Road(testing::kImportLockTimeout, [&](int add) {
    if (add != 2) return;
    holder = LockHolder();
    const bool gone = Eventually([&] { return LockHolder() != holder; }, std::chrono::seconds(3));
    held_throughout = holder != "none" && !gone;
  });
  ASSERT_NE(road, nullptr);

  auto result = Import(*road, "locked.json", Collection(3));
  EXPECT_TRUE(held_throughout) << "the lock's session (" << holder << ") ended while the import ran";
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(Stored("scenarios"), "3");
}

}  // namespace
}  // namespace corvantis::db::repos
