#include "db/repos/permission.hpp"

namespace corvantis::db::repos {

PermissionRepo::PermissionRepo(db::Handle db, const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory)
    : db_(std::move(db)), logger_(logger_factory ? logger_factory->Create("PermissionRepo") : core::logger::Logger()) {}

std::shared_ptr<PermissionRepo> NewPermissionRepo(db::Handle db,
                                                  const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory) {
  return std::make_shared<PermissionRepo>(std::move(db), logger_factory);
}

}  // namespace corvantis::db::repos
