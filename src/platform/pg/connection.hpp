// Internal to src/platform/pg: one open connection to the server, what every unit of the folder
// that talks to the server runs on, and the driver's failures as values.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pqxx/pqxx>

#include "common/failure.hpp"
#include "platform/pg/database.hpp"
#include "platform/pg/watchdog.hpp"

namespace corvantis::platform::pg {

// A wait on the server given up on: the watchdog closed the connection under it.
class NoAnswer : public std::runtime_error {
 public:
  explicit NoAnswer(std::chrono::milliseconds bound)
      : std::runtime_error("pg: the database did not answer within " + std::to_string(bound.count()) +
                           " ms; the connection was closed") {}
};

// The failure of a driver exception, redacted (see `DatabaseError`).
common::Failure FromDriver(const std::exception& e);

// libpq's message `what` of a connection that could not be opened, without any part of `conninfo`
// or `url` it quotes and without the URL's password.
std::string RedactConnectFailure(std::string_view what, const std::string& conninfo, const std::string& url);

// One open connection to the server.
class Connection {
 public:
  // Connects with `conninfo`; every later wait for the server ends within `bound` (none when zero),
  // with `NoAnswer`. The session runs in UTC, with ISO dates, exact floats and the server-side
  // `statement_timeout` (when not zero).
  Connection(const std::string& conninfo, std::chrono::milliseconds statement_timeout, Watchdog& watchdog,
             std::chrono::milliseconds bound);
  pqxx::connection& Raw() { return conn_; }
  bool IsOpen() const { return !cut_ && !unusable_ && conn_.is_open(); }

  // Runs `work`, which sends on this connection and waits for the answer, within the wait bound.
  // When the watchdog had to close the connection under it, the wait fails with `NoAnswer`
  // (also in the rare case that the answer came just then: it may have been lost).
  template <class Work>
  void Bounded(Work&& work) {
    if (bound_.count() <= 0) {
      work();
      return;
    }
    const std::uint64_t watch = watchdog_.Arm(conn_.sock(), Watchdog::Clock::now() + bound_);
    try {
      work();
    } catch (...) {
      if (!watchdog_.Disarm(watch)) throw;
      cut_ = true;
      throw NoAnswer(bound_);
    }
    if (watchdog_.Disarm(watch)) {
      cut_ = true;
      throw NoAnswer(bound_);
    }
  }

  // The name `sql`, which binds `parameters` values, is prepared under on this connection; empty
  // while it should run unprepared. A text is prepared when it is sent a second time, so that a
  // statement sent once (a list of a size met once) costs the server no kept plan; the server
  // parses a prepared one once. After a prepared statement has run, `KeepWithinBound` is due.
  //
  // A kept statement holds server memory for as long as the connection lives, which is why both
  // the statements and their total are bounded. What one holds depends on its shape more than its
  // size: on PostgreSQL 15, by the sizes of the backend's memory contexts CachedPlanSource,
  // CachedPlanQuery and CachedPlan (pg_backend_memory_contexts), about 350 bytes per bound
  // parameter of a multi-row insert (23 MB for one of 65,532), 8 to 18 KB for a statement of a
  // few lines, but 750 KB for a 4 KB arithmetic expression and 155 KB for a six-way join of 234
  // bytes. No estimate from the text bounds that, so the total is the server's own measure, read
  // after the runs that add to it. A statement of more than `kMaxKeptParameters` parameters or
  // `kMaxKeptText` of text is not kept: one would take much of the bound. Where the session may
  // not read its memory contexts, nothing is kept.
  //
  // Such a large statement is prepared all the same, under a name of its own, for as long as the
  // same text is sent again right after it: the parts of a large insert repeat one text, and the
  // server then parses it once instead of once a part (a third of a part's time). It is prepared
  // at its first send when it binds `kTransientAtFirst` parameters or more, whose parse costs
  // far more than the two round trips of preparing and dropping it, else at its second send in a
  // row. It is dropped before any other text is sent, and when the connection goes back to the
  // idle ones, so it holds the server's memory no longer than the unnamed statement of a
  // statement sent unprepared does. Only in a transaction (not `Placement::kOwn`) may the next
  // statement on the connection repeat it, and from its prepare the transaction holds a lock on
  // each table the text names that no change of a column's type can take until it ends: the types
  // it was prepared with stay those of its columns.
  //
  // A shorter text that leaves the type of a parameter to the server (VALUES ($1), "x" = $1) is
  // kept only where the server tells when its types are stale and the statement can then run
  // again: the server gives the parameter the type of the column it meets there as the column is
  // when the text is prepared, and a kept statement keeps that type after the column's type has
  // changed. Its values would then be read as the old type and converted to the new one by the
  // column's assignment cast (1.5 read as double precision and stored in a column now bigint as
  // 2, which a statement sent for the first time refuses), or refused for the life of the
  // connection (a value past the integers in a column widened to bigint). Such a text is kept
  // when its result shows the type of every column its parameters go into (`kColumnTypeShown`)
  // and it runs on its own or as the first statement of a transaction (`placement`): a type
  // changed since it was prepared then fails it before it runs, as stale (0A000) or as a value
  // or type the old type refuses (`Judge`), and it runs once more unprepared, in a transaction
  // begun again. The text is such a statement only when the query builder made it one
  // (`shows_types`, a `ShownTypesStatement`); a text cannot claim it by what it holds. Anywhere
  // else, and as plain text, it is sent unprepared and takes the column's type of the moment
  // each time. A text whose every parameter is cast where it stands ($1::bigint) has the same
  // types whenever it is parsed, and is kept anywhere.
  enum class Placement { kOwn, kFirstInTransaction, kInTransaction };
  const std::string& PreparedName(std::string_view sql, std::size_t parameters, Placement placement,
                                  bool shows_types = false);

  // What a failure of the statement last named by `PreparedName` tells of its kept types:
  //  - kStale: they are stale (the server's 0A000, cached plan must not change result type);
  //  - kStaleIfChanged: for a statement whose types the server inferred, a value or a type
  //    refused (classes 22 and 42804, 42846, 42883). That is what a value its column refuses
  //    gives too (a text too long, a number that does not fit), and what a statement sent anew
  //    would give as well; it is stale only when a column it writes has another type now than
  //    when it was prepared (`WrittenTypesChanged`);
  //  - kValue: the failure is the statement's own.
  enum class Verdict { kValue, kStale, kStaleIfChanged };
  Verdict Judge(const common::Failure& failure) const;

  // Keeps the types the result of the kept statement last named shows (`kColumnTypeShown`), once
  // after it was prepared: a kept statement's result has the types it was prepared with, or it is
  // refused.
  void NoteShownTypes(const pqxx::result& result);

  // Whether the columns `shown` writes have other types in the catalog now than those the
  // statement last named was prepared with, asked on `on` (this connection outside a
  // transaction, or another); types not known, or a failure to ask, count as changed.
  bool WrittenTypesChanged(const ShownTypesStatement& shown, Connection& on) const;

  // Holds the memory of the kept statements to the bound after the prepared statement named by the
  // last `PreparedName` has run: the first run of a statement plans it, and the sixth keeps the
  // generic plan the server compares its custom plans with; a kept plan may also be made anew
  // when what it reads changes, which a measure after every so many runs catches. Over the bound,
  // the statements least recently used are dropped until it holds (an evicted text is kept again
  // after two more sends). The failure of asking the server leaves the connection of no further
  // use (in a transaction, the transaction has failed).
  common::Failure KeepWithinBound();

  // Drops the large statement of `PreparedName` (outside a failed transaction). A failure leaves the connection unusable.
  void DropTransient();

  // Marks the prepared statements stale: the server refused one because a table it reads
  // changed. They are dropped by `DropStale`.
  void MarkStale() { stale_ = true; }
  bool Stale() const { return stale_; }

  // Drops every prepared statement (outside a transaction): each text is prepared anew when it is
  // sent again. A failure leaves the connection unusable.
  void DropStale();

  // Whether nothing waits to be read on a connection that sits between statements, found without
  // reading: the server sends such a session nothing until it ends it, and the message it sends
  // then would be taken by libpq as a notice, leaving the connection looking open until it closes.
  bool Quiet() const;

  // Whether a connection that sits between statements is still open, found without sending
  // anything. Such a connection is sent nothing by the server, except when the server closes it
  // (a restart, a terminated backend): then its reason and the end of the stream wait on the
  // socket. Whatever waits is read; a stream that ends, fails or keeps delivering is not open.
  bool StillOpen();

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  static constexpr std::size_t kMaxTexts = 4096;
  static constexpr std::int64_t kMaxKeptBytes = std::int64_t{8} << 20;
  // The server plans a statement anew for each of its first five runs, then keeps a generic plan.
  static constexpr std::uint32_t kGenericPlanRun = 6;
  static constexpr std::uint64_t kMeasureEvery = 1024;

  inline static const std::string kTransientName = "corvantis_large";
  static constexpr std::size_t kTransientAtFirst = 8192;

  struct Text {
    std::string name;            // the prepared name; empty while the text runs unprepared
    std::uint32_t sends = 0;     // sends since it was last dropped (or first seen)
    std::uint32_t runs = 0;      // runs since it was prepared
    std::uint64_t last_use = 0;  // the connection's use count when it was last sent
    // The types its result showed (`NoteShownTypes`) since it was prepared.
    std::vector<pqxx::oid> shown_types;
  };

  // The server memory of the session's cached plans: the statements kept, their parsed queries
  // and generic plans (and any kept by functions the server runs). Asked in a simple query, which
  // first releases the unnamed statement of the last statement run unprepared.
  std::int64_t KeptPlanBytes();

  pqxx::connection conn_;
  Watchdog& watchdog_;
  std::chrono::milliseconds bound_;
  // The watchdog closed the connection.
  bool cut_ = false;
  // The prepared statements are to be dropped once no transaction is open.
  bool stale_ = false;
  // The large statement prepared while its text repeats (see `PreparedName`).
  bool transient_ = false;
  std::string transient_text_;
  // The hash of the last text sent if it was a large one, else 0.
  std::size_t last_large_ = 0;
  // The measure of what is kept failed: the connection is not to be kept.
  bool unusable_ = false;
  // The session may read its memory contexts, so that statements can be kept within the bound.
  bool measurable_ = false;
  // Every text sent on this connection (up to the bound), with its prepared name once it has one.
  std::unordered_map<std::string, Text, TextHash, std::equal_to<>> texts_;
  Text* last_run_ = nullptr;
  // The statement last named by `PreparedName` takes its parameters' types from its columns.
  bool last_infers_ = false;
  std::size_t kept_ = 0;
  std::uint64_t uses_ = 0;
  std::uint64_t kept_runs_ = 0;
  std::size_t last_name_ = 0;
};

}  // namespace corvantis::platform::pg
