// The permission catalogue on a real PostgreSQL database.
#include "db/repos/permission.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "access-database.hpp"
#include "db/repos/logger-events.hpp"
#include "support/recording-logger.hpp"

namespace corvantis::db::repos {
namespace {

using common::ErrorScopeInternal;
using common::ErrorScopeValidation;
using common::ErrorTypeInternalServerError;
using common::ErrorTypeOperationNotAllowed;

// Every test starts from three live codes and one soft-deleted one. The code 'Code' has a capital
// letter so the tests can tell an exact match from one that ignores case, and 'collections:gone'
// exists in the table but must behave as if it did not.
class PermissionRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CORVANTIS_PG_TEST_DATABASE(db_);
    // Both this call and the repository below use db_, so the database has to be set before either
    // runs.
    LimitStatementTime(*db_);
    logs_ = std::make_shared<testing::RecordingLoggerFactory>();
    repo_ = NewPermissionRepo(db_->Handle(), logs_);
    db_->Run(
        "INSERT INTO permissions (name, code) VALUES ('Read', 'collections:read'), ('Write', 'collections:write'), "
        "('Capital', 'Code')");
    db_->Run("INSERT INTO permissions (name, code, deleted_at) VALUES ('Gone', 'collections:gone', now())");
  }

  std::unique_ptr<testing::TestDatabase> db_;
  std::shared_ptr<testing::RecordingLoggerFactory> logs_;
  std::shared_ptr<PermissionRepo> repo_;
};

TEST_F(PermissionRepoTest, KnownCodesAreValid) {
  EXPECT_TRUE(repo_->ValidatePermissionCodes({"collections:write", "collections:read", "collections:write"}).IsNone());
}

// The statement counter is read before and after the call. An equal count shows the answer was
// given without a round trip, not merely that the query found nothing wrong.
TEST_F(PermissionRepoTest, AnEmptyListIsValidWithoutAQuery) {
  const auto before = db_->Db().StatementCount();
  EXPECT_TRUE(repo_->ValidatePermissionCodes({}).IsNone());
  EXPECT_EQ(db_->Db().StatementCount(), before);
}

// In the second case 'collections:read' is known and drops out, and the later 'zeta' is a repeat,
// which leaves [zeta alpha]. Sorted output would read [alpha zeta], so the case also pins the
// order.
TEST_F(PermissionRepoTest, UnknownCodesAreNamedOnceInInputOrder) {
  struct Case {
    const char* reason;
    std::vector<std::string> codes;
    std::string_view message;
  };
  const Case kCases[] = {
      {"a repeated unknown code is named once", {"x", "x", "x"}, "invalid permissions found: [x]"},
      {"input order, not table order",
       {"zeta", "collections:read", "alpha", "zeta"},
       "invalid permissions found: [zeta alpha]"},
      {"letter case counts", {"code", "Code", "COLLECTIONS:READ"}, "invalid permissions found: [code COLLECTIONS:READ]"},
      {"a code only on a soft-deleted row is unknown", {"collections:gone"}, "invalid permissions found: [collections:gone]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reason);
    ExpectError(repo_->ValidatePermissionCodes(c.codes),
                {std::string(c.message), ErrorScopeValidation, ErrorTypeOperationNotAllowed, true});
  }
  // An unknown code is the caller's mistake and goes back only as an error; the log stays empty
  // for it.
  EXPECT_TRUE(EventsOf(*logs_, "PermissionRepo").empty());
}

TEST_F(PermissionRepoTest, GetAllGivesTheLiveRows) {
  auto all = repo_->GetAll();
  ASSERT_TRUE(all) << all.error().Text();
  std::vector<std::string> codes;
  for (const auto& permission : *all) codes.push_back(permission.Code);
  // The rows are compared without relying on their order. The sort is by byte, which puts the
  // capital of 'Code' before the lower-case codes.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"Code", "collections:read", "collections:write"}));
}

TEST_F(PermissionRepoTest, GetAllOfAnEmptyTableIsEmpty) {
  // This removes the soft-deleted row as well. An empty table is a success with an empty list, not
  // an error.
  db_->Run("DELETE FROM permissions");
  auto all = repo_->GetAll();
  ASSERT_TRUE(all) << all.error().Text();
  EXPECT_TRUE(all->empty());
}

TEST_F(PermissionRepoTest, AFailingSelectIsReportedAndLogged) {
  // With the table renamed, the selects fail in PostgreSQL with 42P01, undefined table, while the
  // connection itself still works.
  db_->Run("ALTER TABLE permissions RENAME TO permissions_gone");
  auto all = repo_->GetAll();
  ASSERT_FALSE(all);
  ExpectError(all.error(), {"unable to fetch permissions", ErrorScopeInternal, ErrorTypeInternalServerError, true});
  ExpectError(repo_->ValidatePermissionCodes({"collections:read"}),
              {"unable to validate permissions", ErrorScopeInternal, ErrorTypeInternalServerError, false});

  // Two failing calls leave two events in call order. GetAll puts the PostgreSQL text in the
  // message, validation puts it in the 'error' field.
  auto events = EventsOf(*logs_, "PermissionRepo");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].level, core::logger::Level::kError);
  // A search from the end limited to position 0 can match only at the start, so this tests a
  // prefix and leaves the server's own wording open.
  EXPECT_EQ(events[0].message.rfind("failed to fetch all permissions due to a postgres error: ERROR #42P01 ", 0), 0u)
      << events[0].message;
  EXPECT_EQ(events[1].message, "validate permissions: failed to fetch permissions due to a postgres error");
  ASSERT_EQ(events[1].fields.size(), 1u);
  EXPECT_EQ(events[1].fields[0].key, "error");
  EXPECT_NE(events[1].fields[0].value.find("42P01"), std::string::npos) << events[1].fields[0].value;
}

}  // namespace
}  // namespace corvantis::db::repos
