// The scenario store: the scenarios of every workspace, kept in PostgreSQL, with their steps in
// the step store and their files in the object store.
//
// The converter builds it without a database handle and uses only its two store-free conversions,
// which make the scenario records of the output from the readers' scenario inputs; the
// operations that read or add rows come with the database rows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/clock.hpp"
#include "common/err.hpp"
#include "common/failure.hpp"
#include "common/result.hpp"
#include "db/db-content.hpp"
#include "db/db.hpp"
#include "db/repos/action.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/s3.hpp"
#include "db/repos/step.hpp"
#include "types/execution-context.hpp"
#include "types/id.hpp"
#include "types/list.hpp"
#include "types/scenario-input.hpp"
#include "types/scenario.hpp"

namespace corvantis::common {
class RecordFields;
class XValidator;
}

namespace corvantis::db::repos {

// The markers of the store's collecting errors: the store's first, then the operation's
// (`patchScenario`'s errors carry only the store's). Each text is its own name, the store's is
// "XScenarioRepo".
extern const common::Failure ErrXScenarioRepo;
extern const common::Failure ErrXScenarioRepoAdd;
extern const common::Failure ErrXScenarioRepoUpdate;
extern const common::Failure ErrXScenarioRepoByParams;
extern const common::Failure ErrXScenarioRepoDelete;

// The query of the scenario listing. A zero identifier and an empty `ScenarioIDs` set no
// condition; a present `FolderIDs`, even an empty one, narrows the listing to those folders and
// the scenarios in no folder, while an absent one sets no folder condition.
struct ScenariosByParamsInput {
  types::ID WorkspaceID;
  types::ID ScenarioID;
  std::vector<types::ID> ScenarioIDs;
  types::List<types::ID> FolderIDs;
  // Only these columns are read (none: every column).
  std::vector<std::string_view> Columns = {};
};

// No rules.
void DescribeRecord(common::RecordFields& fields, const ScenariosByParamsInput& input);

// The method summary of a scenario's steps: NOT_SET for none, MULTI for two or more, else the one
// step's method through `ToScenarioMethod` (an empty or unknown one gives NOT_SET or INVALID).
types::ScenarioMethod MethodSummary(const types::List<std::shared_ptr<types::HTTPRequestInput>>& steps);

// What the scenarios one caller adds one after another (a workspace import) share, so that what is
// the same for all of them is asked once.
struct ScenarioBatch {
  // Every folder the adds may name, all meant to be of the workspace. The first add that names
  // folders, all of them in this list, checks the whole list once; after a failed check each add
  // checks its own folders, as `Add` does.
  std::vector<types::ID> Folders;
  enum class Check { kNotYet, kPassed, kFailed };
  Check FoldersChecked = Check::kNotYet;
  // The raw identifiers of `Folders`, made by the first add that looks one up.
  std::unordered_set<std::string> FolderSet;
  NewScenarioSteps Steps;
  // What each add's transaction asks just before it commits (see `platform::pg::CommitCheck`); a
  // failure rolls the add back and is the add's failure. The import's check that it still holds
  // the workspace: what it would commit after losing it is not committed.
  platform::pg::CommitCheck BeforeCommit;
};

class XScenarioRepo {
 public:
  virtual ~XScenarioRepo() = default;

  // Inserts a scenario of the workspace with its steps, in one transaction, and gives the stored
  // row (identifier and creation time from the database, a zero sort number shown as the creation
  // time). Scope USER gives the one access entry of `user_id` with "*", any other scope the
  // workspace's. The folders must be live folders of the workspace; the first one is the row's
  // `folder_id`. No sort number given means now; the method is the summary of the steps. A null
  // input, a refused input, a foreign folder, a failed insert or a failing step store give an
  // `Err` (`ErrXScenarioRepo`, `ErrXScenarioRepoAdd`, metadata WORKSPACE_ID) and leave no row.
  virtual common::Result<db::Scenario> Add(const types::ID& workspace_id, const types::ID& user_id,
                                           const types::ScenarioInput* input) const = 0;
  // `Add` of one scenario of `batch`: the same row, steps, actions and failures, sharing with the
  // batch's other adds the folder check and what the steps read of the workspace, and committed
  // only when the batch's `BeforeCommit` passes (this default, for stores without transactions of
  // their own, does not ask it). Only the row's identifier is read back.
  virtual common::Result<db::Scenario> AddInBatch(const types::ID& workspace_id, const types::ID& user_id,
                                                  const types::ScenarioInput* input, ScenarioBatch& batch) const {
    (void)batch;
    return Add(workspace_id, user_id, input);
  }
  // The live rows meeting every set condition of `input`, in the database's order, each listing its
  // first folder among its folders and with a zero sort number shown as its creation time. A null
  // input, a failing validator or a failed read give an `Err` (`ErrXScenarioRepo`,
  // `ErrXScenarioRepoByParams`).
  virtual common::Result<std::vector<db::Scenario>> ByParams(const ScenariosByParamsInput* input) const = 0;
  // `ByParams` with only these identifiers as condition.
  virtual common::Result<std::vector<db::Scenario>> ByScenarioIDs(
      const std::vector<types::ID>& scenario_ids) const = 0;
  // Soft-deletes a live scenario of the workspace and its live steps in one transaction; after the
  // commit, deletes the steps' actions and the scenario's stored files (one listing). An unknown
  // scenario gives "a scenario with id of `%s` does not exist" and changes nothing.
  virtual common::Failure Delete(const types::ID& workspace_id, const types::ID& scenario_id) const = 0;

  // A new scenario record of `input`: its title, the creation time now (local), one step per input
  // step (`HTTPRequestInputToStep` with positions from 0; an empty list for none), the folder
  // reference {ID = the parent node's unique ID, Name = its name} when the input has a parent
  // node (absent otherwise), scope WORKSPACE, its sort number (0 when absent) and the method
  // summary: NOT_SET for no step, MULTI for two or more, else `ToScenarioMethod` of the one
  // step's method. Identifiers, workspace and the input's reference ID, scope, tags and paths are
  // not carried over. Null fails with `common::ErrNilPointer`; an input carrying a reading error
  // fails with that very failure.
  virtual common::Result<std::shared_ptr<types::Scenario>> ScenarioInputToScenario(
      const types::ScenarioInput* input) const = 0;

  // A new step of `input` at position `index`: title (or "Step <index+1>" when empty), URL,
  // method and type unchanged; headers and parameters copied (empty lists for none); a body
  // always present (all parts null without an input body; with one, the given text parts, the
  // form fields with TEXT and "" for an absent type and content type, and a binary part holding
  // only the input's file name); the validations bound to no environment; the authentication
  // completed with blank defaults; certificate verification and history as given (NOT_SET when
  // absent); redirect following when valid, else NOT_SET; a redirect limit above 0, else 0;
  // scripts, time-out and memory limit as given, else empty or 0. Cookies and actions are not
  // carried over. Never fails.
  virtual common::Result<std::shared_ptr<types::Step>> HTTPRequestInputToStep(const types::HTTPRequestInput& input,
                                                                              std::int64_t index) const = 0;

  // The pre-signed download address of the file "/workspaces/<w>/scenarios/<s>/<file>" of the
  // scenario's bucket; nothing is read from the database. A name or identifier that would lead
  // the key out of the scenario's prefix is refused before signing (VALIDATION_INVALID_INPUT); the
  // object store's failure is returned unchanged.
  virtual common::Result<std::string> SignScenarioFile(const types::ID& workspace_id, const types::ID& scenario_id,
                                                       const std::string& file) const = 0;
  // The model scenario of a row: its values, the method text as a `ScenarioMethod` (absent or
  // empty: NOT_SET, unknown: INVALID), a zero sort number as the creation time; no steps and no
  // folders. Never fails.
  virtual common::Result<std::shared_ptr<types::Scenario>> ToModel(const db::Scenario& source) const = 0;
  // `ToModel` of each row, in order. Never fails.
  virtual common::Result<std::vector<std::shared_ptr<types::Scenario>>> ToModels(
      const std::vector<db::Scenario>& source) const = 0;
  // Changes the given parts of a live scenario of the caller's workspace that the caller may
  // update (or whose access list is NULL), and replaces its steps when a step list is given (each
  // step input's `Index` is set to its position), in one transaction; gives the changed row. A
  // null input gives `NilPointer("input")`; every failure inside the transaction comes after
  // `ErrUnexpectedError` (`ErrXScenarioRepo`, `ErrXScenarioRepoUpdate`).
  virtual common::Result<db::Scenario> Update(const types::ExecutionContext& ctx, const types::ID& scenario_id,
                                              const types::UpdateScenarioInput* input) const = 0;
};

class PostgresScenarioRepo final : public XScenarioRepo {
 public:
  // Keeps the handle (an empty one is accepted) and the collaborators; the arguments come in
  // another order than the fields. A null authentication converter or clock is replaced by a new
  // converter or the machine's clock. `environment` names the bucket of the scenarios' files
  // ("corvantis-disk.<environment>").
  PostgresScenarioRepo(db::Handle db, std::shared_ptr<XStepRepo> step_repo, std::shared_ptr<common::XValidator> validator,
                       std::shared_ptr<XBelongsToRepo> belongs_to_repo, std::shared_ptr<XActionRepo> action_repo,
                       std::shared_ptr<XS3Repo> s3_repo, std::shared_ptr<AuthenticationRepo> authentication_repo,
                       std::shared_ptr<const common::XClock> clock = nullptr, std::string environment = "");

  // XScenarioRepo
  common::Result<db::Scenario> Add(const types::ID& workspace_id, const types::ID& user_id,
                                   const types::ScenarioInput* input) const override;
  common::Result<db::Scenario> AddInBatch(const types::ID& workspace_id, const types::ID& user_id,
                                          const types::ScenarioInput* input, ScenarioBatch& batch) const override;
  common::Result<std::vector<db::Scenario>> ByParams(const ScenariosByParamsInput* input) const override;
  common::Result<std::vector<db::Scenario>> ByScenarioIDs(const std::vector<types::ID>& scenario_ids) const override;
  common::Failure Delete(const types::ID& workspace_id, const types::ID& scenario_id) const override;
  common::Result<std::shared_ptr<types::Scenario>> ScenarioInputToScenario(
      const types::ScenarioInput* input) const override;
  common::Result<std::shared_ptr<types::Step>> HTTPRequestInputToStep(const types::HTTPRequestInput& input,
                                                                      std::int64_t index) const override;
  common::Result<std::string> SignScenarioFile(const types::ID& workspace_id, const types::ID& scenario_id,
                                               const std::string& file) const override;
  common::Result<std::shared_ptr<types::Scenario>> ToModel(const db::Scenario& source) const override;
  common::Result<std::vector<std::shared_ptr<types::Scenario>>> ToModels(
      const std::vector<db::Scenario>& source) const override;
  common::Result<db::Scenario> Update(const types::ExecutionContext& ctx, const types::ID& scenario_id,
                                      const types::UpdateScenarioInput* input) const override;

  // Changes the scenario row inside `tx` (see `Update`); with nothing to change it reads the row.
  // Its errors carry only `ErrXScenarioRepo` and the metadata WORKSPACE_ID and SCENARIO_ID.
  common::Result<db::Scenario> patchScenario(const types::ExecutionContext& ctx, const types::ID& scenario_id,
                                             const types::UpdateScenarioInput* input, platform::pg::Tx& tx) const;

 private:
  // `Add`, or `AddInBatch` when `batch` is set.
  common::Result<db::Scenario> add(const types::ID& workspace_id, const types::ID& user_id,
                                   const types::ScenarioInput* input, ScenarioBatch* batch) const;
  // The steps of `add`, in its order. The input's validation and the check that its folders
  // belong to the workspace (made once per batch when it can be).
  common::Failure checkNewScenario(const common::Err::Ref& err, const types::ID& workspace_id,
                                   const types::ScenarioInput& input, const std::vector<types::ID>& folder_ids,
                                   ScenarioBatch* batch) const;
  // The row to insert: the one ACL entry that grants everything, the folders, and the sort
  // number given or taken from the clock.
  db::Scenario newScenarioRow(const types::ID& workspace_id, const types::ID& user_id,
                              const types::ScenarioInput& input, const std::vector<types::ID>& folder_ids) const;
  // The step rows made beforehand for the one-statement insert of a batch; none when the
  // scenario goes the two-statement road.
  std::optional<std::vector<db::Request>> batchStepRows(const types::ID& workspace_id, const db::Scenario& row,
                                                        const types::ScenarioInput& input, ScenarioBatch* batch) const;
  // The scenario and `step_rows` in one statement, then the steps' own records; nothing, and
  // nothing sent, when the statement cannot be made (the caller then goes `insertThenSteps`).
  common::Result<std::optional<db::Scenario>> insertWithStepRows(const common::Err::Ref& err,
                                                                 const types::ID& workspace_id,
                                                                 const db::Scenario& row,
                                                                 const types::ScenarioInput& input,
                                                                 std::vector<db::Request>& step_rows,
                                                                 platform::pg::Tx& tx) const;
  // The scenario alone, its zero sort number stored as given, then its steps.
  common::Result<db::Scenario> insertThenSteps(const common::Err::Ref& err, const types::ID& workspace_id,
                                               const db::Scenario& row, const types::ScenarioInput& input,
                                               ScenarioBatch* batch, platform::pg::Tx& tx) const;
  // A zero sort number shown as the creation time (milliseconds times 1000); the row as stored
  // otherwise.
  db::Scenario toScenario(db::Scenario row) const;
  std::vector<db::Scenario> toScenarios(std::vector<db::Scenario> rows) const;
  std::string Bucket() const;

  db::Handle db_;
  std::shared_ptr<XStepRepo> step_repo_;
  std::shared_ptr<XActionRepo> action_repo_;
  std::shared_ptr<XBelongsToRepo> belongs_to_repo_;
  std::shared_ptr<common::XValidator> validator_;
  std::shared_ptr<XS3Repo> s3_repo_;
  std::shared_ptr<AuthenticationRepo> authentication_repo_;
  // Where `CreatedAt` comes from; local time.
  std::shared_ptr<const common::XClock> clock_;
  std::string environment_;
};

// A scenario store on `db`; no request, cannot fail. A null `clock` is the machine's clock.
std::shared_ptr<PostgresScenarioRepo> NewScenarioRepo(db::Handle db, std::shared_ptr<XStepRepo> step_repo,
                                                      std::shared_ptr<common::XValidator> validator,
                                                      std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                                      std::shared_ptr<XActionRepo> action_repo,
                                                      std::shared_ptr<XS3Repo> s3_repo,
                                                      std::shared_ptr<AuthenticationRepo> authentication_repo,
                                                      std::shared_ptr<const common::XClock> clock = nullptr,
                                                      std::string environment = "");

}  // namespace corvantis::db::repos
