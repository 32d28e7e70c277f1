// A connection set apart for a session of its own, and the transactions that run on it.

#include <memory>
#include <mutex>
#include <utility>

#include <pqxx/pqxx>

#include "platform/pg/connection.hpp"
#include "platform/pg/database.hpp"

namespace corvantis::platform::pg {

using common::Failure;
using common::Result;

bool Database::Tidy(Connection& connection) {
  if (!connection.IsOpen()) return false;
  try {
    if (connection.Stale()) connection.DropStale();
    connection.DropTransient();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

Result<std::shared_ptr<Session>> Database::Hold() {
  auto connection = Acquire();
  if (!connection) return connection.error();
  return std::shared_ptr<Session>(new Session(shared_from_this(), std::move(*connection)));
}

Session::Session(std::shared_ptr<Database> db, std::unique_ptr<Connection> connection)
    : db_(std::move(db)), connection_(std::move(connection)) {}

Session::~Session() {
  // A transaction holds the session while it runs, so none runs now.
  if (connection_ && !discard_) db_->Release(std::move(connection_));
}

Result<Rows> Session::Query(std::string_view sql, const Values& values) { return QueryAs(sql, values, nullptr); }

Result<Rows> Session::Query(const ShownTypesStatement& statement, const Values& values) {
  return QueryAs(statement.Text(), values, &statement);
}

Result<Rows> Session::QueryAs(std::string_view sql, const Values& values, const ShownTypesStatement* shown) {
  std::lock_guard lock(mutex_);
  if (lent_) return Failure::New("pg: a transaction runs on the session");
  // As on a transaction's connection: a statement sent on a closed one would not be the session's.
  if (!connection_ || !connection_->StillOpen()) {
    connection_.reset();
    return FromDriver(pqxx::broken_connection());
  }
  Result<Rows> rows = db_->QueryOn(*connection_, sql, values, shown);
  if (!Database::Tidy(*connection_)) connection_.reset();
  return rows;
}

Failure Session::Atomically(const std::function<Failure(Executor&)>& work) {
  return RunInTx(*db_, [&work](Tx& tx) { return work(tx); }, CommitCheck({}, shared_from_this()));
}

bool Session::StillOpen() {
  std::lock_guard lock(mutex_);
  if (lent_) return true;
  return connection_ && connection_->Quiet();
}

void Session::Discard() {
  std::lock_guard lock(mutex_);
  discard_ = true;
}

Result<std::unique_ptr<Connection>> Session::Lend(const Database& db) {
  std::lock_guard lock(mutex_);
  if (&db != db_.get()) return Failure::New("pg: the session belongs to another database");
  if (lent_) return Failure::New("pg: a transaction runs on the session");
  if (!connection_ || !connection_->StillOpen()) {
    connection_.reset();
    return FromDriver(pqxx::broken_connection());
  }
  lent_ = true;
  return std::move(connection_);
}

void Session::Return(std::unique_ptr<Connection> connection) {
  std::lock_guard lock(mutex_);
  lent_ = false;
  if (connection && Database::Tidy(*connection)) connection_ = std::move(connection);
}

void Tx::GiveBack() {
  if (const std::shared_ptr<Session>& session = check_.On()) {
    session->Return(std::move(connection_));
    return;
  }
  if (connection_) db_->Release(std::move(connection_));
}

}  // namespace corvantis::platform::pg
