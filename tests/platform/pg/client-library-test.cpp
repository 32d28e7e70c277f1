#include "platform/pg/client-library.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/pg/database.hpp"
#include "support/fresh-process.hpp"
#include "support/listener.hpp"

// This executable is built with the functions the Release converter calls libpq through, and with
// libpqxx's archive but without libpq itself (tests/CMakeLists.txt): every call the driver makes
// into libpq below goes through them.

namespace corvantis::platform::pg {
namespace {

using testing::ExpectStepsInFreshProcess;

std::string Loaded() {
  return dlopen(CORVANTIS_PQ_SONAME, RTLD_NOW | RTLD_NOLOAD) != nullptr ? "loaded" : "not loaded";
}

// What opening a database on a port nobody listens on gives: libpq's own message (it names the
// port, so only its presence is told) after the driver's words, or any other text as it is.
std::string OpenClosedPort() {
  auto db = Database::Open("postgresql://corvantis@127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) +
                           "/nothing?connect_timeout=5");
  if (db) return "a database";
  const std::string text = db.error().Text();
  constexpr std::string_view kCannotConnect = "pg: cannot connect to the database: ";
  if (text.size() > kCannotConnect.size() && text.rfind(kCannotConnect, 0) == 0) {
    return "cannot connect, with libpq's message";
  }
  return text;
}

std::string FirstConnectionSteps() {
  std::string steps = "before: " + Loaded() + "\n";
  steps += "opened: " + OpenClosedPort() + "\n";
  steps += "after: " + Loaded() + "\n";
  return steps;
}

TEST(ClientLibrary, LibpqIsOpenedAtTheFirstConnectionAndReachedThroughTheSameFunctions) {
  ExpectStepsInFreshProcess(FirstConnectionSteps,
                            "before: not loaded\n"
                            "opened: cannot connect, with libpq's message\n"
                            "after: loaded\n");
}

// The stand-in is loaded first, so the connection finds it under libpq's name.
std::string StandInSteps() {
  if (dlopen(CORVANTIS_CLIENT_STUB, RTLD_NOW | RTLD_LOCAL) == nullptr) {
    return std::string("no stand-in: ") + dlerror();
  }
  return "first: " + OpenClosedPort() + "\nsecond: " + OpenClosedPort() + "\n";
}

TEST(ClientLibrary, ALibpqWithoutItsFunctionsFailsEveryConnection) {
  const std::string want = "pg: the PostgreSQL client library can't be loaded: " CORVANTIS_CLIENT_STUB
                           ": undefined symbol: PQbackendPID";
  ExpectStepsInFreshProcess(StandInSteps, "first: " + want + "\nsecond: " + want + "\n");
}

}  // namespace
}  // namespace corvantis::platform::pg
