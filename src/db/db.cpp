#include "db/db.hpp"

namespace corvantis::db {

Handle& DB() {
  static Handle handle;
  return handle;
}

}  // namespace corvantis::db
