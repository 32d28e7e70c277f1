// The PostgreSQL step store: steps read, upserted with their actions, and cleaned up.

#include "db/repos/step.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "common/error.hpp"
#include "common/ulid.hpp"
#include "common/validators.hpp"
#include "db/db-content.hpp"
#include "db/id-conds.hpp"
#include "db/query.hpp"
#include "types/action.hpp"

namespace corvantis::db::repos {

namespace {

using common::Err;
using common::Failure;
using db::Cond;
using db::Set;
using pg::Value;

// An id present at all: it takes part in the action-ownership check.
bool Identified(const types::HTTPRequestInput& step) { return step.ID.has_value(); }

// An id that names a stored step: present, neither empty nor "0".
bool Existing(const types::HTTPRequestInput& step) { return step.ID.has_value() && !step.ID->IsZero(); }

// The stored settings brought back inside their enumerations, in memory only.
void RepairSettings(const AuthenticationRepo& authentication, RequestSettings& settings) {
  // ByParams passes each row through here before handing it out, so its callers see only known
  // values for these settings. The stored row is not rewritten and is repaired again on the next
  // read.
  if (!settings.SSLVerification.IsValid()) settings.SSLVerification = types::SSLVerification::NOT_SET;
  if (!settings.FollowRedirects || !settings.FollowRedirects->IsValid()) {
    settings.FollowRedirects = types::FollowRedirects(types::FollowRedirects::NOT_SET);
  }
  // A stored -1 and a missing limit both become 0; a limit of 5 is left alone.
  if (!settings.MaxRedirects || *settings.MaxRedirects < 0) settings.MaxRedirects = 0;
  if (!settings.History || !settings.History->IsValid()) {
    settings.History = types::HistoryBehaviour(types::HistoryBehaviour::NOT_SET);
  }
  if (settings.Authentication == nullptr) {
    // A row without authentication takes the blank one and nothing more: no binary part either.
    settings.Authentication = authentication.ToBlankAuthentication();
    return;
  }
  // Each missing block comes from a fresh blank, so no two rows share a block; steps keep the
  // authentication type as stored.
  authentication.CompleteStoredAuthentication(settings.Authentication, StoredAuthenticationRepairs{.Type = false});
  if (settings.Binary == nullptr) settings.Binary = std::make_shared<RequestBinaryBody>();
}

// The first missing entry of the step list or of a step's action list, named by its place.
Failure MissingEntry(const Err::Ref& err, const StepInputs& steps) {
  // Runs before anything dereferences the inputs, since the later helpers use `*step` and
  // `*action` without testing them. A null action at the start of the second step's list is
  // reported as "steps[1].Actions[0]". An absent action list is fine and is passed over.
  for (std::size_t idx = 0; idx < steps.size(); ++idx) {
    if (steps[idx] == nullptr) return Failure(err->NilPointer(common::Sprintf("steps[%d]", idx)));
    if (!steps[idx]->Actions) continue;
    const auto& actions = *steps[idx]->Actions;
    for (std::size_t action_idx = 0; action_idx < actions.size(); ++action_idx) {
      if (actions[action_idx] == nullptr) {
        return Failure(err->NilPointer(common::Sprintf("steps[%d].Actions[%d]", idx, action_idx)));
      }
    }
  }
  return {};
}

// Moves each row into a shared pointer of its own, keeping the order. The vector is taken by
// value, so the caller gives its rows up by moving them in.
StepRows Shared(std::vector<db::Request> rows) {
  StepRows out;
  out.reserve(rows.size());
  for (db::Request& row : rows) out.push_back(std::make_shared<db::Request>(std::move(row)));
  return out;
}

// Joins identifiers for the log: two of them give "a,b", and an empty list gives "".
std::string PublicList(const std::vector<types::ID>& ids) {
  std::string out;
  for (const types::ID& id : ids) out += (out.empty() ? "" : ",") + id.String();
  return out;
}

}  // namespace

// A missing logger factory or clock is replaced by a default here. The other dependencies are
// stored as given, null or not. The global and template repositories are tested in
// getPlaceholderIDs, and a null authentication repository is replaced where it is used, in
// ByParams and ToStep.
PostgresStepRepo::PostgresStepRepo(db::Handle db, std::shared_ptr<XTemplateRepo> template_repo,
                                   std::shared_ptr<XGlobalRepo> global_repo,
                                   std::shared_ptr<common::XValidator> validator,
                                   std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                   std::shared_ptr<XActionRepo> action_repo,
                                   std::shared_ptr<AuthenticationRepo> authentication_repo,
                                   const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory,
                                   std::shared_ptr<const common::XClock> clock)
    : db_(std::move(db)),
      logger_(logger_factory ? logger_factory->Create("PostgresStepRepo") : core::logger::Logger()),
      template_repo_(std::move(template_repo)),
      global_repo_(std::move(global_repo)),
      validator_(std::move(validator)),
      belongs_to_repo_(std::move(belongs_to_repo)),
      action_repo_(std::move(action_repo)),
      authentication_repo_(std::move(authentication_repo)),
      clock_(clock != nullptr ? std::move(clock) : std::make_shared<common::SystemClock>()) {}

// The filters add up, so a row must meet each one that is set. A zero identifier or an empty list
// sets no filter: an empty ScenarioIDs does not mean "no scenarios" but leaves the scenario open.
common::Result<StepRows> PostgresStepRepo::ByParams(const StepByParamsInput* params) const {
  const Err::Ref err = common::E(ErrXStepRepo(), ErrXStepRepoByParams());
  if (params == nullptr) return Failure(err->NilPointer("params"));
  auto query = db::ToModel(db_).Of<db::Request>();
  if (!params->WorkspaceID.IsZero()) query.Where(db::IDIs("workspace_id", params->WorkspaceID));
  if (!params->ScenarioID.IsZero()) query.Where(db::IDIs("scenario_id", params->ScenarioID));
  if (!params->ScenarioIDs.empty()) query.Where(db::IDIn("scenario_id", params->ScenarioIDs));
  auto rows = query.Select();
  if (!rows) return Failure(err->UnexpectedError()->Postgres(rows.error()));
  // Serves when the store was built without an authentication repository, so the repair always has
  // one to work with.
  const AuthenticationRepo authentication;
  for (db::Request& row : *rows) RepairSettings(authentication_repo_ ? *authentication_repo_ : authentication, row.Settings);
  return Shared(std::move(*rows));
}

// Joins the lists in step order. An identifier listed by two steps appears twice, unlike in
// getScenarioActionIDs, which drops repeats.
std::vector<types::ID> PostgresStepRepo::ToActionIDs(const StepRows& steps) const {
  std::vector<types::ID> ids;
  for (const auto& step : steps) {
    if (step == nullptr || !step->ActionIDs) continue;
    ids.insert(ids.end(), step->ActionIDs->begin(), step->ActionIDs->end());
  }
  return ids;
}

// Deletes the actions that belong to their step alone. The identifiers are looked up first because
// only the stored action can say whether it is reusable, and a reusable one is left in place.
// Identifiers the lookup does not return are not passed on for deletion.
Failure PostgresStepRepo::DeleteStepActions(const types::ID& workspace_id,
                                            const std::vector<types::ID>& action_ids) const {
  if (action_ids.empty()) return {};
  auto actions = action_repo_->GetByActionIDs(workspace_id, action_ids);
  if (!actions) return actions.error();
  std::vector<types::ID> bound;
  for (const auto& action : *actions) {
    if (action != nullptr && !action->IsReusable()) bound.push_back(action->ActionID());
  }
  // When only reusable actions were found there is nothing to delete, and the repository is not
  // called with an empty list.
  if (bound.empty()) return {};
  return action_repo_->DeleteByActionIDs(workspace_id, bound);
}

// Sets the endpoint only where none is set. The test is part of the UPDATE itself, so of two calls
// racing for one step just one finds "endpoint_id" null and the other changes no row. Testing
// first and updating afterwards would open a gap between the two. The statement runs on the
// store's own handle, outside any caller's transaction.
Failure PostgresStepRepo::AssignEndpointID(const types::ID& workspace_id, const types::ID& step_id,
                                           const types::ID& endpoint_id) const {
  auto changed = db::ToModel(db_)
                     .Of<db::Request>()
                     .Where(db::IDIs("workspace_id", workspace_id))
                     .Where(db::IDIs("id", step_id))
                     .Where(Cond::IsNull("endpoint_id"))
                     .UpdateSet({Set::Value("endpoint_id", Value::ID(endpoint_id))});
  if (!changed) {
    // The database's error goes to the log alone. The returned error is marked as exposed and
    // names just the endpoint and the step.
    logger_.Error("unable to assign endpoint to request.",
                  {core::logger::Err(changed.error()), {"workspaceId", workspace_id.String()},
                   {"stepId", step_id.String()}, {"endpointId", endpoint_id.String()}});
    return common::NewError({.exposed = true}, "unable to assign endpoint '%s' to request '%s'", endpoint_id, step_id);
  }
  // No changed row means the step is absent from this workspace or already has an endpoint. The
  // statement can't tell these cases apart, so the message names both.
  if (changed->Count == 1) return {};
  return common::NewError(
      {.scope = common::ErrorScopeValidation, .type = common::ErrorTypeOperationNotAllowed, .exposed = true},
      "request '%s' does not exist or already has another endpoint assigned to it", step_id);
}

// "id" = ANY of an empty list is false, so an empty keep list soft-deletes every live row.
constexpr std::string_view kDeleteAllBut =
    R"sql(UPDATE "requests" SET "deleted_at" = now()
 WHERE "workspace_id" = $1 AND "scenario_id" = $2 AND "deleted_at" IS NULL AND NOT ("id" = ANY($3)))sql";

// Soft-deletes the scenario's live rows that are not in `step_ids`: with rows 7, 8 and 9 and a
// keep list of 7, rows 8 and 9 get "deleted_at". Rows deleted earlier keep their first deletion
// time. It works in the caller's transaction, so a rollback brings the rows back.
Failure PostgresStepRepo::DeleteAllBut(const types::ID& workspace_id, const types::ID& scenario_id,
                                       const std::vector<types::ID>& step_ids, platform::pg::Tx& tx) const {
  // A workspace or scenario that can be no key holds no step; a kept identifier that can be none
  // names no row to keep.
  if (!pg::IsBigintKey(workspace_id) || !pg::IsBigintKey(scenario_id)) return {};
  auto deleted =
      tx.Exec(kDeleteAllBut, {Value::ID(workspace_id), Value::ID(scenario_id), Value::IDArray(db::KeyIDs(step_ids))});
  if (!deleted) return deleted.error();
  return {};
}

// Gives a new ULID to each action without an identifier, or to every action when `fresh` is true.
// It writes into the shared inputs, so the caller's own objects change. With `fresh` false a
// second call changes nothing, since the identifiers are then present. The list returned holds
// just the identifiers given in this call.
std::vector<types::ID> PostgresStepRepo::patchActionIDs(const StepInputs& steps, bool fresh) {
  std::vector<types::ID> given;
  for (const auto& step : steps) {
    if (step == nullptr || !step->Actions) continue;
    for (const auto& action : *step->Actions) {
      if (action == nullptr || (action->ID && !fresh)) continue;
      action->ID = types::ID(common::NewUlid());
      action->IsNewAction = true;
      given.push_back(*action->ID);
    }
  }
  return given;
}

// Finds the step by looking for the action in the rows' own ActionIDs lists. If several steps list
// the same action, the first one in `steps` is given. The rows must already have their database
// identifiers, as the step's ID is what the action gets bound to.
common::Result<types::ID> PostgresStepRepo::getActionStepID(const StepRows& steps, const types::ID& action_id) {
  for (const auto& step : steps) {
    if (step == nullptr || !step->ActionIDs) continue;
    const auto& ids = *step->ActionIDs;
    if (std::find(ids.begin(), ids.end(), action_id) != ids.end()) return step->ID;
  }
  return common::NewError("could not find step id for action `%s`", action_id);
}

common::Result<std::vector<types::ID>> PostgresStepRepo::getScenarioActionIDs(const types::ID& scenario_id) const {
  auto rows = db::ToModel(db_)
                  .Of<db::Request>()
                  .Columns({"action_ids"})
                  .Where(db::IDIs("scenario_id", scenario_id))
                  .Select();
  if (!rows) {
    return common::NewError("unable to resolve actions for scenario '%s'. error was: %s", scenario_id,
                            rows.error().Text());
  }
  std::vector<types::ID> ids;
  for (const db::Request& row : *rows) {
    if (!row.ActionIDs) continue;
    for (const types::ID& id : *row.ActionIDs) {
      // Each identifier is kept once, where it was first met: lists of 1, 2 and 2, 3 give 1, 2, 3.
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
  }
  return ids;
}

// Turns checked inputs into rows, in input order and one for each. The steps must have passed
// MissingEntry, because they are dereferenced here without a test. Environments are checked for
// the whole list before any step is converted, so a foreign one stops the work early. `shared` may
// be null, in which case the placeholder map is used for this call alone.
common::Result<std::vector<db::Request>> PostgresStepRepo::convertInputs(const Err::Ref& err,
                                                                        const types::ID& workspace_id,
                                                                        const types::ID& scenario_id,
                                                                        const StepInputs& steps,
                                                                        NewScenarioSteps* shared) const {
  std::vector<types::ID> environments;
  for (const auto& step : steps) {
    if (!step->Validations) continue;
    for (const auto& validation : *step->Validations) {
      // A null validation is passed over here because DraftAssertions reports it later, with its
      // index.
      if (validation == nullptr || !validation->EnvironmentID || validation->EnvironmentID->IsZero()) continue;
      environments.push_back(*validation->EnvironmentID);
    }
  }
  if (Failure foreign = belongs_to_repo_->EnvironmentsBelongsToWorkspace(workspace_id, environments)) {
    return Failure(err->AsValidationError(common::ErrorTypeValidationEntityNotFound, foreign));
  }
  // The map comes from `shared` when an earlier call left one there; otherwise both repositories
  // are queried. It is then stored back, so adding several lists of steps with one `shared` needs
  // a single lookup. A global or template created in between is not seen.
  common::Result<PlaceholderIDs> placeholder_ids =
      shared != nullptr && shared->Placeholders != nullptr ? shared->Placeholders : getPlaceholderIDs(workspace_id);
  if (!placeholder_ids) return Failure(err->UnexpectedError(placeholder_ids.error()));
  if (shared != nullptr) shared->Placeholders = *placeholder_ids;
  std::vector<db::Request> rows;
  rows.reserve(steps.size());
  for (std::size_t position = 0; position < steps.size(); ++position) {
    // A step without an Index takes its position in the list passed in, counted from 0. An Index
    // that is given is used as it is.
    const std::int64_t index = steps[position]->Index.value_or(static_cast<std::int64_t>(position));
    auto row = ToStep(workspace_id, scenario_id, index, *placeholder_ids, steps[position].get());
    if (!row) return Failure(err->Wrap(row.error()));
    rows.push_back(std::move(*row));
  }
  return rows;
}

// Updates stored steps from their inputs. Ownership is checked before validation and conversion,
// so a step of another scenario is refused before any writing. The rows returned are the converted
// ones, not rows read back from the database.
common::Result<StepRows> PostgresStepRepo::UpdateMany(const types::ID& workspace_id, const types::ID& scenario_id,
                                                      const StepInputs& steps, platform::pg::Tx& tx) const {
  if (steps.empty()) return StepRows{};
  const Err::Ref err = common::E(ErrXStepRepo())->WorkspaceID(workspace_id)->ScenarioID(scenario_id);
  if (Failure missing = MissingEntry(err, steps)) return missing;
  std::vector<types::ID> ids;
  for (const auto& step : steps) {
    if (step->ID) ids.push_back(*step->ID);
  }
  if (Failure foreign = belongs_to_repo_->StepsBelongsToScenario(workspace_id, scenario_id, ids)) {
    return Failure(err->Wrap(foreign));
  }
  if (Failure refused = validator_->ValidateSlice(steps)) return Failure(err->Wrap(refused));
  auto rows = convertInputs(err, workspace_id, scenario_id, steps);
  if (!rows) return rows.error();
  auto updated = db::ToModel(db_, &tx)
                     .Of<db::Request>()
                     .UpdateMany(*rows, {"caption", "scenario_step_id", "settings", "tokens", "action_ids",
                                         "allocated_memory"});
  if (!updated) return Failure(err->UnexpectedError()->Postgres(updated.error()));
  return Shared(std::move(*rows));
}

// Inserts the inputs as new rows and returns them with the identifiers the database gave. Those
// identifiers are needed right after, when storeActions binds each action to its step. With no
// inputs the result is an empty list and no INSERT is sent.
common::Result<StepRows> PostgresStepRepo::addMany(const types::ID& workspace_id, const types::ID& scenario_id,
                                                   const StepInputs& steps, platform::pg::Tx& tx,
                                                   NewScenarioSteps* shared) const {
  const Err::Ref err =
      common::E(ErrXStepRepo(), ErrXStepRepoAddMany())->WorkspaceID(workspace_id)->ScenarioID(scenario_id);
  if (Failure missing = MissingEntry(err, steps)) return missing;
  if (Failure refused = validator_->ValidateSlice(steps)) return Failure(err->Wrap(refused));
  auto rows = convertInputs(err, workspace_id, scenario_id, steps, shared);
  if (!rows) return rows.error();
  if (rows->empty()) return StepRows{};
  // The database gives each new row its identifier ("0" is no identifier).
  for (db::Request& row : *rows) row.ID = types::ID();
  // The steps of a new scenario are read back only for what the database fills in; the rest of
  // each row is as converted, which is what a full read would give.
  auto inserted = shared != nullptr
                      ? db::ToModel(db_, &tx).Of<db::Request>().InsertMany(*rows, {"id", "created_at"})
                      : db::ToModel(db_, &tx).Of<db::Request>().InsertMany(*rows);
  if (!inserted) return Failure(err->UnexpectedError()->Postgres(inserted.error()));
  return Shared(std::move(*inserted));
}

void PostgresStepRepo::deleteActionsAfterCommit(platform::pg::Tx& tx, const types::ID& workspace_id,
                                                const types::ID& scenario_id,
                                                std::vector<types::ID> action_ids) const {
  // Deleting before the commit would leave rows that list deleted actions after a rollback.
  tx.AfterCommit([action_repo = action_repo_, logger = logger_, workspace_id, scenario_id,
                  action_ids = std::move(action_ids)]() {
    // The transaction is already committed at this point, so a failure can't undo it or reach the
    // caller. It is logged with the identifiers, and the actions stay stored.
    if (Failure failed = action_repo->DeleteByActionIDs(workspace_id, action_ids)) {
      logger.Error("unable to delete the actions the scenario's steps no longer list",
                   {core::logger::Err(failed), {"workspaceId", workspace_id.String()},
                    {"scenarioId", scenario_id.String()}, {"actionIds", PublicList(action_ids)}});
    }
  });
}

namespace {

// The action identifiers each identified step lists, by step; steps that list none are left out.
std::map<types::ID, std::vector<types::ID>> ListedActionIDs(const StepInputs& steps) {
  // Gathers what ActionsBelongToSteps has to check: the action identifiers the caller sent for
  // steps it identified. If one step identifier appears twice in the input, both lists are joined
  // under it.
  std::map<types::ID, std::vector<types::ID>> listed;
  for (const auto& step : steps) {
    if (!Identified(*step) || !step->Actions) continue;
    std::vector<types::ID> ids;
    for (const auto& action : *step->Actions) {
      // Actions without an identifier are new and have no stored owner to compare with.
      if (action->ID) ids.push_back(*action->ID);
    }
    if (!ids.empty()) {
      auto& entry = listed[*step->ID];
      entry.insert(entry.end(), ids.begin(), ids.end());
    }
  }
  return listed;
}

// The steps that name a stored step, with those identifiers, and the new ones, each in input order.
struct SortedSteps {
  // The inputs here and the identifiers in `keep` match by position; UpdateMany takes the inputs.
  StepInputs existing;
  // The rows that DeleteAllBut must spare.
  std::vector<types::ID> keep;
  // Steps without a usable identifier, "0" included; addMany inserts them.
  StepInputs fresh;
};

// Splits the inputs without copying them: both lists share the caller's step objects.
SortedSteps SortByStored(const StepInputs& steps) {
  SortedSteps sorted;
  for (const auto& step : steps) {
    if (Existing(*step)) {
      sorted.existing.push_back(step);
      sorted.keep.push_back(*step->ID);
    } else {
      sorted.fresh.push_back(step);
    }
  }
  return sorted;
}

using ActionInputs = std::vector<std::shared_ptr<types::ActionInput>>;

// Every action of the steps in input order, each bound to the workspace, the scenario and the step
// that `step_of` gives for its step's first action.
template <class StepOf>
common::Result<ActionInputs> BoundActions(const StepInputs& steps, const types::ID& workspace_id,
                                          const types::ID& scenario_id, StepOf step_of) {
  ActionInputs actions;
  for (const auto& step : steps) {
    if (!step->Actions || step->Actions->empty()) continue;
    // One lookup per step is enough, since all actions of a step were written into the same row's
    // list. The first action must have an identifier by now, which patchActionIDs ensured.
    common::Result<types::ID> step_id = step_of(*step->Actions->front()->ID);
    if (!step_id) return step_id.error();
    for (const auto& action : *step->Actions) {
      // The bindings are written into the caller's action objects, and the list returned holds
      // those same objects. They replace any workspace, step or scenario the input carried.
      action->WorkspaceID = workspace_id;
      action->StepID = *step_id;
      action->ScenarioID = scenario_id;
      actions.push_back(action);
    }
  }
  return actions;
}

// The identifiers of `stored` that none of `kept` carries, in order.
std::vector<types::ID> StaleActionIDs(const std::vector<types::ID>& stored, const ActionInputs& kept) {
  // With 1, 2 and 3 stored and 1, 3 and 9 kept, the result is 2. An action moved from one step to
  // another within the input counts as kept, because the comparison covers the whole scenario and
  // not each step.
  std::vector<types::ID> stale;
  for (const types::ID& id : stored) {
    const bool listed =
        std::any_of(kept.begin(), kept.end(), [&id](const auto& action) { return *action->ID == id; });
    if (!listed) stale.push_back(id);
  }
  return stale;
}

}  // namespace

common::Result<StepRows> PostgresStepRepo::UpsertMany(const types::ID& workspace_id, const types::ID& scenario_id,
                                                      const StepInputs& steps, platform::pg::Tx& tx) const {
  // The null `shared` makes upsertMany treat the scenario as an existing one, with its stored
  // actions read and its unlisted steps deleted.
  return upsertMany(workspace_id, scenario_id, steps, tx, nullptr);
}

common::Result<StepRows> PostgresStepRepo::AddToNewScenario(const types::ID& workspace_id,
                                                            const types::ID& scenario_id, const StepInputs& steps,
                                                            platform::pg::Tx& tx, NewScenarioSteps& shared) const {
  return upsertMany(workspace_id, scenario_id, steps, tx, &shared);
}

// Makes the scenario's steps equal to the input: named steps are updated, the others deleted, and
// new ones inserted, all in `tx`. The actions follow once each step has an identifier. The rows
// returned are the updated ones followed by the inserted ones, so a new step A given before a
// stored step B comes back as B, A. A failure returns at once and leaves it to the caller to roll
// back `tx`.
common::Result<StepRows> PostgresStepRepo::upsertMany(const types::ID& workspace_id, const types::ID& scenario_id,
                                                      const StepInputs& steps, platform::pg::Tx& tx,
                                                      NewScenarioSteps* shared) const {
  const Err::Ref err = common::E(ErrXStepRepo())->WorkspaceID(workspace_id)->ScenarioID(scenario_id);
  if (Failure missing = MissingEntry(err, steps)) return missing;
  if (Failure refused = validator_->ValidateSlice(steps)) return Failure(err->Wrap(refused));

  // Collected before patchActionIDs, so it holds just the identifiers the caller sent. Taken
  // afterwards, it would include newly made ones, which no stored step can own.
  const std::map<types::ID, std::vector<types::ID>> listed = ListedActionIDs(steps);
  if (!listed.empty()) {
    if (Failure foreign = belongs_to_repo_->ActionsBelongToSteps(workspace_id, listed)) return foreign;
  }

  // From here on every action has an identifier. CopyActionIDs, BoundActions and StaleActionIDs
  // depend on that.
  patchActionIDs(steps, false);

  // A scenario made a moment before in `tx` has no steps, so none of its actions are stored and
  // none of its steps are left to delete; an input naming a stored step still takes the full road
  // (and fails there, as that step is not the new scenario's).
  const bool new_scenario =
      shared != nullptr && std::none_of(steps.begin(), steps.end(), [](const auto& step) { return Existing(*step); });
  common::Result<std::vector<types::ID>> existing_action_ids = std::vector<types::ID>{};
  // Read before the steps are written, because the updates replace the action lists and the
  // deletion hides rows. Read later, the result would miss the very actions that are to be
  // removed.
  if (!new_scenario) existing_action_ids = getScenarioActionIDs(scenario_id);
  if (!existing_action_ids) return existing_action_ids.error();

  const SortedSteps sorted = SortByStored(steps);
  StepRows written;
  if (!sorted.existing.empty()) {
    auto updated = UpdateMany(workspace_id, scenario_id, sorted.existing, tx);
    if (!updated) return updated.error();
    written = std::move(*updated);
  }
  // Must stay ahead of the insert below. New rows are not in `keep`, so a deletion run after it
  // would remove them as well. With no stored step in the input, `keep` is empty and all of the
  // scenario's live steps go.
  if (!new_scenario) {
    if (Failure deleted = DeleteAllBut(workspace_id, scenario_id, sorted.keep, tx)) return deleted;
  }
  if (!sorted.fresh.empty()) {
    auto added = addMany(workspace_id, scenario_id, sorted.fresh, tx, shared);
    if (!added) return added.error();
    written.insert(written.end(), added->begin(), added->end());
  }

  // Needs `written` to be complete, as the step of each action is found through these rows.
  auto actions = storeActions(err, workspace_id, scenario_id, steps, written);
  if (!actions) return actions.error();

  // For a new scenario the stored list is empty, so nothing is stale and no callback is
  // registered.
  std::vector<types::ID> stale = StaleActionIDs(*existing_action_ids, *actions);
  if (!stale.empty()) deleteActionsAfterCommit(tx, workspace_id, scenario_id, std::move(stale));
  return written;
}

// Binds the actions to the written steps and stores them in one call. The link between an input
// and its row is the action identifier, not the position, since `written` may be in a different
// order from `steps`. An action that no written row lists is an error. The bound actions are
// returned for upsertMany to work out which stored ones are stale.
common::Result<std::vector<std::shared_ptr<types::ActionInput>>> PostgresStepRepo::storeActions(
    const Err::Ref& err, const types::ID& workspace_id, const types::ID& scenario_id, const StepInputs& steps,
    const StepRows& written) const {
  auto actions = BoundActions(steps, workspace_id, scenario_id,
                              [&written](const types::ID& action_id) { return getActionStepID(written, action_id); });
  if (!actions) return actions.error();
  if (!actions->empty()) {
    if (Failure failed = action_repo_->UpsertMany(*actions)) return Failure(err->Wrap(failed));
  }
  return actions;
}

// Prepares the rows of a scenario that has no identifier yet, without inserting them. The scenario
// field is left empty until AddedToNewScenario fills it in. An absent result is no error in
// itself: it tells the caller to use AddToNewScenario instead. Any placeholder map found on the
// way stays in `shared`, so that second attempt need not look it up again.
std::optional<std::vector<db::Request>> PostgresStepRepo::NewScenarioRows(const types::ID& workspace_id,
                                                                          const StepInputs& steps,
                                                                          NewScenarioSteps& shared) const {
  // The checks and the conversion `AddToNewScenario` makes, in its order; any failure leaves the
  // steps to it, which reports that failure with the stored scenario's identifier.
  const Err::Ref err = common::E(ErrXStepRepo(), ErrXStepRepoAddMany())->WorkspaceID(workspace_id);
  if (steps.empty() || MissingEntry(err, steps)) return std::nullopt;
  // Stricter than the test in upsertMany: a step with the identifier "0" is turned away too, as
  // its listed actions would need the ownership check that is not made here.
  if (std::any_of(steps.begin(), steps.end(), [](const auto& step) { return Identified(*step); })) return std::nullopt;
  if (validator_->ValidateSlice(steps)) return std::nullopt;
  // This changes the inputs even if the conversion then fails. AddToNewScenario can still take
  // them, since its own call leaves identifiers that are present as they are.
  patchActionIDs(steps, false);
  auto rows = convertInputs(err, workspace_id, types::ID(), steps, &shared);
  if (!rows) return std::nullopt;
  // Cleared as in addMany, so that the database assigns the identifiers.
  for (db::Request& row : *rows) row.ID = types::ID();
  return std::move(*rows);
}

// Finishes what NewScenarioRows began, after the rows have been inserted. `stored` must carry the
// database's identifiers, because each action is bound to the ID of the row that lists it. `steps`
// must be the same inputs as before, with the action identifiers they were given then; otherwise
// the lookup finds no step and fails.
common::Result<StepRows> PostgresStepRepo::AddedToNewScenario(const types::ID& workspace_id,
                                                              const types::ID& scenario_id, const StepInputs& steps,
                                                              std::vector<db::Request> stored,
                                                              platform::pg::Tx& tx) const {
  (void)tx;  // a new scenario lists no actions before, so none is left to delete after the commit
  const Err::Ref err = common::E(ErrXStepRepo())->WorkspaceID(workspace_id)->ScenarioID(scenario_id);
  // The rows were converted before the scenario had an identifier, so the returned ones are
  // completed here. This changes them in memory only.
  for (db::Request& row : stored) row.ScenarioID = scenario_id;
  StepRows written = Shared(std::move(stored));
  auto actions = storeActions(err, workspace_id, scenario_id, steps, written);
  if (!actions) return actions.error();
  return written;
}

std::shared_ptr<PostgresStepRepo> NewStepRepo(db::Handle db, std::shared_ptr<XTemplateRepo> template_repo,
                                              std::shared_ptr<XGlobalRepo> global_repo,
                                              std::shared_ptr<common::XValidator> validator,
                                              std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                              std::shared_ptr<XActionRepo> action_repo,
                                              std::shared_ptr<AuthenticationRepo> authentication_repo,
                                              const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory,
                                              std::shared_ptr<const common::XClock> clock) {
  // The arguments go on untested; the constructor supplies the defaults for a missing logger
  // factory or clock.
  return std::make_shared<PostgresStepRepo>(std::move(db), std::move(template_repo), std::move(global_repo),
                                            std::move(validator), std::move(belongs_to_repo), std::move(action_repo),
                                            std::move(authentication_repo), logger_factory, std::move(clock));
}

}  // namespace corvantis::db::repos
