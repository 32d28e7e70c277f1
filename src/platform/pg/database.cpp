// The PostgreSQL client on libpqxx: pooled connections, transactions, rows, redacted driver errors.

#include "platform/pg/database.hpp"

#include <poll.h>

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

// The server's primary message, without the severity, DETAIL, HINT, statement or position lines.
std::string PrimaryMessage(std::string_view full) {
  std::string_view line = full.substr(0, full.find('\n'));
  for (std::string_view severity : {"ERROR:  ", "FATAL:  ", "PANIC:  "}) {
    if (line.substr(0, severity.size()) == severity) {
      line.remove_prefix(severity.size());
      break;
    }
  }
  // A terse message ends with the position in the statement, which says nothing to the caller.
  const std::size_t position = line.rfind(" at character ");
  if (position != std::string_view::npos &&
      line.find_first_not_of("0123456789", position + 14) == std::string_view::npos) {
    line = line.substr(0, position);
  }
  return std::string(line);
}

// The server's message with every quoted value replaced by an ellipsis (U+2026): the server
// quotes the input it could not read (invalid input syntax for type bigint: "<value>", value
// "<value>" is out of range), which may be a stored secret. A name after a word for a schema
// object (relation "globals", constraint "<name>") is kept. A value is quoted without escaping its
// own quotes, so it runs to the last quote of the message.
std::string RedactQuotedValues(std::string_view message) {
  static constexpr std::string_view kNameWords[] = {"column", "constraint", "database", "function", "index",
                                                     "relation", "role", "schema", "sequence", "table", "type",
                                                     "view"};
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  std::string out;
  std::size_t at = 0;
  for (std::size_t open = message.find('"'); open != std::string_view::npos; open = message.find('"', at)) {
    out.append(message.substr(at, open + 1 - at));
    std::string_view before = message.substr(0, open);
    bool named = false;
    if (!before.empty() && before.back() == ' ') {
      before.remove_suffix(1);
      const std::size_t space = before.rfind(' ');
      const std::string_view word = space == std::string_view::npos ? before : before.substr(space + 1);
      for (std::string_view name_word : kNameWords) named = named || word == name_word;
    }
    const std::size_t close = message.find('"', open + 1);
    if (named && close != std::string_view::npos) {
      out.append(message.substr(open + 1, close - open));
      at = close + 1;
      continue;
    }
    out.append(kEllipsis);
    out += '"';
    const std::size_t last = message.rfind('"');
    at = last > open ? last + 1 : message.size();
  }
  out.append(message.substr(at));
  return out;
}

// Takes every occurrence of `secret` out of `text`.
std::string Redact(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
    text.replace(at, secret.size(), "xxxxx");
  }
  return text;
}

// Takes every double-quoted fragment of `text` that is a piece of `source` out of it: libpq quotes
// the part of a connection string it cannot read. The name of the option libpq quotes after the
// word "option" (invalid integer value "..." for connection option "connect_timeout") is kept: it
// tells which setting is wrong, and a name is no value.
std::string RedactQuoted(std::string text, std::string_view source) {
  static constexpr std::string_view kOptionWord = "option ";
  for (std::size_t open = text.find('"'); open != std::string::npos; open = text.find('"', open + 1)) {
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    const std::string fragment = text.substr(open + 1, close - open - 1);
    const bool option_name =
        open >= kOptionWord.size() && std::string_view(text).substr(open - kOptionWord.size(), kOptionWord.size()) == kOptionWord;
    if (!fragment.empty() && !option_name && source.find(fragment) != std::string_view::npos) {
      text.replace(open + 1, fragment.size(), "xxxxx");
      open += 6;
    } else {
      open = close;
    }
  }
  return text;
}

// The password of a URL "postgresql://user:password@host..." (empty when it has none).
std::string PasswordOf(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?"));
  const std::size_t at = rest.rfind('@');
  if (at == std::string_view::npos) return {};
  const std::string_view user_info = rest.substr(0, at);
  const std::size_t colon = user_info.find(':');
  if (colon == std::string_view::npos) return {};
  return std::string(user_info.substr(colon + 1));
}

}  // namespace

Failure FromDriver(const std::exception& e) {
  if (dynamic_cast<const NoAnswer*>(&e) != nullptr) return Failure::New(e.what());
  if (const auto* sql = dynamic_cast<const pqxx::sql_error*>(&e)) {
    return Failure(std::make_shared<DatabaseError>(sql->sqlstate(), RedactQuotedValues(PrimaryMessage(sql->what()))));
  }
  if (dynamic_cast<const pqxx::broken_connection*>(&e) != nullptr) {
    return Failure::New("pg: the connection to the database was lost");
  }
  if (dynamic_cast<const pqxx::in_doubt_error*>(&e) != nullptr) {
    return Failure::New("pg: the connection was lost while committing; the outcome is unknown");
  }
  return Failure::New("pg: " + RedactQuotedValues(PrimaryMessage(e.what())));
}

namespace {

Rows ToRows(const pqxx::result& result) {
  // The columns that show a written column's type (`kColumnTypeShown`) end the result and are
  // left out of it; a result of only those is as the statement's would be without them.
  pqxx::row_size_type own = result.columns();
  while (own > 0 && std::string_view(result.column_name(own - 1)) == kColumnTypeShown) --own;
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

// Runs `sql` as the statement `prepared` names when it has one (the empty name: as a statement of
// its own).
Result<Rows> Run(pqxx::transaction_base& tx, std::string_view sql, const std::string& prepared,
                 const Values& values) {
  if (auto refused = RefuseNul(values)) return refused;
  std::vector<const char*> params;
  params.reserve(values.size());
  for (const Value& value : values) params.push_back(value.IsNull() ? nullptr : value.Text().c_str());
  try {
    if (!prepared.empty()) return ToRows(tx.exec_prepared(prepared, pqxx::prepare::make_dynamic_params(params)));
    return ToRows(tx.exec_params(std::string(sql), pqxx::prepare::make_dynamic_params(params)));
  } catch (const std::exception& e) {
    return FromDriver(e);
  }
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

// libpq reads text parameters up to a NUL byte and silently drops the rest.
Failure RefuseNul(const Values& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!values[i].IsNull() && values[i].Text().find('\0') != std::string::npos) {
      return Failure::New("pg: parameter $" + std::to_string(i + 1) +
                          " holds a NUL byte, which PostgreSQL cannot store in text");
    }
  }
  return {};
}

Connection::Connection(const std::string& conninfo, std::chrono::milliseconds statement_timeout, Watchdog& watchdog,
                       std::chrono::milliseconds bound)
    : conn_(conninfo), watchdog_(watchdog), bound_(bound) {
  conn_.set_verbosity(pqxx::connection_base::terse);
  std::string setup = "SET TIME ZONE 'UTC'; SET DateStyle = 'ISO, MDY'; SET extra_float_digits = 3";
  if (statement_timeout.count() > 0) {
    setup += "; SET statement_timeout = " + std::to_string(statement_timeout.count());
  }
  // Only a superuser or a member of pg_read_all_stats reads the session's memory contexts.
  setup +=
      "; SELECT CASE WHEN to_regclass('pg_catalog.pg_backend_memory_contexts') IS NULL THEN false "
      "ELSE has_table_privilege('pg_catalog.pg_backend_memory_contexts', 'SELECT') END";
  Bounded([&] {
    pqxx::nontransaction tx(conn_);
    const pqxx::result result = tx.exec(setup);
    measurable_ = result.size() == 1 && result[0][0].as<bool>();
  });
}

bool Connection::Quiet() const {
  if (!IsOpen()) return false;
  pollfd waiting{conn_.sock(), POLLIN, 0};
  return ::poll(&waiting, 1, 0) == 0;
}

bool Connection::StillOpen() {
  for (int reads = 0; reads < 4; ++reads) {
    if (!IsOpen()) return false;
    pollfd waiting{conn_.sock(), POLLIN, 0};
    const int ready = ::poll(&waiting, 1, 0);
    if (ready == 0) return true;
    if (ready < 0 || (waiting.revents & (POLLERR | POLLNVAL)) != 0) return false;
    try {
      conn_.get_notifs();
    } catch (const std::exception&) {
      return false;
    }
  }
  return false;
}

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
    // libpq may quote the connection string in its message.
    const std::string message = RedactQuoted(
        RedactQuoted(Redact(Redact(Redact(PrimaryMessage(e.what()), conninfo_), url_), PasswordOf(url_)), url_),
        conninfo_);
    return Failure::New("pg: cannot connect to the database: " + message);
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


Result<Rows> Database::Query(std::string_view sql, const Values& values) {
  auto connection = Acquire();
  if (!connection) return connection.error();
  Result<Rows> rows = QueryOn(**connection, sql, values);
  Release(std::move(*connection));
  return rows;
}

Result<Rows> Database::QueryOn(Connection& on, std::string_view sql, const Values& values) {
  CountStatement();
  Result<Rows> rows = Failure::New("pg: statement not run");
  try {
    const std::string& prepared = on.PreparedName(sql, values.size(), Connection::Placement::kOwn);
    on.Bounded([&] {
      pqxx::nontransaction tx(on.Raw());
      rows = Run(tx, sql, prepared, values);
    });
    // Refused before it ran, or failed as a whole, and outside a transaction nothing else is
    // spoilt: once more, as a statement of its own, after the connection's stale statements are
    // gone.
    if (!prepared.empty() && !rows && on.ToldStale(rows.error())) {
      on.MarkStale();
      on.DropStale();
      on.Bounded([&] {
        pqxx::nontransaction tx(on.Raw());
        rows = Run(tx, sql, std::string(), values);
      });
    }
    // The statement has run whatever this finds: a failure only costs the connection.
    (void)on.KeepWithinBound();
  } catch (const std::exception& e) {
    rows = FromDriver(e);
  }
  return rows;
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

Result<Rows> Tx::Query(std::string_view sql, const Values& values) {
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
    prepared = aborted_ ? std::string() : connection_->PreparedName(sql, values.size(), placement);
    connection_->Bounded([&] {
      pqxx::nontransaction tx(connection_->Raw());
      rows = Run(tx, sql, prepared, values);
    });
  } catch (const std::exception& e) {
    rows = FromDriver(e);
  }
  if (rows) {
    if (Failure unmeasured = connection_->KeepWithinBound()) rows = unmeasured;
  }
  if (!prepared.empty() && !rows && connection_->ToldStale(rows.error())) {
    // Nothing of the transaction had run before it: the transaction is begun again without the
    // stale statements, and the statement sent as one of its own. Else the server has aborted the
    // transaction, which is the caller's to run again.
    if (first) {
      rows = BeginAgainAndRun(sql, values);
    } else {
      connection_->MarkStale();
    }
  }
  if (!rows && rows.error().As<DatabaseError>() != nullptr) aborted_ = true;
  return rows;
}

Result<Rows> Tx::BeginAgainAndRun(std::string_view sql, const Values& values) {
  Result<Rows> rows = Failure::New("pg: statement not run");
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
  try {
    connection_->Bounded([&] {
      pqxx::nontransaction tx(connection_->Raw());
      rows = Run(tx, sql, std::string(), values);
    });
  } catch (const std::exception& e) {
    rows = FromDriver(e);
  }
  return rows;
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

std::string DatabaseError::Text() const { return "ERROR #" + sqlstate_ + " " + message_; }

const Failure& ErrOutcomeUnknown() {
  static const Failure kOutcomeUnknown = Failure::New("pg: the outcome of the transaction is unknown");
  return kOutcomeUnknown;
}

const Failure& ErrNoRows() {
  static const Failure kNoRows = Failure::New("no rows in result set");
  return kNoRows;
}

std::string SqlState(const Failure& failure) {
  if (auto error = failure.As<DatabaseError>()) return error->SqlState();
  return {};
}

bool IsUniqueViolation(const Failure& failure) { return SqlState(failure) == "23505"; }

}  // namespace corvantis::platform::pg