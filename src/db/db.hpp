// The database handle the stores hold, and the recognition of the PostgreSQL client's "no rows"
// failure. The row records are in db/db-content.hpp (workspace content) and db/db-workspace.hpp
// (workspaces, billing, suites and automations), their table descriptions in db/columns.hpp.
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

// The failure the PostgreSQL layer returns when a query that wants one row finds none; its text
// is "no rows in result set". Always the same failure, so `Is` recognises it.
const common::Failure& ErrNoRows();

// True when `failure` is, or wraps, `ErrNoRows()`.
bool IsErrNoRows(const common::Failure& failure);

}  // namespace corvantis::db
