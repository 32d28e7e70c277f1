// The role store's reads on a real PostgreSQL database: the listing over the organisation tree,
// roles by identifier, the default role of workspace creators, and the built-in roles.
#include "db/repos/role.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access-database.hpp"
#include "common/unicode.hpp"
#include "db/query.hpp"
#include "db/repos/dynamo.hpp"
#include "db/repos/logger-events.hpp"
#include "support/recording-logger.hpp"
#include "support/scrambler.hpp"

namespace corvantis::db::repos {
namespace {

using common::ErrorScopeInternal;
using common::ErrorScopeValidation;
using common::ErrorTypeInternalServerError;
using common::ErrorTypeOperationNotAllowed;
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

// Sets up a role store over an empty test database, with a DynamoDB base for the environment
// "local" and a recording logger. Tests load the rows they need themselves. Stored identifiers are
// compared through Raw(), while the texts of returned errors are built with String().
class RoleRepoTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    // This override replaces the base class's SetUp, so it has to be called by hand, and it comes
    // before anything here that may use identifiers.
    testing::WithTestScrambler::SetUp();
    CORVANTIS_PG_TEST_DATABASE(db_);
    LimitStatementTime(*db_);
    DynamoRepoOptions options;
    options.Environment = "local";
    logs_ = std::make_shared<testing::RecordingLoggerFactory>();
    // The role store and the tests share this catalogue, and both repositories log to the same
    // factory.
    permissions_ = NewPermissionRepo(db_->Handle(), logs_);
    repo_ = NewRoleRepo(std::make_shared<DynamoRepo>(options), logs_, db_->Handle(), permissions_);
  }

  // Gives only the role store's events. The permission catalogue writes to the same factory, so
  // without the filter a failed code check would add an event of its own and change the counts the
  // tests expect.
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
  // Not the same as being listed from elsewhere by type: a role of a workspace further down is
  // DESCENDANT with this false, while a role of an organisation further down is DESCENDANT with
  // this true.
  bool inherited;
  // Compares all three members, which lets whole lists be compared in one expectation.
  friend bool operator==(const Listed&, const Listed&) = default;
};

// GoogleTest prints a mismatch through this operator; without it a failed list comparison would
// show raw bytes.
std::ostream& operator<<(std::ostream& os, const Listed& listed) {
  return os << "{" << listed.id << " " << listed.type << " " << (listed.inherited ? "inherited" : "own") << "}";
}

// Keeps the order of the listing, so every comparison made with it also checks the sort order.
std::vector<Listed> Summary(const std::vector<types::Role>& roles) {
  std::vector<Listed> out;
  for (const types::Role& role : roles) out.push_back({role.ID.Raw(), role.Type.String(), role.Inherited});
  return out;
}

// A listing input; a null text leaves the member absent.
types::RolesInput Input(const char* workspace, const char* organisation, const char* role = nullptr) {
  // An absent member and an ID of "0" are different inputs. The tests use both, to show that the
  // store treats them alike.
  types::RolesInput input;
  if (workspace != nullptr) input.WorkspaceID = ID(workspace);
  if (organisation != nullptr) input.OrganisationID = ID(organisation);
  if (role != nullptr) input.RoleID = ID(role);
  return input;
}

// The same rows are listed from different starting points. Roles above are filtered by their
// inheritance flags, while roles below appear whatever their flags say: 107 has both flags false
// and is still a descendant.
TEST_F(RoleRepoTest, RolesFollowTheOrganisationTree) {
  RunScript(*db_, kHierarchy);
  struct Case {
    const char* reason;
    types::RolesInput input;
    std::vector<Listed> want;
  };
  // Alpha's 101 passes only to workspaces and 102 passes to nobody, so of the three only 103
  // reaches Beta. 106 is Beta's own and 107 belongs to Gamma below it. The workspace roles 104 and
  // 105 are not listed for an organisation.
  const std::vector<Listed> kFromBeta = {{"103", "INHERITED", true},
                                         {"106", "DIRECT", false},
                                         {"107", "DESCENDANT", true},
                                         {"201", "PRE_DEFINED", true},
                                         {"202", "PRE_DEFINED", true}};
  // W1 sits in Beta, so 101 and 106 reach it through their workspace flag, while 103 has only the
  // organisation flag and stays out. 105 comes from W2 in Gamma below. 108 is soft-deleted, and
  // 109 belongs to a soft-deleted workspace, so neither appears in any list.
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

// Ownership is settled before any query: the statement count must not move, and each refusal
// writes one event that carries the input.
TEST_F(RoleRepoTest, RolesNeedExactlyOneOwner) {
  struct Case {
    types::RolesInput input;
    std::string_view message;
    std::string_view logged;
  };
  // A "0" is taken as absent first and the owners are counted afterwards, so {"0", "0"} gets the
  // same error as no owner at all.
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
    // The cases share one fixture, so events of the previous case would break the count of one
    // below.
    logs_->Clear();
    const auto before = db_->Db().StatementCount();
    auto roles = repo_->Roles(c.input);
    ASSERT_FALSE(roles);
    ExpectError(roles.error(), {std::string(c.message), ErrorScopeValidation, ErrorTypeValidationInvalidInput, true});
    EXPECT_EQ(db_->Db().StatementCount(), before);
    auto events = Logged();
    ASSERT_EQ(events.size(), 1u) << c.message;
    EXPECT_EQ(events[0].message, c.logged);
    ASSERT_EQ(events[0].fields.size(), 1u);
    EXPECT_EQ(events[0].fields[0].key, "input");
  }
}

TEST_F(RoleRepoTest, AFailingListingIsInternal) {
  // The columns are intact but the table name is gone, so the owner checks pass and the failure
  // comes from the listing query itself.
  db_->Run("ALTER TABLE roles RENAME TO roles_gone");
  auto roles = repo_->Roles(Input(nullptr, "2"));
  ASSERT_FALSE(roles);
  ExpectError(roles.error(), {"unable to fetch roles", ErrorScopeInternal, ErrorTypeInternalServerError, false});
  auto events = Logged();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "unable to fetch  roles");
  // The caller gets a general text; the cause and the input that led to it are found only in the
  // log.
  ASSERT_EQ(events[0].fields.size(), 2u);
  EXPECT_EQ(events[0].fields[0].key, "error");
  EXPECT_EQ(events[0].fields[1].key, "input");
}

// A loop in the parent links ends every walk; each role comes once.
TEST_F(RoleRepoTest, OrganisationLoopsEndTheWalks) {
  // A and B are each other's parent. C's parent is E, E's parent is D and D's parent is C. No
  // organisation here is a root, so a walk that only stopped at a missing parent would not end.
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
  // In a loop every other organisation is both above and below the starting one. Such a role could
  // be INHERITED or DESCENDANT; it is listed once, as INHERITED. From A this gives 302 as
  // INHERITED, reached through B. The built-in 201 comes first because the order follows the
  // names, and 'r201' sorts before 'r301'.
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
  // None of these organisations names a default role, so the climb goes round the loop without a
  // find and must still end, with the built-in owner role as the answer.
  for (const char* organisation : {"31", "51"}) {
    auto role = repo_->DefaultWorkspaceCreatorRoleByOrganisation(ID(organisation));
    ASSERT_TRUE(role) << organisation << ": " << role.error().Text();
    EXPECT_EQ(role->ID.Raw(), "201") << organisation;
  }
}

// An empty list is a success that costs no statement.
TEST_F(RoleRepoTest, GetRolesByIDsReadsLiveRoles) {
  RunScript(*db_, kHierarchy);
  const auto before = db_->Db().StatementCount();
  auto none = repo_->GetRolesByIDs({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(db_->Db().StatementCount(), before);

  // Four identifiers give one row: 104 is asked for twice but returned once, 108 is soft-deleted
  // and 999 does not exist. Missing ones are left out without an error, so the result does not
  // line up with the input by position.
  auto roles = repo_->GetRolesByIDs({ID("104"), ID("108"), ID("104"), ID("999")});
  ASSERT_TRUE(roles) << roles.error().Text();
  ASSERT_EQ(roles->size(), 1u);
  EXPECT_EQ((*roles)[0].ID.Raw(), "104");
  EXPECT_EQ((*roles)[0].Name, "r104 w1");
  // Type and Inherited describe a role's place in a listing. A read by identifier has no starting
  // point to judge from, so they stay at false and empty.
  EXPECT_FALSE((*roles)[0].Inherited);
  EXPECT_EQ((*roles)[0].Type.String(), "");
}

// A built-in ULID can be no key of the integer column: it names no row, and nothing is logged.
TEST_F(RoleRepoTest, GetRolesByIDsFindsNoRowForAnIdentifierThatIsNoNumber) {
  RunScript(*db_, kHierarchy);
  // One identifier that cannot be a number must not spoil the read of the others, so 104 is still
  // found.
  auto roles = repo_->GetRolesByIDs({ID("104"), types::RoleOwner().ID});
  ASSERT_TRUE(roles) << roles.error().Text();
  ASSERT_EQ(roles->size(), 1u);
  EXPECT_EQ((*roles)[0].ID.Raw(), "104");
  EXPECT_TRUE(Logged().empty());

  // Read as an integer, "0104" would be 104, whose row exists. The loader must not answer one key
  // with the row of another, so this key counts as not found as well.
  auto loaded = repo_->RolesByIDLoader({types::RoleOwner().ID, ID("0104")});
  ASSERT_EQ(loaded.Errors.size(), 2u);
  EXPECT_EQ(loaded.Roles[0], nullptr);
  ExpectError(loaded.Errors[0], {"role '" + types::RoleOwner().ID.String() + "' not found", ErrorScopeValidation,
                                 ErrorTypeValidationEntityNotFound, true});
  EXPECT_EQ(loaded.Roles[1], nullptr) << "0104 is not 104";
}

// The loader answers by position: entry i of both lists belongs to key i, and exactly one of the
// two is filled. Keys 5, 9, 5 give a role, an error and the same role again.
TEST_F(RoleRepoTest, LoaderAnswersLineUpWithTheKeys) {
  db_->Run("INSERT INTO roles (id, name, permissions) VALUES (5, 'five', '{a}')");
  const auto before = db_->Db().StatementCount();
  auto loaded = repo_->RolesByIDLoader({ID("5"), ID("9"), ID("5")});
  // Three keys, one of them repeated, cost a single statement. Reading key by key would undo the
  // point of the loader.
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
  // The count is still one above the start, so the empty call sent nothing.
  EXPECT_EQ(db_->Db().StatementCount(), before + 1);
}

// A failed read is not reported as "not found". Each key gets the same internal error, so a caller
// can tell an outage from a missing role.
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
  // The failure is logged twice, first by the read and then by the loader, which wraps the read's
  // error in its own message. The second is the one checked here.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].message.rfind("RolesByIDLoader: GetRolesByIDs() errored with 'INTERNAL_SERVER_ERROR: could not "
                                    "fetch roles with IDs: ",
                                    0),
            0u)
      << events[1].message;
}

// Recognition goes by the exact identifiers of the roles defined in code. Identifier 201, used for
// built-in rows in the scripts above, is not one of them, and neither is the owner's identifier in
// lower case.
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
  // What remains keeps its order and its repeats: {9, guest, 5, 9} becomes {9, 5, 9}. Only
  // built-in identifiers are removed, and a list made up of nothing else becomes empty.
  const Case kCases[] = {
      {{ID("5"), owner, ID("9")}, {ID("5"), ID("9")}},
      {{ID("9"), guest, ID("5"), ID("9")}, {ID("9"), ID("5"), ID("9")}},
      {{owner, guest, owner}, {}},
      {{}, {}},
  };
  for (const Case& c : kCases) EXPECT_EQ(repo_->ExludePredefinedRoleIDs(c.ids), c.want);
}

TEST_F(RoleRepoTest, TheDefaultCreatorRoleIsTheNearestNamedOne) {
  // The three built-in rows test the fallback. 200 has the lowest number but lacks the code
  // legacy:owner, and 202 has the code but is inserted first and numbered higher, so 201 can win
  // only by code and then by lowest identifier.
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
  // Gamma and Beta name no role, so the climb ends at Alpha's 11. Epsilon names 15, which is
  // soft-deleted; the climb stops at that name and does not go on to its parent Delta's 14, so the
  // fallback 201 is used. An unknown or empty organisation also ends there.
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
  // Asking without an organisation goes to the same fallback. Neither way of reaching it writes to
  // the log.
  auto fallback = repo_->DefaultWorkspaceCreatorRole();
  ASSERT_TRUE(fallback) << fallback.error().Text();
  EXPECT_EQ(fallback->ID.Raw(), "201");
  EXPECT_EQ(fallback->Name, "built in");
  EXPECT_TRUE(Logged().empty());
}

TEST_F(RoleRepoTest, NoDefaultCreatorRoleIsAnInternalError) {
  // The organisation names no role and the roles table is empty, so both the climb and the
  // fallback find nothing. That is reported as an internal error, not as a missing entity.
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

// As the converter builds them: no database, so every read fails as a value and nothing crashes.
TEST(RoleRepoWithoutDatabase, ReadsFailAsValues) {
  DynamoRepoOptions options;
  options.Environment = "local";
  auto permissions = NewPermissionRepo(nullptr, nullptr);
  auto repo = NewRoleRepo(std::make_shared<DynamoRepo>(options), nullptr, nullptr, permissions);
  // The stores accept null handles and loggers when they are made, so the calls below must check
  // for them and not dereference them.
  EXPECT_FALSE(permissions->GetAll());
  // An empty code list needs no query, so it succeeds even here, as does the built-in check below,
  // which looks only at roles defined in code.
  EXPECT_TRUE(permissions->ValidatePermissionCodes({}).IsNone());
  EXPECT_FALSE(permissions->ValidatePermissionCodes({"A"}).IsNone());
  EXPECT_FALSE(repo->Roles(Input(nullptr, "2")));
  EXPECT_FALSE(repo->DefaultWorkspaceCreatorRole());
  EXPECT_FALSE(repo->GetRolesByIDs({ID("5")}));
  EXPECT_TRUE(repo->IsPreDefinedRole(types::RoleAdmin().ID));
  // The loader keeps its shape without a database: one key still gets one error.
  EXPECT_EQ(repo->RolesByIDLoader({ID("5")}).Errors.size(), 1u);
  types::DeleteRoleInput input;
  input.RoleID = ID("7");
  input.WorkspaceID = ID("3");
  EXPECT_FALSE(repo->Delete(input));

  // Here the catalogue itself is missing. Both inputs carry a code that would have to be checked,
  // so Add and Update must report a failure instead of calling through the null pointer.
  auto without_catalogue = NewRoleRepo(std::make_shared<DynamoRepo>(options), nullptr, nullptr, nullptr);
  types::RoleInput role;
  role.Name = "name";
  role.Permissions = std::vector<std::string>{"A"};
  role.WorkspaceID = ID("3");
  EXPECT_FALSE(without_catalogue->Add(role));
  role.RoleID = ID("7");
  EXPECT_FALSE(without_catalogue->Update(role));
}

// The role changes: permissions A and B known; role 7 of workspace 3, role 12 of organisation 5, a
// built-in row 8 and a soft-deleted row 9 in workspace 3.
constexpr const char* kChanges = R"sql(
INSERT INTO permissions (name, code) VALUES ('a', 'A'), ('b', 'B');
INSERT INTO roles (id, revision, name, description, workspace_id, organisation_id, permissions, pre_defined,
                   is_workspace_inheritable, is_organisation_inheritable, deleted_at) VALUES
  (7, 1, 'seven', 'the seventh', 3, NULL, '{A,B}', false, true, true, NULL),
  (8, 1, 'built in', '', 3, NULL, '{A}', true, true, true, NULL),
  (9, 1, 'gone', '', 3, NULL, '{A}', false, true, true, now()),
  (12, 1, 'twelve', '', NULL, 5, '{A}', NULL, true, true, NULL);
)sql";

// Adds the rows for the write tests on top of the read fixture. Role 7 is the ordinary case; 8, 9
// and 12 differ from it by being built in, soft-deleted and owned by an organisation.
class RoleChangesTest : public RoleRepoTest {
 protected:
  void SetUp() override {
    RoleRepoTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so this one would go on
    // and could dereference a null db_.
    if (HasFatalFailure()) return;
    RunScript(*db_, kChanges);
  }

  // Deletes role 7 of workspace 3.
  common::Result<types::Role> DeleteSeven() {
    types::DeleteRoleInput input;
    input.RoleID = ID("7");
    input.WorkspaceID = ID("3");
    return repo_->Delete(input);
  }

  // The stored row, soft-deleted or not.
  types::Role Stored(const char* id) {
    // Includes soft-deleted rows, so a test can look at DeletedAt after a delete as well as after
    // one that was refused.
    auto rows = ToModel(db_->Handle()).Of<types::Role>().WithDeleted().Where(Cond::Eq("id", pg::Value::Text(id))).Select();
    EXPECT_TRUE(rows && rows->size() == 1) << id;
    // A missing row has already been recorded as a failure above. The empty role keeps the caller
    // from reading past the end of the result.
    return rows && rows->size() == 1 ? rows->front() : types::Role{};
  }
};

// Gives an input that Add accepts when the name and codes are valid. The inheritance flags are
// left unset, so that tests can see their defaults.
types::RoleInput NewRole(std::string name, std::vector<std::string> permissions) {
  types::RoleInput input;
  input.Name = std::move(name);
  input.Permissions = std::move(permissions);
  input.WorkspaceID = ID("3");
  return input;
}

// The count is of copies, not bytes: 33 copies of a three-byte character make 99 bytes.
std::string Repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t idx = 0; idx < times; ++idx) out += text;
  return out;
}

TEST_F(RoleChangesTest, AddStoresANewRole) {
  // Name and description lose their outer blanks, and the codes A, A, B are stored as A, B. The
  // role identifier given with the input is ignored, as the database assigns its own.
  types::RoleInput input = NewRole("  word  ", {"A", "A", "B"});
  input.Description = " about ";
  input.RoleID = ID("77");
  auto added = repo_->Add(input);
  ASSERT_TRUE(added) << added.error().Text();
  EXPECT_FALSE(added->ID.IsZero());
  EXPECT_NE(added->ID.Raw(), "77");
  const types::Role stored = Stored(added->ID.Raw().c_str());
  // The returned role and the row read back are held to the same values. A result that merely
  // echoed the input, or one that was never written, would fail on one of the two.
  for (const types::Role* role : std::vector<const types::Role*>{&*added, &stored}) {
    EXPECT_EQ(role->Name, "word");
    EXPECT_EQ(role->Description, "about");
    EXPECT_EQ(role->Permissions, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(role->Revision, 1);
    EXPECT_EQ(role->WorkspaceID, ID("3"));
    EXPECT_EQ(role->OrganisationID, std::nullopt);
    // Neither flag was given, so both default to true.
    EXPECT_TRUE(role->IsWorkspaceInheritable);
    EXPECT_TRUE(role->IsOrganisationInheritable);
    EXPECT_FALSE(role->CreatedAt.IsZero());
    EXPECT_FALSE(role->UpdatedAt.IsZero());
  }

  types::RoleInput of_organisation = NewRole("org role", {"B"});
  // NewRole sets workspace 3, which has to be removed first; with both owners the role would be
  // refused.
  of_organisation.WorkspaceID = std::nullopt;
  of_organisation.OrganisationID = ID("5");
  of_organisation.IsWorkspaceInheritable = false;
  auto org_role = repo_->Add(of_organisation);
  ASSERT_TRUE(org_role) << org_role.error().Text();
  EXPECT_EQ(org_role->OrganisationID, ID("5"));
  EXPECT_EQ(org_role->WorkspaceID, std::nullopt);
  EXPECT_FALSE(org_role->IsWorkspaceInheritable);
  EXPECT_TRUE(org_role->IsOrganisationInheritable);
}

TEST_F(RoleChangesTest, AddMeasuresBytesAfterTrimmingBlanks) {
  struct Case {
    const char* reason;
    std::string name;
    std::string description;
    bool accepted;
  };
  // The limits are 100 bytes for a name and 500 for a description, after trimming. The first name
  // is 102 bytes with its blanks and 100 without, so it fits. 33 euro signs make 99 bytes and
  // pass, 34 make 102 and fail, although both are far below 100 characters. A tab is not trimmed,
  // so a name made of one is not empty.
  const Case kCases[] = {
      {"a name of 100 bytes", " " + Repeat("n", 100) + " ", "", true},
      {"a name of 101 bytes", Repeat("n", 101), "", false},
      {"33 three-byte characters", Repeat("\u20ac", 33), "", true},
      {"34 three-byte characters", Repeat("\u20ac", 34), "", false},
      {"a description of 500 bytes", "name", Repeat("d", 500) + "  ", true},
      {"a description of 501 bytes", "name", Repeat("d", 501), false},
      {"only a tab is no blank", "\t", "", true},
  };
  for (const Case& c : kCases) {
    types::RoleInput input = NewRole(c.name, {"A"});
    input.Description = c.description;
    auto added = repo_->Add(input);
    EXPECT_EQ(added.ok(), c.accepted) << c.reason;
  }
}

TEST_F(RoleChangesTest, EveryRejectedAddLooksTheSame) {
  struct Case {
    const char* reason;
    std::function<void(types::RoleInput&)> change;
    std::string logged_error;
  };
  // Each change breaks one rule of an otherwise valid input, so the logged text shows which check
  // refused it. A workspace of "0" counts as given when the owners are counted and is refused
  // afterwards, with a shorter text than a missing owner gets.
  const Case kCases[] = {
      {"no name", [](types::RoleInput& in) { in.Name = "   "; }, "validation failed for a new role: provide a name"},
      {"a long name", [](types::RoleInput& in) { in.Name = Repeat("n", 101); },
       "validation failed for a new role: name is too long"},
      {"a long description", [](types::RoleInput& in) { in.Description = Repeat("d", 501); },
       "validation failed for a new role: description is too long"},
      {"no codes", [](types::RoleInput& in) { in.Permissions = std::vector<std::string>{}; },
       "validation failed for a new role: provide at least one permission"},
      {"an unknown code", [](types::RoleInput& in) { in.Permissions = std::vector<std::string>{"A", "Z"}; },
       "OPERATION_NOT_ALLOWED: invalid permissions found: [Z]"},
      {"no owner", [](types::RoleInput& in) { in.WorkspaceID = std::nullopt; },
       "validation failed for a new role: provide either workspace or organization id, none provided"},
      {"both owners", [](types::RoleInput& in) { in.OrganisationID = ID("5"); },
       "validation failed for a new role: provide either workspace or organization id, not both"},
      {"workspace \"0\"", [](types::RoleInput& in) { in.WorkspaceID = ID("0"); },
       "validation failed for a new role: provide either workspace or organization id"},
  };
  for (const Case& c : kCases) {
    logs_->Clear();
    types::RoleInput input = NewRole("name", {"A"});
    c.change(input);
    auto added = repo_->Add(input);
    ASSERT_FALSE(added) << c.reason;
    // The error is the same in every case, so the caller cannot see which rule was broken. A
    // maintainer finds the reason in the first field of the event.
    ExpectError(added.error(), {"unable to add a new role", ErrorScopeInternal, ErrorTypeInternalServerError, false});
    auto events = Logged();
    ASSERT_EQ(events.size(), 1u) << c.reason;
    EXPECT_EQ(events[0].message, "validation failed for a new role") << c.reason;
    ASSERT_EQ(events[0].fields.size(), 2u) << c.reason;
    EXPECT_EQ(events[0].fields[0].value, c.logged_error) << c.reason;
    EXPECT_EQ(events[0].fields[1].key, "input") << c.reason;
  }
  // The script stores four roles, the soft-deleted one included. A count of four afterwards shows
  // that no refused input left a row behind.
  auto count = ToModel(db_->Handle()).Of<types::Role>().WithDeleted().Count();
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 4);
}

TEST_F(RoleChangesTest, AFailedInsertIsLogged) {
  // NOT VALID skips the check of existing rows but still applies it to new ones. The input passes
  // the store's own validation, so the failure comes from the insert.
  db_->Run("ALTER TABLE roles ADD CONSTRAINT refused CHECK (name <> 'name') NOT VALID");
  auto added = repo_->Add(NewRole("name", {"A"}));
  ASSERT_FALSE(added);
  ExpectError(added.error(), {"unable to add a new role", ErrorScopeInternal, ErrorTypeInternalServerError, false});
  auto events = Logged();
  ASSERT_EQ(events.size(), 1u);
  // The caller sees the same error as for a refused input; this message is what tells the two
  // apart.
  EXPECT_EQ(events[0].message, "unable to add a new role, postgres insert command failed");
}

// Names the role and its owner and nothing to change. As it stands, Update would refuse it for
// having no field, so each test adds what it wants changed.
types::RoleInput Change(const char* role, const char* workspace, const char* organisation) {
  types::RoleInput input;
  if (role != nullptr) input.RoleID = ID(role);
  if (workspace != nullptr) input.WorkspaceID = ID(workspace);
  if (organisation != nullptr) input.OrganisationID = ID(organisation);
  return input;
}

TEST_F(RoleChangesTest, UpdateChangesTheGivenFields) {
  // An empty code list counts as given and clears the codes, while Add refuses one. Fields not
  // given keep their values, and the revision goes from 1 to 2.
  types::RoleInput emptied = Change("7", "3", nullptr);
  emptied.Permissions = std::vector<std::string>{};
  auto updated = repo_->Update(emptied);
  ASSERT_TRUE(updated) << updated.error().Text();
  EXPECT_EQ(updated->Permissions, std::vector<std::string>{});
  EXPECT_EQ(updated->Revision, 2);
  EXPECT_EQ(updated->Name, "seven");
  EXPECT_FALSE(updated->UpdatedAt.IsZero());

  // Update stores the name as it comes: the leading blank stays and the 301 bytes are accepted,
  // where Add would trim and refuse. An empty description counts as not given, so 'the seventh'
  // remains.
  types::RoleInput renamed = Change("7", "3", nullptr);
  renamed.Name = " " + Repeat("x", 300);
  renamed.Description = "";
  auto named = repo_->Update(renamed);
  ASSERT_TRUE(named) << named.error().Text();
  EXPECT_EQ(named->Name, " " + Repeat("x", 300));
  EXPECT_EQ(named->Description, "the seventh");
  EXPECT_EQ(named->Permissions, std::vector<std::string>{});
  EXPECT_EQ(named->Revision, 3);

  // Repeats are dropped and the first occurrence keeps its place, so B, A, B becomes B, A and is
  // not sorted. Only the flag that was given changes.
  types::RoleInput coded = Change("7", "3", nullptr);
  coded.Permissions = std::vector<std::string>{"B", "A", "B"};
  coded.IsWorkspaceInheritable = false;
  auto recoded = repo_->Update(coded);
  ASSERT_TRUE(recoded) << recoded.error().Text();
  EXPECT_EQ(recoded->Permissions, (std::vector<std::string>{"B", "A"}));
  EXPECT_FALSE(recoded->IsWorkspaceInheritable);
  EXPECT_TRUE(recoded->IsOrganisationInheritable);

  // Role 12 has NULL in pre_defined, which must count as not built in; otherwise this update would
  // find no row.
  types::RoleInput of_organisation = Change("12", nullptr, "5");
  of_organisation.IsOrganisationInheritable = false;
  auto org_role = repo_->Update(of_organisation);
  ASSERT_TRUE(org_role) << org_role.error().Text();
  EXPECT_FALSE(org_role->IsOrganisationInheritable);
  EXPECT_EQ(Stored("12").Revision, 2);
}

TEST_F(RoleChangesTest, UpdateFailures) {
  const std::string seven = ID("7").String();
  struct Case {
    const char* reason;
    types::RoleInput input;
    WantError want;
  };
  // Takes the input by value and returns the changed copy, so each case can be written as a single
  // expression in the constant table.
  auto with = [](types::RoleInput input, const std::function<void(types::RoleInput&)>& change) {
    change(input);
    return input;
  };
  const auto named = [](types::RoleInput& in) { in.Name = "new"; };
  const std::string not_found = "role '" + seven + "' not found.";
  // Unlike Add, Update tells the caller what was wrong. A role of another workspace, a built-in
  // row, a soft-deleted one and an identifier that is no number all give the same "not found", so
  // the answer does not say whether such a row exists. An empty name does not count as a field, so
  // on its own it leaves nothing to update.
  const Case kCases[] = {
      {"no role id", with(Change(nullptr, "3", nullptr), named),
       {"to update an existing role, you must provide the role id", ErrorScopeValidation,
        ErrorTypeValidationEntityNotFound, true}},
      {"role id \"0\"", with(Change("0", "3", nullptr), named),
       {"to update an existing role, you must provide the role id", ErrorScopeValidation,
        ErrorTypeValidationEntityNotFound, true}},
      {"no owner", with(Change("7", "0", nullptr), named),
       {"provide either workspace or organization id, none provided", ErrorScopeValidation,
        ErrorTypeValidationInvalidInput, true}},
      {"both owners", with(Change("7", "3", "5"), named),
       {"provide either workspace or organization id, not both", ErrorScopeValidation, ErrorTypeValidationInvalidInput,
        true}},
      {"an empty name alone", with(Change("7", "3", nullptr), [](types::RoleInput& in) { in.Name = ""; }),
       {"no field was provided. update cannot be executed for role '" + seven + "'", ErrorScopeValidation,
        ErrorTypeOperationNotAllowed, true}},
      {"an unknown code",
       with(Change("7", "3", nullptr), [](types::RoleInput& in) { in.Permissions = std::vector<std::string>{"Z", "A"}; }),
       {"invalid permissions found: [Z]", ErrorScopeValidation, ErrorTypeOperationNotAllowed, true}},
      {"another workspace's role", with(Change("7", "4", nullptr), named),
       {not_found, ErrorScopeValidation, ErrorTypeValidationEntityNotFound, true}},
      {"a built-in row", with(Change("8", "3", nullptr), named),
       {"role '" + ID("8").String() + "' not found.", ErrorScopeValidation, ErrorTypeValidationEntityNotFound, true}},
      {"a soft-deleted role", with(Change("9", "3", nullptr), named),
       {"role '" + ID("9").String() + "' not found.", ErrorScopeValidation, ErrorTypeValidationEntityNotFound, true}},
      {"an identifier that is no number", with(Change("abc", "3", nullptr), named),
       {"role '" + ID("abc").String() + "' not found.", ErrorScopeValidation, ErrorTypeValidationEntityNotFound, true}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reason);
    auto updated = repo_->Update(c.input);
    ASSERT_FALSE(updated);
    ExpectError(updated.error(), c.want);
  }
  // All the cases ran against the same rows. Revision 1 with the old name and codes shows that
  // none of them wrote to role 7 before failing.
  const types::Role untouched = Stored("7");
  EXPECT_EQ(untouched.Revision, 1);
  EXPECT_EQ(untouched.Name, "seven");
  EXPECT_EQ(untouched.Permissions, (std::vector<std::string>{"A", "B"}));
}

TEST_F(RoleChangesTest, AFailedCatalogueReadFailsTheUpdateInternally) {
  // The code A is known, but the catalogue can no longer be read. That must not look like an
  // unknown code, so the caller gets an internal error and not the validation error.
  db_->Run("ALTER TABLE permissions RENAME TO permissions_gone");
  types::RoleInput input = Change("7", "3", nullptr);
  input.Permissions = std::vector<std::string>{"A"};
  auto updated = repo_->Update(input);
  ASSERT_FALSE(updated);
  ExpectError(updated.error(), {"unable to update role `" + ID("7").String() + "`", ErrorScopeInternal,
                                ErrorTypeInternalServerError, false});
  auto events = Logged();
  // The catalogue logs the failed read under its own name, so only the role store's event is
  // counted here.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "unable to update an existing role");
}

TEST_F(RoleChangesTest, DeleteRemovesTheRoleFromAssignments) {
  // Only the first assignment holds role 7: {7,9} becomes {9} and its revision goes from 4 to 5.
  // {17,70} contains the digit but not the identifier, so it would be damaged by a match on text.
  // The NULL list must pass through without an error.
  RunScript(*db_, R"sql(
    INSERT INTO user_assignments (id, user_id, role_ids, revision) VALUES
      (1, 100, '{7,9}', 4), (2, 101, '{9}', 4), (3, 102, '{17,70}', 4), (4, 103, NULL, 4);
  )sql");
  auto deleted = DeleteSeven();
  ASSERT_TRUE(deleted) << deleted.error().Text();
  EXPECT_EQ(deleted->ID.Raw(), "7");
  // The delete is a soft one: the returned role carries the time, and the row is still in the
  // table with its own.
  EXPECT_FALSE(deleted->DeletedAt.IsZero());
  EXPECT_FALSE(Stored("7").DeletedAt.IsZero());

  // The order by identifier makes the positions below match the inserted rows.
  auto assignments = ToModel(db_->Handle()).Of<types::UserAssignment>().OrderBy("id").Select();
  ASSERT_TRUE(assignments) << assignments.error().Text();
  ASSERT_EQ(assignments->size(), 4u);
  EXPECT_EQ((*assignments)[0].RoleIDs, std::vector<ID>{ID("9")});
  EXPECT_EQ((*assignments)[0].Revision, 5);
  EXPECT_EQ((*assignments)[1].RoleIDs, std::vector<ID>{ID("9")});
  // Rows that did not hold the role keep revision 4, so the clean-up must select them out and not
  // rewrite every assignment.
  EXPECT_EQ((*assignments)[1].Revision, 4);
  EXPECT_EQ((*assignments)[2].RoleIDs, (std::vector<ID>{ID("17"), ID("70")}));
  EXPECT_EQ((*assignments)[2].Revision, 4);
  EXPECT_EQ((*assignments)[3].Revision, 4);

  // A soft-deleted role counts as not found, so repeating the delete is an error and not a silent
  // success.
  auto again = DeleteSeven();
  ASSERT_FALSE(again);
  ExpectError(again.error(), {"role '" + ID("7").String() + "' not found", ErrorScopeValidation,
                              ErrorTypeValidationEntityNotFound, true});
}

TEST_F(RoleChangesTest, DeleteFailures) {
  // Organisation 1 uses role 7 as its default for users, and this alone makes an otherwise
  // deletable role undeletable.
  db_->Run("INSERT INTO organisations (id, name, default_user_role_id) VALUES (1, 'uses 7', '7')");
  const std::string seven = ID("7").String();
  struct Case {
    const char* reason;
    const char* role;
    const char* workspace;
    const char* organisation;
    WantError want;
  };
  // The cases with a wrong owner also name role 7, yet they report the owner, so that check comes
  // before the one on organisation defaults. Organisation "0" counts as no owner. Role 12 belongs
  // to organisation 5, so asking for it as organisation 6 finds nothing.
  const Case kCases[] = {
      {"an organisation default", "7", "3", nullptr,
       {"role '" + seven + "' could not be deleted. there are '1' organisation(s) using this role in their defaults.",
        common::ErrorScopeIntegrity, ErrorTypeOperationNotAllowed, true}},
      {"no owner", "7", nullptr, "0",
       {"provide either workspace or organization id, none provided", ErrorScopeValidation,
        ErrorTypeValidationInvalidInput, true}},
      {"both owners", "7", "3", "5",
       {"provide either workspace or organization id, not both", ErrorScopeValidation, ErrorTypeValidationInvalidInput,
        true}},
      {"a built-in row", "8", "3", nullptr,
       {"role '" + ID("8").String() + "' not found", ErrorScopeValidation, ErrorTypeValidationEntityNotFound, true}},
      {"another organisation's role", "12", nullptr, "6",
       {"role '" + ID("12").String() + "' not found", ErrorScopeValidation, ErrorTypeValidationEntityNotFound, true}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reason);
    types::DeleteRoleInput input;
    input.RoleID = ID(c.role);
    if (c.workspace != nullptr) input.WorkspaceID = ID(c.workspace);
    if (c.organisation != nullptr) input.OrganisationID = ID(c.organisation);
    auto deleted = repo_->Delete(input);
    ASSERT_FALSE(deleted);
    ExpectError(deleted.error(), c.want);
  }
  // Role 7 was refused for its use as a default and role 12 for its owner. Both must still be live
  // afterwards.
  EXPECT_TRUE(Stored("7").DeletedAt.IsZero());
  EXPECT_TRUE(Stored("12").DeletedAt.IsZero());
}

TEST_F(RoleChangesTest, AFailedCleanUpRollsTheDeleteBack) {
  // The trigger makes any update of an assignment fail, so the delete breaks while it takes role 7
  // out of {7,9}.
  RunScript(*db_, R"sql(
    INSERT INTO user_assignments (id, user_id, role_ids, revision) VALUES (1, 100, '{7,9}', 4);
    CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$;
    CREATE TRIGGER refuse BEFORE UPDATE ON user_assignments FOR EACH ROW EXECUTE FUNCTION refuse();
  )sql");
  auto deleted = DeleteSeven();
  ASSERT_FALSE(deleted);
  ExpectError(deleted.error(), {"could not delete role '" + ID("7").String() + "'", ErrorScopeInternal,
                                ErrorTypeInternalServerError, false});
  // The role must not stay deleted while an assignment still refers to it, so the two changes have
  // to succeed or fail together.
  EXPECT_TRUE(Stored("7").DeletedAt.IsZero());
  auto events = Logged();
  ASSERT_EQ(events.size(), 1u);
  // P0001 is the code PostgreSQL gives to a plain RAISE EXCEPTION. The log names the role by its
  // raw identifier, the returned error by String().
  EXPECT_EQ(events[0].message, "could not delete user assignments for  role 7, postgres errored with 'ERROR #P0001 refused'");
}

TEST_F(RoleChangesTest, AFailedDeletabilityCheckIsExposed) {
  // The check for organisation defaults reads this table. When it cannot be read, the store must
  // refuse the delete and not assume that the role is unused.
  db_->Run("ALTER TABLE organisations RENAME TO organisations_gone");
  auto deleted = DeleteSeven();
  ASSERT_FALSE(deleted);
  // The text is the same as for the failed clean-up above, but the last flag is true here and
  // false there.
  ExpectError(deleted.error(), {"could not delete role '" + ID("7").String() + "'", ErrorScopeInternal,
                                ErrorTypeInternalServerError, true});
  EXPECT_TRUE(Stored("7").DeletedAt.IsZero());
  auto events = Logged();
  // The check logs the PostgreSQL error first, then the delete logs the check's error wrapped in
  // its own text. Only the beginnings are compared, as the rest carries the server's wording.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message.rfind("could not check organisation deps before deleting a role, postgres query failed "
                                    "with 'ERROR #42P01 ",
                                    0),
            0u)
      << events[0].message;
  EXPECT_EQ(events[1].message.rfind("could not verify if the role is deletable: INTERNAL_SERVER_ERROR: could not check", 0),
            0u)
      << events[1].message;
}

}  // namespace
}  // namespace corvantis::db::repos
