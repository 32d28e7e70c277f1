// The database handle the stores hold, the start of a query (`ToModel`), a transaction on the
// handle (`InTransaction`), and the recognition of the PostgreSQL client's "no rows" failure. The
// row records are in db/db-content.hpp (workspace content) and db/db-workspace.hpp (workspaces,
// billing, suites and automations), their table descriptions in db/columns.hpp, the query builder
// in db/query.hpp.
//
// In the converter no database connection exists: every store is built with an empty handle,
// and no operation that needs the database runs.
#pragma once

#include <functional>
#include <memory>

#include "common/failure.hpp"
#include "platform/pg/database.hpp"

namespace corvantis::db {

// A PostgreSQL database reached through one URL (the setting `PG` in the service).
using Database = platform::pg::Database;

// The handle the stores are built with; empty when there is no database.
using Handle = std::shared_ptr<Database>;

// The package-wide handle; empty in this program.
Handle& DB();

class Model;

// The start of a query (db/query.hpp) on `tx`, or on `DB()` when `tx` is null. With neither,
// every statement of the query gives `NoConnectionError()`.
Model ToModel(platform::pg::Tx* tx = nullptr);
// The same on a given handle, for stores that hold their own.
Model ToModel(const Handle& db, platform::pg::Tx* tx = nullptr);

// What an operation that needs the database returns while it has no connection: the internal
// `Error` "no database connection" (scope INTERNAL, type INTERNAL_SERVER_ERROR, level ERROR), a new
// one on every call.
common::Failure NoConnectionError();

// Runs `work` in a new transaction on `db` whose commit asks `check` (see `platform::pg::RunInTx`:
// committed when `work` returns no failure and the check passes, else rolled back); without a
// database, `NoConnectionError()` and `work` never runs.
common::Failure InTransaction(const Handle& db, const std::function<common::Failure(platform::pg::Tx&)>& work,
                              const platform::pg::CommitCheck& check = {});

// The failure the PostgreSQL layer returns when a query that wants one row finds none; its text
// is "no rows in result set". Always the same failure, so `Is` recognises it.
const common::Failure& ErrNoRows();

// True when `failure` is, or wraps, `ErrNoRows()`.
bool IsErrNoRows(const common::Failure& failure);

}  // namespace corvantis::db
