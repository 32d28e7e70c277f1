// One open connection to the server: its session set up, and whether it is still open, found
// without sending anything.

#include "platform/pg/connection.hpp"

#include <poll.h>

#include <string>

#include <pqxx/pqxx>

namespace corvantis::platform::pg {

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

}  // namespace corvantis::platform::pg
