#include "db/repos/role.hpp"

#include <cassert>

namespace corvantis::db::repos {

RoleRepo::RoleRepo(std::shared_ptr<XDynamoRepo> dynamo_repo,
                   const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory, db::Handle db,
                   std::shared_ptr<XPermissionRepo> permission_repo)
    : dynamo_repo_(std::move(dynamo_repo)), permission_repo_(std::move(permission_repo)), db_(std::move(db)) {
  assert(dynamo_repo_ != nullptr);
  table_ = dynamo_repo_->Table("roles");
  teams_table_ = dynamo_repo_->Table("teams");
  if (logger_factory) logger_ = logger_factory->Create("RoleRepo");
}

std::shared_ptr<RoleRepo> NewRoleRepo(std::shared_ptr<XDynamoRepo> dynamo_repo,
                                      const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory,
                                      db::Handle db, std::shared_ptr<XPermissionRepo> permission_repo) {
  return std::make_shared<RoleRepo>(std::move(dynamo_repo), logger_factory, std::move(db), std::move(permission_repo));
}

}  // namespace corvantis::db::repos
