// Databases for tests that talk to the PostgreSQL server the test command starts: each test gets
// a database of its own, made from the template that holds the schema (src/db/schema.sql), and
// dropped when the test ends, so a test may change or break its database freely.
#pragma once

#include <memory>
#include <string>

#include "db/db.hpp"

namespace corvantis::testing {

// The variable of the test command that holds the server's address.
inline constexpr const char* kPgUrlVariable = "CORVANTIS_TEST_PG_URL";

class TestDatabase {
 public:
  // A new database from the template, or null after reporting a test failure: a database test
  // without the server's address fails, it is never skipped.
  static std::unique_ptr<TestDatabase> Create();
  ~TestDatabase();

  const db::Handle& Handle() const { return handle_; }
  platform::pg::Database& Db() const { return *handle_; }
  // The URL of this test's database.
  const std::string& Url() const { return url_; }
  // Runs administrative SQL on this database (a failure fails the test).
  void Run(const std::string& sql) const;
  // The same on a connection of its own, opened for it and closed after it, as another service
  // changing the schema would: the connections of `Handle()` stay as they are.
  void RunElsewhere(const std::string& sql) const;

 private:
  TestDatabase(std::string server, std::string name, std::string url, db::Handle handle)
      : server_(std::move(server)), name_(std::move(name)), url_(std::move(url)), handle_(std::move(handle)) {}

  std::string server_;
  std::string name_;
  std::string url_;
  db::Handle handle_;
};

// For a test fixture's SetUp: `CORVANTIS_PG_TEST_DATABASE(db_);` makes the database or ends the
// test as failed.
#define CORVANTIS_PG_TEST_DATABASE(member)                       \
  do {                                                           \
    member = ::corvantis::testing::TestDatabase::Create();       \
    ASSERT_NE(member, nullptr) << "no test database";            \
  } while (false)

}  // namespace corvantis::testing
