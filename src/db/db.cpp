#include "db/db.hpp"

#include "common/error.hpp"

namespace corvantis::db {

Handle& DB() {
  static Handle handle;
  return handle;
}

common::Failure NoConnectionError() { return common::NewError("no database connection"); }

}  // namespace corvantis::db
