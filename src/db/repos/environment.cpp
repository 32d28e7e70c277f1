// The PostgreSQL environment store: environments with their settings, authentication and values.

#include "db/repos/environment.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/record-fields.hpp"
#include "common/validators.hpp"
#include "db/db-content.hpp"
#include "db/id-conds.hpp"
#include "db/query.hpp"

namespace corvantis::db::repos {
namespace {

using db::Cond;
using db::Set;
using pg::Value;

// Add and Update share this check and the next, but act differently on a value that fails. Add
// stores NOT_SET in its place, while Update writes no column and so keeps what is stored.
bool IsFollowRedirects(const types::FollowRedirects& value) { return value.IsValid(); }
bool IsHistory(const types::HistoryBehaviour& value) { return value.IsValid(); }

// The columns an update sets: each field given, except a redirect setting or history behaviour
// outside its kind and a redirect count below 1; a new authentication replaces the settings whole.
common::Result<std::vector<Set>> ColumnChanges(const UpdateEnvironmentInput& updates,
                                               const std::shared_ptr<AuthenticationRepo>& authentication_repo) {
  // Stays empty when no given field passes its check. WriteColumns takes that as a request to read
  // the row, so an empty list is a normal result here and not a failure.
  std::vector<Set> sets;
  if (updates.Name) sets.push_back(Set::Value("name", Value::Text(*updates.Name)));
  // Lower case as in AddEnvironmentInputToEnvironment, so a type is stored in the same form
  // whether it came by insert or by update.
  if (updates.Type) sets.push_back(Set::Value("type", Value::Text(updates.Type->ToLower())));
  if (updates.SSLVerification) {
    sets.push_back(Set::Value("ssl_verification", Value::Text(updates.SSLVerification->String())));
  }
  if (updates.FollowRedirects && IsFollowRedirects(*updates.FollowRedirects)) {
    sets.push_back(Set::Value("follow_redirects", Value::Text(updates.FollowRedirects->String())));
  }
  // A given 0 or -3 adds no change and the stored count stays; 1 is the lowest count written. The
  // insert path turns the same 0 or -3 into a stored 0.
  if (updates.MaxRedirects && *updates.MaxRedirects >= 1) {
    sets.push_back(Set::Value("max_redirects", Value::Int(*updates.MaxRedirects)));
  }
  if (updates.History && IsHistory(*updates.History)) {
    sets.push_back(Set::Value("history", Value::Text(updates.History->String())));
  }
  // There is no lower bound here, unlike the redirect count: a given 0 is written and replaces the
  // stored timeout.
  if (updates.Timeout) sets.push_back(Set::Value("timeout", Value::Float(*updates.Timeout)));
  if (updates.Authentication) {
    db::EnvironmentSettings settings;
    settings.Authentication = authentication_repo->ToAuthentication(updates.Authentication.get());
    auto json = db::ToColumnJson(settings);
    // The one way this function fails. Update calls it before opening its transaction, so nothing
    // has been written by then.
    if (!json) return json.error();
    sets.push_back(Set::Value("settings", Value::Json(std::move(*json))));
  }
  return sets;
}

// The environment's row once `sets` are written through `model`; with nothing to set, the row as
// it is. A missing row fails either way.
common::Result<db::Environment> WriteColumns(const db::Model& model, const types::ID& workspace_id,
                                             const types::ID& environment_id, const std::vector<Set>& sets) {
  // The model decides the connection. Update passes one bound to its transaction, so both the read
  // and the write below take part in it.
  auto query = model.Of<db::Environment>();
  // Both conditions are needed: an environment of another workspace matches no row and is treated
  // as missing.
  query.Where(db::IDIs("id", environment_id)).Where(db::IDIs("workspace_id", workspace_id));
  // An SQL UPDATE needs at least one column to set. An update that carries nothing but global
  // values arrives here with an empty list, and its caller still needs the row to return.
  if (sets.empty()) {
    auto read = query.SelectOne();
    if (!read) return common::Errorf("failed to update environment %s. Err was %w", environment_id, read.error());
    return read;
  }
  auto updated = query.UpdateSet(sets);
  if (!updated) return common::Errorf("failed to update environment %s. Err was %w", environment_id, updated.error());
  // An update that matches no row is no database error, so the empty result has to be caught here,
  // before front() is used.
  if (updated->Rows.empty()) return common::Errorf("cannot find a environment with id of %s", environment_id);
  return std::move(updated->Rows.front());
}

// The changes of the environment's variables that `values` ask for, to run on `tx`.
ProcessEnvironmentVariablesParams VariableChanges(const types::ID& workspace_id, const types::ID& environment_id,
                                                  const std::vector<UpdateGlobalValues>& values, pg::Tx& tx) {
  ProcessEnvironmentVariablesParams params;
  params.WorkspaceID = workspace_id;
  params.EnvironmentID = environment_id;
  // Ties the variable changes to the environment's own write, so that both are kept or undone
  // together. The pointer is borrowed: the parameters must not be used after the transaction ends.
  params.Tx = &tx;
  for (const UpdateGlobalValues& value : values) {
    // The input order is kept because the operations are applied in order; with two changes of one
    // global, the later one acts on the result of the earlier. The returned reference is to a
    // temporary, which push_back copies before it goes away.
    params.Operations.push_back(EnvironmentVariableOperation().FromUpdateGlobalValues(value));
  }
  return params;
}

}  // namespace

common::Result<db::Environment> PostgresEnvironmentRepo::Add(const types::ID& workspace_id,
                                                             const AddEnvironmentInput* input) const {
  if (input == nullptr) {
    return common::Errorf("please provide the input to commence the procedure for adding an environment");
  }
  // A Failure tests true when something went wrong, so this pattern returns on refusal and an
  // empty Failure means success.
  if (common::Failure refused = common::Validator().ValidateStruct(*input)) return refused;

  // The values are copied with a blank environment identifier, since the new environment has none
  // until its row is inserted. The second list holds each global once for the ownership check:
  // values for globals 7, 7 and 9 give three values but the globals 7 and 9. Null entries are
  // dropped from both.
  std::vector<GlobalValueInput> values;
  std::vector<types::ID> globals;
  if (input->GlobalValues) {
    for (const std::shared_ptr<GlobalValueInput>& value : *input->GlobalValues) {
      if (value == nullptr) continue;
      values.push_back(GlobalValueInput{value->GlobalID, types::ID(), value->Value, value->Visible});
      if (std::find(globals.begin(), globals.end(), value->GlobalID) == globals.end()) globals.push_back(value->GlobalID);
    }
  }
  // The values name globals the client chose; a global of another workspace would hand out its
  // name and default value with this environment.
  if (!globals.empty()) {
    if (common::Failure refused = belongs_to_repo_->GlobalsBelongToWorkspace(workspace_id, globals)) return refused;
  }

  db::Environment row = AddEnvironmentInputToEnvironment(workspace_id, *input);
  common::Failure failure = db::InTransaction(db_, [&](pg::Tx& tx) -> common::Failure {
    auto inserted = db::ToModel(db_, &tx).Of<db::Environment>().InsertMany({row});
    if (!inserted) return inserted.error();
    if (inserted->empty()) return common::Errorf("could not add %s environment", input->Name);
    // The row is replaced by the one the database gave back, which carries the new identifier. The
    // values need it, so this must come before the loop below.
    row = std::move(inserted->front());
    if (values.empty()) return {};
    for (GlobalValueInput& value : values) value.EnvironmentID = row.ID;
    // Runs on the same transaction, because the new environment is not yet committed. A failure
    // returned from here also undoes the insert of the environment.
    auto added = global_value_repo_->AddMany(workspace_id, values, false, &tx);
    return added ? common::Failure() : added.error();
  });
  if (failure) return failure;
  // Completion works in place and returns a reference to the local row; the move carries that row
  // into the result instead of copying it.
  return std::move(toEnvironment(row));
}

db::Environment PostgresEnvironmentRepo::AddEnvironmentInputToEnvironment(const types::ID& workspace_id,
                                                                          const AddEnvironmentInput& input) const {
  db::Environment row;
  row.Name = input.Name;
  row.WorkspaceID = workspace_id;
  row.Type = input.Type.ToLower();
  // An absent timeout and a given 0 are stored alike and cannot be told apart afterwards.
  row.Timeout = input.Timeout.value_or(0);
  row.Settings.Authentication = authentication_repo_->ToAuthentication(input.Authentication.get());
  row.SSLVerification = input.SSLVerification.value_or(types::SSLVerification(types::SSLVerification::NOT_SET));
  row.FollowRedirects = input.FollowRedirects && IsFollowRedirects(*input.FollowRedirects)
                            ? *input.FollowRedirects
                            : types::FollowRedirects(types::FollowRedirects::NOT_SET);
  row.MaxRedirects = input.MaxRedirects && *input.MaxRedirects >= 1 ? *input.MaxRedirects : 0;
  row.History = input.History && IsHistory(*input.History) ? *input.History
                                                           : types::HistoryBehaviour(types::HistoryBehaviour::NOT_SET);
  return row;
}

std::pair<std::vector<std::shared_ptr<db::Environment>>, std::vector<common::Failure>>
PostgresEnvironmentRepo::ByEnvironmentIDs(const std::vector<types::ID>& environment_ids) const {
  // Both lists are sized up front and share their positions with the requested identifiers. After
  // a successful read, each position holds either a row or a failure, not both.
  std::vector<std::shared_ptr<db::Environment>> found(environment_ids.size());
  std::vector<common::Failure> failures(environment_ids.size());
  auto rows =
      db::ToModel(db_).Of<db::Environment>().Where(db::IDIn("id", environment_ids)).Select();
  if (!rows) {
    std::fill(failures.begin(), failures.end(), rows.error());
    // The row list is empty here while the failure list keeps its full length, so a caller has to
    // look at the failure of a position before indexing the rows.
    return {{}, std::move(failures)};
  }
  std::vector<std::shared_ptr<db::Environment>> completed;
  for (db::Environment& row : *rows) completed.push_back(std::make_shared<db::Environment>(std::move(toEnvironment(row))));
  // The database may return rows in another order and gives a repeated identifier one row, so each
  // position is matched by identifier. For 5, 9, 5 the first and third positions point to the same
  // object, and a change through one shows in the other.
  for (std::size_t id_idx = 0; id_idx < environment_ids.size(); ++id_idx) {
    for (const auto& row : completed) {
      if (row->ID == environment_ids[id_idx]) {
        found[id_idx] = row;
        break;
      }
    }
    if (found[id_idx] == nullptr) {
      failures[id_idx] = common::Errorf("cannot find an environment with id of %s", environment_ids[id_idx]);
    }
  }
  return {std::move(found), std::move(failures)};
}

common::Result<std::vector<db::Environment>> PostgresEnvironmentRepo::ByParams(
    const EnvironmentsByParamsInput& params) const {
  auto query = db::ToModel(db_).Of<db::Environment>();
  // The conditions add up: identifier 4 together with the list 5, 6 finds nothing. With all three
  // left blank there is no condition, so environments of every workspace are read. A caller whose
  // list turns out empty therefore gets an unfiltered result, not an empty one.
  if (!params.EnvironmentID.IsZero()) query.Where(db::IDIs("id", params.EnvironmentID));
  if (!params.WorkspaceID.IsZero()) query.Where(db::IDIs("workspace_id", params.WorkspaceID));
  if (!params.EnvironmentIDs.empty()) query.Where(db::IDIn("id", params.EnvironmentIDs));
  // The dotted path loads two levels, the values of each environment and the global behind each
  // value.
  if (params.IncludeGlobalValues) query.Relation("GlobalValues.Global");
  auto rows = query.Select();
  if (!rows) return rows.error();
  return std::move(toEnvironments(*rows));
}

common::Result<std::vector<db::Environment>> PostgresEnvironmentRepo::ByWorkspaceID(
    const types::ID& workspace_id) const {
  auto rows =
      db::ToModel(db_).Of<db::Environment>().Where(db::IDIs("workspace_id", workspace_id)).Select();
  if (!rows) return rows.error();
  return std::move(toEnvironments(*rows));
}

common::Failure PostgresEnvironmentRepo::Delete(const types::ID& environment_id) const {
  return db::InTransaction(db_, [&](pg::Tx& tx) -> common::Failure {
    // The values go first, inside the transaction, before it is known whether the environment
    // exists.
    if (common::Failure failed = global_value_repo_->DeleteByEnvironmentID(environment_id, &tx)) return failed;
    auto deleted =
        db::ToModel(db_, &tx).Of<db::Environment>().Where(db::IDIs("id", environment_id)).Delete();
    if (!deleted) return deleted.error();
    // Matching no row is no database error, so it is turned into a failure here, which rolls back
    // the deletion of the values above. Deleting the same environment twice thus fails the second
    // time.
    if (deleted->Count == 0) return common::Errorf("couldn't delete environment %s", environment_id);
    return {};
  });
}

std::shared_ptr<AddEnvironmentInput> PostgresEnvironmentRepo::ToAddEnvironmentInput(
    const types::AddEnvironmentInput* input) const {
  if (input == nullptr) return nullptr;
  // The global values stay unset, so passing this result to Add skips both the ownership check of
  // globals and the insertion of values.
  auto converted = std::make_shared<AddEnvironmentInput>();
  converted->Name = input->Name;
  converted->Type = input->Type;
  converted->Authentication = input->Authentication;
  converted->SSLVerification = input->SslVerification;
  converted->Timeout = input->Timeout;
  converted->FollowRedirects = input->FollowRedirects;
  converted->MaxRedirects = input->MaxRedirects;
  converted->History = input->History;
  return converted;
}

common::Result<db::Environment> PostgresEnvironmentRepo::Update(const types::ID& workspace_id,
                                                                const types::ID& environment_id,
                                                                const UpdateEnvironmentInput* updates) const {
  if (updates == nullptr) {
    return common::Errorf("please provide the updates to commence the procedure for updating environment %s",
                          environment_id);
  }
  if (common::Failure refused = belongs_to_repo_->EnvironmentsBelongsToWorkspace(workspace_id, {environment_id})) {
    return refused;
  }
  if (common::Failure refused = common::Validator().ValidateStruct(*updates)) return refused;
  // Worked out before the transaction opens, so a failed conversion costs no rollback.
  auto changes = ColumnChanges(*updates, authentication_repo_);
  if (!changes) return changes.error();

  db::Environment row;
  common::Failure failure = db::InTransaction(db_, [&](pg::Tx& tx) -> common::Failure {
    auto written = WriteColumns(db::ToModel(db_, &tx), workspace_id, environment_id, *changes);
    if (!written) return written.error();
    // Kept outside the lambda because the row is returned after the commit. It is taken before the
    // variables change and does not reflect them.
    row = std::move(*written);
    if (updates->GlobalValues.empty()) return {};
    // The variable store writes on this transaction but reads on its own handle, so its checks do
    // not see the column changes just made above.
    return environment_variable_repo_->ProcessEnvironmentVariables(
        VariableChanges(workspace_id, environment_id, updates->GlobalValues, tx));
  });
  if (failure) return failure;
  return std::move(toEnvironment(row));
}

// Each method that returns stored rows passes them through here before handing them out, and a new
// one must do the same. The change is made in memory and is not written back.
db::Environment& PostgresEnvironmentRepo::toEnvironment(db::Environment& row) const {
  authentication_repo_->CompleteStoredAuthentication(row.Settings.Authentication);
  return row;
}

std::vector<db::Environment>& PostgresEnvironmentRepo::toEnvironments(std::vector<db::Environment>& rows) const {
  for (db::Environment& row : rows) toEnvironment(row);
  return rows;
}

std::shared_ptr<PostgresEnvironmentRepo> NewEnvironmentRepo(
    db::Handle db, std::shared_ptr<XGlobalValueRepo> global_value_repo,
    std::shared_ptr<XEnvironmentVariableRepo> environment_variable_repo,
    std::shared_ptr<XBelongsToRepo> belongs_to_repo, std::shared_ptr<AuthenticationRepo> authentication_repo) {
  // The stores are used without null checks, so each must be present for the operations that call
  // it. ToAddEnvironmentInput touches none of them.
  return std::make_shared<PostgresEnvironmentRepo>(std::move(db), std::move(global_value_repo),
                                                   std::move(environment_variable_repo), std::move(belongs_to_repo),
                                                   std::move(authentication_repo));
}

void DescribeRecord(common::RecordFields& fields, const AddEnvironmentInput& input) {
  // "dev" passes the length rule and "qa" is refused. Fields not listed here are not refused by
  // these rules; a redirect count of 0, for example, passes and is settled when the row is built.
  fields.Record("AddEnvironmentInput")
      .Field("Name", "name", "required,min=3,max=50", input.Name)
      .Field("Type", "type", "required", input.Type);
}

void DescribeRecord(common::RecordFields& fields, const UpdateEnvironmentInput& input) {
  // Without "required", an absent name passes and leaves the stored one, while a given name of two
  // characters stops the whole update before anything is written.
  fields.Record("UpdateEnvironmentInput").Field("Name", "name", "min=3,max=50", input.Name);
}

}  // namespace corvantis::db::repos
