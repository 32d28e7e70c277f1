/*
 * Checks, against a PostgreSQL database, that conditions built from identifiers treat one that
 * cannot be a key as matching no row instead of failing. Selected runs a condition and gives the
 * matching identifiers or the error text, so an unexpected error also shows up as a wrong string.
 */
#include "db/id-conds.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pg.hpp"

namespace corvantis::db {
namespace {

using types::ID;
using IDs = std::vector<ID>;

class IDCondsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    test_db_->Run("INSERT INTO scenarios (id, workspace_id, folder_ids) VALUES (5, 1, '{7}'), (9, 1, '{}')");
  }
  // The identifiers of the live scenarios the condition selects, or the failure's text.
  std::string Selected(Cond cond) {
    const std::int64_t before = test_db_->Db().StatementCount();
    auto rows = ToModel(test_db_->Handle()).Of<Scenario>().Where(std::move(cond)).Select();
    // A condition that can match nothing is still sent, as exactly one statement.
    EXPECT_EQ(test_db_->Db().StatementCount(), before + 1);
    if (!rows) return rows.error().Text();
    std::string ids;
    for (const Scenario& row : *rows) ids += (ids.empty() ? "" : ",") + row.ID.Raw();
    return ids;
  }

  std::unique_ptr<testing::TestDatabase> test_db_;
};

TEST_F(IDCondsTest, AnIdentifierThatCanBeNoKeyNamesNoRow) {
  EXPECT_EQ(Selected(IDIs("id", ID("5"))), "5");
  // "05" is refused for its leading zero though it equals 5, and 9223372036854775808 is one past
  // the largest signed 64-bit integer.
  for (const char* raw : {"05", "abc", "", "01JCXEN0000000000000000000", "9223372036854775808", "-5"}) {
    EXPECT_EQ(Selected(IDIs("id", ID(raw))), "") << raw;
    EXPECT_EQ(Selected(IDIs("workspace_id", ID(raw))), "") << raw;
  }
  EXPECT_EQ(Selected(IDIn("id", {ID("abc"), ID("9"), ID("05"), ID("5")})), "5,9");
  EXPECT_EQ(Selected(IDIn("id", {ID("abc"), ID("")})), "");
  EXPECT_EQ(Selected(IDsOverlap("folder_ids", {ID("x"), ID("7")})), "5");
  EXPECT_EQ(Selected(IDsOverlap("folder_ids", {ID("07")})), "");
  // Order and duplicates are kept, and "0" counts as a key.
  EXPECT_EQ(KeyIDs({ID("abc"), ID("9"), ID("9"), ID("09"), ID("0")}), (IDs{ID("9"), ID("9"), ID("0")}));
}

}  // namespace
}  // namespace corvantis::db
