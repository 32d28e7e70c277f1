// The role store: named sets of permission codes of a workspace or an organisation, and the
// built-in roles, kept in PostgreSQL.
//
// The converter builds it without a database handle; none of its operations runs there. The
// role queries come with the role records and the database rows.
#pragma once

#include <memory>

#include "core/logger/logger.hpp"
#include "db/db.hpp"
#include "db/repos/dynamo.hpp"
#include "db/repos/permission.hpp"

namespace corvantis::db::repos {

class XRoleRepo {
 public:
  virtual ~XRoleRepo() = default;
};

class RoleRepo final : public XRoleRepo {
 public:
  // Opens the tables "roles" and then "teams" on `dynamo_repo` (no request; it must not be null),
  // asks `logger_factory` for the logger "RoleRepo" (a null factory gives a logger that discards
  // everything) and keeps the handle (an empty one is accepted) and the catalogue.
  RoleRepo(std::shared_ptr<XDynamoRepo> dynamo_repo, const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory,
           db::Handle db, std::shared_ptr<XPermissionRepo> permission_repo);

  const DynamoTable& Table() const { return table_; }
  const DynamoTable& TeamsTable() const { return teams_table_; }
  const core::logger::Logger& Logger() const { return logger_; }

 private:
  std::shared_ptr<XDynamoRepo> dynamo_repo_;
  std::shared_ptr<XPermissionRepo> permission_repo_;
  db::Handle db_;
  DynamoTable table_;
  DynamoTable teams_table_;
  core::logger::Logger logger_;
};

// A role store; no request, cannot fail.
std::shared_ptr<RoleRepo> NewRoleRepo(std::shared_ptr<XDynamoRepo> dynamo_repo,
                                      const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory,
                                      db::Handle db, std::shared_ptr<XPermissionRepo> permission_repo);

}  // namespace corvantis::db::repos
