// The scenario store on the database: listing, model conversion, adding, changing, deleting and
// signing the files of scenarios, with the real step store.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/err.hpp"
#include "common/error.hpp"
#include "common/validators.hpp"
#include "db/db-content.hpp"
#include "db/query.hpp"
#include "db/repos/scenario.hpp"
#include "db/repos/step-fixtures.hpp"
#include "support/fake-belongs-to.hpp"
#include "support/pg.hpp"
#include "support/recording-logger.hpp"
#include "support/scrambler.hpp"

namespace corvantis::db::repos {
namespace {

using types::ID;

// An object store that keeps nothing: it lists the keys a test sets and records every call.
class FakeS3 final : public XS3Repo {
 public:
  // The call is written down before the set failure is returned, so a failing deletion still shows
  // in `deletions`. Bucket and files become one text: bucket "b" with files "x" and "y" gives "b
  // x,y". A default `Failure` counts as success.
  common::Failure Delete(const std::string& bucket, const std::vector<std::string>& files) override {
    deletions.push_back(bucket + " " + Joined(files));
    return delete_failure;
  }
  common::Result<std::string> Get(const std::string&, const std::string&) override {
    return common::Failure::New("not used");
  }
  common::Result<std::string> GetPreSignedPutUrl(const std::string&, const std::string&) override {
    return common::Failure::New("not used");
  }
  common::Result<std::string> GetPreSignedUrl(const std::string& bucket, const std::string& key) override {
    signed_keys.push_back(key);
    // Bucket and key are joined with nothing between them, so a well-formed address needs a key
    // that starts with a slash. The signing test expects such a key, "/workspaces/...".
    return "https://signed/" + bucket + key;
  }
  common::Result<std::vector<std::string>> List(const std::string& bucket, const std::string& path) override {
    // Recorded ahead of the failure check, so a refused listing is visible too. The answer is
    // `keys` whatever the path, which is why the tests compare the recorded path itself to know
    // what the store asked for.
    listings.push_back(bucket + " " + path);
    if (list_failure) return list_failure;
    return keys;
  }
  common::Failure Store(const std::string&, const std::string&, std::istream&) override {
    return common::Failure::New("not used");
  }
  common::Result<std::unique_ptr<platform::aws::BodyStream>> Stream(const std::string&, const std::string&) override {
    return common::Failure::New("not used");
  }

  static std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    // The comma goes in once `out` holds text: {"a", "b"} gives "a,b". An empty first item leaves
    // no trace, so {"", "b"} gives just "b".
    for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
    return out;
  }

  std::vector<std::string> keys;
  std::vector<std::string> listings, deletions, signed_keys;
  common::Failure list_failure, delete_failure;
};

const ID kWorkspace("3");
const ID kUser("7");
// 2024-06-15 12:30:45.123 UTC.
const types::Time kNow = types::Time::FromUnix(1718454645, 123000000);
// The creation time in microseconds, cut to whole milliseconds: (1718454645 * 1000 + 123) * 1000.
// The store is expected to give this number to a scenario that comes without one.
constexpr std::int64_t kNowSortNumber = 1718454645123000;

std::shared_ptr<types::HTTPRequestInput> Step(const char* method, const char* title = "a step") {
  auto input = std::make_shared<types::HTTPRequestInput>();
  input->Title = title;
  // The method is passed on exactly as written, so a test can hand in "patch" in lower case and
  // see how the store classes it.
  input->Method = types::HTTPRequestMethod(method);
  input->Type = types::HTTPRequestType::NONE;
  input->URL = "https://example.com";
  return input;
}

// A scenario of one step that carries one action, so that storing it reaches the action store.
types::ScenarioInput WithOneAction(const char* title) {
  types::ScenarioInput input;
  input.Title = title;
  input.Steps.emplace().push_back(Step("GET"));
  // `emplace()` makes the optional list present and empty and returns it, so the push goes into
  // the new list. An absent list and a present empty one mean different things to the store, as
  // the update tests show.
  input.Steps->front()->Actions.emplace().push_back(std::make_shared<types::ActionInput>());
  input.Steps->front()->Actions->front()->Name = "an action";
  input.Steps->front()->Actions->front()->Type = types::ActionType::REF;
  return input;
}

std::vector<std::string> Raw(const std::vector<ID>& ids) {
  std::vector<std::string> out;
  for (const ID& id : ids) out.push_back(id.Raw());
  return out;
}

class ScenarioStoreTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    testing::WithTestScrambler::SetUp();
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    std::shared_ptr<common::XValidator> validator(common::NewValidator());
    // The step store has to exist before the scenario store, which takes it as an argument. Both
    // get the same `actions_` and `belongs_`, so one setting on these reaches scenario and step
    // work alike.
    steps_ = NewStepRepo(test_db_->Handle(), templates_, globals_, validator, belongs_, actions_,
                         std::make_shared<AuthenticationRepo>(), logs_);
    // The fixed clock makes sort numbers predictable. The last argument, "test", comes back in the
    // bucket name "corvantis-disk.test" that the file tests expect.
    repo_ = NewScenarioRepo(test_db_->Handle(), steps_, validator, belongs_, actions_, s3_,
                            std::make_shared<AuthenticationRepo>(), std::make_shared<common::FixedClock>(kNow), "test");
  }

  // A stored scenario of `workspace`; its identifier.
  ID Stored(const ID& workspace, const std::string& folder_id = "NULL", const std::string& folder_ids = "{}",
            const std::string& extra_columns = "", const std::string& extra_values = "") {
    // `folder_id`, `extra_columns` and `extra_values` are pasted into the statement, so they must
    // be SQL text: the extras start with a comma, match each other in number and bring their own
    // quotes. `folder_ids` travels as a parameter in array notation, such as "{5,9}". The row
    // bypasses the store and its checks, so a test can build states that `Add` would not produce.
    auto rows = test_db_->Db().Query("INSERT INTO scenarios (workspace_id, title, folder_id, folder_ids" +
                                         extra_columns + ") VALUES ($1, 'stored', " + folder_id + ", $2::bigint[]" +
                                         extra_values + ") RETURNING id",
                                     {pg::Value::ID(workspace), pg::Value::Text(folder_ids)});
    // `EXPECT_` is used because the fatal `ASSERT_` macros work only in functions that return
    // void. A failed insert therefore marks the test as failed and hands back an empty identifier.
    EXPECT_TRUE(rows) << rows.error().Text();
    return rows ? ID(*rows->At(0, 0)) : ID();
  }
  // One value of the database, as text ("NULL" for none).
  std::string Value(const std::string& sql) {
    auto rows = test_db_->Db().Query(sql, {});
    EXPECT_TRUE(rows) << rows.error().Text();
    // Keeps "no row matched" apart from "the column is NULL", which would otherwise look alike in
    // an expectation. Just the first column of the first row is read.
    if (!rows || rows->Size() == 0) return "<no row>";
    return rows->At(0, 0).value_or("NULL");
  }
  std::string Column(const ID& scenario, const std::string& column) {
    // Has no condition on `deleted_at`, so it can also read a scenario that is marked as deleted.
    // `column` is pasted in as SQL.
    return Value("SELECT " + column + " FROM scenarios WHERE id = " + scenario.Raw());
  }
  // Counts over the whole table, not for one workspace or scenario. An exact expectation must
  // therefore include each live row the test has put in, foreign ones too.
  std::int64_t LiveScenarios() { return std::stoll(Value("SELECT count(*) FROM scenarios WHERE deleted_at IS NULL")); }
  std::int64_t LiveSteps() { return std::stoll(Value("SELECT count(*) FROM requests WHERE deleted_at IS NULL")); }

  std::vector<std::string> Listed(const ScenariosByParamsInput& input) {
    auto rows = repo_->ByParams(&input);
    EXPECT_TRUE(rows) << rows.error().Text();
    std::vector<std::string> ids;
    if (rows) {
      for (const db::Scenario& row : *rows) ids.push_back(row.ID.Raw());
    }
    // Sorted as text, so "10" comes before "9". The expected lists go through the same sort, which
    // makes the comparison independent of the order the store returns.
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  std::unique_ptr<testing::TestDatabase> test_db_;
  std::shared_ptr<FakeTemplates> templates_ = std::make_shared<FakeTemplates>();
  std::shared_ptr<FakeGlobals> globals_ = std::make_shared<FakeGlobals>();
  std::shared_ptr<testing::FakeBelongsToRepo> belongs_ = std::make_shared<testing::FakeBelongsToRepo>();
  std::shared_ptr<FakeActions> actions_ = std::make_shared<FakeActions>();
  std::shared_ptr<FakeS3> s3_ = std::make_shared<FakeS3>();
  std::shared_ptr<testing::RecordingLoggerFactory> logs_ = std::make_shared<testing::RecordingLoggerFactory>();
  std::shared_ptr<XStepRepo> steps_;
  std::shared_ptr<PostgresScenarioRepo> repo_;
};

// The wanted folders are compared with the whole folder list, not just the first folder. Asking
// for 12 and 9 finds the scenario in {12} and the one in {5,9}, but not the one in {5}. Scenarios
// without a folder match whenever a folder list is given, even an empty one.
TEST_F(ScenarioStoreTest, ByParamsFolderCondition) {
  const std::string first_a = Stored(kWorkspace, "12", "{12}").Raw();
  const std::string lists_b = Stored(kWorkspace, "5", "{5,9}").Raw();
  const std::string other = Stored(kWorkspace, "5", "{5}").Raw();
  const std::string loose = Stored(kWorkspace).Raw();
  const std::string foreign = Stored(ID("4"), "12", "{12}").Raw();
  const std::string foreign_loose = Stored(ID("4")).Raw();
  // A deleted scenario without a folder in the asked workspace. It would turn up in several of the
  // results below if the listing forgot to leave out deleted rows.
  test_db_->Run("UPDATE scenarios SET deleted_at = now() WHERE id = " + Stored(kWorkspace).Raw());

  struct Case {
    const char* reason;
    ScenariosByParamsInput input;
    std::vector<std::string> want;
  };
  // An absent folder list lifts the folder condition, while a present empty one leaves just the
  // scenarios without a folder. Workspace "0" and an empty identifier also count as no condition,
  // which is why that case sees the scenarios of workspace 4.
  std::vector<Case> cases = {
      {"two folders", {kWorkspace, ID(), {}, std::vector<ID>{ID("12"), ID("9")}}, {first_a, lists_b, loose}},
      {"present and empty", {kWorkspace, ID(), {}, std::vector<ID>{}}, {loose}},
      {"absent", {kWorkspace, ID(), {}, std::nullopt}, {first_a, lists_b, other, loose}},
      {"workspace 0 and scenario \"\"", {ID("0"), ID(""), {}, std::nullopt},
       {first_a, lists_b, other, loose, foreign, foreign_loose}},
      {"one scenario", {kWorkspace, ID(other), {}, std::nullopt}, {other}},
      {"scenario list", {ID(), ID(), {ID(other), ID(foreign)}, std::nullopt}, {other, foreign}},
  };
  for (Case& c : cases) {
    std::sort(c.want.begin(), c.want.end());
    EXPECT_EQ(Listed(c.input), c.want) << c.reason;
  }
}

TEST_F(ScenarioStoreTest, RowsListTheirFirstFolderAndShowTheCreationTimeForSortNumberZero) {
  // A row whose `folder_id` is set while its list is empty. Reading it must give the list {12}, so
  // that callers can rely on `FolderIDs` alone.
  const ID scenario = Stored(kWorkspace, "12", "{}", ", sort_number, created_at",
                             ", 0, '2024-03-01 12:00:00.250600+00'");
  const ID listed = Stored(kWorkspace, "12", "{9,12}", ", sort_number", ", 5");
  auto rows = repo_->ByScenarioIDs({scenario, listed});
  ASSERT_TRUE(rows) << rows.error().Text();
  ASSERT_EQ(rows->size(), 2u);
  for (const db::Scenario& row : *rows) {
    if (row.ID == scenario) {
      EXPECT_EQ(Raw(row.FolderIDs.value_or(std::vector<ID>{})), std::vector<std::string>{"12"});
      // The creation time stands in for the stored zero: 12:00:00.250600 on that day is 1709294400
      // seconds and 250 whole milliseconds. The last 600 microseconds are dropped, which gives
      // 1709294400250 * 1000.
      EXPECT_EQ(row.SortNumber, 1709294400250000);
    } else {
      EXPECT_EQ(Raw(row.FolderIDs.value_or(std::vector<ID>{})), (std::vector<std::string>{"9", "12"}));
      EXPECT_EQ(row.SortNumber, 5);
    }
  }
  // The replacement happens on reading; the stored zero is left as it was.
  EXPECT_EQ(Column(scenario, "sort_number"), "0");
}

TEST_F(ScenarioStoreTest, ByParamsWithoutInput) {
  auto rows = repo_->ByParams(nullptr);
  ASSERT_FALSE(rows);
  // Markers are joined by "\r\n" with the outermost first: the store, the operation, the kind of
  // error, then the message. These tests compare the full text, so a changed or reordered marker
  // breaks them.
  EXPECT_EQ(rows.error().Text(),
            "XScenarioRepo\r\nErrXScenarioRepoByParams\r\nErrNilPointer\r\nunexpected `nil` pointer was provided for input");
}

TEST_F(ScenarioStoreTest, ToModelMethod) {
  struct Case {
    std::optional<std::string> stored;
    const char* want;
  };
  // Absent and empty text both read as NOT_SET. The comparison minds the case, so "get" becomes
  // INVALID rather than GET. MULTI is a valid stored value besides the real HTTP methods.
  for (const Case& c : std::vector<Case>{{std::nullopt, "NOT_SET"}, {"", "NOT_SET"}, {"get", "INVALID"},
                                         {"MULTI", "MULTI"}, {"PATCH", "PATCH"}}) {
    db::Scenario row;
    row.ID = ID("1");
    row.CreatedAt = kNow;
    row.Method = c.stored;
    auto model = repo_->ToModel(row);
    ASSERT_TRUE(model);
    EXPECT_EQ((*model)->Method.String(), c.want) << c.stored.value_or("<absent>");
    // The row was given no sort number, so the model takes it from `CreatedAt`.
    EXPECT_EQ((*model)->SortNumber, kNowSortNumber);
    // The conversion leaves steps and folders absent instead of empty. A caller can thus tell "not
    // loaded" from "has none".
    EXPECT_FALSE((*model)->Steps.has_value());
    EXPECT_FALSE((*model)->Folders.has_value());
  }
}

TEST_F(ScenarioStoreTest, AddAccessEntry) {
  struct Case {
    const char* scope;
    std::string want;
  };
  // The scope decides whose single entry the new scenario gets: the user's for USER, the
  // workspace's for WORKSPACE and also for an empty scope. The entry holds the identifier as
  // `String()` prints it, not the raw number, so access checks must compare the same form.
  for (const Case& c : std::vector<Case>{{"USER", "{USER:" + kUser.String() + ":*}"},
                                         {"WORKSPACE", "{WORKSPACE:" + kWorkspace.String() + ":*}"},
                                         {"", "{WORKSPACE:" + kWorkspace.String() + ":*}"}}) {
    types::ScenarioInput input;
    input.Title = "scoped";
    input.Scope = types::ScenarioScope(c.scope);
    auto row = repo_->Add(kWorkspace, kUser, &input);
    ASSERT_TRUE(row) << row.error().Text();
    EXPECT_EQ(Column(row->ID, "acl"), c.want) << c.scope;
  }
}

TEST_F(ScenarioStoreTest, AddFoldersMethodAndSortNumber) {
  types::ScenarioInput input;
  input.Title = "added";
  input.RefID = "ref-1";
  input.FolderIds = std::vector<ID>{ID("12"), ID("9")};
  auto row = repo_->Add(kWorkspace, kUser, &input);
  ASSERT_TRUE(row) << row.error().Text();
  EXPECT_EQ(Column(row->ID, "folder_ids"), "{12,9}");
  // The first of the given folders is also kept alone in `folder_id`. The order 12, 9 therefore
  // matters and must not be sorted on the way in.
  EXPECT_EQ(Column(row->ID, "folder_id"), "12");
  EXPECT_EQ(Column(row->ID, "import_reference_id"), "ref-1");
  EXPECT_EQ(Column(row->ID, "method"), "NOT_SET");
  EXPECT_EQ(Column(row->ID, "sort_number"), std::to_string(kNowSortNumber));
  EXPECT_FALSE(row->CreatedAt.IsZero());

  // The same input is added a second time without folders. Its import reference is unchanged, so
  // this also shows that two scenarios may share one reference.
  input.FolderIds.reset();
  row = repo_->Add(kWorkspace, kUser, &input);
  ASSERT_TRUE(row) << row.error().Text();
  EXPECT_EQ(Column(row->ID, "folder_id"), "NULL");
  EXPECT_EQ(Column(row->ID, "folder_ids"), "{}");

  struct MethodCase {
    std::vector<const char*> methods;
    const char* want;
  };
  // More than one step makes the method MULTI, and a single step passes on its own method. An
  // unknown spelling such as "patch" is stored as INVALID and does not make the add fail.
  for (const MethodCase& c : std::vector<MethodCase>{
           {{"GET", "POST", "PUT"}, "MULTI"}, {{"PATCH"}, "PATCH"}, {{"patch"}, "INVALID"}}) {
    types::ScenarioInput with_steps;
    with_steps.Title = "stepped";
    with_steps.Steps.emplace();
    for (const char* method : c.methods) with_steps.Steps->push_back(Step(method));
    auto added = repo_->Add(kWorkspace, kUser, &with_steps);
    ASSERT_TRUE(added) << added.error().Text();
    EXPECT_EQ(Column(added->ID, "method"), c.want);
    EXPECT_EQ(Value("SELECT count(*) FROM requests WHERE scenario_id = " + added->ID.Raw()),
              std::to_string(c.methods.size()));
  }

  // A given zero differs from an absent number: it is stored as zero, whereas an absent one is
  // filled from the clock.
  for (std::int64_t given : {5, 0}) {
    types::ScenarioInput sorted;
    sorted.Title = "sorted";
    sorted.SortNumber = given;
    auto added = repo_->Add(kWorkspace, kUser, &sorted);
    ASSERT_TRUE(added) << added.error().Text();
    EXPECT_EQ(Column(added->ID, "sort_number"), std::to_string(given));
    if (given == 0) {
      // For a stored zero the returned record already shows the number derived from its creation
      // time, as a later read would. The expectation is worked out from the record's own
      // `CreatedAt`, in whole milliseconds times 1000.
      EXPECT_EQ(added->SortNumber, (added->CreatedAt.Unix() * 1000 + added->CreatedAt.Nanosecond() / 1000000) * 1000);
    } else {
      EXPECT_EQ(added->SortNumber, given);
    }
  }
}

TEST_F(ScenarioStoreTest, AddWritesNothingWhenAPartFails) {
  types::ScenarioInput input = WithOneAction("failing");
  // The action store is reached through the scenario's step, so this failure comes from deep
  // inside the add. Neither the scenario nor the step may be left behind.
  actions_->upsert_failure = common::Failure::New("the action store is down");
  auto row = repo_->Add(kWorkspace, kUser, &input);
  ASSERT_FALSE(row);
  EXPECT_NE(row.error().Text().find("the action store is down"), std::string::npos) << row.error().Text();
  EXPECT_EQ(LiveScenarios(), 0);
  EXPECT_EQ(LiveSteps(), 0);

  types::ScenarioInput foreign;
  foreign.Title = "foreign";
  foreign.FolderIds = std::vector<ID>{ID("44")};
  // The action failure set above is still in force, but this scenario has no steps and does not
  // reach it. The exact text below shows that the folder check is what refused the add.
  belongs_->Fail("FoldersBelongsToWorkspace", common::Failure::New("folder 44 is foreign"));
  row = repo_->Add(kWorkspace, kUser, &foreign);
  ASSERT_FALSE(row);
  EXPECT_EQ(row.error().Text(), "XScenarioRepo\r\nErrXScenarioRepoAdd\r\nVALIDATION_ENTITY_NOT_FOUND: folder 44 is foreign");
  EXPECT_EQ(LiveScenarios(), 0);
}

// Every failure of an add carries the operation's markers and the workspace, whichever road the
// scenario's steps take (alone, or in a batch with their rows made beforehand or not).
TEST_F(ScenarioStoreTest, AddFailuresNameTheOperation) {
  // The two ways of adding are wrapped to the same signature so that one table can run them. The
  // wrappers hold references to the fixture and to `batch`, so they must not outlive this test.
  const auto add = [&](const types::ScenarioInput* input) { return repo_->Add(kWorkspace, kUser, input); };
  ScenarioBatch batch;
  const auto in_batch = [&](const types::ScenarioInput* input) {
    return repo_->AddInBatch(kWorkspace, kUser, input, batch);
  };
  types::ScenarioInput failing = WithOneAction("failing");
  types::ScenarioInput failing_unsorted = WithOneAction("failing unsorted");
  failing_unsorted.SortNumber = 0;
  const std::string kMarkers = "XScenarioRepo\r\nErrXScenarioRepoAdd\r\n";
  const std::string kNoInput = kMarkers + "ErrNilPointer\r\nunexpected `nil` pointer was provided for input";
  const std::string kStepsDown = kMarkers + "ErrXStepRepo\r\nthe action store is down";
  struct Case {
    const char* name;
    std::function<common::Result<db::Scenario>(const types::ScenarioInput*)> run;
    const types::ScenarioInput* input;
    std::string want;
  };
  const Case kCases[] = {
      {"no input", add, nullptr, kNoInput},
      {"no input in a batch", in_batch, nullptr, kNoInput},
      {"a failing step alone", add, &failing, kStepsDown},
      {"a failing step in a batch, rows made beforehand", in_batch, &failing, kStepsDown},
      {"a failing step in a batch, sort number zero", in_batch, &failing_unsorted, kStepsDown},
  };
  // Set once for the whole table. The cases without input still expect the nil pointer text, so
  // the input must be checked before any step is handled.
  actions_->upsert_failure = common::Failure::New("the action store is down");
  for (const Case& c : kCases) {
    auto row = c.run(c.input);
    ASSERT_FALSE(row) << c.name;
    EXPECT_EQ(row.error().Text(), c.want) << c.name;
  }
  EXPECT_EQ(LiveScenarios(), 0);

  // A default `db::Handle` has no connection behind it. The add must answer with an error instead
  // of using it, and that text stands alone, without the markers the table above expects.
  auto unconnected = NewScenarioRepo(db::Handle(), steps_, nullptr, belongs_, actions_, s3_,
                                     std::make_shared<AuthenticationRepo>(),
                                     std::make_shared<common::FixedClock>(kNow));
  types::ScenarioInput plain;
  plain.Title = "plain";
  auto row = unconnected->Add(kWorkspace, kUser, &plain);
  ASSERT_FALSE(row);
  EXPECT_EQ(row.error().Text(), "INTERNAL_SERVER_ERROR: no database connection");
}

TEST_F(ScenarioStoreTest, UpdateChangesTheGivenParts) {
  const ID scenario = Stored(kWorkspace, "12", "{12}", ", sort_number, method, acl",
                             ", 4, 'GET', '{WORKSPACE:" + kWorkspace.String() + ":update}'");
  const types::ExecutionContext ctx{kWorkspace, kUser};

  // An update that changes nothing is valid and returns the scenario as stored. Here the access
  // list grants the workspace `update`, which is enough for all the updates in this test.
  types::UpdateScenarioInput nothing;
  auto row = repo_->Update(ctx, scenario, &nothing);
  ASSERT_TRUE(row) << row.error().Text();
  EXPECT_EQ(row->Title, "stored");
  EXPECT_EQ(row->SortNumber, 4);

  types::UpdateScenarioInput title;
  title.Title = "renamed";
  row = repo_->Update(ctx, scenario, &title);
  ASSERT_TRUE(row) << row.error().Text();
  EXPECT_EQ(row->Title, "renamed");
  EXPECT_EQ(row->Method, "GET");
  EXPECT_EQ(Raw(row->FolderIDs.value_or(std::vector<ID>{})), std::vector<std::string>{"12"});
  EXPECT_EQ(Column(scenario, "title"), "renamed");

  types::UpdateScenarioInput steps;
  // Both steps are PUT and the method still becomes MULTI, so it is the number of steps that
  // counts and not how much their methods differ.
  steps.Steps = std::vector<std::shared_ptr<types::HTTPRequestInput>>{Step("PUT", "one"), Step("PUT", "two")};
  row = repo_->Update(ctx, scenario, &steps);
  ASSERT_TRUE(row) << row.error().Text();
  EXPECT_EQ(Column(scenario, "method"), "MULTI");
  // The update numbers the steps from 0 by writing into the caller's own step objects. Reusing one
  // step object in two inputs would therefore carry the index over.
  EXPECT_EQ(steps.Steps->at(0)->Index, 0);
  EXPECT_EQ(steps.Steps->at(1)->Index, 1);
  EXPECT_EQ(LiveSteps(), 2);

  types::UpdateScenarioInput empty;
  // Present but empty lists ask for removal, unlike the absent ones in the title update, which
  // left folders and method alone.
  empty.Steps.emplace();
  empty.FolderIds.emplace();
  // Forgets the folder checks made so far, so that the last expectation speaks about this update
  // alone: an empty folder list needs no check.
  belongs_->ClearCalls();
  row = repo_->Update(ctx, scenario, &empty);
  ASSERT_TRUE(row) << row.error().Text();
  EXPECT_EQ(LiveSteps(), 0) << "the empty list reaches the step store";
  // Removing all steps does not recompute the method, so the value from the two earlier steps
  // stays.
  EXPECT_EQ(Column(scenario, "method"), "MULTI");
  EXPECT_EQ(Column(scenario, "folder_ids"), "{}");
  EXPECT_EQ(Column(scenario, "folder_id"), "NULL");
  EXPECT_TRUE(belongs_->Calls().empty());
}

TEST_F(ScenarioStoreTest, UpdateKeepsLargeFolderIdentifiers) {
  const ID scenario = Stored(kWorkspace);
  types::UpdateScenarioInput input;
  // 3000000000 is above 2147483647, the largest signed 32-bit number. Any narrowing on the way to
  // the array, to `folder_id` or to the folder check would change or reject it.
  input.FolderIds = std::vector<ID>{ID("3000000000"), ID("9")};
  auto row = repo_->Update({kWorkspace, kUser}, scenario, &input);
  ASSERT_TRUE(row) << row.error().Text();
  EXPECT_EQ(Column(scenario, "folder_ids"), "{3000000000,9}");
  EXPECT_EQ(Column(scenario, "folder_id"), "3000000000");
  // One check covers both folders, in the order given. The size is asserted first because the next
  // line reads element 0.
  ASSERT_EQ(belongs_->Calls().size(), 1u);
  EXPECT_EQ(Raw(belongs_->Calls()[0].ids), (std::vector<std::string>{"3000000000", "9"}));
}

TEST_F(ScenarioStoreTest, UpdateFindsOnlyScenariosTheCallerMayChange) {
  const ID foreign = Stored(ID("4"));
  const ID deleted = Stored(kWorkspace);
  test_db_->Run("UPDATE scenarios SET deleted_at = now() WHERE id = " + deleted.Raw());
  const ID private_one = Stored(kWorkspace, "NULL", "{}", ", acl", ", '{USER:99:*}'");
  // A scenario with no access list at all is open to callers of its workspace, unlike
  // `private_one`, whose list names another user.
  const ID open = Stored(kWorkspace, "NULL", "{}", ", acl", ", NULL");
  for (const ID& scenario : {foreign, deleted, private_one}) {
    // The refusal must also hold for an update without changes; otherwise it would hand the row to
    // a caller who may not change it.
    for (bool with_change : {false, true}) {
      types::UpdateScenarioInput input;
      if (with_change) input.Title = "changed";
      auto row = repo_->Update({kWorkspace, kUser}, scenario, &input);
      ASSERT_FALSE(row) << scenario.Raw();
      // The store's marker stands twice because the lookup's failure is wrapped again by the
      // update. Foreign, deleted and private scenarios give the same text, so the caller cannot
      // tell which of them it met.
      EXPECT_EQ(row.error().Text(), "XScenarioRepo\r\nErrXScenarioRepoUpdate\r\nErrUnexpectedError\r\nXScenarioRepo\r\n"
                                    "VALIDATION_ENTITY_NOT_FOUND: scenario '" +
                                        scenario.String() + "' does not exist, or you do not have access to it")
          << scenario.Raw();
      EXPECT_EQ(Column(scenario, "title"), "stored");
    }
  }
  types::UpdateScenarioInput input;
  input.Title = "changed";
  auto row = repo_->Update({kWorkspace, kUser}, open, &input);
  ASSERT_TRUE(row) << row.error().Text();
  EXPECT_EQ(Column(open, "title"), "changed");
}

TEST_F(ScenarioStoreTest, DeleteOfAnUnknownScenario) {
  // The scenario exists, but in workspace 4. To a caller of workspace 3 this reads the same as an
  // identifier that does not exist.
  const ID foreign = Stored(ID("4"));
  common::Failure failure = repo_->Delete(kWorkspace, foreign);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure.Text(), "XScenarioRepo\r\nErrXScenarioRepoDelete\r\nVALIDATION_ENTITY_NOT_FOUND: a scenario with id of `" +
                                foreign.String() + "` does not exist");
  EXPECT_EQ(LiveScenarios(), 1);
  // Neither files nor actions are touched before the scenario is found in the caller's workspace.
  EXPECT_TRUE(s3_->listings.empty());
  EXPECT_TRUE(actions_->deletions.empty());
}

class ScenarioDeleteTest : public ScenarioStoreTest {
 protected:
  // A scenario with two steps, each naming an action bound to it.
  ID WithSteps() {
    types::ScenarioInput input;
    input.Title = "with steps";
    input.Steps.emplace();
    for (const char* title : {"one", "two"}) {
      auto step = Step("GET", title);
      auto action = std::make_shared<types::ActionInput>();
      action->Name = "an action";
      action->Type = types::ActionType::REF;
      step->Actions.emplace().push_back(action);
      input.Steps->push_back(step);
    }
    auto row = repo_->Add(kWorkspace, kUser, &input);
    EXPECT_TRUE(row) << row.error().Text();
    // The action store keeps what the step store gave it.
    if (!actions_->upserts.empty()) {
      // The last recorded upsert holds the actions of both steps, with the step identifiers filled
      // in. Putting them into the fake lets the later deletion find them by their step.
      for (const types::ActionInput& action : actions_->upserts.back()) {
        actions_->Store(action.ID.value_or(ID()).Raw().c_str(), action.StepID.Raw().c_str());
      }
    }
    return row ? row->ID : ID();
  }
};

TEST_F(ScenarioDeleteTest, RemovesRowsThenActionsAndFiles) {
  const ID scenario = WithSteps();
  // The key lies deliberately outside this scenario's path. Seeing it in `deletions` shows that
  // the store removes what the listing returned and does not build names itself.
  s3_->keys = {"workspaces/a/scenarios/b/x.txt"};
  ASSERT_FALSE(repo_->Delete(kWorkspace, scenario));
  EXPECT_EQ(LiveScenarios(), 0);
  EXPECT_EQ(LiveSteps(), 0);
  ASSERT_EQ(actions_->deletions.size(), 1u);
  EXPECT_EQ(actions_->deletions[0].ids.size(), 2u);
  // The listed path ends in a slash. Object stores match by prefix, so without it the files of a
  // scenario whose identifier merely starts with this one would be listed as well.
  EXPECT_EQ(s3_->listings, std::vector<std::string>{"corvantis-disk.test workspaces/" + kWorkspace.String() +
                                                     "/scenarios/" + scenario.String() + "/"});
  EXPECT_EQ(s3_->deletions, std::vector<std::string>{"corvantis-disk.test workspaces/a/scenarios/b/x.txt"});

  const ID no_files = Stored(kWorkspace);
  s3_->keys.clear();
  s3_->deletions.clear();
  ASSERT_FALSE(repo_->Delete(kWorkspace, no_files));
  // With nothing listed, the deletion call is left out altogether instead of being sent with an
  // empty list.
  EXPECT_TRUE(s3_->deletions.empty());
}

TEST_F(ScenarioDeleteTest, AListingFailureRestoresTheRows) {
  const ID scenario = WithSteps();
  // Files are listed while the row changes can still be undone. The failure brings back the
  // scenario and both steps, and the actions have not been touched yet.
  s3_->list_failure = common::Failure::New("listing failed");
  common::Failure failure = repo_->Delete(kWorkspace, scenario);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure.Text(), "listing failed");
  EXPECT_EQ(LiveScenarios(), 1);
  EXPECT_EQ(LiveSteps(), 2);
  EXPECT_TRUE(actions_->deletions.empty());
}

TEST_F(ScenarioDeleteTest, AnActionFailureAfterTheCommitKeepsTheRowsDeleted) {
  const ID scenario = WithSteps();
  s3_->keys = {"k"};
  // Actions go after the commit, when the rows can no longer be restored. The caller gets the
  // error although the scenario is gone, and the files are removed regardless, so one failing
  // clean-up does not hold up the other.
  actions_->delete_failure = common::Failure::New("actions are down");
  common::Failure failure = repo_->Delete(kWorkspace, scenario);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure.Text(), "XScenarioRepo\r\nErrXScenarioRepoDelete\r\nErrUnexpectedError\r\nErrPostgres\r\nactions are down");
  EXPECT_EQ(LiveScenarios(), 0);
  EXPECT_EQ(LiveSteps(), 0);
  EXPECT_EQ(s3_->deletions.size(), 1u) << "the files are still removed";
}

TEST_F(ScenarioStoreTest, SignScenarioFile) {
  // No scenario with this identifier is stored. Signing builds the key from the identifiers and
  // the name and does not need the row.
  const ID scenario("10");
  auto url = repo_->SignScenarioFile(kWorkspace, scenario, "x.txt");
  ASSERT_TRUE(url) << url.error().Text();
  const std::string key = "/workspaces/" + kWorkspace.String() + "/scenarios/" + scenario.String() + "/x.txt";
  EXPECT_EQ(s3_->signed_keys, std::vector<std::string>{key});
  EXPECT_EQ(*url, "https://signed/corvantis-disk.test" + key);

  // A name is refused when one of its parts between slashes is exactly "..", wherever it stands.
  // That includes "a/..", which would point at the scenario's folder itself.
  for (const char* name : {"..", "../x", "a/../../x", "a/..", "../../export"}) {
    s3_->signed_keys.clear();
    auto refused = repo_->SignScenarioFile(kWorkspace, scenario, name);
    ASSERT_FALSE(refused) << name;
    auto error = refused.error().As<common::Error>();
    ASSERT_NE(error, nullptr) << name;
    EXPECT_EQ(error->type(), common::ErrorTypeValidationInvalidInput);
    EXPECT_TRUE(error->IsExposed());
    // The refusal comes before the object store is asked, so no address is made for such a name.
    EXPECT_TRUE(s3_->signed_keys.empty()) << name;
  }
  // Two dots inside a longer part are ordinary characters, and so are three dots alone. A plain
  // search for ".." would wrongly turn most of these away.
  for (const char* name : {"..x", "x..", "a/b.txt", "...", "a..b/c"}) {
    EXPECT_TRUE(repo_->SignScenarioFile(kWorkspace, scenario, name)) << name;
  }
  // Identifiers of 26 bytes print as they are.
  for (const char* id : {"../../../../../../x/export", "0123456789/0123456789ABCDE"}) {
    // An identifier with a slash would add folders to the key. The second one has no "..", so the
    // slash alone must be enough for a refusal.
    EXPECT_FALSE(repo_->SignScenarioFile(kWorkspace, ID(id), "x.txt")) << id;
  }
}

TEST_F(ScenarioStoreTest, AddedStepsReadBackWithTheirTexts) {
  types::ScenarioInput input;
  input.Title = "round trip";
  input.Steps.emplace();
  // Placeholders in double braces must survive the way into the step's settings and back. One
  // stands in a title and the others in different places of an address, with plain text around
  // them.
  auto first = Step("GET", "first {{name}}");
  first->URL = "https://{{host}}/items/{{id}}";
  auto second = Step("POST", "second");
  second->URL = "https://example.com/{{path}}?q={{query}}";
  input.Steps->push_back(first);
  input.Steps->push_back(second);
  auto added = repo_->Add(kWorkspace, kUser, &input);
  ASSERT_TRUE(added) << added.error().Text();

  ScenariosByParamsInput query{kWorkspace, added->ID, {}, std::nullopt};
  auto scenarios = repo_->ByParams(&query);
  ASSERT_TRUE(scenarios) << scenarios.error().Text();
  ASSERT_EQ(scenarios->size(), 1u);
  EXPECT_EQ(scenarios->front().Title, "round trip");
  EXPECT_EQ(scenarios->front().Method, "MULTI");

  StepByParamsInput step_query{kWorkspace, added->ID, {}};
  auto rows = steps_->ByParams(&step_query);
  ASSERT_TRUE(rows) << rows.error().Text();
  auto models = steps_->ToModels(*rows);
  ASSERT_TRUE(models) << models.error().Text();
  ASSERT_EQ(models->size(), 2u);
  // Sorted by the index given on adding, so the checks below do not depend on the order in which
  // rows are read.
  std::sort(models->begin(), models->end(), [](const auto& a, const auto& b) { return a->Index < b->Index; });
  EXPECT_EQ(models->at(0)->Title, "first {{name}}");
  EXPECT_EQ(models->at(0)->URL, "https://{{host}}/items/{{id}}");
  EXPECT_EQ(models->at(1)->Title, "second");
  EXPECT_EQ(models->at(1)->URL, "https://example.com/{{path}}?q={{query}}");
}

// What the rows of a scenario and of its steps hold, its own identifier left out, with each
// step's creation time compared with its scenario's, its action list by its length (actions get
// new identifiers) and its settings without the text blocks' random keys.
std::vector<std::string> StoredParts(testing::TestDatabase& db, const ID& scenario) {
  std::vector<std::string> parts;
  const auto add = [&](const std::string& sql) {
    auto rows = db.Db().Query(sql, {pg::Value::ID(scenario)});
    EXPECT_TRUE(rows) << rows.error().Text();
    if (!rows) return;
    for (std::size_t r = 0; r < rows->Size(); ++r) {
      std::string line;
      // One row becomes one text, with NULL spelled out: values 5 and NULL give "5 | NULL | ". A
      // difference between two scenarios then shows as readable lines.
      for (std::size_t c = 0; c < rows->Columns().size(); ++c) line += rows->At(r, c).value_or("NULL") + " | ";
      parts.push_back(line);
    }
  };
  add("SELECT scope, acl::text, title, is_draft::text, workspace_id::text, folder_id::text, folder_ids::text, "
      "import_reference_id, sort_number::text, method, (deleted_at IS NULL)::text FROM scenarios WHERE id = $1");
  // The creation time is reduced to true or false, since two scenarios are made at different
  // moments and their times would differ. Ordering by identifier keeps the lines of both scenarios
  // in a comparable order.
  add("SELECT caption, workspace_id::text, endpoint_id::text, scenario_step_id::text, folder_id::text, "
      "cardinality(action_ids)::text, regexp_replace(settings::text, '\"key\": \"[a-z0-9]+\"', '', 'g'), "
      "tokens::text, import_reference_id, allocated_memory::text, "
      "(created_at = (SELECT created_at FROM scenarios WHERE id = $1))::text, (deleted_at IS NULL)::text "
      "FROM requests WHERE scenario_id = $1 ORDER BY id");
  return parts;
}

// A scenario added in a batch is stored as `Add` stores it, whichever road its steps take: its row,
// its steps' rows, the record given back and the actions, each bound to its stored step.
TEST_F(ScenarioStoreTest, AddInBatchStoresWhatAddStores) {
  struct Case {
    const char* name;
    // A recipe rather than a ready input, because a copied `ScenarioInput` would share its step
    // objects through the pointers. Running it twice gives the two adds separate steps, so what
    // one writes into them cannot reach the other.
    std::function<void(types::ScenarioInput&)> make;
  };
  const std::vector<Case> cases = {
      {"steps with placeholders and an action",
       [](types::ScenarioInput& input) {
         input.FolderIds = std::vector<ID>{ID("12")};
         input.RefID = "ref";
         input.Steps.emplace();
         auto first = Step("GET", "first {{name}}");
         first->URL = "https://{{host}}/items/{{id}}";
         first->Headers.emplace().push_back(std::make_shared<types::HTTPRequestHeaderInput>());
         first->Headers->front()->Name = "X-Key";
         first->Headers->front()->Value = "{{$token}}";
         auto second = Step("POST", "");
         second->Actions.emplace().push_back(std::make_shared<types::ActionInput>());
         second->Actions->front()->Name = "an action";
         second->Actions->front()->Type = types::ActionType::REF;
         input.Steps->push_back(first);
         input.Steps->push_back(second);
       }},
      {"a zero sort number",
       [](types::ScenarioInput& input) {
         input.SortNumber = 0;
         input.Steps.emplace().push_back(Step("PUT"));
       }},
      {"no steps", [](types::ScenarioInput&) {}},
      {"a step with an empty identifier",
       [](types::ScenarioInput& input) {
         input.Steps.emplace().push_back(Step("DELETE"));
         input.Steps->front()->ID = ID("0");
       }},
  };
  // One batch serves all the cases, so anything it gathers in one add must not disturb the next.
  // Its folder 12 is the one the first case uses.
  ScenarioBatch batch;
  batch.Folders = {ID("12")};
  for (const Case& c : cases) {
    types::ScenarioInput alone;
    alone.Title = c.name;
    c.make(alone);
    types::ScenarioInput batched;
    batched.Title = c.name;
    c.make(batched);
    // Three readings of the upsert count, before, between and after the two adds, give the number
    // of calls made by each. Both must hand actions over equally often.
    const std::size_t before = actions_->upserts.size();
    auto added = repo_->Add(kWorkspace, kUser, &alone);
    ASSERT_TRUE(added) << c.name << ": " << added.error().Text();
    const std::size_t after_add = actions_->upserts.size();
    auto in_batch = repo_->AddInBatch(kWorkspace, kUser, &batched, batch);
    ASSERT_TRUE(in_batch) << c.name << ": " << in_batch.error().Text();
    EXPECT_NE(in_batch->ID, added->ID);
    EXPECT_EQ(StoredParts(*test_db_, in_batch->ID), StoredParts(*test_db_, added->ID)) << c.name;
    EXPECT_EQ(in_batch->Title, added->Title);
    EXPECT_EQ(in_batch->FolderIDs, added->FolderIDs) << c.name;
    // Only being zero is compared. For a stored zero the number follows the scenario's own
    // creation time, which differs between the two.
    EXPECT_EQ(in_batch->SortNumber == 0, added->SortNumber == 0) << c.name;
    auto read = repo_->ByScenarioIDs({in_batch->ID});
    ASSERT_TRUE(read) << read.error().Text();
    ASSERT_EQ(read->size(), 1u);
    // The creation time in the returned record must be the stored one, not one made up for the
    // batch.
    EXPECT_TRUE(read->front().CreatedAt.Equal(in_batch->CreatedAt)) << c.name;
    ASSERT_EQ(actions_->upserts.size() - after_add, after_add - before) << c.name;
    // Without an upsert from this add, `back()` would give the actions of an earlier scenario, or
    // read from an empty list.
    if (actions_->upserts.size() == after_add) continue;
    for (const types::ActionInput& action : actions_->upserts.back()) {
      EXPECT_EQ(action.ScenarioID, in_batch->ID);
      // Checks the link from both sides: the action names a step of this scenario, and that step's
      // row lists the action's identifier.
      EXPECT_EQ(Value("SELECT count(*) FROM requests WHERE scenario_id = " + in_batch->ID.Raw() + " AND id = " +
                      action.StepID.Raw() + " AND action_ids @> ARRAY['" + action.ID->Raw() + "']"),
                "1");
    }
  }
}

// A failing action store leaves neither the scenario of a batch nor its steps.
TEST_F(ScenarioStoreTest, AddInBatchWritesNothingWhenAPartFails) {
  types::ScenarioInput input = WithOneAction("failing");
  actions_->upsert_failure = common::Failure::New("the action store is down");
  ScenarioBatch batch;
  auto row = repo_->AddInBatch(kWorkspace, kUser, &input, batch);
  ASSERT_FALSE(row);
  EXPECT_NE(row.error().Text().find("the action store is down"), std::string::npos) << row.error().Text();
  EXPECT_EQ(LiveScenarios(), 0);
  EXPECT_EQ(LiveSteps(), 0);
}

}  // namespace
}  // namespace corvantis::db::repos
