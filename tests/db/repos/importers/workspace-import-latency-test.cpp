// The workspace lock of the import when the database is far away: every import here reaches the
// real server through a loopback relay that holds each packet 100 ms each way, and the lock's
// backend is ended at many moments of it. The news of the end then reaches the import a round
// trip late, so an import that only asks what it has heard would still commit after the loss.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/error.hpp"
#include "db/repos/importers/import.hpp"
#include "platform/pg/database.hpp"
#include "support/cloud.hpp"
#include "support/delaying-relay.hpp"
#include "support/paths.hpp"
#include "support/pg.hpp"
#include "support/recording-logger.hpp"
#include "support/scrambler.hpp"
#include "support/workspace-stores.hpp"

namespace corvantis::db::repos {
namespace {

using Dup = types::ImportDuplicateBehaviour;
using platform::pg::Value;

constexpr std::chrono::milliseconds kOneWay{100};

constexpr std::string_view kLost =
    "INTERNAL_SERVER_ERROR: the import stopped: its hold on the workspace was lost (the database ended the session "
    "holding it); what it stored before stays stored";

// Two levels of folders with requests in both, and one more top folder.
constexpr std::string_view kNestedCollection = R"({
  "info": {"name": "Far", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
  "item": [
    {"name": "Accounts", "item": [
      {"name": "List", "request": {"method": "GET", "url": "https://api.example.test/accounts"}},
      {"name": "Users", "item": [
        {"name": "Get", "request": {"method": "GET", "url": "https://api.example.test/users/1"}},
        {"name": "Add", "request": {"method": "POST", "url": "https://api.example.test/users"}}]}]},
    {"name": "Billing", "item": [
      {"name": "Pay", "request": {"method": "POST", "url": "https://api.example.test/pay"}}]}]})";

// Every row id the import writes in workspace `$1`: what was committed.
constexpr std::string_view kCommittedSql = R"(SELECT concat_ws(' ',
  (SELECT string_agg('s' || id, ',' ORDER BY id) FROM scenarios WHERE workspace_id = $1::bigint),
  (SELECT string_agg('r' || id, ',' ORDER BY id) FROM requests WHERE workspace_id = $1::bigint),
  (SELECT string_agg('f' || id, ',' ORDER BY id) FROM folders WHERE workspace_id = $1::bigint),
  (SELECT string_agg('e' || id, ',' ORDER BY id) FROM environments WHERE workspace_id = $1::bigint),
  (SELECT string_agg('g' || id, ',' ORDER BY id) FROM globals WHERE workspace_id = $1::bigint),
  (SELECT string_agg('v' || v.id, ',' ORDER BY v.id) FROM global_values v JOIN globals g ON g.id = v.global_id
     WHERE g.workspace_id = $1::bigint)))";

// What workspace `$1` holds, each thing as a whole and without the number a repeated import adds
// to a title or a global's name: a scenario with its steps, a folder in its parent, an environment
// with its values, a global. A set: a thing stored twice shows once.
constexpr std::string_view kShapesSql = R"(SELECT DISTINCT shape FROM (
  SELECT 'scenario ' || regexp_replace(s.title, ' \(\d+\)$', '') || ' with ' ||
         (SELECT count(*) FROM requests r WHERE r.scenario_id = s.id AND r.deleted_at IS NULL) || ' steps' AS shape
    FROM scenarios s WHERE s.workspace_id = $1::bigint AND s.deleted_at IS NULL
  UNION ALL
  SELECT 'folder ' || f.name || ' in ' ||
         CASE WHEN f.parent_id IS NULL THEN '-' ELSE coalesce(p.name, 'a missing folder') END
    FROM folders f LEFT JOIN folders p ON p.id = f.parent_id AND p.deleted_at IS NULL
    WHERE f.workspace_id = $1::bigint AND f.deleted_at IS NULL
  UNION ALL
  SELECT 'environment ' || regexp_replace(e.name, ' \(\d+\)$', '') || ' with ' ||
         (SELECT count(*) FROM global_values v WHERE v.environment_id = e.id AND v.deleted_at IS NULL) || ' values'
    FROM environments e WHERE e.workspace_id = $1::bigint AND e.deleted_at IS NULL
  UNION ALL
  SELECT 'global ' || regexp_replace(g.name, '_\d+$', '') FROM globals g WHERE g.workspace_id = $1::bigint AND g.deleted_at IS NULL) AS t
  ORDER BY shape)";

// The backend holding an advisory lock among those of the connections named `$1`.
constexpr std::string_view kHolderSql =
    "SELECT l.pid FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
    "WHERE l.locktype = 'advisory' AND l.granted AND a.application_name = $1 LIMIT 1";

struct Kind {
  std::string name;
  std::string file_name;
  std::string bytes;
  // The COMMITs at which the lock's backend is ended (the first, second, ...), and the chunks the
  // client sends, of every kind, counted over all its connections.
  std::vector<int> commits;
  std::vector<int> chunks;
};

// One import whose lock's backend is ended at one moment: just before the relay passes on the
// `count`th chunk the client sends (among those holding a COMMIT when `commit`).
struct Moment {
  const Kind* kind = nullptr;
  bool commit = false;
  int count = 0;
  int workspace = 0;
  std::string application;

  std::mutex mutex;
  int seen = 0;
  // The lock's backend was found and ended, and what was committed once it had gone.
  bool ended = false;
  std::string committed_at_loss;
  common::Result<std::shared_ptr<types::ImportResult>> result = common::Failure::New("not run");
  std::string committed_after;
  std::string shapes_after;
  common::Result<std::shared_ptr<types::ImportResult>> next = common::Failure::New("not run");
  std::string shapes_next;

  std::string Name() const {
    return kind->name + ", the lock ended before " + (commit ? "COMMIT" : "chunk") + " " + std::to_string(count);
  }
};

int Occurrences(std::string_view text, std::string_view word) {
  int found = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++found;
  return found;
}

class WorkspaceImportLatencyTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    WithTestScrambler::SetUp();
    CORVANTIS_REQUIRE_MOTO(endpoint);
    endpoint_ = endpoint;
    CORVANTIS_PG_TEST_DATABASE(test_db_);
  }

  std::string Cell(std::string_view sql, const platform::pg::Values& values) const {
    auto rows = test_db_->Db().Query(sql, values);
    EXPECT_TRUE(rows) << rows.error().Text();
    if (!rows || rows->Empty()) return "none";
    return rows->At(0, 0).value_or("NULL");
  }
  std::string Committed(int workspace) const { return Cell(kCommittedSql, {Value::Int(workspace)}); }
  std::string Shapes(int workspace) const {
    auto rows = test_db_->Db().Query(kShapesSql, {Value::Int(workspace)});
    EXPECT_TRUE(rows) << rows.error().Text();
    std::string out;
    for (std::size_t r = 0; rows && r < rows->Size(); ++r) out += rows->At(r, 0).value_or("NULL") + "\n";
    return out;
  }

  common::Result<std::shared_ptr<testing::WorkspaceStores>> Stores(const db::Handle& handle) const {
    return testing::WorkspaceStores::Create(handle, endpoint_, logs_, clock_);
  }
  static common::Result<std::shared_ptr<types::ImportResult>> Import(const testing::WorkspaceStores& stores,
                                                                     int workspace, const Kind& kind) {
    ScenarioImportParams params;
    params.WorkspaceID = types::ID(std::to_string(workspace));
    params.Duplicates = Dup(Dup::NEW);
    params.FileName = kind.file_name;
    params.File = kind.bytes;
    return stores.Facade->Import(params);
  }

  // The client's chunk through the relay of `moment`: at its moment, the lock's backend is ended
  // and gone before the chunk goes on.
  void AtChunk(Moment& moment, std::string_view bytes) const {
    std::lock_guard lock(moment.mutex);
    if (moment.seen >= moment.count) return;
    moment.seen += moment.commit ? Occurrences(bytes, "COMMIT") : 1;
    if (moment.seen < moment.count) return;
    const std::string holder = Cell(kHolderSql, {Value::Text(moment.application)});
    if (holder == "none") return;
    if (Cell("SELECT pg_terminate_backend($1::integer, 60000)", {Value::Text(holder)}) != "t") return;
    moment.ended = true;
    moment.committed_at_loss = Committed(moment.workspace);
  }

  // The import of `moment` through a relay of its own, then the same import straight to the
  // server.
  void Run(Moment& moment) const {
    auto relay = testing::DelayingRelay::Start(testing::PortOf(test_db_->Url()), kOneWay,
                                               [this, &moment](std::string_view bytes) { AtChunk(moment, bytes); });
    if (relay == nullptr) return;
    std::string url = testing::ThroughPort(test_db_->Url(), relay->Port());
    url += (url.find('?') == std::string::npos ? "?" : "&") + std::string("application_name=") + moment.application;
    {
      auto far = platform::pg::Database::Open(url);
      if (!far) {
        ADD_FAILURE() << moment.Name() << ": " << far.error().Text();
        return;
      }
      auto stores = Stores(*far);
      if (!stores) {
        ADD_FAILURE() << moment.Name() << ": " << stores.error().Text();
        return;
      }
      moment.result = Import(**stores, moment.workspace, *moment.kind);
      (*far)->CloseIdle();
    }
    relay.reset();
    moment.committed_after = Committed(moment.workspace);
    moment.shapes_after = Shapes(moment.workspace);
    auto near = Stores(test_db_->Handle());
    if (!near) {
      ADD_FAILURE() << moment.Name() << ": " << near.error().Text();
      return;
    }
    moment.next = Import(**near, moment.workspace, *moment.kind);
    moment.shapes_next = Shapes(moment.workspace);
  }

  std::string endpoint_;
  std::shared_ptr<testing::RecordingLoggerFactory> logs_ = std::make_shared<testing::RecordingLoggerFactory>();
  std::shared_ptr<common::FixedClock> clock_ =
      std::make_shared<common::FixedClock>(types::Time::FromUnix(1772600767, 250000000, 0));
  std::unique_ptr<testing::TestDatabase> test_db_;
};

// A collection in two levels of folders, an own export (environments, globals, folders and
// scenarios), an environment file and a globals file, each imported many times at once, each time
// with its lock's backend ended at another moment: at each COMMIT in turn, and between other
// messages. Nothing is committed once the backend has gone; an import that lost its hold answers
// so and an environment or globals file whose commit came after is not imported; an import that
// answers success stored all of it. The next import then completes the workspace: it holds every
// thing a whole import stores, and nothing that is not one whole.
TEST_F(WorkspaceImportLatencyTest, NothingCommitsAfterTheLockSessionEndsHoweverLateTheNewsArrives) {
  const std::vector<Kind> kinds = {
      {"a collection in two levels of folders", "far.json", std::string(kNestedCollection), {1, 2, 3, 4, 5, 6},
       {12, 24}},
      {"an own export", "workspace.json", testing::ReadFileBytes(testing::FixturePath("corvantis/workspace.json")),
       {1, 2, 3, 4, 5, 6}, {12, 24}},
      {"an environment file", "env.json",
       testing::ReadFileBytes(testing::FixturePath("postman-environment/environment.json")), {1, 2, 3}, {6, 12, 18}},
      {"a globals file", "globals.json", testing::ReadFileBytes(testing::FixturePath("postman-globals/globals.json")),
       {1, 2, 3}, {6, 12, 18}},
  };
  std::vector<std::unique_ptr<Moment>> moments;
  // What a whole import of each kind stores, each into a workspace of its own.
  std::vector<std::string> whole;
  auto near = Stores(test_db_->Handle());
  ASSERT_TRUE(near) << near.error().Text();
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const int workspace = 900 + static_cast<int>(k);
    auto reference = Import(**near, workspace, kinds[k]);
    ASSERT_TRUE(reference) << kinds[k].name << ": " << reference.error().Text();
    whole.push_back(Shapes(workspace));
    for (const bool commit : {true, false}) {
      for (const int count : commit ? kinds[k].commits : kinds[k].chunks) {
        auto moment = std::make_unique<Moment>();
        moment->kind = &kinds[k];
        moment->commit = commit;
        moment->count = count;
        moment->workspace = 1000 + static_cast<int>(moments.size());
        moment->application = "far_import_" + std::to_string(moment->workspace);
        moments.push_back(std::move(moment));
      }
    }
  }

  std::vector<std::thread> runs;
  runs.reserve(moments.size());
  for (auto& moment : moments) runs.emplace_back([this, &moment] { Run(*moment); });
  for (std::thread& run : runs) run.join();

  std::vector<int> ended(kinds.size(), 0);
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment->Name());
    const std::size_t k = static_cast<std::size_t>(moment->kind - kinds.data());
    if (moment->ended) {
      ++ended[k];
      EXPECT_EQ(moment->committed_after, moment->committed_at_loss) << "committed after the lock's session had ended";
      // Ended at a COMMIT of its own, the import cannot have stored all it meant to.
      if (moment->commit) {
        EXPECT_FALSE(moment->result) << "the import answered success";
      }
    }
    if (moment->result) {
      EXPECT_EQ(moment->shapes_after, whole[k]) << "the import answered success without storing all of it";
    } else {
      EXPECT_EQ(moment->result.error().Text(), kLost);
    }
    ASSERT_TRUE(moment->next) << moment->next.error().Text();
    EXPECT_EQ(moment->shapes_next, whole[k]);
  }
  // The moments the lock was found at: each kind commits at least the lock and its one step.
  for (std::size_t k = 0; k < kinds.size(); ++k) EXPECT_GE(ended[k], 3) << kinds[k].name;
}

}  // namespace
}  // namespace corvantis::db::repos
