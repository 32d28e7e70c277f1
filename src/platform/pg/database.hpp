// The PostgreSQL client: a database reached through one connection URL, transactions, and the one
// executor interface both offer. SQL takes its values only as bound parameters $1, $2, ...
//
//   auto db = pg::Database::Open(url);
//   if (!db) return db.error();
//   auto rows = (*db)->Query("SELECT \"id\" FROM \"globals\" WHERE \"workspace_id\" = $1", {pg::Value::ID(ws)});
//   auto failure = pg::RunInTx(**db, [&](pg::Tx& tx) { return tx.Exec(...).error(); });
//
// No exception of the driver leaves this layer: every failure is a value. A failure of the server
// is a `DatabaseError` with the SQLSTATE and the server's primary message only, each value it
// quotes replaced by an ellipsis (the name of a table, column or constraint stays): the DETAIL of a
// constraint failure echoes the row ("Failing row contains ..."), which may hold secrets, and the
// statement and values are never part of an error. The URL holds a password: it appears in no
// error and is never logged.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "platform/pg/value.hpp"

namespace corvantis::db::query_internal {
class ShownTypesMaker;
}  // namespace corvantis::db::query_internal

namespace corvantis::platform::pg {

// The name of a result column that shows the type of a column a statement writes:
// `(NULL::"folders")."timeout" AS "?column type"`, after the statement's own result columns (the
// server folds each to a NULL). These columns are not part of the rows a statement gives.
inline constexpr std::string_view kColumnTypeShown = "?column type";

// A statement whose parameters take their types from the columns they go into, and whose result
// shows the type of every such column (`kColumnTypeShown`), in the order of `Written()`. The server
// gives a parameter the type its column has when the text is prepared, and a kept statement keeps
// that type after the column's type has changed; with the types shown, such a change changes the
// result's type too, and the server refuses to run the kept statement (0A000) rather than read a
// value as the type it had. So only a statement of this type is kept prepared with the types the
// server infers (`Connection::PreparedName`). Whether a statement shows every column its
// parameters go into is known where it is built: only the query builder makes one. A text run as
// text is never taken for one, whatever it holds.
class ShownTypesStatement {
 public:
  // A column the statement writes: its table as a statement names it (quoted where it must be),
  // and the column's own name.
  struct Column {
    std::string table;
    std::string name;
  };

  const std::string& Text() const { return text_; }
  const std::vector<Column>& Written() const { return written_; }

 private:
  friend class db::query_internal::ShownTypesMaker;
  ShownTypesStatement(std::string text, std::vector<Column> written)
      : text_(std::move(text)), written_(std::move(written)) {}

  std::string text_;
  std::vector<Column> written_;
};

// The rows of a statement as text cells, with the result's column names.
class Rows {
 public:
  Rows() = default;
  Rows(std::vector<std::string> columns, std::vector<std::vector<std::optional<std::string>>> cells,
       std::int64_t affected)
      : columns_(std::move(columns)), cells_(std::move(cells)), affected_(affected) {}

  const std::vector<std::string>& Columns() const { return columns_; }
  std::size_t Size() const { return cells_.size(); }
  bool Empty() const { return cells_.empty(); }
  // The cell of `row` in `column`; absent for NULL.
  const std::optional<std::string>& At(std::size_t row, std::size_t column) const { return cells_[row][column]; }
  // The index of the column named `name`; absent when the result has none.
  std::optional<std::size_t> ColumnIndex(std::string_view name) const;
  // Rows inserted, updated or deleted (for a SELECT the rows returned).
  std::int64_t Affected() const { return affected_; }

 private:
  std::vector<std::string> columns_;
  std::vector<std::vector<std::optional<std::string>>> cells_;
  std::int64_t affected_ = 0;
};

// What both a database and a transaction run statements on.
class Executor {
 public:
  virtual ~Executor() = default;

  // Every row of the statement.
  virtual common::Result<Rows> Query(std::string_view sql, const Values& values) = 0;
  // The same of a statement that shows the types of the columns it writes; its rows leave those
  // columns out.
  virtual common::Result<Rows> Query(const ShownTypesStatement& statement, const Values& values) = 0;
  // The first row of the statement (a result of one row); `ErrNoRows()` when it gives none.
  common::Result<Rows> QueryOne(std::string_view sql, const Values& values);
  // The number of rows the statement inserted, updated or deleted.
  common::Result<std::int64_t> Exec(std::string_view sql, const Values& values);
  // Runs `work` so that its statements take effect together or not at all: a transaction runs it
  // on itself (whoever owns the transaction commits it); the database runs it in a transaction of
  // its own, committed when `work` returns no failure.
  virtual common::Failure Atomically(const std::function<common::Failure(Executor&)>& work) = 0;
};

class Connection;
class Tx;
class Watchdog;

// What the catalog says of one column's type.
struct ColumnType {
  // The type's own name, schema-qualified ("pg_catalog.int8", "pg_catalog.bpchar"), which as a
  // cast carries no modifier: a value cast to it is cut or rounded only where the column itself
  // does so on insert.
  std::string name;
  // A base or enum type that is no array: an array of it unnests to its values, each read by the
  // type's own input. Domains, composites, ranges and arrays are not.
  bool scalar = false;

  friend bool operator==(const ColumnType&, const ColumnType&) = default;
};
// The columns of a table by name.
using ColumnTypes = std::map<std::string, ColumnType, std::less<>>;

// A statement of more bound parameters, or a longer text, is never kept prepared between other
// statements: one such keeps a good part of the bound on the server memory of a connection's kept
// statements (8 MiB), a multi-row insert of this size about 700 KB. It is parsed anew each time
// it follows another text.
inline constexpr std::size_t kMaxKeptParameters = 2048;
inline constexpr std::size_t kMaxKeptText = 32 << 10;

// How long the client waits on the server. A bound of zero is off.
struct Settings {
  // Time allowed to open a connection, in whole seconds; libpq takes less than 2 s as 2 s.
  std::chrono::seconds connect_timeout{5};
  // The server cancels a statement that runs longer (the session's statement_timeout). A server
  // that has not answered a statement, BEGIN or COMMIT by then, and a grace as long again (at
  // most 5 s), is given up on: the connection is closed and the statement fails.
  std::chrono::milliseconds statement_timeout{60000};
  // Seconds a connection lies idle before TCP keepalive probes start; one probe every third of
  // that, and three unanswered end the connection. Data sent and not acknowledged for as long as
  // that takes ends it too. Zero leaves libpq's and the system's defaults (probes after two hours).
  std::chrono::seconds keepalive_idle{30};
};

class Session;

// What a transaction asks just before it sends COMMIT, for work that may only be committed while
// a condition holds (an import under its workspace lock): a failure rolls the transaction back and
// is the commit's failure. It is handed to the transaction that commits such work (`Database::Begin`,
// `RunInTx`), and through every call on the way there, so that the calls show which commits
// answer to one. The empty check asks nothing.
//
// A check may also name the session its transactions run on (see `Session`). What the client
// asks before COMMIT is only what it has heard so far: a condition the server holds for a session
// (a lock) may be gone already while the news is on its way. A transaction on the session that
// holds the condition cannot outlive it: the server ends the session and its open transaction
// together, so its COMMIT commits only while the condition still holds.
class CommitCheck {
 public:
  CommitCheck() = default;
  explicit CommitCheck(std::function<common::Failure()> check, std::shared_ptr<Session> on = nullptr)
      : check_(std::move(check)), on_(std::move(on)) {}

  // The check's failure; none from the empty check.
  common::Failure Ask() const { return check_ ? check_() : common::Failure(); }
  // Whether it asks anything. A store that writes statement by statement, each committing by
  // itself, writes checked work in a transaction instead: a statement in flight when the
  // condition goes would otherwise still commit.
  explicit operator bool() const { return static_cast<bool>(check_); }
  // The session the transactions begun with this check run on; none: any connection.
  const std::shared_ptr<Session>& On() const { return on_; }
  // A check on the same session that asks `check` instead.
  CommitCheck Asking(std::function<common::Failure()> check) const { return CommitCheck(std::move(check), on_); }

 private:
  std::function<common::Failure()> check_;
  std::shared_ptr<Session> on_;
};

// A database reached through one URL. Statements outside a transaction run one at a time on an
// idle connection; a transaction holds a connection of its own until it ends, so a statement
// outside it may run while it is open. Connections are opened on first need and kept; a kept
// connection that the server has closed meanwhile (a restart, a terminated backend) is noticed
// before anything is sent on it and replaced by a new one. A statement is never sent twice, but
// for one the server refused unrun because the table it reads changed under the statement the
// connection had prepared (see `Query`).
class Database final : public Executor, public std::enable_shared_from_this<Database> {
 public:
  // Connects once, so a wrong URL or an unreachable server fails here. The failure's text never
  // shows the URL or its password. Parameters the URL sets itself (keepalives_idle, ...) win over
  // those `settings` give.
  static common::Result<std::shared_ptr<Database>> Open(std::string url, Settings settings = {});
  ~Database() override;

  // Executor. A statement the connection had prepared, refused because a table it reads has
  // changed its columns' types since (0A000 "cached plan must not change result type", or a value
  // or type its kept types refuse: `Connection::Judge`), drops the connection's prepared
  // statements and runs once more, unprepared. A value its columns refuse fails the call alone.
  common::Result<Rows> Query(std::string_view sql, const Values& values) override;
  common::Result<Rows> Query(const ShownTypesStatement& statement, const Values& values) override;
  common::Failure Atomically(const std::function<common::Failure(Executor&)>& work) override;

  // Begins a transaction on a connection of its own, whose commit asks `check` first; on the
  // session `check` names when it names one (which fails while another transaction runs on it).
  common::Result<std::unique_ptr<Tx>> Begin(CommitCheck check = {});

  // A connection set apart for a session of its own (see `Session`).
  common::Result<std::shared_ptr<Session>> Hold();

  // Statements run so far through this database and its transactions (BEGIN and COMMIT excluded).
  std::int64_t StatementCount() const { return statements_.load(); }
  // Transactions begun so far; each sends a BEGIN and a COMMIT or ROLLBACK besides its statements.
  std::int64_t TransactionCount() const { return transactions_.load(); }

  // Closes the idle connections (a transaction keeps its own until it ends).
  void CloseIdle();

  // The type of each column of `table` (as a statement names it, quoted where it must be), read
  // from the catalog on `exec` (this database or one of its transactions) the first time and kept
  // for the life of this database. A table the catalog does not know gives no columns.
  common::Result<std::shared_ptr<const ColumnTypes>> TypesOfColumns(Executor& exec, std::string_view table);

 private:
  friend class Tx;
  friend class Session;
  Database(std::string url, Settings settings);
  // `sql` on `on`, outside a transaction; once more unprepared when refused as stale. `shown`:
  // the builder's statement `sql` is the text of, if it is one.
  common::Result<Rows> QueryOn(Connection& on, std::string_view sql, const Values& values,
                               const ShownTypesStatement* shown = nullptr);
  // An idle connection, checked that the server has not closed it, or a new one.
  common::Result<std::unique_ptr<Connection>> Acquire();
  std::unique_ptr<Connection> TakeIdle();
  void Release(std::unique_ptr<Connection> connection);
  // Drops what a connection between uses keeps of its last one (stale or large prepared
  // statements); whether it is open and fit for another use.
  static bool Tidy(Connection& connection);
  void CountStatement() { ++statements_; }
  common::Result<Rows> QueryAs(std::string_view sql, const Values& values, const ShownTypesStatement* shown);
  // Whether `failure` of the kept statement `kept` last ran tells that its kept types are stale
  // (`Connection::Judge`). A refusal that may be a value's own is stale only when a column
  // `shown` writes has another type now than when the statement was prepared, asked of the
  // catalog on `catalog`, or on another connection when that is null (in a transaction the
  // refusal has failed); plain text has no such columns, and any such refusal of it is stale.
  bool IsStale(const Connection& kept, const common::Failure& failure, const ShownTypesStatement* shown,
               Connection* catalog);

  std::string url_;
  Settings settings_;
  // The URL with the connection parameters of `settings_` added.
  std::string conninfo_;
  std::unique_ptr<Watchdog> watchdog_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::atomic<std::int64_t> statements_{0};
  std::atomic<std::int64_t> transactions_{0};
  std::mutex types_mutex_;
  std::map<std::string, std::shared_ptr<const ColumnTypes>, std::less<>> types_;
};

// A transaction; rolled back when destroyed without `Commit`.
class Tx final : public Executor {
 public:
  ~Tx() override;

  // Executor. After a failed statement the server refuses every further statement of the
  // transaction until it ends; a value the layer refuses before sending it (a NUL byte) does not
  // spoil the transaction. A statement refused as stale (see `Database::Query`) runs once more
  // when it is the transaction's first, which is begun again for it; later in the transaction it
  // fails, and the connection's prepared statements are dropped when the transaction ends.
  // Nothing is sent on a connection found closed.
  common::Result<Rows> Query(std::string_view sql, const Values& values) override;
  common::Result<Rows> Query(const ShownTypesStatement& statement, const Values& values) override;
  common::Failure Atomically(const std::function<common::Failure(Executor&)>& work) override { return work(*this); }

  // Runs `work` after a successful commit, in the order given; never after a rollback.
  void AfterCommit(std::function<void()> work) { after_commit_.push_back(std::move(work)); }

  // Whether the transaction is still open on the server as far as the client can tell without
  // sending or reading anything: not ended, no statement of it failed, its connection open and
  // nothing waiting on it. A session the server ends (pg_terminate_backend,
  // idle_in_transaction_session_timeout, shutdown) tells its client so before it goes, and between
  // statements the server sends nothing else; once something waits, this stays false.
  bool StillOpen();

  // Ends the transaction. After either the transaction is done and refuses statements. The
  // commit asks the transaction's check (see `Database::Begin`) just before COMMIT is sent; its
  // failure rolls the transaction back and is returned. When the connection is lost after COMMIT
  // was sent, the server may or may not have committed: the failure is then `ErrOutcomeUnknown()`
  // and no after-commit work runs.
  common::Failure Commit();
  void Rollback();

 private:
  friend class Database;
  Tx(std::shared_ptr<Database> db, std::unique_ptr<Connection> connection, CommitCheck check);
  // The connection goes back to the session it came from, or to the database's idle ones.
  void GiveBack();
  void Finish();
  common::Result<Rows> QueryAs(std::string_view sql, const Values& values, const ShownTypesStatement* shown);
  // Rolls back the transaction, of which nothing has run, drops the connection's prepared
  // statements, begins it again and runs `sql` unprepared in it.
  common::Result<Rows> BeginAgainAndRun(std::string_view sql, const Values& values, const ShownTypesStatement* shown);

  std::shared_ptr<Database> db_;
  std::unique_ptr<Connection> connection_;
  CommitCheck check_;
  bool done_ = false;
  // A statement failed on the server, which then refuses the rest of the transaction.
  bool aborted_ = false;
  // Statements sent in the transaction, or refused before they were.
  std::size_t sent_ = 0;
  std::vector<std::function<void()>> after_commit_;
};

// One connection set apart from the database's idle ones for as long as this lives, for state the
// server keeps for a session beyond its transactions (a session-level advisory lock). Statements
// outside a transaction run on it with `Query`; a transaction begun with a check that names it
// (`CommitCheck::On`) runs on it too, one at a time. A session the server ends stays ended: its
// connection is never replaced, and every later statement or transaction on it fails.
class Session final : public Executor, public std::enable_shared_from_this<Session> {
 public:
  // The connection goes back to the database's idle ones, unless it is lost or `Discard` was asked.
  ~Session() override;

  // Executor: a statement outside a transaction, as `Database::Query` runs one (nothing is sent
  // on a connection found closed, or while a transaction runs on the session).
  common::Result<Rows> Query(std::string_view sql, const Values& values) override;
  common::Result<Rows> Query(const ShownTypesStatement& statement, const Values& values) override;
  // In a transaction on the session.
  common::Failure Atomically(const std::function<common::Failure(Executor&)>& work) override;

  // Whether the session is still open as far as the client can tell without sending or reading
  // anything (see `Tx::StillOpen`); while a transaction runs on it, whether it was open when the
  // transaction began.
  bool StillOpen();
  // Closes the connection when the session ends instead of keeping it: for state the session
  // could not be cleared of.
  void Discard();

 private:
  friend class Database;
  friend class Tx;
  Session(std::shared_ptr<Database> db, std::unique_ptr<Connection> connection);
  common::Result<Rows> QueryAs(std::string_view sql, const Values& values, const ShownTypesStatement* shown);
  // The connection for a transaction of `db`; a failure while one runs, or once it is lost.
  common::Result<std::unique_ptr<Connection>> Lend(const Database& db);
  // The connection of a transaction that has ended; null when the transaction lost it.
  void Return(std::unique_ptr<Connection> connection);

  std::shared_ptr<Database> db_;
  std::mutex mutex_;
  std::unique_ptr<Connection> connection_;
  bool lent_ = false;
  bool discard_ = false;
};

// Runs `fn` in a new transaction whose commit asks `check` (see `Database::Begin`): commits when
// it returns no failure (then runs the transaction's after-commit work), else rolls back and
// returns its failure. A failed begin or commit, a refusing check's failure among them, is
// returned as well.
common::Failure RunInTx(Database& db, const std::function<common::Failure(Tx&)>& fn, const CommitCheck& check = {});

// A failure the server reported.
class DatabaseError final : public common::Failure::Impl {
 public:
  DatabaseError(std::string sqlstate, std::string message)
      : sqlstate_(std::move(sqlstate)), message_(std::move(message)) {}
  // "ERROR #23505 duplicate key value violates unique constraint \"...\"".
  std::string Text() const override;
  const std::string& SqlState() const { return sqlstate_; }
  const std::string& Message() const { return message_; }

 private:
  std::string sqlstate_;
  std::string message_;
};

// The failure of `QueryOne` (and of a builder's one-row read) that finds no row; its text is
// "no rows in result set". Always the same failure, so `Is` recognises it.
const common::Failure& ErrNoRows();

// The failure of a commit whose outcome the client cannot know: "pg: the outcome of the
// transaction is unknown". Always the same failure, so `Is` recognises it.
const common::Failure& ErrOutcomeUnknown();

// The failure of a statement with a text value that holds a NUL byte (libpq would cut the text
// there); no failure when every value can be sent.
common::Failure RefuseNul(const Values& values);

// The SQLSTATE of `failure` when it is a `DatabaseError`; empty otherwise.
std::string SqlState(const common::Failure& failure);
// True when `failure` is the server's unique-key violation (23505).
bool IsUniqueViolation(const common::Failure& failure);

}  // namespace corvantis::platform::pg
