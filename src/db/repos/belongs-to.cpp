// The ownership checker: PostgreSQL and DynamoDB look-ups that identifiers are of the workspace.

#include "db/repos/belongs-to.hpp"

#include <cassert>
#include <utility>

#include "common/err.hpp"
#include "common/error.hpp"
#include "common/model/model.hpp"
#include "db/db-access.hpp"
#include "db/db-content.hpp"
#include "db/db-workspace.hpp"
#include "db/id-conds.hpp"
#include "db/query.hpp"
#include "platform/aws/dynamodb-item.hpp"

namespace corvantis::db::repos {
namespace {

using common::model::ContainsID;
using common::model::DeduplicateIDs;
using common::model::FindMissingIDs;
using common::model::IDListText;

// The message is formatted before the list is moved into the error, because the move empties it.
// The error then carries the same identifiers that its text names, so a caller can read them
// without parsing the text.
std::shared_ptr<BelongsToError> ToError(std::string_view entity, const types::ID& workspace_id,
                                        std::vector<types::ID> entity_ids) {
  std::string message = common::Sprintf("%s ID(s) %s do not belong to the workspace [%s]", entity,
                                        IDListText(entity_ids), workspace_id);
  return std::make_shared<BelongsToError>(std::move(message), std::move(entity_ids));
}

// `member` is a pointer to a data member, so one helper serves rows keyed by different fields,
// such as `&Row::ID` here and `&types::UserAssignment::UserID` in the user check. Row order and
// repeats are kept.
std::vector<types::ID> IDsOf(const auto& rows, auto member) {
  std::vector<types::ID> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) ids.push_back(row.*member);
  return ids;
}

// The identifiers of `ids` that name no live row of `Row` in the workspace (and under `extra`),
// taken from `ids` as passed (`from_input`) or from its distinct identifiers. Only "id" is read,
// and a row count equal to the number of distinct identifiers ends the check at once. An
// identifier that can be no bigint key names no row and is not sent; with a workspace (or an
// owner of `extra`, `owners_are_keys` false) that can be no key, nothing is read and every
// identifier is missing.
template <class Row>
common::Result<std::vector<types::ID>> MissingRows(const db::Handle& db, const types::ID& workspace_id,
                                                   const std::vector<types::ID>& ids, std::vector<Cond> extra,
                                                   bool from_input, bool owners_are_keys = true) {
  // Both lists are needed: `distinct` is what the row count is measured against, while `wanted`
  // decides which list the missing identifiers are picked from. For the input 7, 7, 9 the distinct
  // list has two entries, so two rows mean that nothing is missing.
  const std::vector<types::ID> distinct = DeduplicateIDs(ids);
  const std::vector<types::ID>& wanted = from_input ? ids : distinct;
  const std::vector<types::ID> keys =
      owners_are_keys && pg::IsBigintKey(workspace_id) ? KeyIDs(distinct) : std::vector<types::ID>{};
  // Returning here also keeps an empty list out of the IN condition below. Nothing was found, so
  // the whole of `wanted` comes back.
  if (keys.empty()) return FindMissingIDs({}, wanted);
  auto query = ToModel(db).Of<Row>();
  query.Columns({"id"})
      .Where(Cond::In("id", pg::Value::IDArray(keys)))
      .Where(Cond::Eq("workspace_id", pg::Value::ID(workspace_id)));
  // `extra` was taken by value, so its conditions can be moved into the query. They narrow the
  // search further: a row must meet them as well as the workspace condition.
  for (Cond& cond : extra) query.Where(std::move(cond));
  auto rows = query.Select();
  if (!rows) return rows.error();
  // The count is compared with `distinct`, not with `keys`, so an identifier that was left out of
  // the query still counts as missing. With "7" and "abc" only "7" is sent; its one row is fewer
  // than two, and the comparison below reports "abc".
  if (rows->size() == distinct.size()) return std::vector<types::ID>{};
  return FindMissingIDs(IDsOf(*rows, &Row::ID), wanted);
}

// Turns the result of `MissingRows` into one of three outcomes: an empty failure when every
// identifier was found, the query's own failure unchanged, or a `BelongsToError` listing what is
// missing. `IsBelongsToFailure` lets callers tell the last two apart.
template <class Row>
common::Failure WorkspaceCheck(const db::Handle& db, std::string_view entity, const types::ID& workspace_id,
                               const std::vector<types::ID>& ids, bool from_input = false) {
  if (ids.empty()) return {};
  auto missing = MissingRows<Row>(db, workspace_id, ids, {}, from_input);
  if (!missing) return missing.error();
  if (missing->empty()) return {};
  return ToError(entity, workspace_id, std::move(*missing));
}

// The check on a DynamoDB table of roles or teams: only the "id" of each item found is read.
common::Failure TableCheck(const XDynamoRepo& dynamo, const DynamoTable& table, std::string_view entity,
                           const types::ID& workspace_id, const std::vector<types::ID>& ids) {
  // This test comes before the client test, so a call with nothing to check succeeds even when the
  // table has no client.
  if (ids.empty()) return {};
  if (!table.DB) return NoDynamoClientError();
  // DynamoDB refuses a batch read that names the same key twice, so repeats have to go before the
  // keys are built.
  const std::vector<types::ID> distinct = DeduplicateIDs(ids);
  // The workspace is part of the input to the keys, so there is no separate workspace condition on
  // the items that come back.
  auto items = table.DB->BatchGet(table.Name, ToItemKeys(dynamo.ToKeys(workspace_id, distinct)));
  if (!items) {
    // A not-found answer is treated as a batch with no hits, which makes every distinct identifier
    // missing. Any other failure says nothing about ownership and is passed on as it is.
    if (dynamo.IsNotFoundError(items.error())) return ToError(entity, workspace_id, distinct);
    return items.error();
  }
  std::vector<types::ID> found;
  found.reserve(items->size());
  for (const auto& item : *items) {
    types::ID id;
    platform::aws::ItemReader reader(item);
    // An item whose identifier can't be read ends the check with the reader's failure; skipping it
    // would report an existing role or team as missing.
    if (auto failure = reader.ID(kRangeKeyAttribute, id).Failure()) return failure;
    found.push_back(std::move(id));
  }
  // DynamoDB returns batch items in no set order, so the two lists are compared by identifier and
  // not by position.
  auto missing = FindMissingIDs(found, distinct);
  if (missing.empty()) return {};
  return ToError(entity, workspace_id, std::move(missing));
}

}  // namespace

bool IsBelongsToFailure(const common::Failure& failure) { return failure.As<BelongsToError>() != nullptr; }

// Always gives a non-null error. Only a failure that already holds a `BelongsToError` keeps its
// identifiers; any other, a database failure included, is wrapped with its text and an empty list.
// Test with `IsBelongsToFailure` first if the difference matters.
std::shared_ptr<BelongsToError> BelongsToErrorOf(const common::Failure& failure) {
  if (!failure) return std::make_shared<BelongsToError>("the provided error is nil", std::vector<types::ID>{});
  if (auto own = failure.As<BelongsToError>()) return own;
  return std::make_shared<BelongsToError>(failure.Text(), std::vector<types::ID>{});
}

PostgresBelongsToRepo::PostgresBelongsToRepo(db::Handle db, std::shared_ptr<XDynamoRepo> dynamo_repo)
    : db_(std::move(db)), dynamo_repo_(std::move(dynamo_repo)) {
  // The repository is required: the next lines use it at once, and the role and team checks
  // dereference it later. The member is used because the parameter has been moved from.
  assert(dynamo_repo_ != nullptr);
  // Both tables are looked up once and kept for the life of the object. A table without a client
  // does not stop construction; it shows up as a failure in `TableCheck`.
  roles_table_ = dynamo_repo_->Table("roles");
  teams_table_ = dynamo_repo_->Table("teams");
}

// XBelongsToRepo

common::Failure PostgresBelongsToRepo::ActionsBelongToSteps(
    const types::ID& workspace_id, const std::map<types::ID, std::vector<types::ID>>& actions) const {
  // An empty map would send a query for no step; it can hold no unattached action.
  if (actions.empty()) return {};
  // A step identifier that can be no key names no step and is passed over like any other.
  std::vector<types::ID> step_ids;
  step_ids.reserve(actions.size());
  for (const auto& [step_id, action_ids] : actions) {
    if (pg::IsBigintKey(step_id)) step_ids.push_back(step_id);
  }
  if (step_ids.empty() || !pg::IsBigintKey(workspace_id)) return {};
  // Whole step rows are read, since the comparison below needs the list of actions each step
  // holds. Success covers only the steps found in this workspace.
  auto steps = ToModel(db_)
                   .Of<Request>()
                   .Where(Cond::Eq("workspace_id", pg::Value::ID(workspace_id)))
                   .Where(Cond::In("id", pg::Value::IDArray(step_ids)))
                   .Select();
  if (!steps) return common::NewError("unable to fetch steps. error was: %s", steps.error().Text())->E();
  for (const Request& step : *steps) {
    auto listed = actions.find(step.ID);
    if (listed == actions.end()) continue;
    // A step with no stored action list counts as having none, so any action listed for it fails
    // the check.
    const std::vector<types::ID> attached = step.ActionIDs.value_or(std::vector<types::ID>{});
    for (const types::ID& action_id : listed->second) {
      // The first unattached action ends the check. If step 5 holds actions 1 and 2 and the caller
      // lists 2, 3 and 4, the error names action 3 alone.
      if (!ContainsID(attached, action_id)) {
        return common::NewError("action '%s' does not belong to step '%s'", action_id, step.ID)->E();
      }
    }
  }
  return {};
}

common::Failure PostgresBelongsToRepo::AutomationsBelongsToWorkspace(
    const types::ID& workspace_id, const std::vector<types::ID>& automation_ids) const {
  if (automation_ids.empty()) return {};
  // Calls `MissingRows` directly instead of `WorkspaceCheck` because the result is a plain text
  // failure with its own wording. Missing identifiers are picked from the list as passed.
  auto missing = MissingRows<Automation>(db_, workspace_id, automation_ids, {}, true);
  if (!missing) return missing.error();
  if (missing->empty()) return {};
  return common::Failure::New(common::Sprintf("automation ID(s) %s do not belong to the workspace [%s]",
                                              IDListText(*missing), workspace_id));
}

common::Failure PostgresBelongsToRepo::EnvironmentsBelongsToWorkspace(
    const types::ID& workspace_id, const std::vector<types::ID>& environment_ids) const {
  return WorkspaceCheck<Environment>(db_, "Environment", workspace_id, environment_ids);
}

common::Failure PostgresBelongsToRepo::FoldersBelongsToWorkspace(const types::ID& workspace_id,
                                                                 const std::vector<types::ID>& folder_ids) const {
  return WorkspaceCheck<Folder>(db_, "Folder", workspace_id, folder_ids);
}

common::Failure PostgresBelongsToRepo::GlobalsBelongToWorkspace(const types::ID& workspace_id,
                                                                const std::vector<types::ID>& global_ids) const {
  return WorkspaceCheck<Global>(db_, "Global", workspace_id, global_ids);
}

common::Failure PostgresBelongsToRepo::IntegrationsBelongsToWorkspace(
    const types::ID& workspace_id, const std::vector<types::ID>& integration_ids) const {
  // The final `true` picks the missing identifiers from the list as passed, where the other
  // `WorkspaceCheck` callers use the distinct list.
  return WorkspaceCheck<Integration>(db_, "Integration", workspace_id, integration_ids, true);
}

bool PostgresBelongsToRepo::IsBelongsToError(const common::Failure& failure) const {
  return IsBelongsToFailure(failure);
}

common::Failure PostgresBelongsToRepo::RoleBelongsToWorkspace(const types::ID& workspace_id,
                                                              const std::vector<types::ID>& role_ids) const {
  return TableCheck(*dynamo_repo_, roles_table_, "Role", workspace_id, role_ids);
}

common::Failure PostgresBelongsToRepo::ScenariosBelongToWorkspace(const types::ID& workspace_id,
                                                                  const std::vector<types::ID>& scenario_ids) const {
  return WorkspaceCheck<Scenario>(db_, "Scenario", workspace_id, scenario_ids);
}

common::Failure PostgresBelongsToRepo::StepsBelongToWorkspace(const types::ID& workspace_id,
                                                              const std::vector<types::ID>& step_ids) const {
  return WorkspaceCheck<Request>(db_, "Step", workspace_id, step_ids);
}

common::Failure PostgresBelongsToRepo::StepsBelongsToScenario(const types::ID& workspace_id,
                                                              const types::ID& scenario_id,
                                                              const std::vector<types::ID>& step_ids) const {
  if (step_ids.empty()) return {};
  // The scenario condition is added to the workspace one, so a step of the same workspace still
  // fails if it sits in another scenario: step 12 of scenario 3 is missing when asked for under
  // scenario 4. A scenario identifier that can't be a key makes every step missing without a
  // query.
  auto missing = MissingRows<Request>(db_, workspace_id, step_ids, {Cond::Eq("scenario_id", pg::Value::ID(scenario_id))},
                                     false, pg::IsBigintKey(scenario_id));
  if (!missing) return missing.error();
  if (missing->empty()) return {};
  auto text = common::Failure::New(common::Sprintf("step(s) '%s' do not belong to the scenario '%s'",
                                                   IDListText(*missing), scenario_id));
  // Reported as an invalid-input validation error tagged with the workspace and scenario, not as a
  // `BelongsToError`.
  return common::E()
      ->AsValidationError(common::ErrorTypeValidationInvalidInput, text)
      ->WorkspaceID(workspace_id)
      ->ScenarioID(scenario_id);
}

common::Failure PostgresBelongsToRepo::TeamBelongsToWorkspace(const types::ID& workspace_id,
                                                              const std::vector<types::ID>& team_ids) const {
  return TableCheck(*dynamo_repo_, teams_table_, "Team", workspace_id, team_ids);
}

std::shared_ptr<BelongsToError> PostgresBelongsToRepo::ToBelongsToError(const common::Failure& failure) const {
  return BelongsToErrorOf(failure);
}

common::Failure PostgresBelongsToRepo::UserBelongsToWorkspace(const types::ID& workspace_id,
                                                              const std::vector<types::ID>& user_ids) const {
  if (user_ids.empty()) return {};
  const std::vector<types::ID> distinct = DeduplicateIDs(user_ids);
  // The same key rules as in `MissingRows`, repeated here because users are matched on "user_id"
  // in the assignment rows and not on "id".
  const std::vector<types::ID> keys = pg::IsBigintKey(workspace_id) ? KeyIDs(distinct) : std::vector<types::ID>{};
  if (keys.empty()) return ToError("WorkspaceUser", workspace_id, distinct);
  // One user can give several rows. If users 4 and 5 are asked for and user 4 has two assignments,
  // two rows come back although user 5 has none.
  auto rows = ToModel(db_)
                  .Of<types::UserAssignment>()
                  .Where(Cond::Eq("workspace_id", pg::Value::ID(workspace_id)))
                  .Where(Cond::In("user_id", pg::Value::IDArray(keys)))
                  .Select();
  if (!rows) return rows.error();
  // No count shortcut: a user with several assignments is found several times.
  auto missing = FindMissingIDs(IDsOf(*rows, &types::UserAssignment::UserID), distinct);
  if (missing.empty()) return {};
  return ToError("WorkspaceUser", workspace_id, std::move(missing));
}

std::shared_ptr<PostgresBelongsToRepo> NewBelongsToRepo(db::Handle db, std::shared_ptr<XDynamoRepo> dynamo_repo) {
  return std::make_shared<PostgresBelongsToRepo>(std::move(db), std::move(dynamo_repo));
}

}  // namespace corvantis::db::repos
