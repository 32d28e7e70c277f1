#include "db/db.hpp"

#include "common/error.hpp"

namespace corvantis::db {

Handle& DB() {
  static Handle handle;
  return handle;
}

common::Failure NoConnectionError() { return common::NewError("no database connection"); }

const common::Failure& ErrNoRows() {
  static const common::Failure kNoRows = common::Failure::New("no rows in result set");
  return kNoRows;
}

bool IsErrNoRows(const common::Failure& failure) { return failure.Is(ErrNoRows()); }

}  // namespace corvantis::db
