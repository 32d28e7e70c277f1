// The step store: the request steps of every scenario, kept in PostgreSQL with their request
// settings as rich-text drafts, and their actions in the action store.
//
// The converter builds it without a database handle; none of its operations runs there. They
// come with the database rows.
#pragma once

#include <memory>
#include <vector>

#include "core/logger/logger.hpp"
#include "db/db.hpp"
#include "db/repos/action.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/global.hpp"
#include "db/repos/template.hpp"
#include "types/id.hpp"

namespace corvantis::common {
class XValidator;
}

namespace corvantis::db::repos {

// The query of the step listing: the live steps of the workspace, narrowed by scenario and by
// identifier list when given (a zero identifier and an empty list set no condition).
struct StepByParamsInput {
  types::ID WorkspaceID;
  types::ID ScenarioID;
  std::vector<types::ID> ScenarioIDs;
};

class XStepRepo {
 public:
  virtual ~XStepRepo() = default;
};

class PostgresStepRepo final : public XStepRepo {
 public:
  // Keeps the handle (an empty one is accepted) and the collaborators, and asks `logger_factory`
  // for the logger "PostgresStepRepo" (a null factory gives a logger that discards everything).
  PostgresStepRepo(db::Handle db, std::shared_ptr<XTemplateRepo> template_repo, std::shared_ptr<XGlobalRepo> global_repo,
                   std::shared_ptr<common::XValidator> validator, std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                   std::shared_ptr<XActionRepo> action_repo, std::shared_ptr<AuthenticationRepo> authentication_repo,
                   const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory);

  const core::logger::Logger& Logger() const { return logger_; }

 private:
  db::Handle db_;
  core::logger::Logger logger_;
  std::shared_ptr<XTemplateRepo> template_repo_;
  std::shared_ptr<XGlobalRepo> global_repo_;
  std::shared_ptr<common::XValidator> validator_;
  std::shared_ptr<XBelongsToRepo> belongs_to_repo_;
  std::shared_ptr<XActionRepo> action_repo_;
  std::shared_ptr<AuthenticationRepo> authentication_repo_;
};

// A step store on `db`; no request, cannot fail.
std::shared_ptr<PostgresStepRepo> NewStepRepo(db::Handle db, std::shared_ptr<XTemplateRepo> template_repo,
                                              std::shared_ptr<XGlobalRepo> global_repo,
                                              std::shared_ptr<common::XValidator> validator,
                                              std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                              std::shared_ptr<XActionRepo> action_repo,
                                              std::shared_ptr<AuthenticationRepo> authentication_repo,
                                              const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory);

}  // namespace corvantis::db::repos
