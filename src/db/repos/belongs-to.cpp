#include "db/repos/belongs-to.hpp"

#include <cassert>

namespace corvantis::db::repos {

PostgresBelongsToRepo::PostgresBelongsToRepo(db::Handle db, std::shared_ptr<XDynamoRepo> dynamo_repo)
    : db_(std::move(db)), dynamo_repo_(std::move(dynamo_repo)) {
  assert(dynamo_repo_ != nullptr);
  roles_table_ = dynamo_repo_->Table("roles");
  teams_table_ = dynamo_repo_->Table("teams");
}

common::Failure PostgresBelongsToRepo::FoldersBelongsToWorkspace(const types::ID& /*workspace_id*/,
                                                                 const std::vector<types::ID>& folder_ids) const {
  if (folder_ids.empty()) return {};
  // The folder query comes with the database rows; until then the handle is never used.
  return db::NoConnectionError();
}

common::Failure PostgresBelongsToRepo::ActionsBelongToSteps(const types::ID&,
                                                            const std::map<types::ID, std::vector<types::ID>>&) const {
  return db::NoConnectionError();
}
common::Failure PostgresBelongsToRepo::AutomationsBelongsToWorkspace(const types::ID&,
                                                                     const std::vector<types::ID>&) const {
  return db::NoConnectionError();
}
common::Failure PostgresBelongsToRepo::EnvironmentsBelongsToWorkspace(const types::ID&,
                                                                      const std::vector<types::ID>&) const {
  return db::NoConnectionError();
}
common::Failure PostgresBelongsToRepo::GlobalsBelongToWorkspace(const types::ID&, const std::vector<types::ID>&) const {
  return db::NoConnectionError();
}
common::Failure PostgresBelongsToRepo::IntegrationsBelongsToWorkspace(const types::ID&,
                                                                      const std::vector<types::ID>&) const {
  return db::NoConnectionError();
}
bool PostgresBelongsToRepo::IsBelongsToError(const common::Failure& failure) const {
  return failure.As<BelongsToError>() != nullptr;
}
common::Failure PostgresBelongsToRepo::RoleBelongsToWorkspace(const types::ID&, const std::vector<types::ID>&) const {
  return db::NoConnectionError();
}
common::Failure PostgresBelongsToRepo::ScenariosBelongToWorkspace(const types::ID&,
                                                                  const std::vector<types::ID>&) const {
  return db::NoConnectionError();
}
common::Failure PostgresBelongsToRepo::StepsBelongToWorkspace(const types::ID&, const std::vector<types::ID>&) const {
  return db::NoConnectionError();
}
common::Failure PostgresBelongsToRepo::StepsBelongsToScenario(const types::ID&, const types::ID&,
                                                              const std::vector<types::ID>&) const {
  return db::NoConnectionError();
}
common::Failure PostgresBelongsToRepo::TeamBelongsToWorkspace(const types::ID&, const std::vector<types::ID>&) const {
  return db::NoConnectionError();
}
std::shared_ptr<BelongsToError> PostgresBelongsToRepo::ToBelongsToError(const common::Failure& failure) const {
  return failure.As<BelongsToError>();
}
common::Failure PostgresBelongsToRepo::UserBelongsToWorkspace(const types::ID&, const std::vector<types::ID>&) const {
  return db::NoConnectionError();
}

std::shared_ptr<PostgresBelongsToRepo> NewBelongsToRepo(db::Handle db, std::shared_ptr<XDynamoRepo> dynamo_repo) {
  return std::make_shared<PostgresBelongsToRepo>(std::move(db), std::move(dynamo_repo));
}

}  // namespace corvantis::db::repos
