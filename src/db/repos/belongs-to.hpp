// The ownership checker: verifies, before a store writes anything that refers to them, that
// identifiers handed in by a caller name records of the workspace being written. Content records
// are looked up in PostgreSQL, roles and teams in two DynamoDB tables.
//
// Identifiers stay in raw form in queries, keys and comparisons; messages print the public form.
// The converter builds it without a database handle; a check that needs the database fails with
// the internal "no database connection" error once its own pre-checks pass (an empty list reads
// nothing and passes).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "db/db.hpp"
#include "db/repos/dynamo.hpp"
#include "types/id.hpp"

namespace corvantis::db::repos {

// The failure of a check: the complete message and the identifiers that failed, in the order the
// message lists them.
class BelongsToError final : public common::Failure::Impl {
 public:
  BelongsToError(std::string message, std::vector<types::ID> ids) : message_(std::move(message)), ids_(std::move(ids)) {}
  // The message unchanged.
  std::string Text() const override { return message_; }
  const std::vector<types::ID>& IDs() const { return ids_; }

 private:
  std::string message_;
  std::vector<types::ID> ids_;
};

// The conversions every checker gives. `IsBelongsToFailure`: true only when `failure` itself is a
// `BelongsToError` (one wrapped inside another failure is not recognised). `BelongsToErrorOf`:
// that `BelongsToError`; for any other failure a new one with its text and no identifiers; for no
// failure, one with "the provided error is nil". Never null, so only the first tells a check that
// refused from one that could not be made.
bool IsBelongsToFailure(const common::Failure& failure);
std::shared_ptr<BelongsToError> BelongsToErrorOf(const common::Failure& failure);

// The checks, in slot order. Each takes the workspace first and gives no failure when every
// identifier belongs; a failed read is returned as the check's failure.
class XBelongsToRepo {
 public:
  virtual ~XBelongsToRepo() = default;
  // Every action listed under a live step of the workspace is attached to that step.
  virtual common::Failure ActionsBelongToSteps(const types::ID& workspace_id,
                                               const std::map<types::ID, std::vector<types::ID>>& actions) const = 0;
  virtual common::Failure AutomationsBelongsToWorkspace(const types::ID& workspace_id,
                                                        const std::vector<types::ID>& automation_ids) const = 0;
  virtual common::Failure EnvironmentsBelongsToWorkspace(const types::ID& workspace_id,
                                                         const std::vector<types::ID>& environment_ids) const = 0;
  // No failure when every identifier of `folder_ids` names a live folder of the workspace. An
  // empty list is no failure and reads nothing; a failed read is returned unchanged.
  virtual common::Failure FoldersBelongsToWorkspace(const types::ID& workspace_id,
                                                    const std::vector<types::ID>& folder_ids) const = 0;
  virtual common::Failure GlobalsBelongToWorkspace(const types::ID& workspace_id,
                                                   const std::vector<types::ID>& global_ids) const = 0;
  virtual common::Failure IntegrationsBelongsToWorkspace(const types::ID& workspace_id,
                                                         const std::vector<types::ID>& integration_ids) const = 0;
  // `IsBelongsToFailure`.
  virtual bool IsBelongsToError(const common::Failure& failure) const = 0;
  virtual common::Failure RoleBelongsToWorkspace(const types::ID& workspace_id,
                                                 const std::vector<types::ID>& role_ids) const = 0;
  virtual common::Failure ScenariosBelongToWorkspace(const types::ID& workspace_id,
                                                     const std::vector<types::ID>& scenario_ids) const = 0;
  virtual common::Failure StepsBelongToWorkspace(const types::ID& workspace_id,
                                                 const std::vector<types::ID>& step_ids) const = 0;
  virtual common::Failure StepsBelongsToScenario(const types::ID& workspace_id, const types::ID& scenario_id,
                                                 const std::vector<types::ID>& step_ids) const = 0;
  virtual common::Failure TeamBelongsToWorkspace(const types::ID& workspace_id,
                                                 const std::vector<types::ID>& team_ids) const = 0;
  // `BelongsToErrorOf`: never null, also for a failure that is no `BelongsToError`.
  virtual std::shared_ptr<BelongsToError> ToBelongsToError(const common::Failure& failure) const = 0;
  virtual common::Failure UserBelongsToWorkspace(const types::ID& workspace_id,
                                                 const std::vector<types::ID>& user_ids) const = 0;
};

class PostgresBelongsToRepo final : public XBelongsToRepo {
 public:
  // Keeps the handle (an empty one is accepted) and the base, and opens the tables "roles" and
  // then "teams" on it, which sends no request. `dynamo_repo` must not be null.
  PostgresBelongsToRepo(db::Handle db, std::shared_ptr<XDynamoRepo> dynamo_repo);

  // XBelongsToRepo. The workspace checks read only "id" of the live rows asked for (one array
  // parameter) and pass at once when as many rows come back as distinct identifiers were asked
  // for; a failed read is returned unchanged. Roles and teams are one batch read of the keys
  // (workspace, identifier); none found names every distinct identifier. An empty `actions` map
  // reads nothing and passes.
  common::Failure ActionsBelongToSteps(const types::ID& workspace_id,
                                       const std::map<types::ID, std::vector<types::ID>>& actions) const override;
  common::Failure AutomationsBelongsToWorkspace(const types::ID& workspace_id,
                                                const std::vector<types::ID>& automation_ids) const override;
  common::Failure EnvironmentsBelongsToWorkspace(const types::ID& workspace_id,
                                                 const std::vector<types::ID>& environment_ids) const override;
  common::Failure FoldersBelongsToWorkspace(const types::ID& workspace_id,
                                            const std::vector<types::ID>& folder_ids) const override;
  common::Failure GlobalsBelongToWorkspace(const types::ID& workspace_id,
                                           const std::vector<types::ID>& global_ids) const override;
  common::Failure IntegrationsBelongsToWorkspace(const types::ID& workspace_id,
                                                 const std::vector<types::ID>& integration_ids) const override;
  bool IsBelongsToError(const common::Failure& failure) const override;
  common::Failure RoleBelongsToWorkspace(const types::ID& workspace_id,
                                         const std::vector<types::ID>& role_ids) const override;
  common::Failure ScenariosBelongToWorkspace(const types::ID& workspace_id,
                                             const std::vector<types::ID>& scenario_ids) const override;
  common::Failure StepsBelongToWorkspace(const types::ID& workspace_id,
                                         const std::vector<types::ID>& step_ids) const override;
  common::Failure StepsBelongsToScenario(const types::ID& workspace_id, const types::ID& scenario_id,
                                         const std::vector<types::ID>& step_ids) const override;
  common::Failure TeamBelongsToWorkspace(const types::ID& workspace_id,
                                         const std::vector<types::ID>& team_ids) const override;
  std::shared_ptr<BelongsToError> ToBelongsToError(const common::Failure& failure) const override;
  common::Failure UserBelongsToWorkspace(const types::ID& workspace_id,
                                         const std::vector<types::ID>& user_ids) const override;

  const DynamoTable& RolesTable() const { return roles_table_; }
  const DynamoTable& TeamsTable() const { return teams_table_; }

 private:
  db::Handle db_;
  std::shared_ptr<XDynamoRepo> dynamo_repo_;
  DynamoTable roles_table_;
  DynamoTable teams_table_;
};

// An ownership checker on `db` and the DynamoDB base; no request, cannot fail.
std::shared_ptr<PostgresBelongsToRepo> NewBelongsToRepo(db::Handle db, std::shared_ptr<XDynamoRepo> dynamo_repo);

}  // namespace corvantis::db::repos
