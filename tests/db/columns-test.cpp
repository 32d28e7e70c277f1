#include "db/columns.hpp"

#include <gtest/gtest.h>

#include "db/db-content.hpp"

namespace corvantis::db {
namespace {

TEST(Columns, TemplateTableAndMarks) {
  const Table& table = TableOf<Template>();
  EXPECT_EQ(table.Record, "Template");
  EXPECT_EQ(table.Name, "templates");
  EXPECT_EQ(table.Alias, "template");
  EXPECT_FALSE(table.ExtraColumnsIgnored);
  EXPECT_EQ(table.ColumnNames(), (std::vector<std::string_view>{"id", "workspace_id", "type", "name", "settings",
                                                                 "created_at", "deleted_at"}));
  ASSERT_NE(table.SoftDeleteColumn(), nullptr);
  EXPECT_EQ(table.SoftDeleteColumn()->Name, "deleted_at");
  ASSERT_NE(table.Find("Settings"), nullptr);
  EXPECT_TRUE(table.Find("Settings")->Json);
  ASSERT_NE(table.Find("References"), nullptr);
  EXPECT_TRUE(table.Find("References")->NotAColumn);
  EXPECT_FALSE(table.Find("References")->IsStored());
  EXPECT_EQ(table.FindColumn("workspace_id"), table.Find("WorkspaceID"));
  EXPECT_EQ(table.Find("Missing"), nullptr);
  EXPECT_EQ(table.FindColumn(""), nullptr);
}

}  // namespace
}  // namespace corvantis::db
