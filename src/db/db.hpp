// The database row records of the workspace content, and the database handle the stores hold.
//
// In the converter no database connection exists: every store is built with an empty handle,
// and no operation that needs the database runs.
#pragma once

#include <memory>

#include "common/failure.hpp"

namespace corvantis::db {

// A PostgreSQL connection handle; defined by the PostgreSQL layer.
class Database;

// The handle the stores are built with; empty when there is no database.
using Handle = std::shared_ptr<Database>;

// The package-wide handle; empty in this program.
Handle& DB();

// What an operation that needs the database returns while it has no connection: the internal
// `Error` "no database connection" (scope INTERNAL, type INTERNAL_SERVER_ERROR, level ERROR), a new
// one on every call.
common::Failure NoConnectionError();

}  // namespace corvantis::db
