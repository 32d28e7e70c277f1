// The global store: the named variables of a workspace (name, type, default value, visibility),
// kept in PostgreSQL, with their values per environment in the global-value store.
//
// Soft-deleted globals are never read or changed again. Types are stored lower-cased, unchecked.
// The converter builds it without a database handle, and none of its operations runs there.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "db/db.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/environment-variable.hpp"
#include "db/repos/global-value.hpp"
#include "types/enums.hpp"
#include "types/environment-input.hpp"
#include "types/errors.hpp"
#include "types/id.hpp"

namespace corvantis::common {
class RecordFields;
}
namespace corvantis::db {
struct Global;
}

namespace corvantis::db::repos {

// The first value of a new global in one environment.
struct EnvironmentValues {
  types::ID EnvironmentID;
  std::string Value;
  // Absent means visible.
  std::optional<bool> Visible;
};

// One new global. Validation rules: `Name` required, 3 to 50 characters; `Type` required.
struct AddGlobalInput {
  std::string Name;
  types::GlobalType Type;
  std::string DefaultValue;
  // Absent means visible.
  std::optional<bool> Visible;
  // Handed on to the returned row; never stored.
  std::string TraceId;
  std::vector<EnvironmentValues> Environments;
};

// Name: required, 3 to 50 characters; type required.
void DescribeRecord(common::RecordFields& fields, const AddGlobalInput& input);

// The changes of one global; everything is optional. An empty `Name` counts as not given;
// `DefaultValue` given as the empty text clears the default value. Rule: `Name` omitempty, 3 to 50
// characters.
struct UpdateGlobalInput {
  std::string Name;
  std::optional<types::GlobalType> Type;
  std::optional<std::string> DefaultValue;
  std::optional<bool> Visible;
  // Applied in order after the global's own change.
  std::vector<std::shared_ptr<UpdateEnvironmentValue>> Environments;
};

void DescribeRecord(common::RecordFields& fields, const UpdateGlobalInput& input);

// The user fields are carried but not acted upon: no table holds values per user.
struct UnsetGlobalsInput {
  types::ID UserID;
  bool UnsetWorkspaceValues = false;
  bool UnsetUserValues = false;
};

// One entry of a bulk value change. Only `Value` and `Visible` are written; `Name` and `Type` are
// carried but never change the stored global.
struct UpdatedGlobal {
  types::ID GlobalID;
  std::string Name;
  types::GlobalType Type;
  std::string Value;
  bool Visible = false;
};

// The query of `ByParams`; a zero identifier (empty or "0") sets no condition.
struct GlobalsByParamsInput {
  types::ID WorkspaceID;
  types::ID GlobalID;
};

// Per request of a batch, by position: the global it produced, or its errors (one exposed
// validation `Error`); a position holds at most one of the two.
using GlobalBatchResult =
    std::pair<std::vector<std::shared_ptr<db::Global>>, std::vector<std::shared_ptr<types::Errors>>>;

// Operations in slot order. Lists come in the database's order unless said otherwise; database
// failures are returned unchanged unless said otherwise.
class XGlobalRepo {
 public:
  virtual ~XGlobalRepo() = default;
  // `AddMany` of the one input; "missing data" when nothing comes back.
  virtual common::Result<db::Global> Add(const types::ID& workspace_id, const AddGlobalInput& input) = 0;
  // Per name, in order, the live global of that name in the workspace, or a new blank one (type
  // "string", default value "-", visible) inserted when there is none. Runs on `tx`, or without
  // one name by name on the process-wide handle (`db::DB()`), keeping what was inserted before a
  // failure.
  virtual common::Result<std::vector<db::Global>> AddBlanks(const types::ID& workspace_id,
                                                            const std::vector<std::string>& names,
                                                            platform::pg::Tx* tx) = 0;
  // Validates every input, then in one transaction inserts the globals and their first values
  // (the environments must belong to the workspace). Gives the rows in input order. Fails with
  // "missing input" for no input, the validator's or the value store's error unchanged, "no
  // record was added" or "mismatch error" when the insert reports no or another number of rows.
  // The commit asks `check` first (see `platform::pg::CommitCheck`).
  virtual common::Result<std::vector<db::Global>> AddMany(const types::ID& workspace_id,
                                                          const std::vector<AddGlobalInput>& input,
                                                          const platform::pg::CommitCheck& check) = 0;
  // `AddMany` answering to no check.
  common::Result<std::vector<db::Global>> AddMany(const types::ID& workspace_id,
                                                  const std::vector<AddGlobalInput>& input);
  // Applies add, change and unset requests without a transaction: the changes first, each by
  // itself, then the deletions, the resets and the additions, each in one statement. Never fails
  // as a whole; both lists are as long as `operations`.
  virtual GlobalBatchResult Batch(const types::ID& workspace_id,
                                  const std::vector<std::shared_ptr<types::GlobalOp>>& operations) = 0;
  // The live globals with these identifiers, whatever their workspace.
  virtual common::Result<std::vector<db::Global>> ByGlobalIDs(const std::vector<types::ID>& global_ids) = 0;
  // The live globals that match, in the order the database gives them; with both identifiers
  // zero, every live global of every workspace. A database failure is returned unchanged.
  virtual common::Result<std::vector<db::Global>> ByParams(const GlobalsByParamsInput& params) = 0;
  virtual common::Result<std::vector<db::Global>> ByWorkspaceID(const types::ID& workspace_id) = 0;
  // In one transaction: refuses with "global %s is in use by %d tests" while live steps of the
  // workspace refer to it, soft-deletes its values and then the global ("couldn't delete global
  // %s" when the workspace has no such live global). Gives `global_id`.
  virtual common::Result<types::ID> Delete(const types::ID& workspace_id, const types::ID& global_id) = 0;
  // With `UnsetWorkspaceValues`, clears the default value of every live global of the workspace.
  virtual common::Failure UnsetGlobals(const types::ID& workspace_id, const UnsetGlobalsInput& input) = 0;
  // `UpdateGlobal` and then the environment changes, in one transaction; `updates` null fails.
  virtual common::Result<db::Global> Update(const types::ID& workspace_id, const types::ID& global_id,
                                            const UpdateGlobalInput* updates) = 0;
  // Validates and writes the given fields of the live global of the workspace, on `tx` or on the
  // store's handle; with nothing given, reads it. A global that is not found gives "could not
  // find a global with id `%s` to update" (scope INTERNAL, type VALIDATION_ENTITY_NOT_FOUND).
  virtual common::Result<db::Global> UpdateGlobal(const types::ID& workspace_id, const types::ID& global_id,
                                                  const UpdateGlobalInput& update, platform::pg::Tx* tx) = 0;
  // Sets value and visibility of each listed global of the workspace, in list order, in one
  // transaction: all entries or none. A zero workspace (empty or "0") fails with the exposed
  // validation error "no workspace id was provided", also for an empty list; an empty list
  // otherwise does nothing. A database failure gives the internal error
  // "unable to update globals. error was: <cause>". The commit asks `check` first (see
  // `platform::pg::CommitCheck`).
  virtual common::Failure UpdateMany(const types::ID& workspace_id, const std::vector<UpdatedGlobal>& updated_globals,
                                     const platform::pg::CommitCheck& check) = 0;
  // `UpdateMany` answering to no check.
  common::Failure UpdateMany(const types::ID& workspace_id, const std::vector<UpdatedGlobal>& updated_globals);
};

class PostgresGlobalRepo final : public XGlobalRepo {
 public:
  // Keeps the four; an empty handle is accepted. The arguments come in another order than the
  // fields.
  PostgresGlobalRepo(db::Handle db, std::shared_ptr<XGlobalValueRepo> global_value_repo,
                     std::shared_ptr<XBelongsToRepo> belongs_to,
                     std::shared_ptr<XEnvironmentVariableRepo> environment_variable_repo)
      : db_(std::move(db)),
        global_value_repo_(std::move(global_value_repo)),
        environment_variable_repo_(std::move(environment_variable_repo)),
        belongs_to_(std::move(belongs_to)) {}

  // XGlobalRepo
  common::Result<db::Global> Add(const types::ID& workspace_id, const AddGlobalInput& input) override;
  common::Result<std::vector<db::Global>> AddBlanks(const types::ID& workspace_id, const std::vector<std::string>& names,
                                                    platform::pg::Tx* tx) override;
  using XGlobalRepo::AddMany;
  common::Result<std::vector<db::Global>> AddMany(const types::ID& workspace_id, const std::vector<AddGlobalInput>& input,
                                                  const platform::pg::CommitCheck& check) override;
  GlobalBatchResult Batch(const types::ID& workspace_id,
                          const std::vector<std::shared_ptr<types::GlobalOp>>& operations) override;
  common::Result<std::vector<db::Global>> ByGlobalIDs(const std::vector<types::ID>& global_ids) override;
  common::Result<std::vector<db::Global>> ByParams(const GlobalsByParamsInput& params) override;
  common::Result<std::vector<db::Global>> ByWorkspaceID(const types::ID& workspace_id) override;
  common::Result<types::ID> Delete(const types::ID& workspace_id, const types::ID& global_id) override;
  common::Failure UnsetGlobals(const types::ID& workspace_id, const UnsetGlobalsInput& input) override;
  common::Result<db::Global> Update(const types::ID& workspace_id, const types::ID& global_id,
                                    const UpdateGlobalInput* updates) override;
  common::Result<db::Global> UpdateGlobal(const types::ID& workspace_id, const types::ID& global_id,
                                          const UpdateGlobalInput& update, platform::pg::Tx* tx) override;
  using XGlobalRepo::UpdateMany;
  common::Failure UpdateMany(const types::ID& workspace_id, const std::vector<UpdatedGlobal>& updated_globals,
                             const platform::pg::CommitCheck& check) override;

 private:
  db::Handle db_;
  std::shared_ptr<XGlobalValueRepo> global_value_repo_;
  std::shared_ptr<XEnvironmentVariableRepo> environment_variable_repo_;
  std::shared_ptr<XBelongsToRepo> belongs_to_;
};

// A global store on `db`; no request, cannot fail.
std::shared_ptr<PostgresGlobalRepo> NewGlobalRepo(db::Handle db, std::shared_ptr<XGlobalValueRepo> global_value_repo,
                                                  std::shared_ptr<XBelongsToRepo> belongs_to,
                                                  std::shared_ptr<XEnvironmentVariableRepo> environment_variable_repo);

}  // namespace corvantis::db::repos
