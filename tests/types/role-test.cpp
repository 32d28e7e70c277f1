/*
 * Checks the predefined roles and the JSON of the role input records. The roles are shared objects
 * reached through functions such as RoleOwner(), so the fixture stamps them with one fixed time
 * before each of its tests, and a test may stamp them again with its own clock. Two tests compare
 * whole JSON texts with golden files; the others look at members, clock order and list order
 * directly. The input records carry no stamped time, so their test stands outside the fixture.
 */
#include "types/role.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "common/clock.hpp"
#include "common/json-writer.hpp"
#include "support/golden.hpp"
#include "types/role-input.hpp"

namespace corvantis::types {
namespace {

// Gives the times it was made with, one per reading, in order.
class SequenceClock final : public common::XClock {
 public:
  explicit SequenceClock(std::vector<Time> times) : times_(std::move(times)) {}
  // XClock
  Time Now() const override { return next_ < times_.size() ? times_[next_++] : Time(); }

 private:
  std::vector<Time> times_;
  // Mutable because Now() is const and still has to step on. Once it equals times_.size() it stays
  // there, and every further reading gives Time().
  mutable std::size_t next_ = 0;
};

// Fixes the creation times for golden files; the roles are stamped again for every test.
class PredefinedRoles : public ::testing::Test {
 protected:
  // The second argument is in nanoseconds, so the roles get 2026-01-01T00:00:00.5Z and the golden
  // files cover a fraction of a second as well.
  void SetUp() override { StampPredefinedRoles(common::FixedClock(Time::FromUnix(1767225600, 500000000))); }
};

TEST_F(PredefinedRoles, WritesTheOwnerWithItsTwoPermissionCodes) {
  auto text = common::ToJson(RoleOwner());
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/role-owner.want.json");
}

TEST_F(PredefinedRoles, WritesTheAdminWithAnEmptyPermissionList) {
  auto text = common::ToJson(RoleAdmin());
  ASSERT_TRUE(text) << text.error().Text();
  testing::ExpectGolden(*text, "types/role-admin.want.json");
}

TEST_F(PredefinedRoles, HoldTheirIdentifiersNamesAndEmptyLists) {
  struct Case {
    const Role& role;
    const char* id;
    const char* name;
    const char* description;
  };
  const Case kCases[] = {
      {RoleOwner(), "01GTE18CJ7AGES69NV2C1VAZ1R", "Owner", "Workspace owner"},
      {RoleAdmin(), "01GTE18CJ7AGES69NV2GESE1Z9", "Admin", "Workspace admins receive an admin access to a workspace"},
      {RoleUser(), "01GTE18CJ7AGES69NV2G3T4P3J", "User", "Workspace users receive read & write access to a workspace"},
      {RoleGuest(), "01GTE18CJ7AGES69NV2DM61JVQ", "Guest",
       "Workspace guests receive read-only access to a workspace"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.role.ID.Raw(), c.id) << c.name;
    EXPECT_EQ(c.role.Name, c.name);
    EXPECT_EQ(c.role.Description, c.description) << c.name;
    EXPECT_TRUE(c.role.PreDefined) << c.name;
    EXPECT_EQ(c.role.Revision, 0) << c.name;
    EXPECT_FALSE(c.role.WorkspaceID) << c.name;
    EXPECT_FALSE(c.role.OrganisationID) << c.name;
    EXPECT_FALSE(c.role.LegacyID) << c.name;
    EXPECT_FALSE(c.role.IsOrganisationInheritable) << c.name;
    EXPECT_FALSE(c.role.IsWorkspaceInheritable) << c.name;
    EXPECT_EQ(c.role.Type.String(), "") << c.name;
    EXPECT_TRUE(c.role.UpdatedAt.IsZero()) << c.name;
    EXPECT_TRUE(c.role.DeletedAt.IsZero()) << c.name;
    // An ASSERT rather than an EXPECT, because it ends the test: the lines after the loop
    // dereference these lists.
    ASSERT_TRUE(c.role.Permissions) << c.name << ": permissions must be a list, not null";
  }
  EXPECT_EQ(*RoleOwner().Permissions, (std::vector<std::string>{"*:*", "collections_extra:view_all"}));
  EXPECT_TRUE(RoleAdmin().Permissions->empty());
  EXPECT_TRUE(RoleUser().Permissions->empty());
  EXPECT_TRUE(RoleGuest().Permissions->empty());
}

TEST_F(PredefinedRoles, ReadTheClockInTheOrderOwnerGuestUserAdmin) {
  const Time t1 = Time::FromUnix(1000, 0), t2 = Time::FromUnix(2000, 0), t3 = Time::FromUnix(3000, 0),
             t4 = Time::FromUnix(4000, 0);
  // Replaces the stamp from SetUp. Four different times show which reading went to which role: if
  // Guest and User changed places, RoleGuest() would hold 3000 instead of 2000.
  StampPredefinedRoles(SequenceClock({t1, t2, t3, t4}));
  EXPECT_EQ(RoleOwner().CreatedAt, t1);
  EXPECT_EQ(RoleGuest().CreatedAt, t2);
  EXPECT_EQ(RoleUser().CreatedAt, t3);
  EXPECT_EQ(RoleAdmin().CreatedAt, t4);
}

TEST_F(PredefinedRoles, ListsAllInTheOrderOwnerAdminUserGuest) {
  const auto& all = AllPredefinedRoles();
  ASSERT_EQ(all.size(), 4u);
  // Addresses are compared, not contents, so the list has to point at the very roles the functions
  // give. This order differs from the one in which the clock is read.
  EXPECT_EQ(all[0], &RoleOwner());
  EXPECT_EQ(all[1], &RoleAdmin());
  EXPECT_EQ(all[2], &RoleUser());
  EXPECT_EQ(all[3], &RoleGuest());
}

TEST(RoleInputsJson, WriteTheirKeysInOrderWithNullsForLeftOutMembers) {
  RoleInput input;
  input.RoleID = types::ID("01GTE18CJ7AGES69NV2C1VAZ1R");
  input.Name = "Reviewer";
  input.Permissions = {{"scenario:read"}};
  // Set to false on purpose, while IsOrganisationInheritable is left out: the first must be
  // written as false, the second as null.
  input.IsWorkspaceInheritable = false;
  RolesInput roles;
  // An identifier that is set but empty is written as "", unlike the two left-out identifiers of
  // the same record, which become null.
  roles.RoleID = types::ID("");
  DeleteRoleInput deletion;
  deletion.RoleID = types::ID("01GTE18CJ7AGES69NV2DM61JVQ");
  deletion.OrganisationID = types::ID("01GTE18CJ7AGES69NV2G3T4P3J");

  struct Case {
    common::Result<std::string> got;
    const char* want;
  };
  const Case kCases[] = {
      {common::ToJson(input, {.indent = 0}),
       R"({"roleId":"01GTE18CJ7AGES69NV2C1VAZ1R","name":"Reviewer","description":null,)"
       R"("permissions":["scenario:read"],"workspaceId":null,"organisationId":null,)"
       R"("isOrganisationInheritable":null,"isWorkspaceInheritable":false})"},
      {common::ToJson(roles, {.indent = 0}), R"({"workspaceId":null,"organisationId":null,"roleId":""})"},
      {common::ToJson(deletion, {.indent = 0}),
       R"({"roleId":"01GTE18CJ7AGES69NV2DM61JVQ","workspaceId":null,"organisationId":"01GTE18CJ7AGES69NV2G3T4P3J"})"},
  };
  for (const Case& c : kCases) {
    ASSERT_TRUE(c.got) << c.got.error().Text();
    EXPECT_EQ(*c.got, c.want);
  }
}

}  // namespace
}  // namespace corvantis::types
