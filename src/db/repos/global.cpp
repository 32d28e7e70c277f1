// The PostgreSQL global store: globals added, batched, updated and unset, with their values.

#include "db/repos/global.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "common/error.hpp"
#include "common/json-writer.hpp"
#include "common/record-fields.hpp"
#include "common/rule-engine.hpp"
#include "db/db-content.hpp"
#include "db/id-conds.hpp"
#include "db/query.hpp"

namespace corvantis::db::repos {
namespace {

using db::Cond;
using db::Set;
using pg::Value;

// Both texts take the global's identifier and leave out the cause; the batch uses them for its
// per-operation errors.
constexpr const char* kUpdateFailed = "An internal error occured while trying to update the global with id '%s'";
constexpr const char* kDeleteFailed = "An internal error occured while trying to delete the global with id '%s'";

// Shared by UnsetGlobals and UpdateMany, which refuse a zero workspace before they touch the
// database.
common::Failure NoWorkspace() {
  return common::NewError(
      {.scope = common::ErrorScopeValidation, .type = common::ErrorTypeValidationInvalidInput, .exposed = true},
      "no workspace id was provided");
}

// The token list [{"type":"global","referenceId":<raw id>}] that a step's tokens contain when one
// of its placeholders refers to the global.
common::Result<std::string> GlobalTokenList(const types::ID& global_id) {
  common::JsonWriter writer;
  writer.BeginArray();
  writer.BeginObject();
  writer.Key("type");
  writer.String("global");
  writer.Key("referenceId");
  writer.String(global_id.Decode());
  writer.EndObject();
  writer.EndArray();
  return writer.Finish();
}

// Wraps one message as a list holding a single error, the form a batch reports for each operation.
// Refused operations and failed statements both go through it, so they carry the same scope and
// type.
std::shared_ptr<types::Errors> InvalidInput(std::string message) {
  auto error = std::make_shared<types::Error>();
  error->Scope = types::ErrorScope::VALIDATION;
  error->Type = types::ErrorType::VALIDATION_INVALID_INPUT;
  error->Message = std::move(message);
  auto errors = std::make_shared<types::Errors>();
  errors->Errors.emplace({std::move(error)});
  return errors;
}

bool Contains(const std::vector<types::ID>& ids, const types::ID& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Gives the numeric identifiers in record order for the array condition in ChangeGroup.
std::vector<std::int64_t> Ints(const std::vector<db::Global>& records) {
  std::vector<std::int64_t> ints;
  ints.reserve(records.size());
  for (const db::Global& record : records) ints.push_back(record.ID.Int());
  return ints;
}

}  // namespace

// Goes through AddMany with a list of one, so the same validation, defaults, transaction and
// environment checks apply to a single global.
common::Result<db::Global> PostgresGlobalRepo::Add(const types::ID& workspace_id, const AddGlobalInput& input) {
  auto added = AddMany(workspace_id, {input});
  if (!added) return added.error();
  if (added->empty()) return common::Errorf("missing data");
  return std::move(added->front());
}

// Looks up or creates one global per name, one at a time, so the result has the length and order
// of `names`. The first failure ends the loop, and rows created before it are left to the
// transaction to undo.
common::Result<std::vector<db::Global>> PostgresGlobalRepo::AddBlanks(const types::ID& workspace_id,
                                                                      const std::vector<std::string>& names,
                                                                      pg::Tx* tx) {
  std::vector<db::Global> found;
  found.reserve(names.size());
  for (const std::string& name : names) {
    db::Global blank;
    blank.WorkspaceID = workspace_id;
    blank.Name = name;
    blank.Type = "string";
    blank.Value = "-";
    blank.Visible = true;
    // Matches on name and workspace only. A global that already has the name is returned with its
    // own type and value, and the blank's fields matter only when a row has to be inserted.
    auto row = db::ToModel(tx)
                   .Of<db::Global>()
                   .Where(Cond::Eq("name", Value::Text(blank.Name)))
                   .Where(db::IDIs("workspace_id", blank.WorkspaceID))
                   .SelectOrInsert(blank);
    if (!row) return row.error();
    found.push_back(std::move(row->Record));
  }
  return found;
}

common::Result<std::vector<db::Global>> XGlobalRepo::AddMany(const types::ID& workspace_id,
                                                             const std::vector<AddGlobalInput>& input) {
  // The empty check stands for a commit with no extra condition.
  return AddMany(workspace_id, input, {});
}

common::Failure XGlobalRepo::UpdateMany(const types::ID& workspace_id,
                                        const std::vector<UpdatedGlobal>& updated_globals) {
  return UpdateMany(workspace_id, updated_globals, {});
}

// Validates the whole input first, then inserts the globals and their environment values in one
// transaction, so either both are stored or neither is.
common::Result<std::vector<db::Global>> PostgresGlobalRepo::AddMany(const types::ID& workspace_id,
                                                                    const std::vector<AddGlobalInput>& input,
                                                                    const pg::CommitCheck& check) {
  if (input.empty()) return common::Errorf("missing input");
  // Applies the rules from DescribeRecord to each entry. One bad entry, such as a name of two
  // characters where the minimum is three, refuses the whole list before a transaction is opened.
  if (common::Failure invalid = common::RuleEngine().ValidateVar(input, "dive")) return invalid;

  std::vector<db::Global> rows;
  rows.reserve(input.size());
  for (const AddGlobalInput& entry : input) {
    db::Global row;
    row.Name = entry.Name;
    // Types are stored in lower case, the form AddBlanks writes directly.
    row.Type = entry.Type.ToLower();
    row.Value = entry.DefaultValue;
    row.WorkspaceID = workspace_id;
    row.Visible = entry.Visible.value_or(true);
    row.TraceId = entry.TraceId;
    rows.push_back(std::move(row));
  }
  common::Failure failure = db::InTransaction(db_, [&](pg::Tx& tx) -> common::Failure {
    auto inserted = db::ToModel(db_, &tx).Of<db::Global>().InsertMany(rows);
    if (!inserted) return inserted.error();
    if (inserted->empty()) return common::Errorf("no record was added");
    // The loop below joins globals and environment values by index, so a missing row would attach
    // values to the wrong global.
    if (inserted->size() != rows.size()) return common::Errorf("mismatch error");
    std::vector<GlobalValueInput> values;
    // The same index names the same global in three lists: `input` holds its environments, `rows`
    // its trace and `inserted` its generated identifier. Two globals with two and one environments
    // give three values, the first two with the first global's identifier.
    for (std::size_t idx = 0; idx < rows.size(); ++idx) {
      (*inserted)[idx].TraceId = rows[idx].TraceId;
      for (const EnvironmentValues& environment : input[idx].Environments) {
        values.push_back(GlobalValueInput{(*inserted)[idx].ID, environment.EnvironmentID, environment.Value,
                                          environment.Visible.value_or(true)});
      }
    }
    // `rows` is captured by reference and becomes the method's result. The move has to follow the
    // loop, which still reads the traces from the old rows.
    rows = std::move(*inserted);
    // The value store's AddMany must not be given an empty list, so globals without environment
    // values finish here.
    if (values.empty()) return {};
    // Passing true makes the store check that the environments belong to the workspace. Its
    // failure is returned from the transaction body, so the globals just inserted are rolled back
    // too.
    auto added = global_value_repo_->AddMany(workspace_id, values, true, &tx);
    return added ? common::Failure() : added.error();
  }, check);
  if (failure) return failure;
  return rows;
}

namespace {

using GlobalOps = std::vector<std::shared_ptr<types::GlobalOp>>;

// What the ownership check says of the globals a batch names.
struct BatchOwnership {
  // The identifiers the check refused; operations on other globals of the same batch still run.
  std::vector<types::ID> foreign;
  // A check that could not be made at all leaves every named global unchecked; those requests
  // are refused rather than run unchecked, the adds still run.
  bool unchecked = false;
};

// The operations of a batch that passed the refusals, by kind, each with its place in the batch.
struct BatchPlan {
  // Indexes into the batch's operations, not global identifiers. A batch of update, add, unset,
  // add gives `updates` 0 and `add_positions` 1, 3.
  std::vector<std::size_t> updates;
  // These records hold just the identifier and the trace until ChangeGroup fills them from the
  // changed rows.
  std::vector<db::Global> unsets;
  // Each identifier once, for the query that counts environment values.
  std::vector<types::ID> unset_ids;
  // Leads from a global back to its place in the batch, since the unsets are later split into two
  // groups and their order no longer tells it.
  std::map<types::ID, std::size_t> unset_position;
  // Runs parallel to `add_positions`: the entry at one index came from the operation at the
  // position stored under the same index. Both must be appended together.
  std::vector<db::Global> adds;
  std::vector<std::size_t> add_positions;
};

// The distinct global identifiers other than "" and "0" the operations name, in order.
std::vector<types::ID> NamedGlobals(const GlobalOps& operations) {
  std::vector<types::ID> named;
  for (const auto& op : operations) {
    // Null operations are passed over here and refused later by Refusal. Identifiers 5, 0, 5, 8
    // give 5, 8.
    if (op != nullptr && op->GlobalID && !op->GlobalID->IsZero() && !Contains(named, *op->GlobalID)) {
      named.push_back(*op->GlobalID);
    }
  }
  return named;
}

// Asks once for all named globals and sorts the answer into three cases: all owned, some foreign,
// or not checkable.
BatchOwnership CheckOwnership(const XBelongsToRepo& belongs_to, const types::ID& workspace_id,
                              const std::vector<types::ID>& named) {
  BatchOwnership ownership;
  // A batch of adds alone names no stored global, so it needs no check and gets an empty result.
  if (named.empty()) return ownership;
  if (common::Failure refused = belongs_to.GlobalsBelongToWorkspace(workspace_id, named)) {
    // The conversion wraps any failure, so only the test tells a refusal from a failed read.
    if (belongs_to.IsBelongsToError(refused)) {
      ownership.foreign = belongs_to.ToBelongsToError(refused)->IDs();
    } else {
      ownership.unchecked = true;
    }
  }
  return ownership;
}

// An absent or zero identifier means the operation, unless it is an unset, adds a new global.
bool NamesStoredGlobal(const types::GlobalOp& op) { return op.GlobalID && !op.GlobalID->IsZero(); }

// The refusal of the operation at `idx` before anything is written; null when it may run.
std::shared_ptr<types::Errors> Refusal(const types::GlobalOp* op, std::size_t idx, const BatchOwnership& ownership) {
  // The message format takes a signed 64-bit number, so the index is converted once for the
  // messages below.
  const auto position = static_cast<std::int64_t>(idx);
  // Has to come first, because the tests after it read through the pointer.
  if (op == nullptr) return InvalidInput(common::Sprintf("missing input at index %d", position));
  const bool unset = op->Unset.value_or(false);
  if (op->GlobalID && Contains(ownership.foreign, *op->GlobalID)) {
    return InvalidInput(common::Sprintf(
        "global with id '%s' does not exist or you do not have sufficient permission to access this record.",
        *op->GlobalID));
  }
  // Catches only operations on stored globals, so adds pass even when ownership could not be
  // checked.
  if (ownership.unchecked && NamesStoredGlobal(*op)) {
    return InvalidInput(common::Sprintf(unset ? kDeleteFailed : kUpdateFailed, *op->GlobalID));
  }
  if (unset && !op->GlobalID) {
    return InvalidInput(common::Sprintf(
        "to delete a global, you must provide a value for 'globalId' field. entry at index '%d' has missing "
        "'globalId'",
        position));
  }
  // An update may leave the name out, an add may not. AddedGlobal depends on this test, as it
  // reads the name without checking that it is present.
  if (!unset && !NamesStoredGlobal(*op) && (!op->Name || op->Name->empty())) {
    return InvalidInput(common::Sprintf(
        "to add a global, you must provide a name. entry at index '%d' has missing name", position));
  }
  return nullptr;
}

// Must be given an operation that passed Refusal, which guarantees the name. Fields left out take
// defaults: empty value, string type, visible and empty trace.
db::Global AddedGlobal(const types::ID& workspace_id, const types::GlobalOp& op) {
  db::Global record;
  record.WorkspaceID = workspace_id;
  record.Name = *op.Name;
  record.Value = op.Value.value_or("");
  record.Type = op.Type.value_or(types::GlobalType(types::GlobalType::STRING)).ToLower();
  record.Visible = op.Visible.value_or(true);
  record.TraceId = op.TraceID.value_or("");
  return record;
}

// Sorts the operations into updates, unsets and adds; a refused operation gets its error instead.
BatchPlan PlanBatch(const types::ID& workspace_id, const GlobalOps& operations, const BatchOwnership& ownership,
                    std::vector<std::shared_ptr<types::Errors>>& errors) {
  BatchPlan plan;
  for (std::size_t idx = 0; idx < operations.size(); ++idx) {
    // A refused operation gets its error and no place in the plan, so the later steps never see it
    // and cannot overwrite the error.
    if (auto refused = Refusal(operations[idx].get(), idx, ownership)) {
      errors[idx] = std::move(refused);
      continue;
    }
    const types::GlobalOp& op = *operations[idx];
    // Tested before the identifier, since an unset names a stored global too and would otherwise
    // be taken for an update. Its name, type, value and visibility are ignored.
    if (op.Unset.value_or(false)) {
      db::Global record;
      record.ID = *op.GlobalID;
      record.TraceId = op.TraceID.value_or("");
      plan.unsets.push_back(std::move(record));
      plan.unset_position[*op.GlobalID] = idx;
      if (!Contains(plan.unset_ids, *op.GlobalID)) plan.unset_ids.push_back(*op.GlobalID);
    } else if (NamesStoredGlobal(op)) {
      plan.updates.push_back(idx);
    } else {
      plan.adds.push_back(AddedGlobal(workspace_id, op));
      // Appended in step with `adds`, so that RunAdds can put each row back at its operation's
      // place.
      plan.add_positions.push_back(idx);
    }
  }
  return plan;
}

// Each update on its own, in batch order.
void RunUpdates(XGlobalRepo& globals, const types::ID& workspace_id, const GlobalOps& operations,
                const std::vector<std::size_t>& positions, GlobalBatchResult& result) {
  // No transaction spans the updates, so one that fails gets its own error and leaves the others
  // in effect.
  for (std::size_t idx : positions) {
    const types::GlobalOp& op = *operations[idx];
    UpdateGlobalInput changes;
    // UpdateGlobal reads an empty name as unchanged, so a missing name can be passed as "". The
    // other fields stay optional and keep absent apart from empty.
    changes.Name = op.Name.value_or("");
    changes.Type = op.Type;
    changes.DefaultValue = op.Value;
    changes.Visible = op.Visible;
    // The null transaction makes the update run on the store's own handle. An operation with an
    // identifier and no changes gives back the stored row.
    auto changed = globals.UpdateGlobal(workspace_id, *op.GlobalID, changes, nullptr);
    if (!changed) {
      result.second[idx] = InvalidInput(common::Sprintf(kUpdateFailed, *op.GlobalID));
      continue;
    }
    // The trace comes from the request and is put on the row here, so the caller can match results
    // to what it sent.
    changed->TraceId = op.TraceID.value_or("");
    result.first[idx] = std::make_shared<db::Global>(std::move(*changed));
  }
}

using GroupChange = std::function<common::Result<Changed<std::vector<db::Global>>>(db::Query<db::Global>&)>;

// Runs `change` on the group's globals in one statement; a record whose global matched no row
// comes back as it was.
void ChangeGroup(const db::Handle& db, const types::ID& workspace_id, std::vector<db::Global>& group,
                 const std::map<types::ID, std::size_t>& positions, const GroupChange& change,
                 GlobalBatchResult& result) {
  // Avoids a statement with an empty identifier list when all unsets fell into the other group.
  if (group.empty()) return;
  // The workspace condition is kept beside the identifiers, so the statement cannot touch a row of
  // another workspace. The query is handed to `change`, which decides between a delete and an
  // update.
  auto query = db::ToModel(db)
                   .Of<db::Global>()
                   .Where(Cond::In("id", Value::IntArray(Ints(group))))
                   .Where(db::IDIs("workspace_id", workspace_id));
  auto changed = change(query);
  for (db::Global& record : group) {
    // at() throws for an unknown key; PlanBatch stores a position for each unset it plans, so the
    // lookup finds one.
    const std::size_t idx = positions.at(record.ID);
    // The group shares one statement, so its failure is reported on each record of the group.
    if (!changed) {
      result.second[idx] = InvalidInput(common::Sprintf(kDeleteFailed, record.ID));
      continue;
    }
    for (const db::Global& row : changed->Rows) {
      if (row.ID.Int() == record.ID.Int()) {
        // The trace has to be taken out before the row overwrites the record, then put back, or
        // the request's trace would be lost.
        std::string trace = std::move(record.TraceId);
        record = row;
        record.TraceId = std::move(trace);
        break;
      }
    }
    result.first[idx] = std::make_shared<db::Global>(record);
  }
}

// Deletes the unset globals no environment overrides; those an environment overrides keep their
// row with an empty, visible value.
void RunUnsets(const db::Handle& db, const XEnvironmentVariableRepo& environment_variables,
               const types::ID& workspace_id, BatchPlan& plan, GlobalBatchResult& result) {
  // Splits the unsets by whether environments hold values for the global, then runs one statement
  // per group. The two statements are independent: if one fails, the other's changes stay.
  if (plan.unsets.empty()) return;
  auto counts = environment_variables.OverwritesByGlobalIDs(plan.unset_ids, std::nullopt);
  // Without the counts there is no telling which globals may be deleted, so all unsets fail and
  // nothing is written.
  if (!counts) {
    for (const db::Global& record : plan.unsets) {
      result.second[plan.unset_position.at(record.ID)] = InvalidInput(common::Sprintf(kDeleteFailed, record.ID));
    }
    return;
  }
  std::vector<db::Global> reset_group;
  std::vector<db::Global> delete_group;
  for (db::Global& record : plan.unsets) {
    // A global with no entry in the counts is treated like one with a count of zero. With counts
    // of 2 for global 7 and 0 for global 9, unsetting 7, 8 and 9 resets 7 and deletes 8 and 9.
    const bool has_values = std::any_of(counts->begin(), counts->end(), [&](const GlobalStat& stat) {
      return stat.GlobalID == record.ID.Int() && stat.EnvironmentValuesCount > 0;
    });
    (has_values ? reset_group : delete_group).push_back(std::move(record));
  }
  ChangeGroup(db, workspace_id, delete_group, plan.unset_position,
              [](db::Query<db::Global>& query) { return query.Delete(); }, result);
  ChangeGroup(
      db, workspace_id, reset_group, plan.unset_position,
      [](db::Query<db::Global>& query) {
        return query.UpdateSet({Set::Value("value", Value::Text("")), Set::Value("visible", Value::Bool(true))});
      },
      result);
}

// The adds in one statement; each keeps its operation's trace.
void RunAdds(const db::Handle& db, const BatchPlan& plan, GlobalBatchResult& result) {
  if (plan.adds.empty()) return;
  auto inserted = db::ToModel(db).Of<db::Global>().InsertMany(plan.adds);
  for (std::size_t add_idx = 0; add_idx < plan.adds.size(); ++add_idx) {
    const std::size_t idx = plan.add_positions[add_idx];
    // A failed insert marks each add as failed. Should fewer rows come back than were sent, only
    // those past the end fail: with three adds and two rows, the third gets the error.
    if (!inserted || add_idx >= inserted->size()) {
      result.second[idx] = InvalidInput(common::Sprintf(
          "An internal error occured while trying to add the global at index '%d'", static_cast<std::int64_t>(idx)));
      continue;
    }
    // Rows are matched to adds by position, so this relies on the insert returning them in the
    // order given.
    db::Global row = (*inserted)[add_idx];
    row.TraceId = plan.adds[add_idx].TraceId;
    result.first[idx] = std::make_shared<db::Global>(std::move(row));
  }
}

}  // namespace

// Checks ownership, plans, then runs updates, unsets and adds in that order, whatever their order
// in the batch. Failures are reported per operation, so part of a batch can succeed.
GlobalBatchResult PostgresGlobalRepo::Batch(const types::ID& workspace_id, const GlobalOps& operations) {
  // Both lists start with one null per operation and are written by index. In a batch of an add
  // and an update, the update runs first, yet the add's outcome still lands at index 0.
  GlobalBatchResult result{std::vector<std::shared_ptr<db::Global>>(operations.size()),
                           std::vector<std::shared_ptr<types::Errors>>(operations.size())};
  // Has to be known before planning, because Refusal uses it to keep foreign and unchecked globals
  // out of the plan.
  const BatchOwnership ownership = CheckOwnership(*belongs_to_, workspace_id, NamedGlobals(operations));
  BatchPlan plan = PlanBatch(workspace_id, operations, ownership, result.second);
  RunUpdates(*this, workspace_id, operations, plan.updates, result);
  RunUnsets(db_, *environment_variable_repo_, workspace_id, plan, result);
  RunAdds(db_, plan, result);
  return result;
}

common::Result<std::vector<db::Global>> PostgresGlobalRepo::ByGlobalIDs(const std::vector<types::ID>& global_ids) {
  return db::ToModel(db_).Of<db::Global>().Where(db::IDIn("id", global_ids)).Select();
}

common::Result<std::vector<db::Global>> PostgresGlobalRepo::ByParams(const GlobalsByParamsInput& params) {
  auto query = db::ToModel(db_).Of<db::Global>();
  // A zero identifier adds no condition. Given both, a global is found only if it lies in that
  // workspace; given neither, the select has no filter of its own.
  if (!params.GlobalID.IsZero()) query.Where(db::IDIs("id", params.GlobalID));
  if (!params.WorkspaceID.IsZero()) query.Where(db::IDIs("workspace_id", params.WorkspaceID));
  return query.Select();
}

common::Result<std::vector<db::Global>> PostgresGlobalRepo::ByWorkspaceID(const types::ID& workspace_id) {
  return db::ToModel(db_).Of<db::Global>().Where(db::IDIs("workspace_id", workspace_id)).Select();
}

// Counts the requests that use the global, deletes its environment values and then the global
// itself, all in one transaction. Gives back the identifier it was called with.
common::Result<types::ID> PostgresGlobalRepo::Delete(const types::ID& workspace_id, const types::ID& global_id) {
  common::Failure failure = db::InTransaction(db_, [&](pg::Tx& tx) -> common::Failure {
    auto tokens = GlobalTokenList(global_id);
    if (!tokens) return tokens.error();
    // Counts on the same transaction as the deletes and only among the workspace's own requests.
    auto users = db::ToModel(db_, &tx)
                     .Of<db::Request>()
                     .Where(db::IDIs("workspace_id", workspace_id))
                     .Where(Cond::JsonContains("tokens", Value::Json(std::move(*tokens))))
                     .Count();
    if (!users) return users.error();
    // A single use is enough to refuse, before anything has been deleted.
    if (*users > 0) return common::Errorf("global %s is in use by %d tests", global_id, *users);
    if (common::Failure failed = global_value_repo_->DeleteByGlobalID(global_id, &tx)) return failed;
    auto deleted = db::ToModel(db_, &tx)
                       .Of<db::Global>()
                       .Where(db::IDIs("id", global_id))
                       .Where(db::IDIs("workspace_id", workspace_id))
                       .Delete();
    if (!deleted) return deleted.error();
    // A global that is missing or belongs to another workspace matches no row. Making that a
    // failure rolls back the deletion of its values, which ran without a workspace condition.
    if (deleted->Count == 0) return common::Errorf("couldn't delete global %s", global_id);
    return {};
  });
  if (failure) return failure;
  return global_id;
}

common::Failure PostgresGlobalRepo::UnsetGlobals(const types::ID& workspace_id, const UnsetGlobalsInput& input) {
  if (workspace_id.IsZero()) return NoWorkspace();
  // Without this flag the call succeeds and changes nothing, but the workspace identifier is still
  // required.
  if (!input.UnsetWorkspaceValues) return {};
  // Empties the value and keeps the rows with their names and visibility. Values set per
  // environment are not touched.
  auto cleared = db::ToModel(db_)
                     .Of<db::Global>()
                     .Where(db::IDIs("workspace_id", workspace_id))
                     .UpdateSet({Set::Value("value", Value::Text(""))});
  if (!cleared) {
    return common::NewError("unable to update workspace-scoped global values. error was: %s", cleared.error().Text());
  }
  return {};
}

common::Result<db::Global> PostgresGlobalRepo::Update(const types::ID& workspace_id, const types::ID& global_id,
                                                      const UpdateGlobalInput* updates) {
  if (updates == nullptr) {
    return common::Errorf("please provide the updates to commence the procedure for updating global %s", global_id);
  }
  // Declared outside the transaction body so the changed row outlives it; it is returned only when
  // the transaction succeeded.
  db::Global updated;
  common::Failure failure = db::InTransaction(db_, [&](pg::Tx& tx) -> common::Failure {
    // Runs on the open transaction, so the change to the global and those to its environment
    // values stand or fall together. A failure in the step that follows undoes this one.
    auto changed = UpdateGlobal(workspace_id, global_id, *updates, &tx);
    if (!changed) return changed.error();
    updated = std::move(*changed);
    return global_value_repo_->UpdateEnvironmentValues(workspace_id, global_id, updates->Environments, &tx);
  });
  if (failure) return failure;
  return updated;
}

// Serves both Update, which passes its transaction, and the batch, which passes none. Only the
// global's own fields are handled; the environment changes in `update` are left to Update.
common::Result<db::Global> PostgresGlobalRepo::UpdateGlobal(const types::ID& workspace_id, const types::ID& global_id,
                                                            const UpdateGlobalInput& update, pg::Tx* tx) {
  const common::Failure not_found =
      common::NewError({.type = common::ErrorTypeValidationEntityNotFound, .exposed = true},
                       "could not find a global with id `%s` to update", global_id);
  auto query = db::ToModel(db_, tx)
                   .Of<db::Global>()
                   .Where(db::IDIs("workspace_id", workspace_id))
                   .Where(db::IDIs("id", global_id));
  // With nothing to set, an update statement would have no assignments, so the row is read
  // instead. This is the path of an Update that changes environment values only, and it still
  // reports a global that does not exist.
  if (update.Name.empty() && !update.Type && !update.DefaultValue && !update.Visible) {
    auto row = query.SelectOne();
    if (!row) return db::IsErrNoRows(row.error()) ? not_found : row.error();
    return row;
  }
  if (common::Failure invalid = common::RuleEngine().ValidateStruct(update)) return invalid;
  std::vector<Set> sets;
  // An empty name means unchanged, while a value that is present but empty is written. A change
  // with name "" and value "" keeps the name and clears the value.
  if (!update.Name.empty()) sets.push_back(Set::Value("name", Value::Text(update.Name)));
  if (update.Type) sets.push_back(Set::Value("type", Value::Text(update.Type->ToLower())));
  if (update.DefaultValue) sets.push_back(Set::Value("value", Value::Text(*update.DefaultValue)));
  if (update.Visible) sets.push_back(Set::Value("visible", Value::Bool(*update.Visible)));
  auto changed = query.UpdateSet(sets);
  if (!changed) return db::IsErrNoRows(changed.error()) ? not_found : changed.error();
  // The conditions include the workspace, so a global of another workspace ends here with the same
  // message as one that does not exist.
  if (changed->Count == 0 || changed->Rows.empty()) return not_found;
  return std::move(changed->Rows.front());
}

common::Failure PostgresGlobalRepo::UpdateMany(const types::ID& workspace_id,
                                               const std::vector<UpdatedGlobal>& updated_globals,
                                               const pg::CommitCheck& check) {
  if (workspace_id.IsZero()) return NoWorkspace();
  // No updates is a success, decided before a database is needed.
  if (updated_globals.empty()) return {};
  // Without a database no transaction is opened, so there is no failed one to report.
  if (db_ == nullptr) return db::NoConnectionError();
  std::vector<db::Global> records;
  records.reserve(updated_globals.size());
  for (const UpdatedGlobal& entry : updated_globals) {
    db::Global record;
    record.ID = entry.GlobalID;
    record.WorkspaceID = workspace_id;
    record.Name = entry.Name;
    record.Type = entry.Type.ToLower();
    record.Value = entry.Value;
    record.Visible = entry.Visible;
    records.push_back(std::move(record));
  }
  // One transaction covers the whole list: the first failing statement ends the loop and the
  // updates before it are rolled back.
  common::Failure failure = db::InTransaction(db_, [&](pg::Tx& tx) -> common::Failure {
    for (const db::Global& record : records) {
      auto changed = db::ToModel(db_, &tx)
                         .Of<db::Global>()
                         .Where(db::IDIs("id", record.ID))
                         .Where(db::IDIs("workspace_id", workspace_id))
                         .UpdateSet({Set::Value("value", Value::Text(record.Value)),
                                     Set::Value("visible", Value::Bool(record.Visible))});
      if (!changed) return changed.error();
    }
    return {};
  }, check);
  // Replaces the failure with one that carries only its text behind a fixed prefix, whether it
  // came from a statement or from the transaction itself.
  if (failure) return common::NewError("unable to update globals. error was: %s", failure.Text());
  return {};
}

std::shared_ptr<PostgresGlobalRepo> NewGlobalRepo(db::Handle db, std::shared_ptr<XGlobalValueRepo> global_value_repo,
                                                  std::shared_ptr<XBelongsToRepo> belongs_to,
                                                  std::shared_ptr<XEnvironmentVariableRepo> environment_variable_repo) {
  return std::make_shared<PostgresGlobalRepo>(std::move(db), std::move(global_value_repo), std::move(belongs_to),
                                              std::move(environment_variable_repo));
}

// Holds the rules AddMany applies through the rule engine: a name of 3 to 50 characters and a
// type. The default value and the environments carry no rule here.
void DescribeRecord(common::RecordFields& fields, const AddGlobalInput& input) {
  fields.Record("AddGlobalInput")
      .Field("Name", "name", "required,min=3,max=50", input.Name)
      .Field("Type", "type", "required", input.Type);
}

// The same length limits, but an empty name passes, as UpdateGlobal takes it to mean that the name
// stays.
void DescribeRecord(common::RecordFields& fields, const UpdateGlobalInput& input) {
  fields.Record("UpdateGlobalInput").Field("Name", "name", "omitempty,min=3,max=50", input.Name);
}

}  // namespace corvantis::db::repos
