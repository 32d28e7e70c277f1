#include "db/db.hpp"

namespace corvantis::db {

Handle& DB() {
  static Handle handle;
  return handle;
}

const common::Failure& ErrNoRows() {
  static const common::Failure kNoRows = common::Failure::New("no rows in result set");
  return kNoRows;
}

bool IsErrNoRows(const common::Failure& failure) { return failure.Is(ErrNoRows()); }

}  // namespace corvantis::db
