/*
 * Checks how environments are converted, stored, changed, read and deleted by the Postgres repo.
 * The conversion tests need no database; the rest share a fixture with a test database and a fake
 * ownership repo that can be told to refuse. They write through the repo and then read the stored
 * row directly, which separates what was saved from what the repo fills in on reading. Adding,
 * updating and deleting also touch the environment's global values, and the tests check that a
 * failure in either part leaves both unchanged.
 */
#include "db/repos/environment.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json-writer.hpp"
#include "db/db-content.hpp"
#include "db/query.hpp"
#include "support/fake-belongs-to.hpp"
#include "support/pg.hpp"
#include "support/scrambler.hpp"

namespace corvantis::db::repos {
namespace {

// The null dependencies are a database handle, the two value repos and the ownership repo. That is
// enough for the conversion, which uses none of them; any method that reaches the store needs the
// fixture below.
std::shared_ptr<PostgresEnvironmentRepo> Store() {
  return NewEnvironmentRepo(nullptr, nullptr, nullptr, nullptr, std::make_shared<AuthenticationRepo>());
}

// The conversion carries the settings over without judging them: `sometimes` and -3 pass through,
// and the store deals with such values when it writes. Global values are left out, whether the
// list is filled or empty.
TEST(EnvironmentRepo, ToAddEnvironmentInput) {
  auto authentication = std::make_shared<types::AuthenticationInput>();
  authentication->Type = types::AuthenticationType("BASIC");

  types::AddEnvironmentInput filled;
  filled.Name = "Staging";
  filled.Type = types::EnvironmentType::PRIVATE;
  filled.GlobalValues = std::vector<std::shared_ptr<types::GlobalValueInput>>{
      std::make_shared<types::GlobalValueInput>(types::GlobalValueInput{types::ID("4"), "token", "abc", true})};
  filled.Authentication = authentication;
  filled.SslVerification = types::SSLVerification::DO_NOT_VERIFY;
  filled.FollowRedirects = types::FollowRedirects("sometimes");  // copied untested
  filled.MaxRedirects = -3;                                     // copied untested
  filled.History = types::HistoryBehaviour::STORE_SESSION;
  filled.Timeout = 2.5;
  filled.ExternalID = "ext-1";
  // The ID and the external ID have no place in the result; they are set to show that their
  // presence does no harm.
  filled.ID = types::ID("99");

  types::AddEnvironmentInput empty;  // every member the file may leave out is null
  empty.GlobalValues = std::vector<std::shared_ptr<types::GlobalValueInput>>{};

  struct Case {
    const char* reason;
    const types::AddEnvironmentInput* input;
  };
  const Case kCases[] = {
      {"every member set; global values, external ID and ID dropped", &filled},
      {"nulls kept; an empty global-value list dropped too", &empty},
  };
  auto store = Store();
  // Calls go through the const interface, as they do for code that holds the repo by its abstract
  // type.
  const XEnvironmentRepo& environments = *store;
  for (const auto& c : kCases) {
    auto got = environments.ToAddEnvironmentInput(c.input);
    ASSERT_NE(got, nullptr) << c.reason;
    EXPECT_EQ(got->Name, c.input->Name) << c.reason;
    EXPECT_EQ(got->Type, c.input->Type) << c.reason;
    // Comparing shared pointers compares addresses, so this asserts that input and result share
    // one authentication object. A later change through one is visible through the other.
    EXPECT_EQ(got->Authentication, c.input->Authentication) << c.reason;
    EXPECT_EQ(got->SSLVerification, c.input->SslVerification) << c.reason;
    EXPECT_EQ(got->FollowRedirects, c.input->FollowRedirects) << c.reason;
    EXPECT_EQ(got->MaxRedirects, c.input->MaxRedirects) << c.reason;
    EXPECT_EQ(got->History, c.input->History) << c.reason;
    EXPECT_EQ(got->Timeout, c.input->Timeout) << c.reason;
    // The member is null and not an empty list, even when the input list was empty.
    EXPECT_FALSE(got->GlobalValues.has_value()) << c.reason;
  }
  // The loop compares with the input; these lines pin fixed results, a set value for the filled
  // input and nulls for the empty one.
  EXPECT_EQ(*environments.ToAddEnvironmentInput(&filled)->Timeout, 2.5);
  EXPECT_EQ(environments.ToAddEnvironmentInput(&empty)->Authentication, nullptr);
  EXPECT_FALSE(environments.ToAddEnvironmentInput(&empty)->SSLVerification.has_value());
}

// Null in gives null out, so the caller has to test the result before using it.
TEST(EnvironmentRepo, ToAddEnvironmentInputOfNullIsNull) {
  EXPECT_EQ(Store()->ToAddEnvironmentInput(nullptr), nullptr);
}

// Gives each test a database, a repo wired to it and a controllable ownership check. IDs have two
// written forms here: Raw() goes into SQL, and String() is the form that appears in error
// messages.
class EnvironmentStoreTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    // This override hides the base set-up, so it has to be called explicitly.
    WithTestScrambler::SetUp();
    // Fills test_db_, which the next statement dereferences, so this order must stay.
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    // The same fake goes to the environment repo and to both value repos. That is why a refusal
    // set in a test also reaches the checks on global values made inside Add and Update.
    repo_ = NewEnvironmentRepo(test_db_->Handle(), NewGlobalValueRepo(test_db_->Handle(), belongs_to_),
                               NewEnvironmentVariableRepo(belongs_to_, test_db_->Handle()), belongs_to_,
                               std::make_shared<AuthenticationRepo>());
  }
  db::Model model() const { return db::ToModel(test_db_->Handle()); }
  // The row as stored, without the store's completion.
  db::Environment Read(const types::ID& id) const {
    // WithDeleted keeps soft-deleted rows visible, which the delete test relies on to see the
    // deletion time.
    auto row = model().Of<db::Environment>().WithDeleted().Where(db::Cond::Eq("id", pg::Value::ID(id))).SelectOne();
    // Helpers that return a value cannot use ASSERT macros, which need a void function. They
    // record the failure and return a default instead, so the test goes on and may report
    // follow-up failures.
    EXPECT_TRUE(row) << row.error().Text();
    return row ? *row : db::Environment();
  }
  // Counts soft-deleted rows as well, so zero means that nothing was ever kept. A failed query
  // gives -1, which cannot pass for an empty table.
  std::int64_t Count(const char* table) const {
    auto rows = test_db_->Db().Query(std::string("SELECT count(*) FROM ") + table, {});
    EXPECT_TRUE(rows);
    return rows ? std::stoll(rows->At(0, 0).value_or("-1")) : -1;
  }
  // The smallest input that Add accepts, provided the name is long enough; one test passes `ab` to
  // have it refused.
  static AddEnvironmentInput Input(const char* name) {
    AddEnvironmentInput input;
    input.Name = name;
    input.Type = types::EnvironmentType::LOCAL;
    return input;
  }
  db::Environment Added(AddEnvironmentInput input, const char* workspace = "4") {
    auto added = repo_->Add(types::ID(workspace), &input);
    EXPECT_TRUE(added) << added.error().Text();
    return added ? *added : db::Environment();
  }
  // Stores the global through the model, without the ownership and validation steps of a repo. It
  // belongs to workspace 4, the default workspace of Added.
  types::ID Global(const char* name) {
    db::Global global;
    global.WorkspaceID = types::ID("4");
    global.Name = name;
    global.Type = "string";
    auto stored = model().Of<db::Global>().Insert(global);
    EXPECT_TRUE(stored) << stored.error().Text();
    return stored ? stored->ID : types::ID();
  }

  // GoogleTest builds a new fixture object for each test, so a refusal set with Fail ends with its
  // test.
  std::shared_ptr<testing::FakeBelongsToRepo> belongs_to_ = std::make_shared<testing::FakeBelongsToRepo>();
  std::unique_ptr<testing::TestDatabase> test_db_;
  std::shared_ptr<PostgresEnvironmentRepo> repo_;
};

// Each case adds a row, checks it, updates that same row and checks it again, so the second
// expectation builds on the first. The type is stored in lower case, known or not: `PriVate`
// becomes `private` and `Galaxy` becomes `galaxy`. SSL verification is stored as given. Unknown
// values for redirects and history end up as NOT_SET, and a maximum that is not positive ends up
// as 0.
TEST_F(EnvironmentStoreTest, AddAndUpdateKeepOnlyKnownSettings) {
  struct Want {
    const char* type;
    const char* ssl;
    const char* follow;
    std::int64_t max;
    const char* history;
  };
  struct Case {
    const char* reason;
    std::function<void(AddEnvironmentInput&)> add;
    Want want_added;
    std::function<void(UpdateEnvironmentInput&)> update;
    Want want_updated;
  };
  const Case kCases[] = {
      {"nothing given",
       [](AddEnvironmentInput&) {}, {"local", "NOT_SET", "NOT_SET", 0, "NOT_SET"},
       [](UpdateEnvironmentInput&) {}, {"local", "NOT_SET", "NOT_SET", 0, "NOT_SET"}},
      {"valid values",
       [](AddEnvironmentInput& in) {
         in.Type = types::EnvironmentType::INTERNET;
         in.SSLVerification = types::SSLVerification::VERIFY;
         in.FollowRedirects = types::FollowRedirects::FOLLOW;
         in.MaxRedirects = 3;
         in.History = types::HistoryBehaviour::STORE;
       },
       {"internet", "VERIFY", "FOLLOW", 3, "STORE"},
       [](UpdateEnvironmentInput& in) {
         // SSL verification is left out of this update, and the VERIFY stored by Add survives: a
         // null member means no change.
         in.Type = types::EnvironmentType("PriVate");
         in.FollowRedirects = types::FollowRedirects::DO_NOT_FOLLOW;
         in.MaxRedirects = 7;
         in.History = types::HistoryBehaviour::STORE_SESSION;
       },
       {"private", "VERIFY", "DO_NOT_FOLLOW", 7, "STORE_SESSION"}},
      {"values outside their enumerations",
       [](AddEnvironmentInput& in) {
         in.Type = types::EnvironmentType("Galaxy");
         in.SSLVerification = types::SSLVerification("sometimes");
         in.FollowRedirects = types::FollowRedirects("ALWAYS");
         in.MaxRedirects = 0;
         in.History = types::HistoryBehaviour("KEEP");
       },
       {"galaxy", "sometimes", "NOT_SET", 0, "NOT_SET"},
       [](UpdateEnvironmentInput& in) {
         // An unknown SSL value replaces the stored one, `sometimes` giving way to `often`, while
         // the unknown redirect and history values and the -2 leave NOT_SET and 0 in place.
         in.SSLVerification = types::SSLVerification("often");
         in.FollowRedirects = types::FollowRedirects("ALWAYS");
         in.MaxRedirects = -2;
         in.History = types::HistoryBehaviour("KEEP");
       },
       {"galaxy", "often", "NOT_SET", 0, "NOT_SET"}},
      {"a negative maximum", [](AddEnvironmentInput& in) { in.MaxRedirects = -2; }, {"local", "NOT_SET", "NOT_SET", 0, "NOT_SET"},
       [](UpdateEnvironmentInput& in) { in.MaxRedirects = 0; }, {"local", "NOT_SET", "NOT_SET", 0, "NOT_SET"}},
  };
  auto check = [](const db::Environment& row, const Want& want, const std::string& reason) {
    EXPECT_EQ(row.Type, want.type) << reason;
    EXPECT_EQ(row.SSLVerification.String(), want.ssl) << reason;
    EXPECT_EQ(row.FollowRedirects.String(), want.follow) << reason;
    EXPECT_EQ(row.MaxRedirects, want.max) << reason;
    EXPECT_EQ(row.History.String(), want.history) << reason;
  };
  for (const Case& c : kCases) {
    // Every case uses the same name in the same workspace, so the store must accept environments
    // with equal names.
    AddEnvironmentInput input = Input("Staging");
    c.add(input);
    const db::Environment added = Added(input);
    // Reads the row again, so the check covers what was saved and not merely what Add returned.
    check(Read(added.ID), c.want_added, std::string(c.reason) + " (added)");
    UpdateEnvironmentInput updates;
    c.update(updates);
    auto updated = repo_->Update(types::ID("4"), added.ID, &updates);
    ASSERT_TRUE(updated) << c.reason << ": " << updated.error().Text();
    check(Read(added.ID), c.want_updated, std::string(c.reason) + " (updated)");
  }
}

// Add writes a complete blank authentication even when none is given. The second half damages rows
// with SQL to show that reading repairs the result in memory, so callers can follow the nested
// members without null checks.
TEST_F(EnvironmentStoreTest, AddStoresTheBlankAuthenticationAndReadsCompleteIt) {
  const db::Environment added = Added(Input("Blank"));
  ASSERT_NE(added.Settings.Authentication, nullptr);
  ASSERT_NE(Read(added.ID).Settings.Authentication, nullptr) << "stored complete";
  EXPECT_NE(Read(added.ID).Settings.Authentication->Ntlm, nullptr);
  // The list is present and empty, which differs from a null list that was not loaded.
  EXPECT_TRUE(added.GlobalValues && added.GlobalValues->empty());

  const db::Environment nulled = Added(Input("Nulled"));
  // The harshest case: the whole settings column is null, and the read must still build every
  // part.
  test_db_->Run("UPDATE environments SET settings = NULL WHERE id = " + nulled.ID.Raw());
  const db::Environment oauth = Added(Input("OAuth"));
  // `hmac_sha1` in lower case is not a known signature method, so reading turns it into PLAINTEXT,
  // the same value a blank authentication has.
  test_db_->Run("UPDATE environments SET settings = jsonb_set(settings, '{authentication,oauth1,signatureMethod}', "
                "'\"hmac_sha1\"') WHERE id = " + oauth.ID.Raw());
  // The `#-` operator removes the oauth2 object, leaving a gap in an otherwise complete document.
  test_db_->Run("UPDATE environments SET settings = settings #- '{authentication,oauth2}' WHERE id = " + oauth.ID.Raw());
  auto rows = repo_->ByWorkspaceID(types::ID("4"));
  ASSERT_TRUE(rows) << rows.error().Text();
  ASSERT_EQ(rows->size(), 3u);
  // One set of expectations fits the three rows, because completion brings the untouched parts and
  // the damaged ones to the same defaults.
  for (const db::Environment& row : *rows) {
    ASSERT_NE(row.Settings.Authentication, nullptr) << row.Name;
    ASSERT_NE(row.Settings.Authentication->Oauth2, nullptr) << row.Name;
    EXPECT_EQ(row.Settings.Authentication->Type, types::AuthenticationType::NOT_SET) << row.Name;
    EXPECT_EQ(row.Settings.Authentication->Oauth1->SignatureMethod, types::OAuth1SignatureMethod::PLAINTEXT)
        << row.Name;
  }
}

TEST_F(EnvironmentStoreTest, NamesAreValidatedAndOwnershipComesFirst) {
  // A null input is reported as an ordinary failure with its own text, before any rule is checked.
  auto short_name = repo_->Add(types::ID("4"), nullptr);
  ASSERT_FALSE(short_name);
  EXPECT_EQ(short_name.error().Text(), "please provide the input to commence the procedure for adding an environment");
  AddEnvironmentInput two = Input("ab");
  auto refused = repo_->Add(types::ID("4"), &two);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Text().find("AddEnvironmentInput.name"), std::string::npos) << refused.error().Text();
  // The refusal comes before the insert, so not even a soft-deleted row remains.
  EXPECT_EQ(Count("environments"), 0);

  const db::Environment stored = Added(Input("Staging"));
  UpdateEnvironmentInput rename;
  rename.Name = "ab";
  auto invalid = repo_->Update(types::ID("4"), stored.ID, &rename);
  ASSERT_FALSE(invalid);
  EXPECT_NE(invalid.error().Text().find("UpdateEnvironmentInput.name"), std::string::npos) << invalid.error().Text();
  EXPECT_EQ(Read(stored.ID).Name, "Staging");

  // The rename still holds the invalid `ab`, so ownership and validation would both refuse it. The
  // message that comes back therefore shows which check runs first.
  belongs_to_->Fail("EnvironmentsBelongsToWorkspace", common::Errorf("environment of another workspace"));
  auto foreign = repo_->Update(types::ID("5"), stored.ID, &rename);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().Text(), "environment of another workspace") << "checked before the validator";

  auto missing = repo_->Update(types::ID("4"), stored.ID, nullptr);
  ASSERT_FALSE(missing);
  // The message names the environment in the String() form of its ID.
  EXPECT_EQ(missing.error().Text(),
            "please provide the updates to commence the procedure for updating environment " + stored.ID.String());
}

// An update without changes turns into a read and returns the completed row. For an unknown ID the
// text depends on the path taken: the read reports that there are no rows, while a real update
// reports that it cannot find the environment.
TEST_F(EnvironmentStoreTest, UpdateWithNothingToSetReadsTheRow) {
  const db::Environment stored = Added(Input("Staging"));
  UpdateEnvironmentInput nothing;
  auto read = repo_->Update(types::ID("4"), stored.ID, &nothing);
  ASSERT_TRUE(read) << read.error().Text();
  EXPECT_EQ(read->Name, "Staging");
  EXPECT_TRUE(read->GlobalValues && read->GlobalValues->empty());
  EXPECT_NE(read->Settings.Authentication, nullptr);

  UpdateEnvironmentInput authentication;
  authentication.Authentication = std::make_shared<types::AuthenticationInput>();
  // Only the type is given. The store fills in the remaining parts before writing, so the saved
  // document has the same shape as one written by Add.
  authentication.Authentication->Type = types::AuthenticationType::BEARER_TOKEN;
  ASSERT_TRUE(repo_->Update(types::ID("4"), stored.ID, &authentication));
  const auto stored_authentication = Read(stored.ID).Settings.Authentication;
  ASSERT_NE(stored_authentication, nullptr);
  EXPECT_EQ(stored_authentication->Type, types::AuthenticationType::BEARER_TOKEN);
  EXPECT_NE(stored_authentication->AkamaiEdgeGrid, nullptr) << "stored complete";

  // The ownership fake allows what it has not been told to refuse, so the unknown ID gets as far
  // as the query.
  auto unknown_read = repo_->Update(types::ID("4"), types::ID("999"), &nothing);
  ASSERT_FALSE(unknown_read);
  EXPECT_EQ(unknown_read.error().Text(),
            "failed to update environment " + types::ID("999").String() + ". Err was no rows in result set");
  UpdateEnvironmentInput rename;
  rename.Name = "Other";
  auto unknown_update = repo_->Update(types::ID("4"), types::ID("999"), &rename);
  ASSERT_FALSE(unknown_update);
  EXPECT_EQ(unknown_update.error().Text(), "cannot find a environment with id of " + types::ID("999").String());
}

// The row and its values change in one transaction. The first update shows both taking effect, the
// second shows a refused value taking the new name down with it.
TEST_F(EnvironmentStoreTest, UpdateAppliesValueChangesInItsTransaction) {
  const db::Environment stored = Added(Input("Staging"));
  const types::ID token = Global("token");
  UpdateEnvironmentInput updates;
  updates.Name = "Renamed";
  updates.GlobalValues = {UpdateGlobalValues{token, "abc", std::nullopt, false}};
  ASSERT_TRUE(repo_->Update(types::ID("4"), stored.ID, &updates));
  auto values = model().Of<db::GlobalValue>().Where(db::Cond::Eq("environment_id", pg::Value::ID(stored.ID))).Select();
  ASSERT_TRUE(values);
  // The environment had no values before, so the change has inserted this one.
  ASSERT_EQ(values->size(), 1u);
  EXPECT_EQ(values->front().Value, "abc");
  EXPECT_FALSE(values->front().Visible);

  belongs_to_->Fail("GlobalsBelongToWorkspace", common::Errorf("global of another workspace"));
  // A new name is needed to make the rollback visible: after the failure the row must still say
  // `Renamed`.
  updates.Name = "Again";
  auto failed = repo_->Update(types::ID("4"), stored.ID, &updates);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "global of another workspace");
  EXPECT_EQ(Read(stored.ID).Name, "Renamed") << "the row change is rolled back";
}

// Results line up with the requested IDs. For {5, 9, 5} the rows are five, null, five and the
// failures are none, not found, none, so one unknown ID does not spoil the others.
TEST_F(EnvironmentStoreTest, ByEnvironmentIDs) {
  // Inserted through the model with a chosen ID and no authentication given, so what the lookup
  // returns was filled in on reading.
  db::Environment five;
  five.ID = types::ID("5");
  five.Name = "five";
  five.WorkspaceID = types::ID("4");
  ASSERT_TRUE(model().Of<db::Environment>().Insert(five));
  auto [rows, failures] = repo_->ByEnvironmentIDs({types::ID("5"), types::ID("9"), types::ID("5")});
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(failures.size(), 3u);
  ASSERT_NE(rows[0], nullptr);
  EXPECT_EQ(rows[0]->Name, "five");
  EXPECT_NE(rows[0]->Settings.Authentication, nullptr) << "completed";
  EXPECT_EQ(rows[1], nullptr);
  // Compares pointers: a repeated ID shares one row object, so changing it through one position
  // changes the other.
  EXPECT_EQ(rows[2], rows[0]);
  EXPECT_FALSE(failures[0]);
  EXPECT_EQ(failures[1].Text(), "cannot find an environment with id of " + types::ID("9").String());
  EXPECT_FALSE(failures[2]);

  auto [no_rows, no_failures] = repo_->ByEnvironmentIDs({});
  EXPECT_TRUE(no_rows.empty());
  EXPECT_TRUE(no_failures.empty());

  // Renaming the table makes the query itself fail. The rows then come back empty while each ID
  // still gets a failure, so a caller must look at the failures before indexing the rows.
  test_db_->Run("ALTER TABLE environments RENAME TO environments_elsewhere");
  auto [broken_rows, broken] = repo_->ByEnvironmentIDs({types::ID("5"), types::ID("9")});
  EXPECT_TRUE(broken_rows.empty());
  ASSERT_EQ(broken.size(), 2u);
  for (const common::Failure& failure : broken) {
    EXPECT_EQ(failure.Text(), "ERROR #42P01 relation \"environments\" does not exist");
  }
}

TEST_F(EnvironmentStoreTest, ByParamsLoadsLiveValuesWithTheirGlobals) {
  const types::ID token = Global("token");
  const types::ID gone = Global("gone");
  AddEnvironmentInput input = Input("Staging");
  // The second member asks for environment 77, which is ignored: the environment being added owns
  // its values, as the EnvironmentID check below confirms.
  input.GlobalValues = std::vector{std::make_shared<GlobalValueInput>(GlobalValueInput{token, types::ID("77"), "abc", std::nullopt}),
                                   std::make_shared<GlobalValueInput>(GlobalValueInput{gone, types::ID(), "old", false})};
  const db::Environment staging = Added(input);
  Added(Input("Other"));
  // Lies in workspace 5, so it must stay out of the count of two below.
  Added(Input("Elsewhere"), "5");
  // Soft-deletes one of the two values, leaving `abc` as the live one.
  test_db_->Run("UPDATE global_values SET deleted_at = now() WHERE global_id = " + gone.Raw());

  EnvironmentsByParamsInput params;
  params.WorkspaceID = types::ID("4");
  // An ID of 0 with no list of IDs sets no filter, so Staging and Other are both returned.
  params.EnvironmentID = types::ID("0");
  auto plain = repo_->ByParams(params);
  ASSERT_TRUE(plain) << plain.error().Text();
  EXPECT_EQ(plain->size(), 2u) << "every live environment of the workspace";

  // The list narrows the same query to one environment, although EnvironmentID is still 0.
  params.EnvironmentIDs = {staging.ID};
  params.IncludeGlobalValues = true;
  auto with_values = repo_->ByParams(params);
  ASSERT_TRUE(with_values) << with_values.error().Text();
  ASSERT_EQ(with_values->size(), 1u);
  const auto& values = with_values->front().GlobalValues;
  ASSERT_TRUE(values);
  ASSERT_EQ(values->size(), 1u) << "live values only";
  EXPECT_EQ((*values)[0]->Value, "abc");
  EXPECT_EQ((*values)[0]->EnvironmentID, staging.ID) << "the value belongs to the new environment";
  // The global is loaded along with its value, so the name can be read without another query.
  ASSERT_NE((*values)[0]->Global, nullptr);
  EXPECT_EQ((*values)[0]->Global->Name, "token");
}

// Covers two refusals, a global given twice and a global of another workspace. In both the
// environment must not remain without its values.
TEST_F(EnvironmentStoreTest, AddWritesNothingWhenAValueCannotBeAdded) {
  const types::ID token = Global("token");
  AddEnvironmentInput duplicated = Input("Staging");
  duplicated.GlobalValues = std::vector{std::make_shared<GlobalValueInput>(GlobalValueInput{token, types::ID(), "a", std::nullopt}),
                                        std::make_shared<GlobalValueInput>(GlobalValueInput{token, types::ID(), "b", std::nullopt})};
  auto failed = repo_->Add(types::ID("4"), &duplicated);
  ASSERT_FALSE(failed);
  // rfind from position 0 tests for a prefix, so the rest of the message is left open.
  EXPECT_EQ(failed.error().Text().rfind("there is a duplicate global value for environment: ", 0), 0u)
      << failed.error().Text();
  EXPECT_EQ(Count("environments"), 0);

  belongs_to_->Fail("GlobalsBelongToWorkspace", common::Errorf("global of another workspace"));
  // This input repeats the global as well, yet the ownership message comes back, so ownership is
  // checked before duplicates.
  AddEnvironmentInput foreign = Input("Staging");
  foreign.GlobalValues = std::vector{std::make_shared<GlobalValueInput>(GlobalValueInput{token, types::ID(), "a", std::nullopt}),
                                     std::make_shared<GlobalValueInput>(GlobalValueInput{token, types::ID(), "b", std::nullopt})};
  auto refused = repo_->Add(types::ID("4"), &foreign);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "global of another workspace");
  using Call = testing::FakeBelongsToRepo::Call;
  // The fake received the token once although the input holds it twice: repeated IDs are removed
  // before the ownership check.
  EXPECT_EQ(belongs_to_->Calls().back(), (Call{"GlobalsBelongToWorkspace", types::ID("4"), {token}}));
  EXPECT_EQ(Count("environments"), 0);
  EXPECT_EQ(Count("global_values"), 0);
}

// Deletion marks rows with a time and does not remove them. The values go along only if the
// environment itself could be deleted.
TEST_F(EnvironmentStoreTest, DeleteTakesTheValuesAlongOrNothing) {
  const types::ID token = Global("token");
  AddEnvironmentInput input = Input("Staging");
  input.GlobalValues = std::vector{std::make_shared<GlobalValueInput>(GlobalValueInput{token, types::ID(), "a", std::nullopt})};
  const db::Environment staging = Added(input);
  // Written with SQL, as no environment 999 exists. It gives the failing delete a value that it
  // could wrongly take along.
  test_db_->Run("INSERT INTO global_values (global_id, environment_id, value) VALUES (" + token.Raw() + ", 999, 'x')");

  common::Failure unknown = repo_->Delete(types::ID("999"));
  EXPECT_EQ(unknown.Text(), "couldn't delete environment " + types::ID("999").String());
  auto kept = test_db_->Db().Query("SELECT count(*) FROM global_values WHERE deleted_at IS NULL", {});
  ASSERT_TRUE(kept);
  // Both values are live: the one of Staging and the one planted for 999.
  EXPECT_EQ(kept->At(0, 0), "2") << "the values stay";

  EXPECT_FALSE(repo_->Delete(staging.ID));
  EXPECT_FALSE(Read(staging.ID).DeletedAt.IsZero());
  auto left = test_db_->Db().Query("SELECT environment_id FROM global_values WHERE deleted_at IS NULL", {});
  ASSERT_TRUE(left);
  ASSERT_EQ(left->Size(), 1u);
  // Deleting Staging took its own value and left the one that belongs to another environment ID.
  EXPECT_EQ(left->At(0, 0), "999");
}

}  // namespace
}  // namespace corvantis::db::repos
