// The package-wide database handle, the start of a query, a transaction on a handle, the "no rows" failure.

#include "db/db.hpp"

#include "common/error.hpp"
#include "db/query.hpp"

namespace corvantis::db {

Handle& DB() {
  static Handle handle;
  return handle;
}

Model ToModel(platform::pg::Tx* tx) { return ToModel(DB(), tx); }

Model ToModel(const Handle& db, platform::pg::Tx* tx) {
  if (tx != nullptr) return Model(tx, db);
  return Model(db.get(), db);
}

common::Failure NoConnectionError() { return common::NewError("no database connection"); }

common::Failure InTransaction(const Handle& db, const std::function<common::Failure(platform::pg::Tx&)>& work,
                              const platform::pg::CommitCheck& check) {
  if (db == nullptr) return NoConnectionError();
  return platform::pg::RunInTx(*db, work, check);
}

const common::Failure& ErrNoRows() { return platform::pg::ErrNoRows(); }

bool IsErrNoRows(const common::Failure& failure) { return failure.Is(ErrNoRows()); }

}  // namespace corvantis::db
