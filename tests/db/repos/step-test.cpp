// The step store on the database: the listing and its repairs, endpoint links, the clean-up of
// step actions and the replacing of a scenario's steps.
#include "db/repos/step.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/err.hpp"
#include "common/error.hpp"
#include "common/validators.hpp"
#include "db/db-content.hpp"
#include "db/query.hpp"
#include "db/repos/access-database.hpp"
#include "db/repos/step-fixtures.hpp"
#include "support/unused-global-repo.hpp"
#include "support/fake-belongs-to.hpp"
#include "support/pg.hpp"
#include "support/recording-logger.hpp"
#include "support/scrambler.hpp"
#include "types/actions.hpp"

namespace corvantis::db::repos {
namespace {

using types::ID;

// The workspace and scenario that Upsert writes to. Tests put rows under other ids as well, such
// as workspace "2" or scenario "11", to show that a call for this pair leaves them alone.
const ID kWorkspace("1");
// Action identifiers are ULIDs, which print as they are.
constexpr const char* kUlid = "01HZX3J5Q4W9V8R2T6M0N7K1BC";
// Stored also uses this id together with workspace "2", so a query that filtered by scenario alone
// would pick up rows that belong elsewhere.
const ID kScenario("10");

// A minimal step. Whether it carries an id decides its path through UpsertMany: without one it is
// inserted, with the id of a stored row it updates that row. An id of "0" counts as no id, as
// UpsertManyPartitionsAndIndexes shows with R.
std::shared_ptr<types::HTTPRequestInput> Input(const char* caption, std::optional<ID> id = std::nullopt) {
  auto input = std::make_shared<types::HTTPRequestInput>();
  input->ID = std::move(id);
  input->Title = caption;
  input->Method = types::HTTPRequestMethod::GET;
  input->Type = types::HTTPRequestType::NONE;
  input->URL = "https://example.com";
  return input;
}

// A minimal action. Left without an id, it is a new action for which UpsertMany has to give one
// out; with an id it stands for one the step already has.
std::shared_ptr<types::ActionInput> Action(std::optional<ID> id = std::nullopt) {
  auto action = std::make_shared<types::ActionInput>();
  action->ID = std::move(id);
  action->Name = "an action";
  action->Type = types::ActionType::REF;
  return action;
}

// Sets the optional action list. Without this call a step has no list at all, which differs from
// an empty one. The entries are shared pointers, so a test can read from its own step what
// UpsertMany wrote into the actions.
void WithActions(types::HTTPRequestInput& input, std::vector<std::shared_ptr<types::ActionInput>> actions) {
  input.Actions = std::move(actions);
}

// Turns ids into plain strings, so that expected values can be written as literals and a failed
// comparison prints readably.
std::vector<std::string> Raw(const std::vector<ID>& ids) {
  std::vector<std::string> out;
  for (const ID& id : ids) out.push_back(id.Raw());
  return out;
}

// Runs the step store against a real database, with fakes for what lies around it: templates,
// globals, ownership checks, actions and logs. Rows are set up with plain SQL and read back
// through the model, so a test does not rely on the store to check the store. The fakes record the
// calls they receive and can be told to fail.
class StepStoreTest : public testing::WithTestScrambler {
 protected:
  // The base set-up comes first, and the database must exist before the store is built on its
  // handle. The fakes are ready by then, since their field initialisers run when the fixture is
  // constructed.
  void SetUp() override {
    testing::WithTestScrambler::SetUp();
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    repo_ = NewStepRepo(test_db_->Handle(), templates_, globals_, std::shared_ptr<common::XValidator>(common::NewValidator()),
                        belongs_, actions_, std::make_shared<AuthenticationRepo>(), logs_);
  }

  // A stored row; its identifier.
  ID Stored(const ID& workspace, const ID& scenario, const std::string& caption, const std::string& settings = "{}",
            const std::string& action_ids = "{}") {
    // Plain SQL goes around the store, so settings can hold values that the listing has to repair.
    // action_ids is a PostgreSQL array literal: "{X,Y}" becomes two elements and "{}" an empty
    // array.
    auto rows = test_db_->Db().Query(
        "INSERT INTO requests (workspace_id, scenario_id, caption, settings, action_ids) VALUES ($1, $2, $3, "
        "$4::jsonb, $5::text[]) RETURNING id",
        {pg::Value::ID(workspace), pg::Value::ID(scenario), pg::Value::Text(caption), pg::Value::Text(settings),
         pg::Value::Text(action_ids)});
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns one. A failed insert gives back a blank id.
    EXPECT_TRUE(rows) << rows.error().Text();
    return rows ? ID(*rows->At(0, 0)) : ID();
  }
  // Marks the row instead of removing it. The tests then expect the listing and AssignEndpointID
  // to treat it as gone.
  void SoftDelete(const ID& id) { test_db_->Run("UPDATE requests SET deleted_at = now() WHERE id = " + id.Raw()); }

  // The captions of the live rows of the scenario, sorted.
  std::vector<std::string> LiveCaptions(const ID& workspace, const ID& scenario) {
    // No condition on deleted_at is given here: the model itself leaves soft-deleted rows out. The
    // read does not go through the transaction of Upsert, which has ended by then, so it shows
    // what was really committed.
    auto rows = ToModel(test_db_->Handle())
                    .Of<db::Request>()
                    .Where(Cond::Eq("workspace_id", pg::Value::ID(workspace)))
                    .Where(Cond::Eq("scenario_id", pg::Value::ID(scenario)))
                    .Select();
    EXPECT_TRUE(rows) << rows.error().Text();
    std::vector<std::string> captions;
    if (rows) {
      for (const auto& row : *rows) captions.push_back(row.Caption);
    }
    // The query asks for no order, so sorting makes the result comparable.
    std::sort(captions.begin(), captions.end());
    return captions;
  }

  // Runs UpsertMany inside a transaction that the caller owns, which is how the store expects to
  // be used: it writes through the transaction but does not end it. With commit set to false the
  // result of a successful write is still returned, although its rows are rolled back.
  common::Result<StepRows> Upsert(const StepInputs& steps, bool commit = true) {
    auto tx = test_db_->Db().Begin();
    EXPECT_TRUE(tx) << tx.error().Text();
    if (!tx) return tx.error();
    auto written = repo_->UpsertMany(kWorkspace, kScenario, steps, **tx);
    // A refused write is rolled back as well, so tests that check for unchanged rows after a
    // failure see the combined effect of the refusal and this rollback. The commit matters beyond
    // the rows: the deletion of dropped actions waits for it.
    if (written && commit) {
      common::Failure committed = (*tx)->Commit();
      EXPECT_FALSE(committed) << committed.Text();
    } else {
      (*tx)->Rollback();
    }
    return written;
  }

  // Declared before the store so that it is destroyed after it: members go in reverse order, and
  // the store works on this database's handle.
  std::unique_ptr<testing::TestDatabase> test_db_;
  // The fixture shares this and the following fakes with the store, so a test can prepare failures
  // before a call and inspect the records after it.
  std::shared_ptr<FakeTemplates> templates_ = std::make_shared<FakeTemplates>();
  std::shared_ptr<FakeGlobals> globals_ = std::make_shared<FakeGlobals>();
  std::shared_ptr<testing::FakeBelongsToRepo> belongs_ = std::make_shared<testing::FakeBelongsToRepo>();
  std::shared_ptr<FakeActions> actions_ = std::make_shared<FakeActions>();
  std::shared_ptr<testing::RecordingLoggerFactory> logs_ = std::make_shared<testing::RecordingLoggerFactory>();
  std::shared_ptr<PostgresStepRepo> repo_;
};

// Keeps the order of the rows, unlike LiveCaptions, because the order of what UpsertMany returns
// is itself under test.
std::vector<std::string> Captions(const StepRows& rows) {
  std::vector<std::string> captions;
  for (const auto& row : rows) captions.push_back(row->Caption);
  return captions;
}

// Four rows cover the filters: "a" is in 1/10, "b" in 1/11, "c" in 2/10, and "gone" is a
// soft-deleted row in 1/10 that must not turn up in any case.
TEST_F(StepStoreTest, ByParamsFilters) {
  Stored(kWorkspace, kScenario, "a");
  Stored(kWorkspace, ID("11"), "b");
  Stored(ID("2"), kScenario, "c");
  SoftDelete(Stored(kWorkspace, kScenario, "gone"));
  struct Case {
    StepByParamsInput params;
    std::vector<std::string> want;
  };
  // Ids of "0", "" and the default value all mean no filter, so the first case lists the three
  // live rows. The single scenario and the list of scenarios are combined with "and": scenario 10
  // with the list {10, 11} leaves "a", and with the list {11} leaves nothing.
  const Case kCases[] = {
      {{ID("0"), ID(""), {}}, {"a", "b", "c"}},
      {{kWorkspace, ID(), {}}, {"a", "b"}},
      {{ID(), kScenario, {}}, {"a", "c"}},
      {{kWorkspace, ID(), {kScenario, ID("11")}}, {"a", "b"}},
      {{kWorkspace, kScenario, {kScenario, ID("11")}}, {"a"}},
      {{kWorkspace, kScenario, {ID("11")}}, {}},
  };
  for (const Case& c : kCases) {
    auto rows = repo_->ByParams(&c.params);
    ASSERT_TRUE(rows) << rows.error().Text();
    std::vector<std::string> captions = Captions(*rows);
    std::sort(captions.begin(), captions.end());
    EXPECT_EQ(captions, c.want) << c.params.WorkspaceID.Raw() << "/" << c.params.ScenarioID.Raw();
  }

  // A null pointer is refused with an error that matches three kinds at once: the store as a
  // whole, this method, and the nil pointer cause. Callers can test for whichever level they need.
  auto missing = repo_->ByParams(nullptr);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(ErrXStepRepo()));
  EXPECT_TRUE(missing.error().Is(ErrXStepRepoByParams()));
  EXPECT_TRUE(missing.error().Is(common::ErrNilPointer));
  EXPECT_NE(missing.error().Text().find("unexpected `nil` pointer was provided for params"), std::string::npos)
      << missing.error().Text();
}

// Three rows show the repairs: settings that are empty, settings with values outside the accepted
// ones, and settings that are mostly valid and must survive unchanged.
TEST_F(StepStoreTest, ByParamsRepairsStoredSettings) {
  const ID bare = Stored(kWorkspace, kScenario, "bare");
  // The first two values have the wrong case, "KEEP" is no known history mode and -1 is below the
  // range. The authentication block is present but lacks most of its parts.
  const ID outside = Stored(kWorkspace, kScenario, "outside",
                            R"({"sslVerification":"verify","followRedirects":"follow","maxRedirects":-1,)"
                            R"("history":"KEEP","authentication":{"type":"BASIC","oauth1":{"flow":"TWO_LEGGED",)"
                            R"("signatureMethod":"HMAC_SHA1","requestTokenMethod":"post","accessTokenMethod":"GET"}}})");
  // Valid values throughout, apart from the provider "okta", which is not among the known ones.
  const ID inside = Stored(kWorkspace, kScenario, "inside",
                           R"({"sslVerification":"VERIFY","followRedirects":"DO_NOT_FOLLOW","maxRedirects":3,)"
                           R"("history":"STORE_SESSION","binary":{"filename":"a.bin"},)"
                           R"("authentication":{"type":"BEARER_TOKEN","oauth2":{"provider":"okta"}}})");
  const StepByParamsInput params{kWorkspace, kScenario, {}};
  auto rows = repo_->ByParams(&params);
  ASSERT_TRUE(rows) << rows.error().Text();
  ASSERT_EQ(rows->size(), 3u);
  // Looks rows up by id, so the test does not depend on the order of the listing.
  std::map<std::string, std::shared_ptr<db::Request>> by_id;
  for (const auto& row : *rows) by_id[row->ID.Raw()] = row;

  // With nothing stored, each setting gets its default and the authentication is a complete blank
  // one.
  const RequestSettings& b = by_id.at(bare.Raw())->Settings;
  EXPECT_EQ(b.SSLVerification.String(), "NOT_SET");
  EXPECT_EQ(b.FollowRedirects->String(), "NOT_SET");
  EXPECT_EQ(*b.MaxRedirects, 0);
  EXPECT_EQ(b.History->String(), "NOT_SET");
  ASSERT_NE(b.Authentication, nullptr);
  EXPECT_EQ(*b.Authentication->Basic, *AuthenticationRepo().ToBlankAuthentication()->Basic);
  EXPECT_EQ(b.Binary, nullptr);  // the blank authentication ends the repairs

  // Values that are not recognised fall back to the default and are not corrected: "verify"
  // becomes NOT_SET, not VERIFY, and -1 becomes 0.
  const RequestSettings& o = by_id.at(outside.Raw())->Settings;
  EXPECT_EQ(o.SSLVerification.String(), "NOT_SET");
  EXPECT_EQ(o.FollowRedirects->String(), "NOT_SET");
  EXPECT_EQ(*o.MaxRedirects, 0);
  EXPECT_EQ(o.History->String(), "NOT_SET");
  EXPECT_EQ(o.Authentication->Type.String(), "BASIC");
  // HTTP methods are treated differently from the settings above: "post" is brought to upper case
  // and kept.
  EXPECT_EQ(o.Authentication->Oauth1->RequestTokenMethod.String(), "POST");
  EXPECT_EQ(o.Authentication->Oauth1->AccessTokenMethod.String(), "GET");
  EXPECT_EQ(o.Authentication->Oauth1->SignatureMethod.String(), "HMAC_SHA1");
  // The stored block had only its type and oauth1. The missing blocks are filled in so that
  // readers need no null checks. As authentication was present, the repairs also go on to binary,
  // which gets an empty filename, whereas the bare row keeps a null one.
  ASSERT_NE(o.Authentication->Basic, nullptr);
  ASSERT_NE(o.Authentication->AwsSignature, nullptr);
  ASSERT_NE(o.Binary, nullptr);
  EXPECT_EQ(o.Binary->Filename, "");

  const RequestSettings& i = by_id.at(inside.Raw())->Settings;
  EXPECT_EQ(i.SSLVerification.String(), "VERIFY");
  EXPECT_EQ(i.FollowRedirects->String(), "DO_NOT_FOLLOW");
  EXPECT_EQ(*i.MaxRedirects, 3);
  EXPECT_EQ(i.History->String(), "STORE_SESSION");
  EXPECT_EQ(i.Binary->Filename, "a.bin");
  // An unknown provider becomes OTHER, while the values around it stay as stored.
  EXPECT_EQ(i.Authentication->Oauth2->Provider.String(), "OTHER");

  // Blocks taken from the blank belong to their own row.
  i.Authentication->Basic->Username = "changed";
  // Each change is made in one row and looked for in another: Basic is changed in "inside" and
  // read in the other two, Ntlm is changed in "outside" and read in "inside". A blank shared
  // between rows would show "changed" there.
  o.Authentication->Ntlm->Username = "changed";
  EXPECT_EQ(o.Authentication->Basic->Username, "");
  EXPECT_EQ(i.Authentication->Ntlm->Username, "");
  EXPECT_EQ(b.Authentication->Basic->Username, "");
}

// Covers the gathering of action ids from rows and the deletion that follows from it, including
// which ids are held back from the deletion.
TEST_F(StepStoreTest, ActionIDsAndTheirDeletion) {
  auto a = std::make_shared<db::Request>();
  a->ActionIDs = std::vector<ID>{ID("A"), ID("B")};
  auto b = std::make_shared<db::Request>();
  b->ActionIDs = std::vector<ID>{ID("B")};
  // The ids are joined in row order and duplicates stay: {A, B}, a row without ids, and {B} give
  // A, B, B.
  EXPECT_EQ(Raw(repo_->ToActionIDs({a, std::make_shared<db::Request>(), b})), (std::vector<std::string>{"A", "B", "B"}));
  EXPECT_TRUE(repo_->ToActionIDs({}).empty());

  // A Failure that converts to false means success. An empty list must not reach the action store
  // at all.
  EXPECT_FALSE(repo_->DeleteStepActions(kWorkspace, {}));
  EXPECT_TRUE(actions_->deletions.empty());

  // The second argument is the step an action belongs to, and "0" marks one that belongs to no
  // step and is reusable. Of the three ids passed, the reusable and the unknown one are filtered
  // out, leaving STEP. Deleting a reusable action would break its other users.
  actions_->Store("STEP", "5");
  actions_->Store("REUSABLE", "0");
  EXPECT_FALSE(repo_->DeleteStepActions(kWorkspace, {ID("REUSABLE"), ID("UNKNOWN"), ID("STEP")}));
  ASSERT_EQ(actions_->deletions.size(), 1u);
  EXPECT_EQ(actions_->deletions[0].workspace_id, kWorkspace);
  EXPECT_EQ(Raw(actions_->deletions[0].ids), std::vector<std::string>{"STEP"});

  // Only reusable ones: nothing to delete.
  EXPECT_FALSE(repo_->DeleteStepActions(kWorkspace, {ID("REUSABLE")}));
  // Still the single deletion from before, so the second call added none.
  EXPECT_EQ(actions_->deletions.size(), 1u);

  // A failure of the action store comes back with its text unchanged.
  actions_->delete_failure = common::Failure::New("unable to delete actions");
  EXPECT_EQ(repo_->DeleteStepActions(kWorkspace, {ID("STEP")}).Text(), "unable to delete actions");
}

// An endpoint can be linked to a step once. Refusals are ordinary validation errors, while a
// failing statement is an internal error that is also logged.
TEST_F(StepStoreTest, AssignEndpointID) {
  const ID step = Stored(kWorkspace, kScenario, "s");
  const ID gone = Stored(kWorkspace, kScenario, "gone");
  SoftDelete(gone);
  EXPECT_FALSE(repo_->AssignEndpointID(kWorkspace, step, ID("70")));

  // One message covers the different reasons: the step already has endpoint 70, it is in another
  // workspace, or it is soft-deleted.
  const WantError refused_step{"request '" + step.String() + "' does not exist or already has another endpoint assigned to it",
                               common::ErrorScopeValidation, common::ErrorTypeOperationNotAllowed, true};
  ExpectError(repo_->AssignEndpointID(kWorkspace, step, ID("71")), refused_step);
  ExpectError(repo_->AssignEndpointID(ID("2"), step, ID("71")), refused_step);
  ExpectError(repo_->AssignEndpointID(kWorkspace, gone, ID("71")),
              {"request '" + gone.String() + "' does not exist or already has another endpoint assigned to it",
               common::ErrorScopeValidation, common::ErrorTypeOperationNotAllowed, true});
  // The refused calls left the first link in place and wrote nothing to the log.
  auto endpoint = test_db_->Db().Query("SELECT endpoint_id FROM requests WHERE id = " + step.Raw(), {});
  ASSERT_TRUE(endpoint);
  EXPECT_EQ(*endpoint->At(0, 0), "70");
  EXPECT_TRUE(logs_->Events().empty());

  // Renaming the column makes the statement itself fail, which is a different path from an update
  // that matches no row.
  test_db_->Run("ALTER TABLE requests RENAME COLUMN endpoint_id TO endpoint");
  ExpectError(repo_->AssignEndpointID(kWorkspace, step, ID("72")),
              {"unable to assign endpoint '" + ID("72").String() + "' to request '" + step.String() + "'",
               common::ErrorScopeInternal, common::ErrorTypeInternalServerError, true});
  // The database's own error goes into the "error" field of the log entry, while the caller gets a
  // general message with the two ids.
  const auto events = logs_->Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, core::logger::Level::kError);
  EXPECT_EQ(events[0].message, "unable to assign endpoint to request.");
  // Reading a missing key from this map gives an empty string, so the last check also fails when
  // the "error" field is absent.
  std::map<std::string, std::string> fields;
  for (const auto& field : events[0].fields) fields[field.key] = field.value;
  EXPECT_EQ(fields["workspaceId"], kWorkspace.String());
  EXPECT_EQ(fields["stepId"], step.String());
  EXPECT_EQ(fields["endpointId"], ID("72").String());
  EXPECT_FALSE(fields["error"].empty());
}

// UpsertMany splits the list into updates and inserts, and soft-deletes the scenario's rows that
// the list leaves out.
TEST_F(StepStoreTest, UpsertManyPartitionsAndIndexes) {
  const ID q = Stored(kWorkspace, kScenario, "old q");
  Stored(kWorkspace, kScenario, "dropped");
  Stored(ID("2"), kScenario, "other workspace");
  // P has no id and R has "0", so both are inserted; Q carries the id of a stored row and is
  // updated.
  StepInputs steps{Input("P"), Input("Q", q), Input("R", ID("0"))};
  auto written = Upsert(steps);
  ASSERT_TRUE(written) << written.error().Text();
  // Updated rows come first and inserted ones after them, so the result does not follow the input
  // order P, Q, R. Code that pairs results with inputs has to allow for this.
  EXPECT_EQ(Captions(*written), (std::vector<std::string>{"Q", "P", "R"}));
  EXPECT_EQ((*written)[0]->ID, q);
  // Default indexes are counted within each part, not over the whole list: Q is 0 among the
  // updates, P and R are 0 and 1 among the inserts.
  EXPECT_EQ((*written)[0]->ScenarioStepID, 0);
  EXPECT_EQ((*written)[1]->ScenarioStepID, 0);
  EXPECT_EQ((*written)[2]->ScenarioStepID, 1);
  EXPECT_FALSE((*written)[1]->ID.IsZero());
  EXPECT_FALSE((*written)[2]->ID.IsZero());
  EXPECT_NE((*written)[1]->ID, (*written)[2]->ID);
  // "dropped" was not in the list and is gone. The row in workspace 2 has the same scenario id and
  // must stay.
  EXPECT_EQ(LiveCaptions(kWorkspace, kScenario), (std::vector<std::string>{"P", "Q", "R"}));
  EXPECT_EQ(LiveCaptions(ID("2"), kScenario), std::vector<std::string>{"other workspace"});

  // Indexes the caller gives are stored.
  steps = {Input("Q2", q), Input("S")};
  // An index that is set takes the place of the counted one, which would have been 0 for both
  // steps here.
  steps[0]->Index = 7;
  steps[1]->Index = 4;
  written = Upsert(steps);
  ASSERT_TRUE(written) << written.error().Text();
  // Reads the row back, to check what was stored and not just what the call returned.
  auto stored = ToModel(test_db_->Handle()).Of<db::Request>().Where(Cond::Eq("id", pg::Value::ID(q))).SelectOne();
  ASSERT_TRUE(stored) << stored.error().Text();
  EXPECT_EQ(stored->Caption, "Q2");
  EXPECT_EQ(stored->ScenarioStepID, 7);
  EXPECT_EQ((*written)[1]->ScenarioStepID, 4);
}

// Naming a step of another scenario must fail the whole call, or a save could pull that step over.
TEST_F(StepStoreTest, UpsertManyRefusesStepsOfAnotherScenario) {
  Stored(kWorkspace, kScenario, "mine");
  const ID theirs = Stored(kWorkspace, ID("11"), "theirs");
  // The fake does not look at the rows; it is told which check to fail and with what.
  belongs_->Fail("StepsBelongsToScenario", common::Failure::New("step(s) '" + theirs.String() +
                                                                "' do not belong to the scenario '" +
                                                                kScenario.String() + "'"));
  // The valid new step in the same list is not stored either, and "mine", which the list omits, is
  // not deleted.
  auto written = Upsert({Input("new"), Input("moved", theirs)});
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().Is(ErrXStepRepo()));
  EXPECT_NE(written.error().Text().find("do not belong to the scenario"), std::string::npos) << written.error().Text();
  EXPECT_EQ(LiveCaptions(kWorkspace, kScenario), std::vector<std::string>{"mine"});
  EXPECT_EQ(LiveCaptions(kWorkspace, ID("11")), std::vector<std::string>{"theirs"});
}

// Follows actions through one save: KEPT stays, DROPPED is deleted, and two new ones are created,
// one on a stored step and one on a step that is itself new.
TEST_F(StepStoreTest, UpsertManyKeepsActionsInLine) {
  const ID q = Stored(kWorkspace, kScenario, "q", "{}", "{KEPT,DROPPED}");
  auto step = Input("q", q);
  WithActions(*step, {Action(ID("KEPT")), Action()});
  auto fresh = Input("new");
  WithActions(*fresh, {Action()});
  auto written = Upsert({step, fresh});
  ASSERT_TRUE(written) << written.error().Text();

  // The checks of the listed actions: only the identified step.
  ASSERT_FALSE(belongs_->Calls().empty());
  // The check of listed actions comes first, and it covers q alone: the fresh step has no id yet
  // and so cannot own stored actions.
  EXPECT_EQ(belongs_->Calls()[0].check, "ActionsBelongToSteps");
  EXPECT_EQ(belongs_->Calls()[0].ids, std::vector<ID>{q});

  // The new id and the owner ids are written into the caller's own action objects. A ULID has 26
  // characters.
  const auto& new_action = (*step->Actions)[1];
  ASSERT_TRUE(new_action->ID);
  EXPECT_EQ(new_action->ID->Raw().size(), 26u);
  EXPECT_TRUE(new_action->IsNewAction);
  EXPECT_FALSE((*step->Actions)[0]->IsNewAction);
  EXPECT_EQ((*step->Actions)[0]->StepID, q);
  EXPECT_EQ(new_action->StepID, q);
  EXPECT_EQ(new_action->ScenarioID, kScenario);
  EXPECT_EQ(new_action->WorkspaceID, kWorkspace);
  // The row's list follows the order of the step's actions, which leaves DROPPED out.
  EXPECT_EQ(*(*written)[0]->ActionIDs, (std::vector<ID>{ID("KEPT"), *new_action->ID}));
  // This owner id exists only after the insert, so the action has to be completed after its step
  // is written.
  EXPECT_EQ((*fresh->Actions)[0]->StepID, (*written)[1]->ID);

  // The actions of both steps go to the action store in one call, in step order.
  ASSERT_EQ(actions_->upserts.size(), 1u);
  std::vector<ID> upserted;
  for (const auto& action : actions_->upserts[0]) upserted.push_back(*action.ID);
  EXPECT_EQ(upserted, (std::vector<ID>{ID("KEPT"), *new_action->ID, *(*fresh->Actions)[0]->ID}));
  // What is deleted is the difference between the stored ids {KEPT, DROPPED} and those now listed.
  ASSERT_EQ(actions_->deletions.size(), 1u);
  EXPECT_EQ(Raw(actions_->deletions[0].ids), std::vector<std::string>{"DROPPED"});

  auto stored = ToModel(test_db_->Handle()).Of<db::Request>().Where(Cond::Eq("id", pg::Value::ID(q))).SelectOne();
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored->ActionIDs, (std::vector<ID>{ID("KEPT"), *new_action->ID}));
}

// Actions live outside the transaction and a rollback would not undo changes to them, so the
// ownership check has to come before any of them is written.
TEST_F(StepStoreTest, UpsertManyRefusesForeignActionsBeforeWriting) {
  const ID q = Stored(kWorkspace, kScenario, "q", "{}", "{A}");
  belongs_->Fail("ActionsBelongToSteps", common::Failure::New("actions do not belong to the steps"));
  auto step = Input("changed", q);
  WithActions(*step, {Action(ID("OTHER"))});
  auto written = Upsert({step});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().Text(), "actions do not belong to the steps");
  EXPECT_EQ(LiveCaptions(kWorkspace, kScenario), std::vector<std::string>{"q"});
  EXPECT_TRUE(actions_->upserts.empty());
  EXPECT_TRUE(actions_->deletions.empty());
}

// An empty list is a valid request to clear the scenario. The deletion of actions waits for the
// commit, since a rollback brings the rows back and they would then point to deleted actions.
TEST_F(StepStoreTest, EmptyListDeletesTheScenarioStepsAndTheirActionsAfterCommit) {
  Stored(kWorkspace, kScenario, "a", "{}", "{X,Y}");
  Stored(kWorkspace, kScenario, "b", "{}", "{Y,Z}");
  Stored(ID("2"), ID("12"), "elsewhere", "{}", "{W}");

  // Rolled back: the rows stay and no action is deleted.
  auto rolled_back = Upsert({}, /*commit=*/false);
  ASSERT_TRUE(rolled_back) << rolled_back.error().Text();
  EXPECT_EQ(LiveCaptions(kWorkspace, kScenario), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(actions_->deletions.empty());

  auto written = Upsert({});
  ASSERT_TRUE(written) << written.error().Text();
  EXPECT_TRUE(written->empty());
  EXPECT_TRUE(LiveCaptions(kWorkspace, kScenario).empty());
  EXPECT_EQ(LiveCaptions(ID("2"), ID("12")), std::vector<std::string>{"elsewhere"});
  EXPECT_TRUE(actions_->upserts.empty());
  ASSERT_EQ(actions_->deletions.size(), 1u);
  EXPECT_EQ(actions_->deletions[0].workspace_id, kWorkspace);
  // Y is listed by both rows but is deleted once: {X, Y} and {Y, Z} give X, Y, Z. W belongs to
  // another scenario and is left alone.
  EXPECT_EQ(Raw(actions_->deletions[0].ids), (std::vector<std::string>{"X", "Y", "Z"}));
}

// Once the commit is done the rows cannot be brought back, so a failing deletion does not turn the
// result into an error; it is logged with what is needed to find the leftover actions.
TEST_F(StepStoreTest, AFailedDeletionAfterCommitIsLogged) {
  Stored(kWorkspace, kScenario, "a", "{}", std::string("{") + kUlid + "}");
  actions_->delete_failure = common::Failure::New("dynamo is down");
  auto written = Upsert({});
  ASSERT_TRUE(written) << written.error().Text();
  EXPECT_TRUE(LiveCaptions(kWorkspace, kScenario).empty());
  const auto events = logs_->Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, core::logger::Level::kError);
  std::map<std::string, std::string> fields;
  for (const auto& field : events[0].fields) fields[field.key] = field.value;
  EXPECT_EQ(fields["scenarioId"], kScenario.String());
  EXPECT_EQ(fields["actionIds"], kUlid);
  EXPECT_EQ(fields["error"], "dynamo is down");
}

// The list is checked for null entries, in steps and in their actions, before ids are given out or
// ownership is checked. Otherwise a refused call could leave the caller's objects half changed.
TEST_F(StepStoreTest, MissingEntriesAreRefusedBeforeAnything) {
  auto step = Input("s");
  WithActions(*step, {Action(), nullptr});
  struct Case {
    StepInputs steps;
    const char* field;
  };
  // The message gives the zero-based path of the null entry. In the second case a good action
  // precedes it, which would have received an id if the check ran along with the numbering.
  const Case kCases[] = {{{Input("a"), nullptr}, "steps[1]"}, {{step}, "steps[0].Actions[1]"}};
  for (const Case& c : kCases) {
    auto written = Upsert(c.steps);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().Is(common::ErrNilPointer));
    EXPECT_NE(written.error().Text().find(std::string("provided for ") + c.field), std::string::npos)
        << written.error().Text();
  }
  EXPECT_FALSE((*step->Actions)[0]->ID);  // nothing was given out
  EXPECT_TRUE(belongs_->Calls().empty());
}

// Guards against work that grows with the number of steps: five updates and five inserts, each
// with an action, must not cost a statement apiece.
TEST_F(StepStoreTest, StatementBudget) {
  StepInputs steps;
  for (int i = 0; i < 5; ++i) steps.push_back(Input("old", Stored(kWorkspace, kScenario, "old")));
  for (int i = 0; i < 5; ++i) steps.push_back(Input("new"));
  for (const auto& step : steps) WithActions(*step, {Action()});
  // Taken after the rows are stored, as those inserts would count too.
  const std::int64_t before = test_db_->Db().StatementCount();
  auto written = Upsert(steps);
  ASSERT_TRUE(written) << written.error().Text();
  EXPECT_EQ(written->size(), 10u);
  // The read of the scenario's actions, one update, one soft delete, one insert.
  EXPECT_LE(test_db_->Db().StatementCount() - before, 4);
  // Two reads for ten steps, so globals and templates are not read per step.
  EXPECT_EQ(globals_->reads, 2);
  EXPECT_EQ(templates_->reads, 2);
  EXPECT_EQ(actions_->upserts.size(), 1u);
  EXPECT_EQ(actions_->upserts[0].size(), 10u);
}

// A validation that names an environment of another workspace stops the save, and the error is one
// that may be shown to the user.
TEST_F(StepStoreTest, ForeignEnvironmentIsAnExposedValidationError) {
  belongs_->Fail("EnvironmentsBelongsToWorkspace", common::Failure::New("environment(s) '9' do not belong"));
  auto step = Input("s");
  auto validation = std::make_shared<types::HTTPResponseValidationInput>();
  validation->EnvironmentID = ID("9");
  auto none = std::make_shared<types::HTTPResponseValidationInput>();
  // "0" stands for no environment and must not be sent to the check, which at the end is seen to
  // have received 9 alone.
  none->EnvironmentID = ID("0");
  step->Validations = std::vector<std::shared_ptr<types::HTTPResponseValidationInput>>{none, validation};
  auto written = Upsert({step});
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().Is(ErrXStepRepoAddMany()));
  // The result is a compound error, so its parts are searched for the typed one. The flag keeps
  // the test from passing when there is no such part and the checks in the loop never run.
  bool found = false;
  for (const common::Failure& part : written.error().As<common::Err>()->Elements()) {
    auto error = part.As<common::Error>();
    if (error == nullptr) continue;
    found = true;
    EXPECT_EQ(error->type(), common::ErrorTypeValidationEntityNotFound);
    EXPECT_EQ(error->scope(), common::ErrorScopeValidation);
    EXPECT_TRUE(error->IsExposed());
    EXPECT_EQ(error->level(), common::ErrorLevelInfo);
    EXPECT_EQ(error->message(), "environment(s) '9' do not belong");
  }
  EXPECT_TRUE(found) << written.error().Text();
  const auto& calls = belongs_->Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().ids, std::vector<ID>{ID("9")});
  EXPECT_TRUE(LiveCaptions(kWorkspace, kScenario).empty());
}

// These helpers are static and need neither the fixture nor a database.
TEST(StepStoreHelpers, ActionStepIDAndFreshIdentifiers) {
  auto a = std::make_shared<db::Request>();
  a->ID = ID("1");
  a->ActionIDs = std::vector<ID>{ID("X")};
  auto b = std::make_shared<db::Request>();
  b->ID = ID("2");
  b->ActionIDs = std::vector<ID>{ID("Y"), ID("X")};
  // When two rows list the same action, the first row in order wins: X is in both and gives step
  // 1, while Y is in the second row and gives step 2.
  EXPECT_EQ(*PostgresStepRepo::getActionStepID({a, b}, ID("X")), ID("1"));
  EXPECT_EQ(*PostgresStepRepo::getActionStepID({a, b}, ID("Y")), ID("2"));
  ExpectError(PostgresStepRepo::getActionStepID({a, b}, ID(kUlid)).error(),
              {std::string("could not find step id for action `") + kUlid + "`", common::ErrorScopeInternal,
               common::ErrorTypeInternalServerError, false});

  auto step = Input("s");
  WithActions(*step, {Action(ID("KEEP")), Action()});
  // With false, ids are given just to actions that lack one, and the returned list holds those new
  // ids: one here, as KEEP stays. A step without an action list is passed over.
  EXPECT_EQ(PostgresStepRepo::patchActionIDs({Input("none"), step}, false).size(), 1u);
  EXPECT_EQ((*step->Actions)[0]->ID->Raw(), "KEEP");
  // With true, each action gets a fresh id and counts as new, even those that had one, so both ids
  // come back and KEEP is replaced.
  const auto given = PostgresStepRepo::patchActionIDs({step}, true);
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(*(*step->Actions)[0]->ID, given[0]);
  EXPECT_TRUE((*step->Actions)[0]->IsNewAction);
  EXPECT_TRUE(PostgresStepRepo::patchActionIDs({}, true).empty());
}

// Enough steps that their values pass the parameter limit of one statement
// (checked below against the statements one step costs), kept small enough for the sanitizer build.
TEST_F(StepStoreTest, ThousandsOfStepsPastOneStatementsLimitAreStoredAndReadBack) {
  // PostgreSQL takes at most 65535 parameters in one statement. With 12000 steps, six bound values
  // per step make 72000, so the insert has to be split.
  constexpr int kSteps = 12000;
  // The cost of a save with one step is the baseline. The later save must take at least one
  // statement more, or the split was not exercised.
  std::int64_t sent = test_db_->Db().StatementCount();
  auto one = Upsert({Input("one")});
  ASSERT_TRUE(one) << one.error().Text();
  const std::int64_t for_one = test_db_->Db().StatementCount() - sent;
  StepInputs steps;
  steps.reserve(kSteps);
  for (int i = 0; i < kSteps; ++i) steps.push_back(Input(("step " + std::to_string(i)).c_str()));
  sent = test_db_->Db().StatementCount();
  auto written = Upsert(steps);
  ASSERT_TRUE(written) << written.error().Text();
  EXPECT_GE(test_db_->Db().StatementCount() - sent, for_one + 1) << "the insert went in one statement";
  ASSERT_EQ(written->size(), static_cast<std::size_t>(kSteps));
  // Order and indexes must run on across the split: a count restarted in the second statement
  // would show up here.
  for (int i = 0; i < kSteps; ++i) {
    ASSERT_EQ((*written)[static_cast<std::size_t>(i)]->Caption, "step " + std::to_string(i));
    ASSERT_EQ((*written)[static_cast<std::size_t>(i)]->ScenarioStepID, i);
  }
  const StepByParamsInput params{kWorkspace, kScenario, {}};
  auto read = repo_->ByParams(&params);
  ASSERT_TRUE(read) << read.error().Text();
  ASSERT_EQ(read->size(), static_cast<std::size_t>(kSteps));
  // A set shows that the captions are distinct, so no part was stored twice in place of another.
  std::set<std::string> captions;
  for (const auto& row : *read) captions.insert(row->Caption);
  EXPECT_EQ(captions.size(), static_cast<std::size_t>(kSteps));
  EXPECT_EQ(captions.count("step " + std::to_string(kSteps - 1)), 1u);

  // Written again as they were read: one many-row update of every step.
  StepInputs again;
  // The returned rows supply the ids, which sends all of these steps down the update path.
  for (const auto& row : *written) again.push_back(Input(("again " + row->Caption).c_str(), row->ID));
  auto rewritten = Upsert(again);
  ASSERT_TRUE(rewritten) << rewritten.error().Text();
  const std::vector<std::string> live = LiveCaptions(kWorkspace, kScenario);
  ASSERT_EQ(live.size(), static_cast<std::size_t>(kSteps));
  // The captions are sorted as text, and "again step 0" is the smallest of the rewritten ones.
  EXPECT_EQ(live.front(), "again step 0");
}

}  // namespace
}  // namespace corvantis::db::repos
