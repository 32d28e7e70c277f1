#include "db/repos/step.hpp"

namespace corvantis::db::repos {

PostgresStepRepo::PostgresStepRepo(db::Handle db, std::shared_ptr<XTemplateRepo> template_repo,
                                   std::shared_ptr<XGlobalRepo> global_repo,
                                   std::shared_ptr<common::XValidator> validator,
                                   std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                   std::shared_ptr<XActionRepo> action_repo,
                                   std::shared_ptr<AuthenticationRepo> authentication_repo,
                                   const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory)
    : db_(std::move(db)),
      logger_(logger_factory ? logger_factory->Create("PostgresStepRepo") : core::logger::Logger()),
      template_repo_(std::move(template_repo)),
      global_repo_(std::move(global_repo)),
      validator_(std::move(validator)),
      belongs_to_repo_(std::move(belongs_to_repo)),
      action_repo_(std::move(action_repo)),
      authentication_repo_(std::move(authentication_repo)) {}

std::shared_ptr<PostgresStepRepo> NewStepRepo(db::Handle db, std::shared_ptr<XTemplateRepo> template_repo,
                                              std::shared_ptr<XGlobalRepo> global_repo,
                                              std::shared_ptr<common::XValidator> validator,
                                              std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                              std::shared_ptr<XActionRepo> action_repo,
                                              std::shared_ptr<AuthenticationRepo> authentication_repo,
                                              const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory) {
  return std::make_shared<PostgresStepRepo>(std::move(db), std::move(template_repo), std::move(global_repo),
                                            std::move(validator), std::move(belongs_to_repo), std::move(action_repo),
                                            std::move(authentication_repo), logger_factory);
}

}  // namespace corvantis::db::repos
