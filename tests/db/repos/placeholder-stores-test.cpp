// The two stores the step store reads placeholder identifiers from, against the test database:
// templates and globals of a workspace.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/err.hpp"
#include "db/db-content.hpp"
#include "db/query.hpp"
#include "db/repos/global.hpp"
#include "db/repos/template.hpp"
#include "support/pg.hpp"

namespace corvantis::db::repos {
namespace {

using types::ID;

// The tests insert rows through the model and then read them back through the stores, so
// identifiers come from the database and are not fixed here.
class PlaceholderStores : public ::testing::Test {
 protected:
  void SetUp() override { CORVANTIS_PG_TEST_DATABASE(test_db_); }
  Model model() { return ToModel(test_db_->Handle()); }

  // Returns the identifier of the inserted row. A failed insert is recorded without stopping the
  // test, and the empty ID returned then keeps the caller from reading an absent result.
  ID AddTemplate(const std::string& workspace, const std::string& name) {
    Template row;
    row.WorkspaceID = ID(workspace);
    row.Name = name;
    row.Type = "string";
    auto inserted = model().Of<Template>().Insert(row);
    EXPECT_TRUE(inserted) << inserted.error().Text();
    return inserted ? inserted->ID : ID();
  }
  ID AddGlobal(const std::string& workspace, const std::string& name) {
    Global row;
    row.WorkspaceID = ID(workspace);
    row.Name = name;
    row.Type = "string";
    auto inserted = model().Of<Global>().Insert(row);
    EXPECT_TRUE(inserted) << inserted.error().Text();
    return inserted ? inserted->ID : ID();
  }

  std::unique_ptr<testing::TestDatabase> test_db_;
};

// Works for any row type with a Name, so templates and globals are compared in the same way.
template <class Row>
std::vector<std::string> Names(const std::vector<Row>& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.Name);
  std::sort(names.begin(), names.end());  // no order is asked of the database
  return names;
}

TEST_F(PlaceholderStores, TemplatesOfAWorkspaceOrOfAll) {
  // Without a database there is nothing to insert into, and the lines below would dereference a
  // null pointer.
  if (!test_db_) return;
  AddTemplate("1", "a");
  AddTemplate("1", "gone");
  AddTemplate("2", "b");
  test_db_->Run("UPDATE templates SET deleted_at = now() WHERE name = 'gone'");
  auto repo = NewTemplateRepo(test_db_->Handle());
  struct Case {
    std::string workspace;
    std::vector<std::string> names;
  };
  // An empty workspace and "0" both mean no filter and give the live rows of both workspaces.
  // Workspace "3" is a real filter that matches nothing, so it gives an empty list and no error.
  // 'gone' is left out everywhere.
  const Case kCases[] = {{"1", {"a"}}, {"2", {"b"}}, {"3", {}}, {"", {"a", "b"}}, {"0", {"a", "b"}}};
  for (const auto& c : kCases) {
    const TemplatesByParams query{ID(c.workspace)};
    auto rows = repo->ByParams(&query);
    ASSERT_TRUE(rows) << rows.error().Text();
    EXPECT_EQ(Names(*rows), c.names) << "workspace " << c.workspace;
  }
  // A null query is an error; it is not read as a query without a filter. The error text is a
  // chain of markers joined by CR LF, with the store's own marker first.
  auto missing = repo->ByParams(nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(),
            "ErrXTemplateRepoByWorkspaceID\r\nErrNilPointer\r\nunexpected `nil` pointer was provided for input");
  EXPECT_EQ(missing.error().As<common::Err>()->Level(), "ERROR");
}

TEST_F(PlaceholderStores, TemplateStoreFailures) {
  // Without a connection every statement fails: the failure comes with the store's markers.
  const TemplatesByParams query{ID("1")};
  // The store accepts a null handle when it is made, and the failure appears only at the read, as
  // a returned error. Its level is UNEXPECTED_ERROR, where the null query above gives ERROR.
  auto rows = NewTemplateRepo(nullptr)->ByParams(&query);
  ASSERT_FALSE(rows);
  const auto err = rows.error().As<common::Err>();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Level(), "UNEXPECTED_ERROR");
  // Only the leading markers are fixed; what follows them is left open.
  EXPECT_TRUE(rows.error().Text().starts_with(
      "ErrXTemplateRepoByWorkspaceID\r\nErrUnexpectedError\r\nErrPostgres\r\n"))
      << rows.error().Text();
}

TEST_F(PlaceholderStores, GlobalsByWorkspaceAndIdentifier) {
  if (!test_db_) return;
  const ID a = AddGlobal("1", "a");
  AddGlobal("1", "gone");
  const ID b = AddGlobal("2", "b");
  test_db_->Run("UPDATE globals SET deleted_at = now() WHERE name = 'gone'");
  auto repo = NewGlobalRepo(test_db_->Handle(), nullptr, nullptr, nullptr);
  struct Case {
    GlobalsByParamsInput params;
    std::vector<std::string> names;
  };
  // Each side is a condition only when it is set, and "0" counts as unset like the empty ID.
  // Global b lives in workspace 2, so {1, b} matches nothing while {2, b} gives b.
  const Case kCases[] = {
      {{ID("1"), ID()}, {"a"}},
      {{ID(), b}, {"b"}},
      {{ID("1"), b}, {}},  // both conditions
      {{ID("2"), b}, {"b"}},
      {{ID("0"), ID("0")}, {"a", "b"}},
  };
  for (const auto& c : kCases) {
    auto rows = repo->ByParams(c.params);
    ASSERT_TRUE(rows) << rows.error().Text();
    EXPECT_EQ(Names(*rows), c.names) << c.params.WorkspaceID.Raw() << "/" << c.params.GlobalID.Raw();
  }
  // Had both inserts failed, both identifiers would be empty and equal, and the filters on b would
  // have filtered nothing.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace corvantis::db::repos
