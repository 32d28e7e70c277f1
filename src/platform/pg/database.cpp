// The PostgreSQL client on libpqxx: pooled connections, transactions and rows.

#include "platform/pg/database.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include <pqxx/pqxx>

#include "platform/pg/client-library.hpp"
#include "platform/pg/connection.hpp"

namespace corvantis::platform::pg {

using common::Failure;
using common::Result;

namespace {

Rows ToRows(const pqxx::result& result, bool shows_types) {
  // The columns that show a written column's type (`kColumnTypeShown`) end the result of a
  // statement that shows them and are left out of it; a result of only those is as the
  // statement's would be without them.
  pqxx::row_size_type own = result.columns();
  while (shows_types && own > 0 && std::string_view(result.column_name(own - 1)) == kColumnTypeShown) --own;
  std::vector<std::string> columns;
  columns.reserve(own);
  for (pqxx::row_size_type c = 0; c < own; ++c) columns.emplace_back(result.column_name(c));
  const pqxx::result::size_type rows = own > 0 ? result.size() : 0;
  std::vector<std::vector<std::optional<std::string>>> cells(rows);
  for (pqxx::result::size_type r = 0; r < rows; ++r) {
    const pqxx::row row = result[r];
    std::vector<std::optional<std::string>>& out = cells[r];
    out.reserve(own);
    for (pqxx::row_size_type c = 0; c < own; ++c) {
      const pqxx::field field = row[c];
      if (field.is_null()) {
        out.emplace_back();
      } else {
        out.emplace_back(std::string(field.c_str(), field.size()));
      }
    }
  }
  const auto affected = static_cast<std::int64_t>(result.affected_rows());
  return Rows(std::move(columns), std::move(cells), result.columns() > 0 && affected == 0
                                                         ? static_cast<std::int64_t>(result.size())
                                                         : affected);
}

// Runs `sql` on `on` as the statement `prepared` names when it has one (the empty name: as a
// statement of its own); `shows_types`: a `ShownTypesStatement`'s text.
Result<Rows> Run(Connection& on, std::string_view sql, const std::string& prepared, const Values& values,
                 bool shows_types) {
  if (auto refused = RefuseNul(values)) return refused;
  std::vector<const char*> params;
  params.reserve(values.size());
  for (const Value& value : values) params.push_back(value.IsNull() ? nullptr : value.Text().c_str());
  Result<Rows> rows = Failure::New("pg: statement not run");
  try {
    on.Bounded([&] {
      pqxx::nontransaction tx(on.Raw());
      if (prepared.empty()) {
        rows = ToRows(tx.exec_params(std::string(sql), pqxx::prepare::make_dynamic_params(params)), shows_types);
        return;
      }
      const pqxx::result result = tx.exec_prepared(prepared, pqxx::prepare::make_dynamic_params(params));
      if (shows_types) on.NoteShownTypes(result);
      rows = ToRows(result, shows_types);
    });
  } catch (const std::exception& e) {
    rows = FromDriver(e);
  }
  return rows;
}

// How long the client waits for an answer: the server's own statement timeout, and a grace as long
// again (at most 5 s) for its cancellation to arrive; zero (no bound) when there is none.
std::chrono::milliseconds WaitBound(const Settings& settings) {
  const std::chrono::milliseconds timeout = settings.statement_timeout;
  if (timeout.count() <= 0) return std::chrono::milliseconds(0);
  return timeout + std::min<std::chrono::milliseconds>(timeout, std::chrono::seconds(5));
}

// Whether the connection parameter `key` is set in `url`, a URI or a "key=value ..." string.
bool SetsParameter(std::string_view url, std::string_view key) {
  for (std::size_t at = url.find(key); at != std::string_view::npos; at = url.find(key, at + 1)) {
    const char before = at == 0 ? ' ' : url[at - 1];
    std::size_t after = at + key.size();
    while (after < url.size() && url[after] == ' ') ++after;
    const bool starts = before == ' ' || before == '\t' || before == '?' || before == '&';
    if (starts && after < url.size() && url[after] == '=') return true;
  }
  return false;
}

// `url` with the connection parameters of `settings` the URL does not set itself.
std::string WithSettings(const std::string& url, const Settings& settings) {
  std::vector<std::pair<std::string_view, std::string>> parameters;
  if (settings.connect_timeout.count() > 0) {
    parameters.emplace_back("connect_timeout", std::to_string(settings.connect_timeout.count()));
  }
  if (const std::int64_t idle = settings.keepalive_idle.count(); idle > 0) {
    const std::int64_t interval = std::max<std::int64_t>(1, idle / 3);
    parameters.emplace_back("keepalives", "1");
    parameters.emplace_back("keepalives_idle", std::to_string(idle));
    parameters.emplace_back("keepalives_interval", std::to_string(interval));
    parameters.emplace_back("keepalives_count", "3");
    parameters.emplace_back("tcp_user_timeout", std::to_string((idle + 3 * interval) * 1000));
  }
  const bool uri = url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
  std::string out = url;
  bool has_query = url.find('?') != std::string::npos;
  for (const auto& [key, value] : parameters) {
    if (SetsParameter(url, key)) continue;
    if (!uri) {
      out += (out.empty() ? "" : " ") + std::string(key) + "=" + value;
      continue;
    }
    if (!has_query) {
      out += '?';
      has_query = true;
    } else if (out.back() != '?' && out.back() != '&') {
      out += '&';
    }
    out += std::string(key) + "=" + value;
  }
  return out;
}

// The SQLSTATE classes of a session the server ends (administrator command, shutdown, crash) and of
// a broken connection: a COMMIT answered so may or may not have been carried out.
bool EndsTheSession(const std::string& sqlstate) {
  return sqlstate.rfind("57P", 0) == 0 || sqlstate.rfind("08", 0) == 0;
}

}  // namespace

std::optional<std::size_t> Rows::ColumnIndex(std::string_view name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i] == name) return i;
  }
  return std::nullopt;
}

Result<Rows> Executor::QueryOne(std::string_view sql, const Values& values) {
  auto rows = Query(sql, values);
  if (!rows) return rows;
  if (rows->Empty()) return ErrNoRows();
  return rows;
}

Result<std::int64_t> Executor::Exec(std::string_view sql, const Values& values) {
  auto rows = Query(sql, values);
  if (!rows) return rows.error();
  return rows->Affected();
}

Result<std::shared_ptr<Database>> Database::Open(std::string url, Settings settings) {
  std::shared_ptr<Database> db(new Database(std::move(url), settings));
  auto first = db->Acquire();
  if (!first) return first.error();
  db->Release(std::move(*first));
  return db;
}

Database::Database(std::string url, Settings settings)
    : url_(std::move(url)),
      settings_(settings),
      conninfo_(WithSettings(url_, settings_)),
      watchdog_(std::make_unique<Watchdog>()) {}

Database::~Database() {
  // The connections go before the watchdog that may watch them.
  CloseIdle();
}

std::unique_ptr<Connection> Database::TakeIdle() {
  std::lock_guard lock(mutex_);
  if (idle_.empty()) return nullptr;
  std::unique_ptr<Connection> connection = std::move(idle_.back());
  idle_.pop_back();
  return connection;
}

Result<std::unique_ptr<Connection>> Database::Acquire() {
  if (Failure unusable = LoadClientLibrary()) return unusable;
  // A kept connection the server has closed is dropped here, before a statement could be lost on it.
  while (std::unique_ptr<Connection> connection = TakeIdle()) {
    if (connection->StillOpen()) return connection;
  }
  try {
    return std::make_unique<Connection>(conninfo_, settings_.statement_timeout, *watchdog_, WaitBound(settings_));
  } catch (const NoAnswer& e) {
    return Failure::New(std::string("pg: cannot connect to the database: ") + e.what());
  } catch (const std::exception& e) {
    return Failure::New("pg: cannot connect to the database: " + RedactConnectFailure(e.what(), conninfo_, url_));
  }
}

void Database::Release(std::unique_ptr<Connection> connection) {
  if (!connection || !Tidy(*connection)) return;
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
}

void Database::CloseIdle() {
  std::lock_guard lock(mutex_);
  idle_.clear();
}

Result<Rows> Database::Query(std::string_view sql, const Values& values) { return QueryAs(sql, values, nullptr); }

Result<Rows> Database::Query(const ShownTypesStatement& statement, const Values& values) {
  return QueryAs(statement.Text(), values, &statement);
}

Result<Rows> Database::QueryAs(std::string_view sql, const Values& values, const ShownTypesStatement* shown) {
  auto connection = Acquire();
  if (!connection) return connection.error();
  Result<Rows> rows = QueryOn(**connection, sql, values, shown);
  Release(std::move(*connection));
  return rows;
}

Result<Rows> Database::QueryOn(Connection& on, std::string_view sql, const Values& values,
                               const ShownTypesStatement* shown) {
  CountStatement();
  Result<Rows> rows = Failure::New("pg: statement not run");
  try {
    const std::string& prepared = on.PreparedName(sql, values.size(), Connection::Placement::kOwn, shown != nullptr);
    rows = Run(on, sql, prepared, values, shown != nullptr);
    // Refused before it ran, or failed as a whole, and outside a transaction nothing else is
    // spoilt: once more, as a statement of its own, after the connection's stale statements are
    // gone. The catalog is asked on the same connection.
    if (!prepared.empty() && !rows && IsStale(on, rows.error(), shown, &on)) {
      on.MarkStale();
      on.DropStale();
      rows = Run(on, sql, std::string(), values, shown != nullptr);
    }
    // The statement has run whatever this finds: a failure only costs the connection.
    (void)on.KeepWithinBound();
  } catch (const std::exception& e) {
    rows = FromDriver(e);
  }
  return rows;
}

bool Database::IsStale(const Connection& kept, const Failure& failure, const ShownTypesStatement* shown,
                       Connection* catalog) {
  switch (kept.Judge(failure)) {
    case Connection::Verdict::kValue:
      return false;
    case Connection::Verdict::kStale:
      return true;
    case Connection::Verdict::kStaleIfChanged:
      break;
  }
  if (shown == nullptr) return true;
  if (catalog != nullptr) return kept.WrittenTypesChanged(*shown, *catalog);
  auto other = Acquire();
  if (!other) return true;
  const bool changed = kept.WrittenTypesChanged(*shown, **other);
  Release(std::move(*other));
  return changed;
}

Failure Database::Atomically(const std::function<Failure(Executor&)>& work) {
  return RunInTx(*this, [&work](Tx& tx) { return work(tx); });
}

Result<std::unique_ptr<Tx>> Database::Begin(CommitCheck check) {
  const std::shared_ptr<Session>& session = check.On();
  auto connection = session ? session->Lend(*this) : Acquire();
  if (!connection) return connection.error();
  try {
    (*connection)->Bounded([&] {
      pqxx::nontransaction begin((*connection)->Raw());
      begin.exec("BEGIN");
    });
    ++transactions_;
  } catch (const std::exception& e) {
    // A session's connection that could not begin is lost to it.
    if (session) session->Return(nullptr);
    return FromDriver(e);
  }
  return std::unique_ptr<Tx>(new Tx(shared_from_this(), std::move(*connection), std::move(check)));
}

// The transaction is driven with plain BEGIN/COMMIT/ROLLBACK statements on a nontransaction, so
// that a statement refused before it is sent leaves it usable and a destroyed `Tx` rolls back.
Tx::Tx(std::shared_ptr<Database> db, std::unique_ptr<Connection> connection, CommitCheck check)
    : db_(std::move(db)), connection_(std::move(connection)), check_(std::move(check)) {}

Tx::~Tx() {
  if (!done_) Rollback();
}

Result<Rows> Tx::Query(std::string_view sql, const Values& values) { return QueryAs(sql, values, nullptr); }

Result<Rows> Tx::Query(const ShownTypesStatement& statement, const Values& values) {
  return QueryAs(statement.Text(), values, &statement);
}

Result<Rows> Tx::QueryAs(std::string_view sql, const Values& values, const ShownTypesStatement* shown) {
  if (done_) return Failure::New("pg: the transaction has already been committed or rolled back");
  db_->CountStatement();
  // As a statement outside a transaction is never sent on a closed connection: the driver would
  // open a new one and run it there, outside the transaction.
  if (!connection_->StillOpen()) return FromDriver(pqxx::broken_connection());
  Result<Rows> rows = Failure::New("pg: statement not run");
  std::string prepared;
  const bool first = sent_++ == 0;
  try {
    const auto placement = first ? Connection::Placement::kFirstInTransaction : Connection::Placement::kInTransaction;
    prepared = aborted_ ? std::string() : connection_->PreparedName(sql, values.size(), placement, shown != nullptr);
    rows = Run(*connection_, sql, prepared, values, shown != nullptr);
  } catch (const std::exception& e) {
    rows = FromDriver(e);
  }
  if (rows) {
    if (Failure unmeasured = connection_->KeepWithinBound()) rows = unmeasured;
  }
  // The refusal has aborted the transaction: the catalog is asked on another connection.
  if (!prepared.empty() && !rows && db_->IsStale(*connection_, rows.error(), shown, nullptr)) {
    // Nothing of the transaction had run before it: the transaction is begun again without the
    // stale statements, and the statement sent as one of its own. Else the server has aborted the
    // transaction, which is the caller's to run again.
    if (first) {
      rows = BeginAgainAndRun(sql, values, shown);
    } else {
      connection_->MarkStale();
    }
  }
  if (!rows && rows.error().As<DatabaseError>() != nullptr) aborted_ = true;
  return rows;
}

Result<Rows> Tx::BeginAgainAndRun(std::string_view sql, const Values& values, const ShownTypesStatement* shown) {
  try {
    connection_->Bounded([&] {
      pqxx::nontransaction tx(connection_->Raw());
      tx.exec("ROLLBACK");
    });
    connection_->DropStale();
    connection_->Bounded([&] {
      pqxx::nontransaction tx(connection_->Raw());
      tx.exec("BEGIN");
    });
    ++db_->transactions_;
  } catch (const std::exception& e) {
    // Whether a transaction is open is not known: nothing more is sent on the connection, and the
    // server rolls back what it may hold when it closes.
    connection_->Raw().disconnect();
    return FromDriver(e);
  }
  return Run(*connection_, sql, std::string(), values, shown != nullptr);
}

Failure Tx::Commit() {
  if (done_) return Failure::New("pg: the transaction has already been committed or rolled back");
  // The server has aborted a transaction whose statement failed; its COMMIT would roll back
  // without an error.
  if (aborted_) {
    Rollback();
    return Failure::New("pg: the transaction was rolled back because a statement in it failed");
  }
  if (Failure refused = check_.Ask()) {
    Rollback();
    return refused;
  }
  Failure failure;
  std::unique_ptr<pqxx::nontransaction> tx;
  try {
    // A connection lost before COMMIT is sent leaves nothing in doubt: the server rolls back the
    // transaction of a session that ends.
    if (!connection_->StillOpen()) throw pqxx::broken_connection();
    tx = std::make_unique<pqxx::nontransaction>(connection_->Raw());
  } catch (const std::exception& e) {
    failure = FromDriver(e);
  }
  if (!failure) {
    try {
      connection_->Bounded([&] { tx->exec("COMMIT"); });
    } catch (const pqxx::sql_error& e) {
      failure = EndsTheSession(e.sqlstate()) ? ErrOutcomeUnknown() : FromDriver(e);
    } catch (const std::exception&) {
      // COMMIT may have reached the server and been carried out before the connection broke.
      failure = ErrOutcomeUnknown();
    }
    tx.reset();
  }
  // A connection whose COMMIT failed is not kept: it may be broken, or still be inside a
  // transaction whose end nobody knows.
  if (failure) connection_.reset();
  Finish();
  if (failure) return failure;
  auto work = std::move(after_commit_);
  after_commit_.clear();
  for (auto& fn : work) fn();
  return {};
}

bool Tx::StillOpen() { return !done_ && !aborted_ && connection_ != nullptr && connection_->Quiet(); }

void Tx::Rollback() {
  if (done_) return;
  try {
    if (!connection_->StillOpen()) throw pqxx::broken_connection();
    connection_->Bounded([&] {
      pqxx::nontransaction tx(connection_->Raw());
      tx.exec("ROLLBACK");
    });
  } catch (const std::exception&) {
    // A connection that cannot roll back is closed below; the server then rolls back itself.
    connection_.reset();
  }
  after_commit_.clear();
  Finish();
}

void Tx::Finish() {
  done_ = true;
  GiveBack();
}

Failure RunInTx(Database& db, const std::function<Failure(Tx&)>& fn, const CommitCheck& check) {
  auto tx = db.Begin(check);
  if (!tx) return tx.error();
  if (Failure failure = fn(**tx)) {
    (*tx)->Rollback();
    return failure;
  }
  return (*tx)->Commit();
}

}  // namespace corvantis::platform::pg
