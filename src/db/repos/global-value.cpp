// The PostgreSQL global-value store: one value per global and environment, upserts reviving rows.

#include "db/repos/global-value.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "common/error.hpp"
#include "common/string.hpp"
#include "db/db-content.hpp"
#include "db/id-conds.hpp"
#include "db/query.hpp"

namespace corvantis::db::repos {
namespace {

using db::Cond;
using db::Set;
using pg::Value;

// Fills only what the caller supplies and leaves the row's other fields, such as its identifier,
// at their defaults. An absent visibility is settled here as true, for single and multiple inserts
// alike.
db::GlobalValue ToRow(const GlobalValueInput& input) {
  db::GlobalValue row;
  row.GlobalID = input.GlobalID;
  row.EnvironmentID = input.EnvironmentID;
  row.Value = input.Value;
  row.Visible = input.Visible.value_or(true);
  return row;
}

// A failed statement of an environment's value, for callers that show only what is safe: the
// database's own text, kept internal.
common::Failure StatementFailed(const common::Failure& cause) {
  // The cause goes in as an argument and not as the format, so a percent sign in the database's
  // text is not read as a placeholder.
  return common::NewError("%s", cause.Text());
}

}  // namespace

common::Result<db::GlobalValue> PostgresGlobalValueRepo::Add(const GlobalValueInput& input) const {
  auto inserted = db::ToModel(db_).Of<db::GlobalValue>().InsertMany({ToRow(input)});
  if (!inserted) return inserted.error();
  // Must stay ahead of front(), which is undefined on an empty list.
  if (inserted->empty()) return common::Errorf("could not add globalValue");
  return std::move(inserted->front());
}

// Works in three steps: collect the distinct environments, check them if asked, then build the
// rows while looking for repeated pairs. The insert comes last, so a refusal by either check
// leaves the table untouched.
common::Result<std::vector<db::GlobalValue>> PostgresGlobalValueRepo::AddMany(const types::ID& workspace_id,
                                                                               const std::vector<GlobalValueInput>& inputs,
                                                                               bool validate_environment,
                                                                               pg::Tx* tx) const {
  std::vector<types::ID> environments;
  for (const GlobalValueInput& input : inputs) {
    // Keeps the first occurrence of each environment: inputs for environments 7, 9 and 7 give the
    // list 7, 9.
    if (std::find(environments.begin(), environments.end(), input.EnvironmentID) == environments.end()) {
      environments.push_back(input.EnvironmentID);
    }
  }
  if (validate_environment) {
    if (common::Failure refused = belongs_to_->EnvironmentsBelongsToWorkspace(workspace_id, environments)) {
      return refused;
    }
  }
  std::vector<db::GlobalValue> rows;
  rows.reserve(inputs.size());
  for (std::size_t input_idx = 0; input_idx < inputs.size(); ++input_idx) {
    const GlobalValueInput& input = inputs[input_idx];
    // Compares each input with all the others, and both identifiers must match. For the pairs
    // (1,5), (1,6), (1,5) the first input already fails against the third, while (1,5) and (1,6)
    // alone pass. Without this the unique key would reject the insert with the database's own
    // error instead of this message.
    for (std::size_t other_idx = 0; other_idx < inputs.size(); ++other_idx) {
      if (other_idx != input_idx && inputs[other_idx].GlobalID == input.GlobalID &&
          inputs[other_idx].EnvironmentID == input.EnvironmentID) {
        return common::Errorf("there is a duplicate global value for environment: %s and global: %s",
                              input.EnvironmentID, input.GlobalID);
      }
    }
    rows.push_back(ToRow(input));
  }
  auto inserted = db::ToModel(db_, tx).Of<db::GlobalValue>().InsertMany(rows);
  if (!inserted) return inserted.error();
  if (inserted->empty()) return common::Errorf("could not add globalValues");
  return inserted;
}

common::Result<std::vector<db::GlobalValue>> PostgresGlobalValueRepo::ByEnvironmentIDs(
    const std::vector<types::ID>& environment_ids) const {
  return db::ToModel(db_).Of<db::GlobalValue>().Where(db::IDIn("environment_id", environment_ids)).Select();
}

common::Result<std::vector<db::GlobalValue>> PostgresGlobalValueRepo::ByGlobalIDs(
    const std::vector<types::ID>& global_ids) const {
  return db::ToModel(db_).Of<db::GlobalValue>().Where(db::IDIn("global_id", global_ids)).Select();
}

common::Failure PostgresGlobalValueRepo::DeleteByEnvironmentID(const types::ID& environment_id, pg::Tx* tx) const {
  auto deleted =
      db::ToModel(db_, tx).Of<db::GlobalValue>().Where(db::IDIs("environment_id", environment_id)).Delete();
  // Only the statement's success is looked at and the number of rows is dropped, which is why
  // deleting nothing succeeds.
  return deleted ? common::Failure() : deleted.error();
}

common::Failure PostgresGlobalValueRepo::DeleteByGlobalID(const types::ID& global_id, pg::Tx* tx) const {
  auto deleted = db::ToModel(db_, tx).Of<db::GlobalValue>().Where(db::IDIs("global_id", global_id)).Delete();
  return deleted ? common::Failure() : deleted.error();
}

common::Result<db::GlobalValue> PostgresGlobalValueRepo::Update(const types::ID& global_value_id,
                                                                const std::string& new_value) const {
  // Trimming happens before the value is bound, so "  a b " is stored as "a b". Add, AddMany and
  // the upsert below store their values untrimmed.
  auto updated = db::ToModel(db_)
                     .Of<db::GlobalValue>()
                     .Where(db::IDIs("id", global_value_id))
                     .UpdateSet({Set::Value("value", Value::Text(std::string(common::TrimBlanks(new_value))))});
  if (!updated) return common::Errorf("failed to update globalValue %s. Err was %w", global_value_id, updated.error());
  if (updated->Rows.empty()) return common::Errorf("could not update globalValue");
  return std::move(updated->Rows.front());
}

common::Failure PostgresGlobalValueRepo::UpdateEnvironmentValue(const types::ID& workspace_id,
                                                                const types::ID& global_id,
                                                                const repos::UpdateEnvironmentValue* update,
                                                                pg::Tx* tx) const {
  // A null or empty change ends here, before the ownership check and before a connection is
  // needed. An `Unset` that is present but false counts as given and passes this test.
  if (update == nullptr || (!update->Value && !update->Unset && !update->Visible)) return {};
  const common::Failure not_found =
      common::NewError({.type = common::ErrorTypeValidationEntityNotFound, .exposed = true}, "environment `%s` not found",
                       update->EnvironmentID);
  // Whatever the checker reports is replaced by the not-found failure, so the caller sees the same
  // message for each cause.
  if (belongs_to_->EnvironmentsBelongsToWorkspace(workspace_id, {update->EnvironmentID})) return not_found;

  // The model is built from `tx` alone and not from `db_`, so the executor has to be tested before
  // a statement is run.
  const db::Model model = db::ToModel(tx);
  if (model.Executor() == nullptr) return db::NoConnectionError();
  // Comes before the upsert, so a value or visibility sent along with a true `Unset` has no
  // effect.
  if (update->Unset.value_or(false)) {
    auto deleted = model.Of<db::GlobalValue>()
                       .Where(db::IDIs("global_id", global_id))
                       .Where(db::IDIs("environment_id", update->EnvironmentID))
                       .Delete();
    return deleted ? common::Failure() : StatementFailed(deleted.error());
  }
  // Reached with `Unset` false and nothing else. Going on would insert an empty value, or revive a
  // deleted row, for a change that asks for neither.
  if (!update->Value && !update->Visible) return {};

  // This row is stored as it stands when the pair has no row yet: a change of visibility alone
  // then creates an empty value, and a value alone creates a visible one. When the pair has a row,
  // the list of sets below decides what is taken from it.
  db::GlobalValue row;
  row.GlobalID = global_id;
  row.EnvironmentID = update->EnvironmentID;
  row.Value = update->Value.value_or("");
  row.Visible = update->Visible.value_or(true);
  // Lists only the fields the change gives, each taken from the row proposed for insertion. With
  // value "x" and no visibility, a hidden row gets "x" and stays hidden; setting both fields here
  // would make it visible again.
  std::vector<Set> sets;
  if (update->Value) sets.push_back(Set::Excluded("value"));
  if (update->Visible) sets.push_back(Set::Excluded("visible"));
  // Added whatever the change holds, so a soft-deleted row comes back to life on conflict.
  sets.push_back(Set::Null("deleted_at"));
  auto upserted = model.Of<db::GlobalValue>().Upsert(row, {"global_id", "environment_id"}, sets);
  if (!upserted) return db::IsErrNoRows(upserted.error()) ? not_found : StatementFailed(upserted.error());
  return {};
}

common::Failure PostgresGlobalValueRepo::UpdateEnvironmentValues(
    const types::ID& workspace_id, const types::ID& global_id,
    const std::vector<std::shared_ptr<repos::UpdateEnvironmentValue>>& updates, pg::Tx* tx) const {
  for (const auto& update : updates) {
    // A null entry is passed on as a null pointer, which counts as an empty change and is skipped.
    // Changes made before a failing one have already run on `tx`, so undoing them is left to
    // whoever owns the transaction.
    if (common::Failure failed = UpdateEnvironmentValue(workspace_id, global_id, update.get(), tx)) return failed;
  }
  return {};
}

std::shared_ptr<PostgresGlobalValueRepo> NewGlobalValueRepo(db::Handle db, std::shared_ptr<XBelongsToRepo> belongs_to) {
  return std::make_shared<PostgresGlobalValueRepo>(std::move(db), std::move(belongs_to));
}

}  // namespace corvantis::db::repos
