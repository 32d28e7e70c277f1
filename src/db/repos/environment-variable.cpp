// The environment-variable store: its SQL, and the setting, reviving and unsetting of values.

#include "db/repos/environment-variable.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "common/error.hpp"
#include "db/db-content.hpp"
#include "db/id-conds.hpp"
#include "db/query.hpp"

namespace corvantis::db::repos {
namespace {

using db::Cond;
using db::Set;
using pg::Value;

// Sets, revives, soft-deletes and counts the values that globals hold in single environments. The
// batch path checks ownership of the environment and the globals, decides which globals lose their
// last value, and then writes through the transaction its caller supplies. The paths for one
// environment check ownership too, but write through the store's own handle, and the upsert by
// name opens its own transaction. Deleted value rows stay in the table and are brought back when
// the same global is set again in the same environment.
void AddOnce(std::vector<types::ID>& ids, const types::ID& id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// The globals the operations name, each once in the order first named: all of them, and those
// an operation unsets.
struct NamedGlobals {
  std::vector<types::ID> all;
  std::vector<types::ID> unset;
};

// Setting 7, unsetting 9 and setting 7 again gives `all` = {7, 9} and `unset` = {9}. An absent
// `Unset` counts as false.
NamedGlobals GlobalsOf(const std::vector<EnvironmentVariableOperation>& operations) {
  NamedGlobals named;
  for (const EnvironmentVariableOperation& operation : operations) {
    AddOnce(named.all, operation.GlobalID);
    if (operation.Unset.value_or(false)) AddOnce(named.unset, operation.GlobalID);
  }
  return named;
}

// One operation on the environment's value of its global: an unset soft-deletes the value, any
// other upserts it, reviving a deleted row and keeping what the operation leaves out.
common::Failure ApplyOperation(const db::Model& model, const types::ID& environment_id,
                               const EnvironmentVariableOperation& operation) {
  // An unset wins over the rest of the operation: a `Value` or `Visible` given with it is ignored.
  if (operation.Unset.value_or(false)) {
    auto deleted = model.Of<db::GlobalValue>()
                       .Where(db::IDIs("global_id", operation.GlobalID))
                       .Where(db::IDIs("environment_id", environment_id))
                       .Delete();
    return deleted ? common::Failure() : deleted.error();
  }
  db::GlobalValue row;
  row.GlobalID = operation.GlobalID;
  row.EnvironmentID = environment_id;
  // These defaults reach the table only when the row is new; on an existing row, a column changes
  // only if it is listed in `sets` below.
  row.Value = operation.Value.value_or("");
  row.Visible = operation.Visible.value_or(true);
  // Clearing "deleted_at" is unconditional, which is what revives a deleted row. If a row holds
  // "abc" and the operation gives only `Visible` = false, the row becomes live and hidden and
  // still holds "abc", even if it had been deleted before.
  std::vector<Set> sets{Set::Null("deleted_at")};
  if (operation.Value) sets.push_back(Set::Excluded("value"));
  if (operation.Visible) sets.push_back(Set::Excluded("visible"));
  auto upserted = model.Of<db::GlobalValue>().Upsert(row, {"global_id", "environment_id"}, sets);
  return upserted ? common::Failure() : upserted.error();
}

// Live values per global, the given environment left out; a null environment counts them all.
constexpr std::string_view kCountValues = R"sql(
SELECT "global_id", count(*) AS "environment_values_count" FROM "global_values"
 WHERE "deleted_at" IS NULL AND "global_id" = ANY($1::bigint[])
   AND ($2::bigint IS NULL OR "environment_id" <> $2::bigint)
 GROUP BY "global_id")sql";

// Matches the name only among live globals of the workspace, and skips values already deleted so
// that their first deletion time is kept. The global itself stays, even when this was its last
// value.
constexpr std::string_view kUnsetByName = R"sql(
UPDATE "global_values" SET "deleted_at" = now()
 WHERE "environment_id" = $1 AND "deleted_at" IS NULL
   AND "global_id" IN (SELECT "id" FROM "globals"
                        WHERE "workspace_id" = $2 AND "name" = $3 AND "deleted_at" IS NULL))sql";

constexpr std::string_view kGlobalByName = R"sql(
SELECT "id" FROM "globals" WHERE "workspace_id" = $1 AND "name" = $2 AND "deleted_at" IS NULL LIMIT 1)sql";

constexpr std::string_view kInsertGlobal = R"sql(
INSERT INTO "globals" ("workspace_id", "name", "value", "type") VALUES ($1, $2, $3, 'string') RETURNING "id")sql";

// A deleted value row counts: setting the variable revives it.
constexpr std::string_view kValueRow = R"sql(
SELECT "id" FROM "global_values" WHERE "global_id" = $1 AND "environment_id" = $2 LIMIT 1)sql";

constexpr std::string_view kInsertValue = R"sql(
INSERT INTO "global_values" ("global_id", "environment_id", "value") VALUES ($1, $2, $3))sql";

constexpr std::string_view kReviveValue = R"sql(
UPDATE "global_values" SET "value" = $1, "deleted_at" = NULL WHERE "id" = $2)sql";

}  // namespace

// Absent fields stay absent, which `ApplyOperation` relies on to tell "leave as it is" from a new
// value. The environment is not part of an operation; it is passed separately.
EnvironmentVariableOperation& EnvironmentVariableOperation::FromUpdateGlobalValues(const UpdateGlobalValues& input) {
  GlobalID = input.GlobalID;
  Unset = input.Unset;
  Value = input.Value;
  Visible = input.Visible;
  return *this;
}

// A global with no counted value produces no row and so no entry in the result; callers must read
// a missing entry as zero.
common::Result<std::vector<GlobalStat>> PostgresEnvironmentVariableRepo::OverwritesByGlobalIDs(
    const std::vector<types::ID>& global_ids, const std::optional<types::ID>& environment_id) const {
  pg::Executor* exec = db::ToModel(db_).Executor();
  if (exec == nullptr) return db::NoConnectionError();
  // An environment that can be no key is none of the environments whose values count, so every
  // value counts; it is not sent.
  const bool other_environment = environment_id && pg::IsBigintKey(*environment_id);
  std::vector<std::int64_t> numbers;
  numbers.reserve(global_ids.size());
  for (const types::ID& id : global_ids) numbers.push_back(id.Int());
  // The null has its own branch in the SQL because comparing "environment_id" with null yields
  // null, which would drop every row instead of counting them all.
  auto rows = exec->Query(kCountValues, {Value::IntArray(numbers),
                                         other_environment ? Value::ID(*environment_id) : Value::Null()});
  if (!rows) return rows.error();
  std::vector<GlobalStat> stats;
  for (std::size_t row_idx = 0; row_idx < rows->Size(); ++row_idx) {
    auto global = pg::ParseInt(rows->At(row_idx, 0).value_or("0"));
    if (!global) return global.error();
    auto count = pg::ParseInt(rows->At(row_idx, 1).value_or("0"));
    if (!count) return count.error();
    stats.push_back(GlobalStat{*global, *count});
  }
  return stats;
}

// Checks and counts read through the store's own handles, while writes go to `params.Tx`, which is
// neither committed nor rolled back here. A failure midway returns with the earlier writes still
// pending in that transaction, so its owner must roll back. An empty list of operations passes
// without even the ownership check.
common::Failure PostgresEnvironmentVariableRepo::ProcessEnvironmentVariables(
    const ProcessEnvironmentVariablesParams& params) const {
  if (params.Operations.empty()) return {};
  if (common::Failure refused =
          belongs_to_repo_->EnvironmentsBelongsToWorkspace(params.WorkspaceID, {params.EnvironmentID})) {
    return refused;
  }
  const NamedGlobals named = GlobalsOf(params.Operations);
  if (common::Failure refused = belongs_to_repo_->GlobalsBelongToWorkspace(params.WorkspaceID, named.all)) {
    return refused;
  }
  // Which unset globals go with their last value: decided before anything is written.
  auto doomed = globalsLeftWithoutValue(params.WorkspaceID, params.EnvironmentID, named.unset);
  if (!doomed) return doomed.error();
  const db::Model model = db::ToModel(params.Tx);
  for (const EnvironmentVariableOperation& operation : params.Operations) {
    if (common::Failure failed = ApplyOperation(model, params.EnvironmentID, operation)) return failed;
  }
  // The workspace is repeated in the delete, so the statement itself stays within the workspace.
  if (!doomed->empty()) {
    auto deleted = model.Of<db::Global>()
                       .Where(db::IDIs("workspace_id", params.WorkspaceID))
                       .Where(db::IDIn("id", *doomed))
                       .Delete();
    if (!deleted) return deleted.error();
  }
  return {};
}

// A global is doomed when no other environment holds a live value for it and its own default is
// empty. Say 4 and 5 are unset in environment 2 and have no values elsewhere: with defaults "" and
// "x", only 4 is returned. If environment 3 also holds a value for 4, the result is empty.
common::Result<std::vector<types::ID>> PostgresEnvironmentVariableRepo::globalsLeftWithoutValue(
    const types::ID& workspace_id, const types::ID& environment_id, const std::vector<types::ID>& unset) const {
  std::vector<types::ID> doomed;
  if (unset.empty()) return doomed;
  // The environment being changed is left out because its values are still live at this point;
  // counting them would keep every global that is about to lose its last one.
  auto counts = OverwritesByGlobalIDs(unset, environment_id);
  if (!counts) return counts.error();
  auto candidates = db::ToModel(db_)
                        .Of<db::Global>()
                        .Where(db::IDIs("workspace_id", workspace_id))
                        .Where(db::IDIn("id", unset))
                        .Select();
  if (!candidates) return candidates.error();
  for (const db::Global& global : *candidates) {
    // A global missing from `counts` matches nothing here and so counts as having no value
    // elsewhere.
    const bool valued_elsewhere = std::any_of(counts->begin(), counts->end(), [&](const GlobalStat& stat) {
      return stat.GlobalID == global.ID.Int() && stat.EnvironmentValuesCount > 0;
    });
    if (!valued_elsewhere && global.Value.empty()) doomed.push_back(global.ID);
  }
  return doomed;
}

// A name that matches no live global or value changes no row and still gives no failure. The
// single statement needs no transaction.
common::Failure PostgresEnvironmentVariableRepo::UnsetEnvironmentVariable(const types::ID& workspace_id,
                                                                          const types::ID& environment_id,
                                                                          const std::string& name) const {
  if (common::Failure refused = belongs_to_repo_->EnvironmentsBelongsToWorkspace(workspace_id, {environment_id})) {
    return refused;
  }
  pg::Executor* exec = db::ToModel(db_).Executor();
  if (exec == nullptr) return db::NoConnectionError();
  auto unset = exec->Exec(kUnsetByName, {Value::ID(environment_id), Value::ID(workspace_id), Value::Text(name)});
  return unset ? common::Failure() : unset.error();
}

// Deletes the values only: globals left without any value remain, unlike in
// `ProcessEnvironmentVariables`.
common::Failure PostgresEnvironmentVariableRepo::UnsetEnvironmentVariables(const types::ID& workspace_id,
                                                                           const types::ID& environment_id) const {
  if (common::Failure refused = belongs_to_repo_->EnvironmentsBelongsToWorkspace(workspace_id, {environment_id})) {
    return refused;
  }
  auto deleted =
      db::ToModel(db_).Of<db::GlobalValue>().Where(db::IDIs("environment_id", environment_id)).Delete();
  return deleted ? common::Failure() : deleted.error();
}

// Finds the global by name or creates it, then inserts or revives its value in the environment.
// One transaction covers these steps, so a new global is not left behind when writing its value
// fails.
common::Failure PostgresEnvironmentVariableRepo::UpsertEnvironmentVariable(const types::ID& workspace_id,
                                                                           const types::ID& environment_id,
                                                                           const std::string& name,
                                                                           const std::string& value) const {
  if (common::Failure refused = belongs_to_repo_->EnvironmentsBelongsToWorkspace(workspace_id, {environment_id})) {
    return refused;
  }
  common::Failure failure = db::InTransaction(db_, [&](pg::Tx& tx) -> common::Failure {
    auto global = tx.Query(kGlobalByName, {Value::ID(workspace_id), Value::Text(name)});
    if (!global) return global.error();
    if (global->Empty()) {
      // For a new global the value is stored twice, as the global's default and as the
      // environment's value. A non-empty default later keeps `globalsLeftWithoutValue` from
      // choosing this global when the value is unset.
      auto made = tx.QueryOne(kInsertGlobal, {Value::ID(workspace_id), Value::Text(name), Value::Text(value)});
      if (!made) return made.error();
      auto inserted = tx.Exec(kInsertValue, {Value::Text(made->At(0, 0).value_or("")), Value::ID(environment_id),
                                             Value::Text(value)});
      return inserted ? common::Failure() : inserted.error();
    }
    // An existing global keeps its default; from here on only the environment's value changes.
    const Value global_id = Value::Text(global->At(0, 0).value_or(""));
    auto existing = tx.Query(kValueRow, {global_id, Value::ID(environment_id)});
    if (!existing) return existing.error();
    // Empty means the pair has no row at all, live or deleted, so the insert can't add a second
    // one.
    if (existing->Empty()) {
      auto inserted = tx.Exec(kInsertValue, {global_id, Value::ID(environment_id), Value::Text(value)});
      return inserted ? common::Failure() : inserted.error();
    }
    // Updates by row identifier, and serves live and deleted rows alike: on a live row, clearing
    // "deleted_at" changes nothing. The visibility is left as it was.
    auto revived = tx.Exec(kReviveValue, {Value::Text(value), Value::Text(existing->At(0, 0).value_or(""))});
    return revived ? common::Failure() : revived.error();
  });
  if (!failure) return {};
  // Any failure inside the transaction is turned into a new error that keeps only its text, so its
  // original type can't be recognised by callers. The ownership refusal above is returned before
  // this point and stays recognisable through `IsBelongsToFailure`.
  return common::NewError("unable to fetch exising global. error was :%s", failure.Text());
}

std::shared_ptr<PostgresEnvironmentVariableRepo> NewEnvironmentVariableRepo(
    std::shared_ptr<XBelongsToRepo> belongs_to_repo, db::Handle db) {
  return std::make_shared<PostgresEnvironmentVariableRepo>(std::move(belongs_to_repo), std::move(db));
}

}  // namespace corvantis::db::repos
