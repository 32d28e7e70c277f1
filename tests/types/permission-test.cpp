/*
 * Checks how one permission expands into everything it grants, and how a Permission2 is written as
 * JSON. Grants puts the permission first, then follows PermissionImplications, expanding each
 * implied permission completely before the next one. Nothing is merged, so a permission reached by
 * several paths appears once for each.
 */
#include "types/permission.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json-writer.hpp"

namespace corvantis::types {
namespace {

// Turns permissions into their texts so that order and repeats can be compared with plain string
// lists.
std::vector<std::string> Texts(const std::vector<Permission>& permissions) {
  std::vector<std::string> texts;
  for (const Permission& permission : permissions) texts.push_back(permission.String());
  return texts;
}

TEST(Grants, ExpandsEveryPermissionInTableOrderKeepingDuplicates) {
  struct Case {
    std::string permission;
    std::vector<std::string> grants;
  };
  // One entry for the permission itself, five from WORKSPACE__WRITE and three from SCENARIO__ADMIN
  // make nine.
  const std::vector<std::string> kAdmin = {"WORKSPACE__ADMIN", "WORKSPACE__WRITE", "WORKSPACE__READ",
                                           "SCENARIO__READ",   "SCENARIO__WRITE",  "SCENARIO__READ",
                                           "SCENARIO__ADMIN",  "SCENARIO__WRITE",  "SCENARIO__READ"};
  // The owner's list is its own entry, the nine of the admin and the four of SCENARIO__OWNER: 1 +
  // 9 + 4 = 14.
  std::vector<std::string> owner = {"WORKSPACE__OWNER"};
  owner.insert(owner.end(), kAdmin.begin(), kAdmin.end());
  for (const char* text : {"SCENARIO__OWNER", "SCENARIO__ADMIN", "SCENARIO__WRITE", "SCENARIO__READ"}) {
    owner.push_back(text);
  }
  const Case kCases[] = {
      {"SCENARIO__READ", {"SCENARIO__READ"}},  // no entry of its own
      {"SCENARIO__WRITE", {"SCENARIO__WRITE", "SCENARIO__READ"}},
      {"SCENARIO__ADMIN", {"SCENARIO__ADMIN", "SCENARIO__WRITE", "SCENARIO__READ"}},
      {"SCENARIO__OWNER", {"SCENARIO__OWNER", "SCENARIO__ADMIN", "SCENARIO__WRITE", "SCENARIO__READ"}},
      {"WORKSPACE__READ", {"WORKSPACE__READ", "SCENARIO__READ"}},
      {"WORKSPACE__WRITE",
       {"WORKSPACE__WRITE", "WORKSPACE__READ", "SCENARIO__READ", "SCENARIO__WRITE", "SCENARIO__READ"}},
      {"WORKSPACE__ADMIN", kAdmin},
      {"WORKSPACE__OWNER", owner},
      {"FOO", {"FOO"}},  // outside the enumeration: itself alone
      {"", {""}},
      {"scenario__write", {"scenario__write"}},  // no case folding
  };
  // Unknown texts take the same path: with no implications to follow, they come back alone.
  for (const Case& c : kCases) {
    EXPECT_EQ(Texts(Grants(Permission(c.permission))), c.grants) << c.permission;
  }
}

TEST(Grants, WorkspaceOwnerHoldsFourteenEntriesWithScenarioReadFourTimes) {
  const auto grants = Grants(Permission::WORKSPACE__OWNER);
  ASSERT_EQ(grants.size(), 14u);
  int reads = 0;
  // The four come from WORKSPACE__READ and from the chains under SCENARIO__WRITE, SCENARIO__ADMIN
  // and SCENARIO__OWNER.
  for (const Permission& permission : grants) reads += permission == Permission::SCENARIO__READ ? 1 : 0;
  EXPECT_EQ(reads, 4);
}

TEST(PermissionImplications, HoldsSevenEntriesAndNoneForScenarioRead) {
  // Must bind by reference: a copy would have its own address and break the identity check at the
  // end.
  const auto& table = PermissionImplications();
  EXPECT_EQ(table.size(), 7u);
  EXPECT_EQ(table.count(Permission::SCENARIO__READ), 0u);
  ASSERT_EQ(table.count(Permission::WORKSPACE__WRITE), 1u);
  // The table holds direct implications only; SCENARIO__READ is missing here because Grants adds
  // it while expanding.
  EXPECT_EQ(Texts(table.at(Permission::WORKSPACE__WRITE)),
            (std::vector<std::string>{"WORKSPACE__READ", "SCENARIO__WRITE"}));
  // The same table every time: built once.
  EXPECT_EQ(&table, &PermissionImplications());
}

TEST(Permission2Json, WritesItsKeysWithoutTheDeletionTime) {
  Permission2 permission;
  permission.ID = types::ID("01HX0000000000000000000000");
  permission.Name = "View all collections";
  permission.Code = "collections_extra:view_all";
  permission.Description = "Read every collection";
  permission.CreatedAt = Time::FromUnix(1767225600, 0);
  // Set on purpose, one second after creation, to prove that the writer omits it even when it has
  // a value. The update time stays unset and is written as year 1.
  permission.DeletedAt = Time::FromUnix(1767225601, 0);
  auto text = common::ToJson(permission, {.indent = 0});
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_EQ(*text,
            R"({"id":"01HX0000000000000000000000","name":"View all collections","code":"collections_extra:view_all",)"
            R"("description":"Read every collection","createdAt":"2026-01-01T00:00:00Z",)"
            R"("updatedAt":"0001-01-01T00:00:00Z"})");
}

}  // namespace
}  // namespace corvantis::types
