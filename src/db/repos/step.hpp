// The step store: the request steps of every scenario, kept in PostgreSQL with their request
// settings as rich-text drafts, and their actions in the action store.
//
// The converter builds it without a database handle; none of its operations runs there. The
// conversions between step inputs, stored rows and model steps need no database (step-rows.cpp,
// step-models.cpp); the reading query, the endpoint link, the action clean-up and the replacing of
// a scenario's steps are in step.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/err.hpp"
#include "common/failure.hpp"
#include "common/result.hpp"
#include "core/logger/logger.hpp"
#include "db/db-content.hpp"
#include "db/db.hpp"
#include "db/repos/action.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/global.hpp"
#include "db/repos/template.hpp"
#include "platform/pg/database.hpp"
#include "types/id.hpp"
#include "types/scenario-input.hpp"
#include "types/scenario.hpp"

namespace corvantis::common {
class XValidator;
}
namespace corvantis::common::is {
class XInterpolatedString;
}
namespace corvantis::db {
struct Request;
}
namespace corvantis::types {
struct DraftState;
struct RequestToken;
}

namespace corvantis::db::repos {

// The query of the step listing: the live steps of the workspace, narrowed by scenario and by
// identifier list when given (a zero identifier and an empty list set no condition).
struct StepByParamsInput {
  types::ID WorkspaceID;
  types::ID ScenarioID;
  std::vector<types::ID> ScenarioIDs;
};

// Markers that lead the step store's errors; each text is its own name. `ErrXStepRepo` comes first
// in every one, then the operation's marker.
const common::Failure& ErrXStepRepo();
const common::Failure& ErrXStepRepoToStep();
const common::Failure& ErrXStepRepoAddMany();
const common::Failure& ErrXStepRepoByParams();
const common::Failure& ErrXStepRepoToModel();
const common::Failure& ErrXStepRepotoModelBody();
const common::Failure& ErrXStepRepoToModelValidation();
const common::Failure& ErrXStepRepoToStepValidation();

// Identifiers by prefixed key ("name" of a global, "$name" of a template), public form.
using PlaceholderIDs = std::shared_ptr<const std::map<std::string, std::string>>;

// The text a step keeps of its response-header checks: a JSON object of one string member per
// name, in ascending byte order, one member per line without indentation ("{", "\"X-A\": \"2\",",
// "\"X-B\": \"1\"", "}"), with <, >, &, U+2028 and U+2029 escaped.
common::Result<std::string> HeaderCheckText(const std::map<std::string, std::string>& checks);

// The rows of a step listing, each its own record.
using StepRows = std::vector<std::shared_ptr<db::Request>>;
// The step inputs of one scenario, changed in place by `UpsertMany`.
using StepInputs = std::vector<std::shared_ptr<types::HTTPRequestInput>>;

// What the steps of several new scenarios of one workspace share while they are added one after
// another: the workspace's placeholder identifiers, read for the first of them (null until then).
// Globals and templates are not written in between.
struct NewScenarioSteps {
  PlaceholderIDs Placeholders;
};

class XStepRepo {
 public:
  virtual ~XStepRepo() = default;

  // Links a live step of the workspace that has no endpoint yet to `endpoint_id`; an endpoint once
  // set is never replaced. Fails with "request '%s' does not exist or already has another endpoint
  // assigned to it" (VALIDATION, OPERATION_NOT_ALLOWED) when no row changed, and with "unable to
  // assign endpoint '%s' to request '%s'" (INTERNAL) after logging a database failure.
  virtual common::Failure AssignEndpointID(const types::ID& workspace_id, const types::ID& step_id,
                                           const types::ID& endpoint_id) const = 0;
  // The live rows matching every set filter (none set: every live row), in the database's order,
  // with their stored settings repaired in memory. A missing `params` fails with
  // `NilPointer("params")`; a database failure with an `Err` of level UNEXPECTED_ERROR.
  virtual common::Result<StepRows> ByParams(const StepByParamsInput* params) const = 0;
  // Soft-deletes, in `tx`, the live rows of the scenario in the workspace whose identifiers are not
  // in `step_ids` (all of them for an empty list). The database failure is returned as it is.
  virtual common::Failure DeleteAllBut(const types::ID& workspace_id, const types::ID& scenario_id,
                                       const std::vector<types::ID>& step_ids, platform::pg::Tx& tx) const = 0;
  // Deletes those of the named actions that are bound to a step; reusable ones stay. An empty list
  // asks nothing; the action store's failure is returned as it is.
  virtual common::Failure DeleteStepActions(const types::ID& workspace_id,
                                            const std::vector<types::ID>& action_ids) const = 0;
  // The action identifiers of the rows, row after row, repeats kept.
  virtual std::vector<types::ID> ToActionIDs(const StepRows& steps) const = 0;
  virtual common::Result<std::shared_ptr<types::Step>> ToModel(const db::Request* source) const = 0;
  virtual common::Result<std::vector<std::shared_ptr<types::Step>>> ToModels(const StepRows& source) const = 0;
  // Makes the live steps of the scenario equal to `steps`, writing rows through `tx` (the caller
  // commits or rolls back): inputs with an existing identifier update their step, the others are
  // inserted, every other live step of the scenario is soft-deleted. Every action of the inputs
  // gets an identifier and its workspace, scenario and step, and all of them go to the action
  // store in one call; actions the scenario's steps listed before and no longer list are deleted
  // from the action store after `tx` commits (never after a rollback; a failure then is logged).
  // The result holds the updated rows in input order, then the inserted ones. A missing entry of
  // the list or of a step's action list fails with `NilPointer` ("steps[%d]",
  // "steps[%d].Actions[%d]") before anything is read or written.
  virtual common::Result<StepRows> UpsertMany(const types::ID& workspace_id, const types::ID& scenario_id,
                                              const StepInputs& steps, platform::pg::Tx& tx) const = 0;
  // `UpsertMany` for a scenario inserted through `tx` a moment before, one of several that one
  // caller adds one after another (a workspace import): such a scenario has no steps and no
  // actions yet, so neither is looked for, and the workspace's placeholder identifiers are read
  // once into `shared` for all of them. Same rows, actions and failures as `UpsertMany`.
  virtual common::Result<StepRows> AddToNewScenario(const types::ID& workspace_id, const types::ID& scenario_id,
                                                    const StepInputs& steps, platform::pg::Tx& tx,
                                                    NewScenarioSteps& shared) const {
    (void)shared;
    return UpsertMany(workspace_id, scenario_id, steps, tx);
  }
  // The rows `AddToNewScenario` would insert, made before the scenario is stored so that the
  // caller can store the scenario and its steps in one statement: each without identifier and
  // scenario, the inputs' actions given their identifiers. Nothing when the steps take another
  // road (one of them carries an identifier) or fail a check or a conversion: `AddToNewScenario`
  // then gives that failure. A store that offers no such rows gives nothing.
  virtual std::optional<std::vector<db::Request>> NewScenarioRows(const types::ID& workspace_id,
                                                                  const StepInputs& steps,
                                                                  NewScenarioSteps& shared) const {
    (void)workspace_id, (void)steps, (void)shared;
    return std::nullopt;
  }
  // What `AddToNewScenario` does once `NewScenarioRows`' rows are stored in `tx` under the
  // scenario, `stored` holding them with their identifiers: the steps' actions go to the action
  // store. The same rows and failures as `AddToNewScenario`.
  virtual common::Result<StepRows> AddedToNewScenario(const types::ID& workspace_id, const types::ID& scenario_id,
                                                      const StepInputs& steps, std::vector<db::Request> stored,
                                                      platform::pg::Tx& tx) const {
    (void)workspace_id, (void)scenario_id, (void)steps, (void)stored, (void)tx;
    return common::Failure::New("the step store offers no rows for a new scenario");
  }
};

class PostgresStepRepo final : public XStepRepo {
 public:
  // Keeps the handle (an empty one is accepted) and the collaborators, and asks `logger_factory`
  // for the logger "PostgresStepRepo" (a null factory gives a logger that discards everything). A
  // null `clock` is the machine's clock.
  PostgresStepRepo(db::Handle db, std::shared_ptr<XTemplateRepo> template_repo, std::shared_ptr<XGlobalRepo> global_repo,
                   std::shared_ptr<common::XValidator> validator, std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                   std::shared_ptr<XActionRepo> action_repo, std::shared_ptr<AuthenticationRepo> authentication_repo,
                   const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory,
                   std::shared_ptr<const common::XClock> clock = nullptr);

  const core::logger::Logger& Logger() const { return logger_; }

  // XStepRepo
  common::Failure AssignEndpointID(const types::ID& workspace_id, const types::ID& step_id,
                                   const types::ID& endpoint_id) const override;
  common::Result<StepRows> ByParams(const StepByParamsInput* params) const override;
  common::Failure DeleteAllBut(const types::ID& workspace_id, const types::ID& scenario_id,
                               const std::vector<types::ID>& step_ids, platform::pg::Tx& tx) const override;
  common::Failure DeleteStepActions(const types::ID& workspace_id,
                                    const std::vector<types::ID>& action_ids) const override;
  std::vector<types::ID> ToActionIDs(const StepRows& steps) const override;
  common::Result<StepRows> UpsertMany(const types::ID& workspace_id, const types::ID& scenario_id,
                                      const StepInputs& steps, platform::pg::Tx& tx) const override;
  common::Result<StepRows> AddToNewScenario(const types::ID& workspace_id, const types::ID& scenario_id,
                                            const StepInputs& steps, platform::pg::Tx& tx,
                                            NewScenarioSteps& shared) const override;
  std::optional<std::vector<db::Request>> NewScenarioRows(const types::ID& workspace_id, const StepInputs& steps,
                                                          NewScenarioSteps& shared) const override;
  common::Result<StepRows> AddedToNewScenario(const types::ID& workspace_id, const types::ID& scenario_id,
                                              const StepInputs& steps, std::vector<db::Request> stored,
                                              platform::pg::Tx& tx) const override;

  // Rewrites existing steps in one statement, matched by identifier, writing only caption,
  // scenario_step_id, settings, tokens, action_ids and allocated_memory. The inputs must belong to
  // the scenario, pass their rules and name only environments of the workspace. The converted rows
  // come back (not read back: creation time of the conversion, no endpoint).
  common::Result<StepRows> UpdateMany(const types::ID& workspace_id, const types::ID& scenario_id,
                                      const StepInputs& steps, platform::pg::Tx& tx) const;
  // Inserts new steps in one statement and reads them back with their new identifiers, in input
  // order.
  common::Result<StepRows> addMany(const types::ID& workspace_id, const types::ID& scenario_id,
                                   const StepInputs& steps, platform::pg::Tx& tx,
                                   NewScenarioSteps* shared = nullptr) const;
  // Gives each action without identifier (every action when `fresh`) a new ULID and marks it new;
  // the identifiers given out, in order.
  static std::vector<types::ID> patchActionIDs(const StepInputs& steps, bool fresh);
  // The identifier of the first row that lists `action_id`; else the internal error "could not
  // find step id for action `%s`".
  static common::Result<types::ID> getActionStepID(const StepRows& steps, const types::ID& action_id);
  // The actions listed by the scenario's live rows, first occurrences kept. Reads through the
  // store's own handle, so it sees only committed rows; there is no workspace condition.
  common::Result<std::vector<types::ID>> getScenarioActionIDs(const types::ID& scenario_id) const;

  // Stored rows from step inputs (none of these touches the database).

  // The row of one step input, not yet stored: placeholder texts (URL, header values, text form
  // values, JSON and GraphQL bodies, response-body and response-header checks) as drafts, the
  // request tokens of their placeholders, plain values copied, HTTP settings repaired. Fails with an
  // `Err` (markers `ErrXStepRepo`, `ErrXStepRepoToStep`, metadata WORKSPACE_ID and SCENARIO_ID):
  // `NilPointer` for a missing input ("input") or a missing list entry ("input.Headers[1]",
  // "input.Params[%d]", "input.Cookies[%d]", "input.Body.Form[%d]", "input.Validations[%d]",
  // "input.Validations[%d].ResponseHeaders[%d]", "input.Actions[%d]"), `InvalidInterpolatedString`
  // for a text the drafts refuse (the text is the caller's own input: never log it), or
  // "missing id for the action at index %d".
  common::Result<db::Request> ToStep(const types::ID& workspace_id, const types::ID& scenario_id,
                                     std::int64_t scenario_step_id, const PlaceholderIDs& placeholder_ids,
                                     const types::HTTPRequestInput* input) const;
  // The placeholder identifiers of a workspace for `ToStep`: each global's name, and "$" followed by
  // each template's name, to the public form of its identifier; a later global of the same name
  // wins. A failing store gives an `Err` (marker `ErrXStepRepo`, metadata WORKSPACE_ID, level
  // UNEXPECTED_ERROR, `ErrUnexpectedError`, the cause).
  common::Result<PlaceholderIDs> getPlaceholderIDs(const types::ID& workspace_id) const;
  // One token per distinct placeholder ("%" ones have none), keyed by type character and
  // identifier when it has one, else type character and key; the first of a key is kept, in the
  // order first met. Fails with the token failure of a placeholder of another type.
  static common::Result<std::vector<types::RequestToken>> generateTokens(
      const std::vector<std::shared_ptr<common::is::XInterpolatedString>>& interpolated_strings);

  // Model steps from stored rows (none of these touches the database). Failures are `Err`s of level
  // UNEXPECTED_ERROR with the metadata STEP holding the row's identifier (never the row: its
  // settings hold passwords and tokens).

  // A missing row fails with `NilPointer("source")`.
  common::Result<std::shared_ptr<types::Step>> ToModel(const db::Request* source) const override;
  // `ToModel` of each row in order; the first failure as it is.
  common::Result<std::vector<std::shared_ptr<types::Step>>> ToModels(const StepRows& source) const override;
  common::Result<std::shared_ptr<types::HTTPRequestBody>> toModelBody(const db::Request& source) const;
  common::Result<std::vector<std::shared_ptr<types::StepValidation>>> toModelValidation(const db::Request& source) const;
  // Null when nothing is checked: no time above 0, no status code, empty body and header texts.
  common::Result<std::shared_ptr<types::StepValidation>> toStepValidation(std::int64_t response_time,
                                                                        const types::List<std::int64_t>& response_code,
                                                                        const types::DraftState* response_body,
                                                                        const types::DraftState* response_header) const;

 private:
  // The rows of the inputs for `UpdateMany` and `addMany`: environment check, placeholder
  // identifiers read once (or taken from `shared`, which keeps them once read), `ToStep` of each
  // input at its index (else its position).
  common::Result<std::vector<db::Request>> convertInputs(const common::Err::Ref& err, const types::ID& workspace_id,
                                                         const types::ID& scenario_id, const StepInputs& steps,
                                                         NewScenarioSteps* shared = nullptr) const;
  // `UpsertMany`; with `shared`, for a scenario that `tx` has just inserted (`AddToNewScenario`).
  common::Result<StepRows> upsertMany(const types::ID& workspace_id, const types::ID& scenario_id,
                                      const StepInputs& steps, platform::pg::Tx& tx, NewScenarioSteps* shared) const;
  // Binds every action of the steps to the workspace, the scenario and its row of `written`, and
  // stores them in one call; the actions, in input order.
  common::Result<std::vector<std::shared_ptr<types::ActionInput>>> storeActions(const common::Err::Ref& err,
                                                                              const types::ID& workspace_id,
                                                                              const types::ID& scenario_id,
                                                                              const StepInputs& steps,
                                                                              const StepRows& written) const;
  // Deletes stale actions once the caller's transaction has committed; a failure is logged.
  void deleteActionsAfterCommit(platform::pg::Tx& tx, const types::ID& workspace_id, const types::ID& scenario_id,
                                std::vector<types::ID> action_ids) const;

  db::Handle db_;
  core::logger::Logger logger_;
  std::shared_ptr<XTemplateRepo> template_repo_;
  std::shared_ptr<XGlobalRepo> global_repo_;
  std::shared_ptr<common::XValidator> validator_;
  std::shared_ptr<XBelongsToRepo> belongs_to_repo_;
  std::shared_ptr<XActionRepo> action_repo_;
  std::shared_ptr<AuthenticationRepo> authentication_repo_;
  // Where the creation time of a new row and its cookies comes from.
  std::shared_ptr<const common::XClock> clock_;
};

// A step store on `db`; no request, cannot fail. A null `clock` is the machine's clock.
std::shared_ptr<PostgresStepRepo> NewStepRepo(db::Handle db, std::shared_ptr<XTemplateRepo> template_repo,
                                              std::shared_ptr<XGlobalRepo> global_repo,
                                              std::shared_ptr<common::XValidator> validator,
                                              std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                              std::shared_ptr<XActionRepo> action_repo,
                                              std::shared_ptr<AuthenticationRepo> authentication_repo,
                                              const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory,
                                              std::shared_ptr<const common::XClock> clock = nullptr);

}  // namespace corvantis::db::repos
