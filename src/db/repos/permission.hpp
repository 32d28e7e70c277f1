// The permission catalogue: the permission codes that roles may hold, kept in PostgreSQL.
//
// The converter builds it without a database handle; none of its operations runs there, and they
// come with the database rows.
#pragma once

#include <memory>

#include "core/logger/logger.hpp"
#include "db/db.hpp"

namespace corvantis::db::repos {

class XPermissionRepo {
 public:
  virtual ~XPermissionRepo() = default;
};

class PermissionRepo final : public XPermissionRepo {
 public:
  // Keeps the handle (an empty one is accepted) and asks `logger_factory` for the logger
  // "PermissionRepo"; a null factory gives a logger that discards everything.
  PermissionRepo(db::Handle db, const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory);

  const core::logger::Logger& Logger() const { return logger_; }

 private:
  db::Handle db_;
  core::logger::Logger logger_;
};

// A permission catalogue on `db`; no request, cannot fail.
std::shared_ptr<PermissionRepo> NewPermissionRepo(db::Handle db,
                                                  const std::shared_ptr<core::logger::XLoggerFactory>& logger_factory);

}  // namespace corvantis::db::repos
