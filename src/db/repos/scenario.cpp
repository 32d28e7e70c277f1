#include "db/repos/scenario.hpp"

namespace corvantis::db::repos {

std::shared_ptr<PostgresScenarioRepo> NewScenarioRepo(db::Handle db, std::shared_ptr<XStepRepo> step_repo,
                                                      std::shared_ptr<common::XValidator> validator,
                                                      std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                                      std::shared_ptr<XActionRepo> action_repo,
                                                      std::shared_ptr<XS3Repo> s3_repo,
                                                      std::shared_ptr<AuthenticationRepo> authentication_repo) {
  return std::make_shared<PostgresScenarioRepo>(std::move(db), std::move(step_repo), std::move(validator),
                                                std::move(belongs_to_repo), std::move(action_repo), std::move(s3_repo),
                                                std::move(authentication_repo));
}

}  // namespace corvantis::db::repos
