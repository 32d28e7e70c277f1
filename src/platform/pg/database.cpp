// The PostgreSQL client on libpqxx: pooled connections, transactions, rows, redacted driver errors.

#include "platform/pg/database.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>

#include <pqxx/pqxx>

#include "common/helper-thread.hpp"
#include "platform/pg/client-library.hpp"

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

// A wait on the server given up on: the watchdog closed the connection under it.
class NoAnswer : public std::runtime_error {
 public:
  explicit NoAnswer(std::chrono::milliseconds bound)
      : std::runtime_error("pg: the database did not answer within " + std::to_string(bound.count()) +
                           " ms; the connection was closed") {}
};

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

Rows ToRows(const pqxx::result& result) {
  std::vector<std::string> columns;
  columns.reserve(result.columns());
  for (pqxx::row_size_type c = 0; c < result.columns(); ++c) columns.emplace_back(result.column_name(c));
  std::vector<std::vector<std::optional<std::string>>> cells;
  cells.reserve(result.size());
  for (const auto& row : result) {
    auto& out = cells.emplace_back();
    out.reserve(row.size());
    for (const auto& field : row) {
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

// Closes the connections whose wait on the server outlives its bound. libpq waits for an answer
// without end, and neither keepalives nor the server's statement timeout end it when the path to
// the server stays up but carries nothing (a relay or proxy that has stopped forwarding answers
// each probe itself): shutting the socket down under the waiting call is what ends it. One thread,
// started on the first wait, serves every connection of the database.
class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;

  Watchdog() = default;
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Shuts `socket` down at `deadline` unless `Disarm` comes first; the watch's number.
  std::uint64_t Arm(int socket, Clock::time_point deadline) {
    std::lock_guard lock(mutex_);
    // With no thread to spare, this wait goes without its bound, as libpq's own would; the next
    // wait asks for the thread again.
    if (!thread_.joinable()) thread_ = common::StartHelperThread([this] { Watch(); });
    const std::uint64_t id = ++last_id_;
    watches_.push_back({id, socket, deadline, false});
    // The thread wakes by itself at the earliest deadline it knows of, and a statement's bound
    // mostly ends after those of the statements before it: only an earlier one needs it now. Waking
    // it on every statement costs a switch of threads each time.
    if (deadline < wakes_at_) wake_.notify_all();
    return id;
  }

  // Ends the watch; true when the socket was shut down. Once it returns, the socket is not
  // touched again, so the connection may close it.
  bool Disarm(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(watches_.begin(), watches_.end(), [id](const Entry& e) { return e.id == id; });
    if (found == watches_.end()) return false;
    const bool fired = found->fired;
    watches_.erase(found);
    return fired;
  }

 private:
  struct Entry {
    std::uint64_t id;
    int socket;
    Clock::time_point deadline;
    bool fired;
  };

  void Watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      const Clock::time_point now = Clock::now();
      Clock::time_point next = Clock::time_point::max();
      for (Entry& entry : watches_) {
        if (entry.fired) continue;
        if (entry.deadline <= now) {
          ::shutdown(entry.socket, SHUT_RDWR);
          entry.fired = true;
        } else {
          next = std::min(next, entry.deadline);
        }
      }
      wakes_at_ = next;
      if (next == Clock::time_point::max()) {
        wake_.wait(lock);
      } else {
        wake_.wait_until(lock, next);
      }
      wakes_at_ = Clock::time_point::min();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  // Few at once: one per statement running on the database.
  std::vector<Entry> watches_;
  std::uint64_t last_id_ = 0;
  // When the thread wakes unless woken: the earliest deadline it waits for; the minimum while it
  // is not waiting (it looks at every watch before it waits again).
  Clock::time_point wakes_at_ = Clock::time_point::min();
  bool stopping_ = false;
  std::thread thread_;
};

// One open connection to the server.
class Connection {
 public:
  // Connects with `conninfo`; every later wait for the server ends within `bound` (none when zero),
  // with `NoAnswer`. The session runs in UTC, with ISO dates, exact floats and the server-side
  // `statement_timeout` (when not zero).
  Connection(const std::string& conninfo, std::chrono::milliseconds statement_timeout, Watchdog& watchdog,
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
  // statement sent unprepared does. Only in a transaction (`in_transaction`) may the next
  // statement on the connection repeat it.
  const std::string& PreparedName(std::string_view sql, std::size_t parameters, bool in_transaction) {
    static const std::string kUnprepared;
    last_run_ = nullptr;
    const bool large = parameters > kMaxKeptParameters || sql.size() > kMaxKeptText;
    if (transient_ && (!large || sql != transient_text_)) DropTransient();
    if (!large) last_large_ = 0;
    if (large && !in_transaction) return kUnprepared;
    if (large) {
      if (!transient_) {
        // A collision of the hashes only costs a statement prepared and dropped.
        const std::size_t hash = std::hash<std::string_view>()(sql);
        const bool again = std::exchange(last_large_, hash) == hash;
        if (parameters < kTransientAtFirst && !again) return kUnprepared;
        transient_text_ = std::string(sql);
        conn_.prepare(kTransientName, transient_text_);
        transient_ = true;
      }
      return kTransientName;
    }
    if (!measurable_) return kUnprepared;
    auto found = texts_.find(sql);
    if (found == texts_.end()) {
      if (texts_.size() < kMaxTexts) texts_.emplace(std::string(sql), Text{std::string(), 1, 0, 0});
      return kUnprepared;
    }
    Text& text = found->second;
    text.last_use = ++uses_;
    if (text.name.empty()) {
      if (++text.sends < 2) return kUnprepared;
      text.name = "corvantis_" + std::to_string(++last_name_);
      conn_.prepare(text.name, found->first);
      text.runs = 0;
      ++kept_;
    }
    last_run_ = &found->second;
    return text.name;
  }

  // Holds the memory of the kept statements to the bound after the prepared statement named by the
  // last `PreparedName` has run: the first run of a statement plans it, and the sixth keeps the
  // generic plan the server compares its custom plans with; a kept plan may also be made anew
  // when what it reads changes, which a measure after every so many runs catches. Over the bound,
  // the statements least recently used are dropped until it holds (an evicted text is kept again
  // after two more sends). The failure of asking the server leaves the connection of no further
  // use (in a transaction, the transaction has failed).
  Failure KeepWithinBound() {
    Text* ran = std::exchange(last_run_, nullptr);
    if (ran == nullptr || ran->name.empty()) return {};
    ++ran->runs;
    const bool due = ran->runs == 1 || ran->runs == kGenericPlanRun || ++kept_runs_ % kMeasureEvery == 0;
    if (!due) return {};
    try {
      while (KeptPlanBytes() > kMaxKeptBytes && kept_ > 0) {
        Text* oldest = nullptr;
        for (auto& entry : texts_) {
          if (!entry.second.name.empty() && (oldest == nullptr || entry.second.last_use < oldest->last_use)) {
            oldest = &entry.second;
          }
        }
        Bounded([&] { conn_.unprepare(oldest->name); });
        oldest->name.clear();
        oldest->sends = 0;
        --kept_;
      }
    } catch (const std::exception& e) {
      unusable_ = true;
      return FromDriver(e);
    }
    return {};
  }

  // Drops the large statement of `PreparedName` (outside a failed transaction). A failure leaves the connection unusable.
  void DropTransient() {
    if (!transient_) return;
    transient_ = false;
    transient_text_.clear();
    Bounded([&] { conn_.unprepare(kTransientName); });
  }

  // Marks the prepared statements stale: the server refused one because a table it reads
  // changed. They are dropped by `DropStale`.
  void MarkStale() { stale_ = true; }
  bool Stale() const { return stale_; }

  // Drops every prepared statement (outside a transaction): each text is prepared anew when it is
  // sent again. A failure leaves the connection unusable.
  void DropStale() {
    DropTransient();
    for (auto& text : texts_) {
      std::string& name = text.second.name;
      if (name.empty()) continue;
      Bounded([&] { conn_.unprepare(name); });
      name.clear();
      text.second.sends = 0;
    }
    kept_ = 0;
    last_run_ = nullptr;
    stale_ = false;
  }

  // Whether nothing waits to be read on a connection that sits between statements, found without
  // reading: the server sends such a session nothing until it ends it, and the message it sends
  // then would be taken by libpq as a notice, leaving the connection looking open until it closes.
  bool Quiet() const {
    if (!IsOpen()) return false;
    pollfd waiting{conn_.sock(), POLLIN, 0};
    return ::poll(&waiting, 1, 0) == 0;
  }

  // Whether a connection that sits between statements is still open, found without sending
  // anything. Such a connection is sent nothing by the server, except when the server closes it
  // (a restart, a terminated backend): then its reason and the end of the stream wait on the
  // socket. Whatever waits is read; a stream that ends, fails or keeps delivering is not open.
  bool StillOpen() {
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
  };

  // The server memory of the session's cached plans: the statements kept, their parsed queries
  // and generic plans (and any kept by functions the server runs). Asked in a simple query, which
  // first releases the unnamed statement of the last statement run unprepared.
  std::int64_t KeptPlanBytes() {
    std::int64_t bytes = 0;
    Bounded([&] {
      pqxx::nontransaction tx(conn_);
      const pqxx::result result = tx.exec(
          "SELECT coalesce(sum(total_bytes), 0) FROM pg_catalog.pg_backend_memory_contexts "
          "WHERE name IN ('CachedPlanSource', 'CachedPlanQuery', 'CachedPlan')");
      bytes = result[0][0].as<std::int64_t>();
    });
    return bytes;
  }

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
  std::size_t kept_ = 0;
  std::uint64_t uses_ = 0;
  std::uint64_t kept_runs_ = 0;
  std::size_t last_name_ = 0;
};

namespace {

// The server refused a statement it had prepared because a table it reads has changed its
// result's columns: it has not run it.
bool RefusedAsStale(const Result<Rows>& rows) { return !rows && SqlState(rows.error()) == "0A000"; }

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
    // libpq may quote the connection string in its message.
    const std::string message = RedactQuoted(
        RedactQuoted(Redact(Redact(Redact(PrimaryMessage(e.what()), conninfo_), url_), PasswordOf(url_)), url_),
        conninfo_);
    return Failure::New("pg: cannot connect to the database: " + message);
  }
}

void Database::Release(std::unique_ptr<Connection> connection) {
  if (!connection || !connection->IsOpen()) return;
  try {
    if (connection->Stale()) connection->DropStale();
    connection->DropTransient();
  } catch (const std::exception&) {
    return;
  }
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
}

void Database::CloseIdle() {
  std::lock_guard lock(mutex_);
  idle_.clear();
}

Result<std::shared_ptr<const ColumnTypes>> Database::TypesOfColumns(Executor& exec, std::string_view table) {
  {
    std::lock_guard lock(types_mutex_);
    if (auto kept = types_.find(table); kept != types_.end()) return kept->second;
  }
  auto rows = exec.Query(
      "SELECT a.attname, quote_ident(n.nspname) || '.' || quote_ident(t.typname), t.typtype IN ('b', 'e') AND "
      "t.typcategory <> 'A' FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type t ON t.oid = a.atttypid JOIN "
      "pg_catalog.pg_namespace n ON n.oid = t.typnamespace WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND "
      "NOT a.attisdropped",
      {Value::Text(std::string(table))});
  if (!rows) return rows.error();
  auto types = std::make_shared<ColumnTypes>();
  for (std::size_t r = 0; r < rows->Size(); ++r) {
    auto scalar = ParseBool(rows->At(r, 2).value_or(""));
    if (!scalar) return scalar.error();
    types->emplace(rows->At(r, 0).value_or(""), ColumnType{rows->At(r, 1).value_or(""), *scalar});
  }
  // A table yet to be made is asked for again.
  if (types->empty()) return std::shared_ptr<const ColumnTypes>(std::move(types));
  std::lock_guard lock(types_mutex_);
  return types_.emplace(std::string(table), std::move(types)).first->second;
}

Result<Rows> Database::Query(std::string_view sql, const Values& values) {
  auto connection = Acquire();
  if (!connection) return connection.error();
  CountStatement();
  Connection& on = **connection;
  Result<Rows> rows = Failure::New("pg: statement not run");
  try {
    const std::string& prepared = on.PreparedName(sql, values.size(), /*in_transaction=*/false);
    on.Bounded([&] {
      pqxx::nontransaction tx(on.Raw());
      rows = Run(tx, sql, prepared, values);
    });
    // Refused before it ran, and outside a transaction nothing else is spoilt: once more, as a
    // statement of its own, after the connection's stale statements are gone.
    if (!prepared.empty() && RefusedAsStale(rows)) {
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
  Release(std::move(*connection));
  return rows;
}

Failure Database::Atomically(const std::function<Failure(Executor&)>& work) {
  return RunInTx(*this, [&work](Tx& tx) { return work(tx); });
}

Result<std::unique_ptr<Tx>> Database::Begin(CommitCheck check) {
  auto connection = Acquire();
  if (!connection) return connection.error();
  try {
    (*connection)->Bounded([&] {
      pqxx::nontransaction begin((*connection)->Raw());
      begin.exec("BEGIN");
    });
    ++transactions_;
  } catch (const std::exception& e) {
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
  try {
    prepared = aborted_ ? std::string() : connection_->PreparedName(sql, values.size(), /*in_transaction=*/true);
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
  // The server has aborted the transaction, which is the caller's to run again.
  if (!prepared.empty() && RefusedAsStale(rows)) connection_->MarkStale();
  if (!rows && rows.error().As<DatabaseError>() != nullptr) aborted_ = true;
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
  if (connection_) db_->Release(std::move(connection_));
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
