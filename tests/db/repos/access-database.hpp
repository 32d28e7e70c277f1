// What the tests of the permission catalogue and the role store share: a test database whose
// statements end after a few seconds (a walk of the organisation tree that never ends fails the
// test instead of hanging it), and the check of a classified error.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "support/pg.hpp"

namespace corvantis::db::repos {

// Sets the statement timeout of the test database for every connection opened afterwards and
// closes the idle ones, so that no statement of the test runs without it.
inline void LimitStatementTime(const testing::TestDatabase& database) {
  database.Run(
      "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET statement_timeout = %L', current_database(), '10s'); END $$");
  database.Db().CloseIdle();
}

// Runs each statement of `script`: the statements end with a semicolon at the end of a line.
inline void RunScript(const testing::TestDatabase& database, std::string_view script) {
  std::size_t start = 0;
  while (start < script.size()) {
    std::size_t end = script.find(";\n", start);
    if (end == std::string_view::npos) end = script.size();
    const std::string statement(script.substr(start, end - start));
    if (statement.find_first_not_of(" \n") != std::string::npos) database.Run(statement);
    start = end + 2;
  }
}

struct WantError {
  std::string message;
  std::string_view scope;
  std::string_view type;
  bool exposed;
};

// `failure` is an `Error` of level ERROR with these message, scope, type and flag.
inline void ExpectError(const common::Failure& failure, const WantError& want) {
  auto error = failure.As<common::Error>();
  ASSERT_NE(error, nullptr) << "not an Error: " << failure.Text();
  EXPECT_EQ(error->message(), want.message);
  EXPECT_EQ(error->scope(), want.scope) << want.message;
  EXPECT_EQ(error->type(), want.type) << want.message;
  EXPECT_EQ(error->level(), common::ErrorLevelError) << want.message;
  EXPECT_EQ(error->IsExposed(), want.exposed) << want.message;
}

}  // namespace corvantis::db::repos
