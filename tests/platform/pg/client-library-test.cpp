#include "platform/pg/client-library.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/pg/database.hpp"
#include "support/listener.hpp"

namespace corvantis::platform::pg {
namespace {

bool LibpqLoaded() { return dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD) != nullptr; }

// Whether libpq was loaded with the program (a shared driver links it), before any test ran.
const bool kLinked = LibpqLoaded();

// libpq is opened once per process, so each test runs its steps in a process of its own (a death
// test re-executed from the start) and reports them on standard error. Where the driver is a
// shared library it has loaded libpq before the first test, and there is nothing to see.
class ClientLibraryLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kLinked) GTEST_SKIP() << "libpq is linked into this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

std::string OpenClosedPort() {
  auto db = Database::Open("postgresql://corvantis@127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) +
                           "/nothing?connect_timeout=5");
  return db ? std::string("a database") : db.error().Text();
}

std::string FirstConnectionSteps() {
  std::string steps = std::string("before: ") + (LibpqLoaded() ? "loaded" : "not loaded") + "\n";
  steps += "opened: " + OpenClosedPort() + "\n";
  steps += std::string("after: ") + (LibpqLoaded() ? "loaded" : "not loaded") + "\n";
  return steps;
}

TEST_F(ClientLibraryLoading, LibpqIsOpenedAtTheFirstConnection) {
  EXPECT_EXIT(
      {
        std::fputs(FirstConnectionSteps().c_str(), stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^before: not loaded\nopened: pg: cannot connect to the database: [^\n]+\nafter: loaded\n$");
}

// The stand-in is loaded first, so the connection finds it under libpq's name.
std::string StandInSteps() {
  if (dlopen(CORVANTIS_PQ_STUB, RTLD_NOW | RTLD_LOCAL) == nullptr) return std::string("no stand-in: ") + dlerror();
  const std::string want =
      "pg: the PostgreSQL client library can't be loaded: " CORVANTIS_PQ_STUB ": undefined symbol: PQbackendPID";
  std::string steps;
  for (const char* attempt : {"first", "second"}) {
    const std::string opened = OpenClosedPort();
    steps += std::string(attempt) + ": " + (opened == want ? "as expected" : opened) + "\n";
  }
  return steps;
}

TEST_F(ClientLibraryLoading, ALibpqWithoutItsFunctionsFailsEveryConnection) {
  EXPECT_EXIT(
      {
        std::fputs(StandInSteps().c_str(), stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^first: as expected\nsecond: as expected\n$");
}

}  // namespace
}  // namespace corvantis::platform::pg
