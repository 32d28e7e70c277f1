/*
 * Checks the two ways a team is written out. The store item keeps only the identifiers of roles
 * and users, while the JSON carries the full records as well. Both sides start from the same
 * ShopTeam() value, so the differences come from the writers and not from the data.
 */
#include "types/team.hpp"

#include <gtest/gtest.h>

#include "common/json-writer.hpp"
#include "support/scrambler.hpp"

namespace corvantis::types {
namespace {

// The description is left unset to test the empty text. User 8 appears in UserIDs only, so the
// identifier list and the user records differ in length.
Team ShopTeam() {
  Team team;
  team.ID = types::ID("01HX0000000000000000000001");
  team.Name = "Shop";
  team.WorkspaceID = types::ID("12");
  team.CreatedAt = Time::FromUnix(1767225600, 250000000);
  team.RoleIDs = {{types::ID("01GTE18CJ7AGES69NV2C1VAZ1R")}};
  team.UserIDs = {{types::ID("7"), types::ID("8")}};
  auto role = std::make_shared<Role>();
  role->ID = types::ID("01GTE18CJ7AGES69NV2C1VAZ1R");
  team.Roles = {{role}};
  auto user = std::make_shared<WorkspaceUser>(WorkspaceUser{types::ID("7"), "Ann", "ann@shop.example", true});
  team.Users = {{user}};
  return team;
}

TEST(TeamStore, LeavesOutRolesAndUsersAndKeepsAnEmptyDescription) {
  const StoreItem item = ToStoreItem(ShopTeam());
  // Identifiers are raw in the store, not in their public form.
  EXPECT_EQ(DebugString(item),
            R"({id: "01HX0000000000000000000001", name: "Shop", description: "", workspaceId: "12", )"
            R"(createdAt: time(2026-01-01T00:00:00.25Z), roleIds: ["01GTE18CJ7AGES69NV2C1VAZ1R"], )"
            R"(userIds: ["7", "8"]})");
  EXPECT_EQ(FindAttribute(item, "roles"), nullptr);
  EXPECT_EQ(FindAttribute(item, "users"), nullptr);
  const StoreValue* description = FindAttribute(item, "description");
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->kind(), StoreValue::Kind::kText);
  EXPECT_EQ(description->text(), "");
}

TEST(TeamStore, LeavesOutNeverCreatedListsAndKeepsEmptyOnes) {
  Team team = ShopTeam();
  // Without a value the list has no attribute at all; emplace() below makes an empty list, which
  // must stay as an attribute.
  team.RoleIDs.reset();
  team.UserIDs.emplace();
  const StoreItem item = ToStoreItem(team);
  EXPECT_EQ(FindAttribute(item, "roleIds"), nullptr);
  const StoreValue* users = FindAttribute(item, "userIds");
  ASSERT_NE(users, nullptr);
  EXPECT_EQ(users->kind(), StoreValue::Kind::kList);
  EXPECT_TRUE(users->list().empty());
}

class TeamJson : public testing::WithTestScrambler {};

TEST_F(TeamJson, WritesRolesAndUsersInJson) {
  auto text = common::ToJson(ShopTeam(), {.indent = 0});
  ASSERT_TRUE(text) << text.error().Text();
  // Only the start of the role is matched, as its other members follow the identifier. The user
  // below is matched whole. Its raw identifier "7" appears as "643844900" in JSON, while the
  // role's long identifier stays unchanged.
  EXPECT_NE(text->find(R"("roles":[{"id":"01GTE18CJ7AGES69NV2C1VAZ1R")"), std::string::npos) << *text;
  EXPECT_NE(text->find(R"("users":[{"id":"643844900","name":"Ann","email":"ann@shop.example","invited":true}])"),
            std::string::npos)
      << *text;
}

}  // namespace
}  // namespace corvantis::types
