// The permission catalogue: the permission codes that roles may hold, kept as the live rows of
// the PostgreSQL table "permissions". The role store asks it whether the codes of a new or changed
// role are known before storing them. It never writes to the table.
//
// The converter builds it without a database handle; none of its operations runs there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "core/logger/logger.hpp"
#include "db/db.hpp"
#include "types/permission.hpp"

namespace corvantis::db::repos {

class XPermissionRepo {
 public:
  virtual ~XPermissionRepo() = default;
  // Every live permission row, in the order the database gives them (none asked for). A failed
  // read gives the exposed internal error "unable to fetch permissions".
  virtual common::Result<std::vector<types::Permission2>> GetAll() const = 0;
  // No failure when every code is the code of a live permission (exact, case-sensitive). An empty
  // list is valid and reads nothing. Unknown codes give the exposed validation error "invalid
  // permissions found: [a b]", each unknown code once, in the order of its first appearance; a
  // failed read gives the internal error "unable to validate permissions".
  virtual common::Failure ValidatePermissionCodes(const std::vector<std::string>& permission_codes) const = 0;
};

class PermissionRepo final : public XPermissionRepo {
 public:
  // Keeps the handle (an empty one is accepted) and asks `logger_factory` for the logger
  // "PermissionRepo"; a null factory gives a logger that discards everything.
  PermissionRepo(db::Handle db, const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory);

  // XPermissionRepo
  common::Result<std::vector<types::Permission2>> GetAll() const override;
  common::Failure ValidatePermissionCodes(const std::vector<std::string>& permission_codes) const override;

  const core::logger::Logger& Logger() const { return logger_; }

 private:
  db::Handle db_;
  core::logger::Logger logger_;
};

// A permission catalogue on `db`; no request, cannot fail.
std::shared_ptr<PermissionRepo> NewPermissionRepo(db::Handle db,
                                                  const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory);

}  // namespace corvantis::db::repos
