/*
 * Creates and drops one PostgreSQL database per test. `Create` connects to the server named by the
 * environment, copies the template under a fresh name, and opens a handle on the copy, reporting a
 * test failure and returning null if a step fails. The object keeps the server's URL beside its
 * own database's, because the destructor needs a connection elsewhere to drop the database.
 */
#include "support/pg.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>

#include <unistd.h>

namespace corvantis::testing {

namespace {

// PostgreSQL refuses to copy a template while another session is connected to it, so no connection
// to it may stay open while tests create databases.
constexpr const char* kTemplate = "corvantis_template";

// The server URL with `database` in place of its database.
std::string WithDatabase(const std::string& server, const std::string& database) {
  const std::size_t scheme = server.find("://");
  const std::size_t slash = server.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  const std::size_t query = server.find('?');
  std::string base = server.substr(0, slash == std::string::npos ? query : slash);
  std::string options = query == std::string::npos ? "" : server.substr(query);
  return base + "/" + database + options;
}

// The process id separates test processes running at once, the counter separates databases within
// one process, and the random part makes a clash with a leftover database unlikely.
std::string UniqueName() {
  static std::atomic<int> counter{0};
  std::random_device random;
  return "test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(random() % 1000000);
}

}  // namespace

std::unique_ptr<TestDatabase> TestDatabase::Create() {
  const char* server = std::getenv(kPgUrlVariable);
  if (server == nullptr || *server == '\0') {
    ADD_FAILURE() << kPgUrlVariable << " is not set: run the database tests through ./test, which starts PostgreSQL";
    return nullptr;
  }
  auto admin = platform::pg::Database::Open(server);
  if (!admin) {
    ADD_FAILURE() << "cannot reach the test server: " << admin.error().Text();
    return nullptr;
  }
  const std::string name = UniqueName();
  // The name is made here from digits and letters only.
  if (auto made = (*admin)->Exec("CREATE DATABASE \"" + name + "\" TEMPLATE " + kTemplate, {}); !made) {
    ADD_FAILURE() << "cannot make a test database: " << made.error().Text();
    return nullptr;
  }
  const std::string url = WithDatabase(server, name);
  auto db = platform::pg::Database::Open(url);
  if (!db) {
    ADD_FAILURE() << "cannot open the test database: " << db.error().Text();
    return nullptr;
  }
  // The constructor is private, so `std::make_unique` could not call it.
  return std::unique_ptr<TestDatabase>(new TestDatabase(server, name, url, std::move(*db)));
}

TestDatabase::~TestDatabase() {
  // This test's own connections are given up first; the drop then runs from `server_`, since
  // PostgreSQL cannot drop the database a session is connected to.
  handle_->CloseIdle();
  handle_.reset();
  auto admin = platform::pg::Database::Open(server_);
  if (!admin) return;
  // FORCE ends sessions still open on the database, which would otherwise make the drop fail.
  auto dropped = (*admin)->Exec("DROP DATABASE IF EXISTS \"" + name_ + "\" WITH (FORCE)", {});
  EXPECT_TRUE(dropped) << dropped.error().Text();
}

void TestDatabase::Run(const std::string& sql) const {
  auto done = handle_->Exec(sql, {});
  ASSERT_TRUE(done) << sql << ": " << done.error().Text();
}

// `other` lives only for this call, so the statement does not touch the connections behind
// `handle_`.
void TestDatabase::RunElsewhere(const std::string& sql) const {
  auto other = platform::pg::Database::Open(url_);
  ASSERT_TRUE(other) << other.error().Text();
  auto done = (*other)->Exec(sql, {});
  ASSERT_TRUE(done) << sql << ": " << done.error().Text();
}

}  // namespace corvantis::testing
