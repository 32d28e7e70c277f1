// The role store's reads on a real PostgreSQL database: the listing over the organisation tree,
// roles by identifier, the default role of workspace creators, and the built-in roles.
#include "db/repos/role.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access-database.hpp"
#include "common/unicode.hpp"
#include "db/repos/dynamo.hpp"
#include "db/repos/logger-events.hpp"
#include "support/recording-logger.hpp"
#include "support/scrambler.hpp"

namespace corvantis::db::repos {
namespace {

using common::ErrorScopeInternal;
using common::ErrorScopeValidation;
using common::ErrorTypeInternalServerError;
using common::ErrorTypeValidationEntityNotFound;
using common::ErrorTypeValidationInvalidInput;
using types::ID;

// Alpha (1) > Beta (2) > Gamma (3); workspace W1 (10) in Beta, W2 (20) in Gamma. The names sort
// as the identifiers do.
constexpr const char* kHierarchy = R"sql(
INSERT INTO organisations (id, name, parent_id) VALUES (1, 'Alpha', NULL), (2, 'Beta', 1), (3, 'Gamma', 2);
INSERT INTO workspaces (id, organisation_id, name) VALUES (10, 2, 'W1'), (20, 3, 'W2');
INSERT INTO workspaces (id, organisation_id, name, deleted_at) VALUES (30, 3, 'W3 gone', now());
INSERT INTO roles (id, name, organisation_id, workspace_id, is_workspace_inheritable, is_organisation_inheritable,
                   permissions, pre_defined, deleted_at) VALUES
  (101, 'r101 alpha to workspaces', 1, NULL, true, false, '{a}', false, NULL),
  (102, 'r102 alpha kept', 1, NULL, false, false, '{a}', false, NULL),
  (103, 'r103 alpha to organisations', 1, NULL, false, true, '{a}', false, NULL),
  (104, 'r104 w1', NULL, 10, true, true, '{a}', false, NULL),
  (105, 'r105 w2', NULL, 20, true, true, '{a}', false, NULL),
  (106, 'r106 beta', 2, NULL, true, true, '{a}', false, NULL),
  (107, 'r107 gamma', 3, NULL, false, false, '{a}', false, NULL),
  (108, 'r108 w1 gone', NULL, 10, true, true, '{a}', false, now()),
  (109, 'r109 w3', NULL, 30, true, true, '{a}', NULL, NULL),
  (201, 'r201 built in', NULL, NULL, false, false, '{legacy:owner}', true, NULL),
  (202, 'r202 built in', NULL, NULL, false, false, '{legacy:owner,other}', true, NULL);
)sql";

class RoleRepoTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    testing::WithTestScrambler::SetUp();
    CORVANTIS_PG_TEST_DATABASE(db_);
    LimitStatementTime(*db_);
    DynamoRepoOptions options;
    options.Environment = "local";
    logs_ = std::make_shared<testing::RecordingLoggerFactory>();
    permissions_ = NewPermissionRepo(db_->Handle(), logs_);
    repo_ = NewRoleRepo(std::make_shared<DynamoRepo>(options), logs_, db_->Handle(), permissions_);
  }

  std::vector<testing::RecordedEvent> Logged() const { return EventsOf(*logs_, "RoleRepo"); }

  std::unique_ptr<testing::TestDatabase> db_;
  std::shared_ptr<testing::RecordingLoggerFactory> logs_;
  std::shared_ptr<PermissionRepo> permissions_;
  std::shared_ptr<RoleRepo> repo_;
};

// What the listing says of one role.
struct Listed {
  std::string id;
  std::string type;
  bool inherited;
  friend bool operator==(const Listed&, const Listed&) = default;
};

std::ostream& operator<<(std::ostream& os, const Listed& listed) {
  return os << "{" << listed.id << " " << listed.type << " " << (listed.inherited ? "inherited" : "own") << "}";
}

std::vector<Listed> Summary(const std::vector<types::Role>& roles) {
  std::vector<Listed> out;
  for (const types::Role& role : roles) out.push_back({role.ID.Raw(), role.Type.String(), role.Inherited});
  return out;
}

// A listing input; a null text leaves the member absent.
types::RolesInput Input(const char* workspace, const char* organisation, const char* role = nullptr) {
  types::RolesInput input;
  if (workspace != nullptr) input.WorkspaceID = ID(workspace);
  if (organisation != nullptr) input.OrganisationID = ID(organisation);
  if (role != nullptr) input.RoleID = ID(role);
  return input;
}

TEST_F(RoleRepoTest, RolesFollowTheOrganisationTree) {
  RunScript(*db_, kHierarchy);
  struct Case {
    const char* reason;
    types::RolesInput input;
    std::vector<Listed> want;
  };
  const std::vector<Listed> kFromBeta = {{"103", "INHERITED", true},
                                         {"106", "DIRECT", false},
                                         {"107", "DESCENDANT", true},
                                         {"201", "PRE_DEFINED", true},
                                         {"202", "PRE_DEFINED", true}};
  const Case kCases[] = {
      {"from W1: inheritable roles up the chain, its own, the built-in ones, those below",
       Input("10", nullptr),
       {{"101", "INHERITED", true},
        {"104", "DIRECT", false},
        {"105", "DESCENDANT", false},
        {"106", "INHERITED", true},
        {"107", "DESCENDANT", true},
        {"201", "PRE_DEFINED", true},
        {"202", "PRE_DEFINED", true}}},
      {"from Beta: organisation-inheritable roles above, its own, the organisations below",
       Input(nullptr, "2"),
       kFromBeta},
      {"workspace \"0\" counts as none, so organisation Beta is listed",
       Input("0", "2"),
       kFromBeta},
      {"from Alpha: the whole tree below, workspaces of Gamma's included only for a workspace",
       Input(nullptr, "1"),
       {{"101", "DIRECT", false},
        {"102", "DIRECT", false},
        {"103", "DIRECT", false},
        {"106", "DESCENDANT", true},
        {"107", "DESCENDANT", true},
        {"201", "PRE_DEFINED", true},
        {"202", "PRE_DEFINED", true}}},
      {"a role identifier narrows the list", Input("10", nullptr, "104"), {{"104", "DIRECT", false}}},
      {"a narrowed role is still subject to the rest", Input("10", nullptr, "102"), {}},
      {"a soft-deleted role is never listed", Input("10", nullptr, "108"), {}},
  };
  for (const Case& c : kCases) {
    auto roles = repo_->Roles(c.input);
    ASSERT_TRUE(roles) << c.reason << ": " << roles.error().Text();
    EXPECT_EQ(Summary(*roles), c.want) << c.reason;
  }
}

TEST_F(RoleRepoTest, RolesNeedExactlyOneOwner) {
  struct Case {
    types::RolesInput input;
    std::string_view message;
    std::string_view logged;
  };
  const Case kCases[] = {
      {Input(nullptr, nullptr), "provide either workspace or organization id, none provided",
       "missing workspace and organisation id. roles cannot be fetched"},
      {Input("0", "0"),
       "provide either workspace or organization id, none provided",
       "missing workspace and organisation id. roles cannot be fetched"},
      {Input("10", "2"),
       "provide either workspace or organization id, not both",
       "both workspace and organization id provided. roles cannot be fetched"},
  };
  for (const Case& c : kCases) {
    logs_->Clear();
    const auto before = db_->Db().StatementCount();
    auto roles = repo_->Roles(c.input);
    ASSERT_FALSE(roles);
    ExpectError(roles.error(), {c.message, ErrorScopeValidation, ErrorTypeValidationInvalidInput, true});
    EXPECT_EQ(db_->Db().StatementCount(), before);
    auto events = Logged();
    ASSERT_EQ(events.size(), 1u) << c.message;
    EXPECT_EQ(events[0].message, c.logged);
    ASSERT_EQ(events[0].fields.size(), 1u);
    EXPECT_EQ(events[0].fields[0].key, "input");
  }
}

TEST_F(RoleRepoTest, AFailingListingIsInternal) {
  db_->Run("ALTER TABLE roles RENAME TO roles_gone");
  auto roles = repo_->Roles(Input(nullptr, "2"));
  ASSERT_FALSE(roles);
  ExpectError(roles.error(), {"unable to fetch roles", ErrorScopeInternal, ErrorTypeInternalServerError, false});
  auto events = Logged();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "unable to fetch  roles");
  ASSERT_EQ(events[0].fields.size(), 2u);
  EXPECT_EQ(events[0].fields[0].key, "error");
  EXPECT_EQ(events[0].fields[1].key, "input");
}

// A loop in the parent links ends every walk; each role comes once.
TEST_F(RoleRepoTest, OrganisationLoopsEndTheWalks) {
  RunScript(*db_, R"sql(
    INSERT INTO organisations (id, name, parent_id) VALUES (31, 'A', 32), (32, 'B', 31),
                                                           (51, 'C', 53), (52, 'D', 51), (53, 'E', 52);
    INSERT INTO workspaces (id, organisation_id, name) VALUES (40, 31, 'in A'), (60, 51, 'in C');
    INSERT INTO roles (id, name, organisation_id, workspace_id, is_workspace_inheritable, is_organisation_inheritable,
                       permissions) VALUES
      (301, 'r301 a', 31, NULL, true, true, '{a}'), (302, 'r302 b', 32, NULL, true, true, '{a}'),
      (303, 'r303 in a', NULL, 40, true, true, '{a}'),
      (501, 'r501 c', 51, NULL, true, true, '{a}'), (502, 'r502 d', 52, NULL, true, true, '{a}'),
      (503, 'r503 e', 53, NULL, true, true, '{a}'), (504, 'r504 in c', NULL, 60, true, true, '{a}');
    INSERT INTO roles (id, name, permissions, pre_defined) VALUES (201, 'r201 built in', '{legacy:owner}', true);
  )sql");
  struct Case {
    const char* reason;
    types::RolesInput input;
    std::vector<Listed> want;
  };
  const Case kCases[] = {
      {"organisation A of A <-> B",
       Input(nullptr, "31"),
       {{"201", "PRE_DEFINED", true}, {"301", "DIRECT", false}, {"302", "INHERITED", true}}},
      {"a workspace in A",
       Input("40", nullptr),
       {{"201", "PRE_DEFINED", true}, {"301", "INHERITED", true}, {"302", "INHERITED", true}, {"303", "DIRECT", false}}},
      {"organisation C of C -> E -> D -> C",
       Input(nullptr, "51"),
       {{"201", "PRE_DEFINED", true},
        {"501", "DIRECT", false},
        {"502", "INHERITED", true},
        {"503", "INHERITED", true}}},
      {"a workspace in C",
       Input("60", nullptr),
       {{"201", "PRE_DEFINED", true},
        {"501", "INHERITED", true},
        {"502", "INHERITED", true},
        {"503", "INHERITED", true},
        {"504", "DIRECT", false}}},
  };
  for (const Case& c : kCases) {
    auto roles = repo_->Roles(c.input);
    ASSERT_TRUE(roles) << c.reason << ": " << roles.error().Text();
    EXPECT_EQ(Summary(*roles), c.want) << c.reason;
  }
  for (const char* organisation : {"31", "51"}) {
    auto role = repo_->DefaultWorkspaceCreatorRoleByOrganisation(ID(organisation));
    ASSERT_TRUE(role) << organisation << ": " << role.error().Text();
    EXPECT_EQ(role->ID.Raw(), "201") << organisation;
  }
}

TEST_F(RoleRepoTest, GetRolesByIDsReadsLiveRoles) {
  RunScript(*db_, kHierarchy);
  const auto before = db_->Db().StatementCount();
  auto none = repo_->GetRolesByIDs({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(db_->Db().StatementCount(), before);

  auto roles = repo_->GetRolesByIDs({ID("104"), ID("108"), ID("104"), ID("999")});
  ASSERT_TRUE(roles) << roles.error().Text();
  ASSERT_EQ(roles->size(), 1u);
  EXPECT_EQ((*roles)[0].ID.Raw(), "104");
  EXPECT_EQ((*roles)[0].Name, "r104 w1");
  EXPECT_FALSE((*roles)[0].Inherited);
  EXPECT_EQ((*roles)[0].Type.String(), "");
}

// A built-in ULID fails the whole statement on the integer column.
TEST_F(RoleRepoTest, GetRolesByIDsFailsOnAnIdentifierThatIsNoNumber) {
  const std::vector<ID> ids{ID("104"), types::RoleOwner().ID};
  auto roles = repo_->GetRolesByIDs(ids);
  ASSERT_FALSE(roles);
  const std::string list = "[" + ID("104").String() + " " + types::RoleOwner().ID.String() + "]";
  ExpectError(roles.error(),
              {"could not fetch roles with IDs: " + list, ErrorScopeInternal, ErrorTypeInternalServerError, true});
  auto events = Logged();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message.rfind("could not fetch roles by IDs " + list + ", postgres errored: ERROR #22P02 ", 0), 0u)
      << events[0].message;
}

TEST_F(RoleRepoTest, LoaderAnswersLineUpWithTheKeys) {
  db_->Run("INSERT INTO roles (id, name, permissions) VALUES (5, 'five', '{a}')");
  const auto before = db_->Db().StatementCount();
  auto loaded = repo_->RolesByIDLoader({ID("5"), ID("9"), ID("5")});
  EXPECT_EQ(db_->Db().StatementCount(), before + 1);
  ASSERT_EQ(loaded.Roles.size(), 3u);
  ASSERT_EQ(loaded.Errors.size(), 3u);
  for (std::size_t idx : {0u, 2u}) {
    ASSERT_NE(loaded.Roles[idx], nullptr) << idx;
    EXPECT_EQ(loaded.Roles[idx]->Name, "five");
    EXPECT_TRUE(loaded.Errors[idx].IsNone()) << idx;
  }
  EXPECT_EQ(loaded.Roles[1], nullptr);
  ExpectError(loaded.Errors[1], {"role '" + ID("9").String() + "' not found", ErrorScopeValidation,
                                 ErrorTypeValidationEntityNotFound, true});

  auto empty = repo_->RolesByIDLoader({});
  EXPECT_TRUE(empty.Roles.empty());
  EXPECT_TRUE(empty.Errors.empty());
  EXPECT_EQ(db_->Db().StatementCount(), before + 1);
}

TEST_F(RoleRepoTest, AFailedLoaderReadFailsEveryEntry) {
  db_->Run("ALTER TABLE roles RENAME TO roles_gone");
  auto loaded = repo_->RolesByIDLoader({ID("5"), ID("9"), ID("5")});
  ASSERT_EQ(loaded.Roles.size(), 3u);
  ASSERT_EQ(loaded.Errors.size(), 3u);
  for (std::size_t idx = 0; idx < 3; ++idx) {
    EXPECT_EQ(loaded.Roles[idx], nullptr);
    ExpectError(loaded.Errors[idx], {"could not fetch role", ErrorScopeInternal, ErrorTypeInternalServerError, true});
  }
  auto events = Logged();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].message.rfind("RolesByIDLoader: GetRolesByIDs() errored with 'INTERNAL_SERVER_ERROR: could not "
                                    "fetch roles with IDs: ",
                                    0),
            0u)
      << events[1].message;
}

TEST_F(RoleRepoTest, BuiltInRolesAreRecognisedAndLeftOut) {
  const ID owner = types::RoleOwner().ID;
  const ID guest = types::RoleGuest().ID;
  for (const types::Role* role : types::AllPredefinedRoles()) EXPECT_TRUE(repo_->IsPreDefinedRole(role->ID));
  EXPECT_FALSE(repo_->IsPreDefinedRole(ID("201")));
  EXPECT_FALSE(repo_->IsPreDefinedRole(ID(common::ToLower(owner.Raw()))));

  struct Case {
    std::vector<ID> ids;
    std::vector<ID> want;
  };
  const Case kCases[] = {
      {{ID("5"), owner, ID("9")}, {ID("5"), ID("9")}},
      {{ID("9"), guest, ID("5"), ID("9")}, {ID("9"), ID("5"), ID("9")}},
      {{owner, guest, owner}, {}},
      {{}, {}},
  };
  for (const Case& c : kCases) EXPECT_EQ(repo_->ExludePredefinedRoleIDs(c.ids), c.want);
}

TEST_F(RoleRepoTest, TheDefaultCreatorRoleIsTheNearestNamedOne) {
  RunScript(*db_, R"sql(
    INSERT INTO roles (id, name, organisation_id, permissions) VALUES
      (11, 'alpha default', 1, '{a}'), (14, 'delta default', 4, '{a}');
    INSERT INTO roles (id, name, organisation_id, permissions, deleted_at) VALUES (15, 'gone', 5, '{a}', now());
    INSERT INTO roles (id, name, permissions, pre_defined) VALUES
      (202, 'later built in', '{legacy:owner}', true), (201, 'built in', '{x,legacy:owner}', true),
      (200, 'built in without the code', '{x}', true);
    INSERT INTO organisations (id, name, parent_id, default_workspace_creator_role_id) VALUES
      (1, 'Alpha', NULL, '11'), (2, 'Beta', 1, NULL), (3, 'Gamma', 2, NULL), (4, 'Delta', 1, '14'),
      (5, 'Epsilon', 4, '15');
  )sql");
  struct Case {
    const char* reason;
    const char* organisation;
    const char* want;
  };
  const Case kCases[] = {
      {"its own", "1", "11"},
      {"its own beats its parent's", "4", "14"},
      {"the climb reaches the grandparent", "3", "11"},
      {"a named soft-deleted role gives the lowest built-in owner", "5", "201"},
      {"no such organisation", "77", "201"},
      {"no organisation", "", "201"},
  };
  for (const Case& c : kCases) {
    auto role = repo_->DefaultWorkspaceCreatorRoleByOrganisation(ID(c.organisation));
    ASSERT_TRUE(role) << c.reason << ": " << role.error().Text();
    EXPECT_EQ(role->ID.Raw(), c.want) << c.reason;
  }
  auto fallback = repo_->DefaultWorkspaceCreatorRole();
  ASSERT_TRUE(fallback) << fallback.error().Text();
  EXPECT_EQ(fallback->ID.Raw(), "201");
  EXPECT_EQ(fallback->Name, "built in");
  EXPECT_TRUE(Logged().empty());
}

TEST_F(RoleRepoTest, NoDefaultCreatorRoleIsAnInternalError) {
  db_->Run("INSERT INTO organisations (id, name) VALUES (3, 'no default')");
  auto role = repo_->DefaultWorkspaceCreatorRoleByOrganisation(ID("3"));
  ASSERT_FALSE(role);
  ExpectError(role.error(), {"could not fetch default workspace creator role. error was: no rows in result set",
                             ErrorScopeInternal, ErrorTypeInternalServerError, false});
  auto events = Logged();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "could not fetch default workspace creator role for organisation '3'");
  ASSERT_EQ(events[0].fields.size(), 1u);
  EXPECT_EQ(events[0].fields[0].value, "no rows in result set");
}

}  // namespace
}  // namespace corvantis::db::repos
