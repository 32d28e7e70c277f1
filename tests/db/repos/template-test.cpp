/*
 * Checks how the template store maps free text to transformer and number type values, and how it
 * reads templates by workspace. The mapping test needs no database and builds the store on a null
 * handle. The other tests use a fixture that opens a test database first and builds the store on
 * its handle; they insert rows through the model layer and read them back through ByParams.
 * Failures are compared as whole layered texts.
 */
#include "db/repos/template.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/err.hpp"
#include "db/db-content.hpp"
#include "db/query.hpp"
#include "support/pg.hpp"

namespace corvantis::db::repos {
namespace {

TEST(TemplateRepo, Mappings) {
  const auto repo = NewTemplateRepo(nullptr);
  struct Case {
    const char* text;
    const char* transformer;
    const char* number_type;
  };
  // Each text goes through both mappings, so a word known to one shows the other's fallback. "
  // UpperCase " becomes "UPPERCASE" as a transformer, but comes back with its blanks as a number
  // type. Three blanks trim to nothing, which gives "INT" as a number type and the untouched
  // blanks as a transformer.
  const Case kCases[] = {
      {"lowercase", "LOWERCASE", "lowercase"},
      {" UpperCase ", "UPPERCASE", " UpperCase "},
      {"trim", "TRIM", "trim"},
      {"  CAPITALISE ", "UPPERCASE", "  CAPITALISE "},
      {"", "", "INT"},
      {"   ", "   ", "INT"},
      {"Int", "Int", "INT"},
      {" float ", " float ", "FLOAT"},
      {" Title Case ", " Title Case ", " Title Case "},  // outside the tables: as given
      {"\tint", "\tint", "\tint"},                        // only blanks are trimmed
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(repo->ToStringTransformer(c.text).String(), c.transformer) << '"' << c.text << '"';
    EXPECT_EQ(repo->ToRandomNumberType(c.text).String(), c.number_type) << '"' << c.text << '"';
  }
}

class TemplateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first, since the next line dereferences test_db_.
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    repo_ = NewTemplateRepo(test_db_->Handle());
  }
  // Returns the row as the insert gave it back, so callers can use its ID. A failed insert is
  // reported without stopping, because fatal assertions cannot be used in a function that returns
  // a value.
  Template Stored(const char* name, const char* workspace) {
    Template row;
    row.Name = name;
    row.WorkspaceID = types::ID(workspace);
    row.Type = "String";
    row.Settings = nlohmann::json{{"length", 10}};
    auto stored = ToModel(test_db_->Handle()).Of<Template>().Insert(row);
    EXPECT_TRUE(stored) << stored.error().Text();
    return stored ? *stored : row;
  }
  // Names are sorted, so the tests do not depend on row order. A failed read gives "<failed>",
  // distinct from the empty string of a read that finds no rows.
  std::string Names(const TemplatesByParams* params) {
    auto rows = repo_->ByParams(params);
    EXPECT_TRUE(rows) << rows.error().Text();
    if (!rows) return "<failed>";
    std::vector<std::string> names;
    for (const Template& row : *rows) names.push_back(row.Name);
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
    return out;
  }

  // Declared before repo_, so it is destroyed after the store that uses its handle.
  std::unique_ptr<testing::TestDatabase> test_db_;
  std::shared_ptr<PostgresTemplateRepo> repo_;
};

TEST_F(TemplateStoreTest, ByParamsReadsLiveTemplates) {
  Stored("one", "1");
  Stored("two", "2");
  const Template gone = Stored("gone", "1");
  // The row stays in the table with deleted_at set. It belongs to workspace 1, so it has to be
  // absent from the filtered and the unfiltered reads alike.
  test_db_->Run("UPDATE templates SET deleted_at = now() WHERE id = " + gone.ID.Raw());
  // An empty ID and "0" both mean no workspace filter, so both return the rows of workspaces 1 and
  // 2.
  const TemplatesByParams kEvery{types::ID("")};
  const TemplatesByParams kZero{types::ID("0")};
  const TemplatesByParams kFirst{types::ID("1")};
  EXPECT_EQ(Names(&kEvery), "one,two");
  EXPECT_EQ(Names(&kZero), "one,two");
  EXPECT_EQ(Names(&kFirst), "one");

  auto rows = repo_->ByParams(&kFirst);
  ASSERT_TRUE(rows);
  // Fatal, because front() on an empty vector is undefined.
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().Type, "String");
  EXPECT_EQ(rows->front().Settings.value("length", 0.0), 10.0);
  EXPECT_FALSE(rows->front().CreatedAt.IsZero());
}

TEST_F(TemplateStoreTest, Failures) {
  auto missing = repo_->ByParams(nullptr);
  ASSERT_FALSE(missing);
  auto err = missing.error().As<common::Err>();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Level(), "ERROR");
  EXPECT_EQ(err->Text(),
            "ErrXTemplateRepoByWorkspaceID\r\nErrNilPointer\r\nunexpected `nil` pointer was provided for input");
  EXPECT_TRUE(missing.error().Is(common::ErrNilPointer));
  EXPECT_EQ(err->Meta(), "");

  // Without the column the read fails for a reason other than its input, so the level changes from
  // ERROR to UNEXPECTED_ERROR and the text gains a database layer naming the table, column and
  // model.
  test_db_->Run("ALTER TABLE templates DROP COLUMN settings");
  const TemplatesByParams kAny{types::ID("1")};
  auto broken = repo_->ByParams(&kAny);
  ASSERT_FALSE(broken);
  auto unexpected = broken.error().As<common::Err>();
  ASSERT_NE(unexpected, nullptr);
  EXPECT_EQ(unexpected->Level(), "UNEXPECTED_ERROR");
  EXPECT_EQ(unexpected->Text(),
            "ErrXTemplateRepoByWorkspaceID\r\nErrUnexpectedError\r\nErrPostgres\r\npg: table=templates has no "
            "column=settings, which model=Template reads");
}

}  // namespace
}  // namespace corvantis::db::repos
