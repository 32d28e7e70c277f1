/*
 * Checks that a belongs-to repo reports exactly the identifiers a workspace, scenario or step does
 * not own, and that its error texts and error kinds stay fixed. One fixture seeds PostgreSQL
 * tables and counts statements. A derived fixture adds rows so that one table of identifier shapes
 * can be run through nine checks. A third fixture keeps roles and teams in DynamoDB tables on moto
 * and counts requests. Each fixture seeds its rows before it builds or uses the checker, and the
 * counters are read before and after a call to show that hopeless or empty input asks nothing.
 */
#include "db/repos/belongs-to.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/err.hpp"
#include "common/error.hpp"
#include "common/model/model.hpp"
#include "platform/aws/service-error.hpp"
#include "db/repos/moto-base.hpp"
#include "support/cloud.hpp"
#include "support/dynamo.hpp"
#include "support/pg.hpp"
#include "support/scrambler.hpp"

namespace corvantis::db::repos {
namespace {

using common::model::IDListText;
using types::ID;
using IDs = std::vector<ID>;

// Owner of the seeded rows 5, 6 and 9. The texts given here are raw keys, while error messages
// print what String() returns.
const ID kWorkspace("1");
const ID kOtherWorkspace("2");

// Workspace 1 holds live rows 5 and 9 of every content table, a deleted row 6; workspace 2 a
// live row 8.
const char* const kTables[] = {"environments", "folders", "globals", "scenarios", "requests", "integrations",
                               "automations"};

// Fixture for the checks that read PostgreSQL. The seeded ids 5, 6, 8 and 9 are taken in all the
// content tables, so a test that adds rows there has to pick others, as the ones below do with 30
// to 32 and 40 to 42.
class BelongsToOnPostgres : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    testing::WithTestScrambler::SetUp();
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    for (const char* table : kTables) {
      // The same three columns are filled in for each table, so a table added to kTables must have
      // them and must accept a row that leaves its other columns out.
      test_db_->Run(std::string("INSERT INTO ") + table +
                    " (id, workspace_id, deleted_at) VALUES (5, 1, NULL), (9, 1, NULL), (6, 1, now()), (8, 2, NULL)");
    }
    // Default options and no bootstrap: this base is only there to satisfy the constructor, and a
    // role or team check that really sent a request through it would fail.
    base_ = std::make_shared<DynamoRepo>(DynamoRepoOptions{});
    checker_ = NewBelongsToRepo(test_db_->Handle(), base_);
  }

  // A running total that includes earlier work, so it is meaningful only as a difference: read it
  // before the call and compare afterwards.
  std::int64_t Statements() const { return test_db_->Db().StatementCount(); }

  std::unique_ptr<testing::TestDatabase> test_db_;
  std::shared_ptr<DynamoRepo> base_;
  std::shared_ptr<PostgresBelongsToRepo> checker_;
};

// Gives the form of an identifier that messages show, so expected texts are built from raw ids
// without spelling out scrambled values.
std::string Public(const char* raw) { return ID(raw).String(); }

// Runs six checks over five id lists against the same seeded rows. This works because ids 5, 6, 8
// and 9 mean the same thing in every table: live, deleted, foreign and live.
TEST_F(BelongsToOnPostgres, WorkspaceChecksNameTheMissingIdentifiers) {
  using Check = std::function<common::Failure(const XBelongsToRepo&, const IDs&)>;
  struct Family {
    const char* label;
    Check check;
    bool repeats;  // the missing identifiers come from the list as passed
  };
  // The label is the exact first word of the message. Only the integration check repeats a missing
  // identifier as often as it was passed; the others name it once.
  const Family kFamilies[] = {
      {"Environment", [](const XBelongsToRepo& r, const IDs& ids) { return r.EnvironmentsBelongsToWorkspace(kWorkspace, ids); }, false},
      {"Folder", [](const XBelongsToRepo& r, const IDs& ids) { return r.FoldersBelongsToWorkspace(kWorkspace, ids); }, false},
      {"Global", [](const XBelongsToRepo& r, const IDs& ids) { return r.GlobalsBelongToWorkspace(kWorkspace, ids); }, false},
      {"Scenario", [](const XBelongsToRepo& r, const IDs& ids) { return r.ScenariosBelongToWorkspace(kWorkspace, ids); }, false},
      {"Step", [](const XBelongsToRepo& r, const IDs& ids) { return r.StepsBelongToWorkspace(kWorkspace, ids); }, false},
      {"Integration", [](const XBelongsToRepo& r, const IDs& ids) { return r.IntegrationsBelongsToWorkspace(kWorkspace, ids); }, true},
  };
  struct Case {
    const char* reason;
    IDs ids;
    IDs missing;          // from the distinct list
    IDs missing_repeats;  // from the list as passed
  };
  // Lists with repeats guard against comparing a row count with the list length: {5, 5} finds one
  // row for two entries and must still pass. Missing identifiers keep the order in which they were
  // passed, so {6, 5, 8} gives {6, 8}. The last case separates the two styles: {5, 7, 7} gives {7}
  // from the distinct list and {7, 7} from the list as passed.
  const Case kCases[] = {
      {"5 twice and 7: 7 once", {ID("5"), ID("5"), ID("7")}, {ID("7")}, {ID("7")}},
      {"5 twice, live", {ID("5"), ID("5")}, {}, {}},
      {"5 and 9, live", {ID("9"), ID("5")}, {}, {}},
      {"a deleted row and a row of another workspace", {ID("6"), ID("5"), ID("8")}, {ID("6"), ID("8")}, {ID("6"), ID("8")}},
      {"7 twice", {ID("5"), ID("7"), ID("7")}, {ID("7")}, {ID("7"), ID("7")}},
  };
  for (const auto& family : kFamilies) {
    for (const auto& c : kCases) {
      const IDs& missing = family.repeats ? c.missing_repeats : c.missing;
      auto failure = family.check(*checker_, c.ids);
      if (missing.empty()) {
        EXPECT_FALSE(failure) << family.label << ", " << c.reason << ": " << failure.Text();
        continue;
      }
      auto belongs = failure.As<BelongsToError>();
      // A fatal assertion, because the pointer is dereferenced on the next line.
      ASSERT_NE(belongs, nullptr) << family.label << ", " << c.reason << ": " << failure.Text();
      EXPECT_EQ(belongs->IDs(), missing) << family.label << ", " << c.reason;
      EXPECT_EQ(failure.Text(), std::string(family.label) + " ID(s) " + IDListText(missing) +
                                    " do not belong to the workspace [" + kWorkspace.String() + "]")
          << family.label << ", " << c.reason;
      EXPECT_TRUE(checker_->IsBelongsToError(failure));
    }
  }
  // The texts print public forms, not the raw numbers.
  auto failure = checker_->EnvironmentsBelongsToWorkspace(kWorkspace, {ID("5"), ID("5"), ID("7")});
  EXPECT_EQ(failure.Text(), "Environment ID(s) [" + Public("7") + "] do not belong to the workspace [" +
                                Public("1") + "]");
  // Shows that the scrambler is active. If both forms were equal, the text comparisons above could
  // not tell a public identifier from a raw one.
  EXPECT_NE(Public("7"), "7");
}

// Automation failures carry the usual sentence with a lower-case label, but as a different error
// type. Hence IsBelongsToError is false, and ToBelongsToError builds a new error that keeps the
// text and has no identifiers. Passing {7, 5, 7} prints 7 twice, since this check does not remove
// repeats.
TEST_F(BelongsToOnPostgres, AutomationsGiveAPlainError) {
  EXPECT_FALSE(checker_->AutomationsBelongsToWorkspace(kWorkspace, {ID("5"), ID("9")}));
  auto failure = checker_->AutomationsBelongsToWorkspace(kWorkspace, {ID("7"), ID("5"), ID("7")});
  EXPECT_EQ(failure.Text(), "automation ID(s) [" + Public("7") + " " + Public("7") +
                                "] do not belong to the workspace [" + Public("1") + "]");
  EXPECT_FALSE(checker_->IsBelongsToError(failure));
  auto converted = checker_->ToBelongsToError(failure);
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(converted->Text(), failure.Text());
  EXPECT_TRUE(converted->IDs().empty());
}

TEST_F(BelongsToOnPostgres, UsersAreComparedOneByOne) {
  // User 20 holds two assignments in the workspace, user 21 one elsewhere only.
  test_db_->Run(
      "INSERT INTO user_assignments (user_id, workspace_id) VALUES (20, 1), (20, 1), (21, 2), (22, 1)");
  // Three entries, two distinct users and three assignment rows: neither the repeated 20 in the
  // list nor its second row may cause a failure.
  EXPECT_FALSE(checker_->UserBelongsToWorkspace(kWorkspace, {ID("20"), ID("22"), ID("20")}));
  auto failure = checker_->UserBelongsToWorkspace(kWorkspace, {ID("20"), ID("21")});
  auto belongs = failure.As<BelongsToError>();
  ASSERT_NE(belongs, nullptr) << failure.Text() << " (two rows for two users, yet 21 is missing)";
  EXPECT_EQ(belongs->IDs(), (IDs{ID("21")}));
  EXPECT_EQ(failure.Text(), "WorkspaceUser ID(s) [" + Public("21") + "] do not belong to the workspace [" +
                                Public("1") + "]");
}

// A step belongs to a scenario only if its row is live and carries that scenario id. Of {30, 31,
// 32, 31}, step 30 qualifies, 31 is deleted and 32 sits in scenario 4, so the message names 31 and
// 32, each once.
TEST_F(BelongsToOnPostgres, StepsOfAScenario) {
  test_db_->Run(
      "INSERT INTO requests (id, workspace_id, scenario_id, deleted_at) VALUES (30, 1, 3, NULL), (31, 1, 3, now()),"
      " (32, 1, 4, NULL)");
  EXPECT_FALSE(checker_->StepsBelongsToScenario(kWorkspace, ID("3"), {ID("30"), ID("30")}));
  auto failure = checker_->StepsBelongsToScenario(kWorkspace, ID("3"), {ID("30"), ID("31"), ID("32"), ID("31")});
  // This check returns an Err that wraps a single Error rather than a BelongsToError. The wrapper
  // has level ERROR while the exposed validation error inside has level INFO, so the two levels
  // are asserted separately.
  auto err = failure.As<common::Err>();
  ASSERT_NE(err, nullptr) << failure.Text();
  EXPECT_EQ(err->Level(), "ERROR");
  ASSERT_EQ(err->Elements().size(), 1u);
  auto error = err->Elements()[0].As<common::Error>();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message(), "step(s) '[" + Public("31") + " " + Public("32") + "]' do not belong to the scenario '" +
                                  Public("3") + "'");
  EXPECT_EQ(error->scope(), "VALIDATION");
  EXPECT_EQ(error->type(), "VALIDATION_INVALID_INPUT");
  EXPECT_EQ(error->level(), "INFO");
  EXPECT_TRUE(error->IsExposed());
  // The metadata is compared as one string, so the order of the keys, scenario before workspace,
  // and the CRLF between them are part of what is fixed here.
  EXPECT_EQ(err->Meta(), "`SCENARIO_ID`: `" + Public("3") + "`\r\n`WORKSPACE_ID`: `" + Public("1") + "`");
  EXPECT_FALSE(checker_->IsBelongsToError(failure));
}

// The map goes from a step to the actions it should hold, and each list is compared with the
// action_ids array of that step's row. Steps not found in the workspace are skipped rather than
// reported.
TEST_F(BelongsToOnPostgres, ActionsOfSteps) {
  const ID a1("01HZX3Q6J9W8M1R2T3V4W5XAA1");
  const ID b2("01HZX3Q6J9W8M1R2T3V4W5XBB2");
  const ID c3("01HZX3Q6J9W8M1R2T3V4W5XCC3");
  // The array is written with Raw(), the stored form, while the expected messages below use
  // String(). Step 42 has NULL instead of an array, which has to count as holding no action.
  test_db_->Run("INSERT INTO requests (id, workspace_id, action_ids) VALUES (40, 1, '{" + a1.Raw() +
                "}'), (41, 2, '{}'), (42, 1, NULL)");
  struct Case {
    const char* reason;
    std::map<ID, IDs> actions;
    std::string want;
  };
  // An empty want means the check passes, as a failure that is not set has an empty text. With
  // {a1, b2, c3} on step 40 only b2 is named: the check stops at the first action that is not
  // attached. Step 41 lies in workspace 2, so its unattached b2 raises nothing.
  const Case kCases[] = {
      {"attached", {{ID("40"), {a1}}}, ""},
      {"one attached, two not", {{ID("40"), {a1, b2, c3}}},
       "INTERNAL_SERVER_ERROR: action '" + b2.String() + "' does not belong to step '" + Public("40") + "'"},
      {"a foreign step is passed over", {{ID("41"), {b2}}, {ID("40"), {a1}}}, ""},
      {"a step without actions", {{ID("42"), {a1}}},
       "INTERNAL_SERVER_ERROR: action '" + a1.String() + "' does not belong to step '" + Public("42") + "'"},
      {"an empty map", {}, ""},
  };
  for (const auto& c : kCases) {
    auto failure = checker_->ActionsBelongToSteps(kWorkspace, c.actions);
    EXPECT_EQ(failure.Text(), c.want) << c.reason;
    if (failure) {
      auto error = failure.As<common::Error>();
      ASSERT_NE(error, nullptr) << c.reason;
      EXPECT_TRUE(error->IsInternal()) << c.reason;
    }
  }
}

// Renaming a table or column forces a real read error. The workspace check hands the database
// error back as it is, while the action check puts its own prefix in front, and neither may look
// like a belongs-to result.
TEST_F(BelongsToOnPostgres, ReadFailuresAreReturned) {
  // A table that is gone: the database's own error, unchanged.
  test_db_->Run("ALTER TABLE environments RENAME TO environments_gone");
  auto failure = checker_->EnvironmentsBelongsToWorkspace(kWorkspace, {ID("5")});
  ASSERT_TRUE(failure);
  EXPECT_FALSE(checker_->IsBelongsToError(failure));
  EXPECT_EQ(failure.Text(), "ERROR #42P01 relation \"environments\" does not exist");

  test_db_->Run("ALTER TABLE requests RENAME COLUMN action_ids TO gone");
  failure = checker_->ActionsBelongToSteps(kWorkspace, {{ID("5"), {ID("a")}}});
  auto error = failure.As<common::Error>();
  ASSERT_NE(error, nullptr) << failure.Text();
  // rfind with start position 0 can match only at the beginning, so this tests for a prefix and
  // leaves the rest of the database text open.
  EXPECT_EQ(error->message().rfind("unable to fetch steps. error was: ", 0), 0u) << error->message();
}

// Identifier texts of every shape. Only "0" and 2^63-1 can be bigint keys; a row of workspace 1
// has the id 2^63-1 in every table.
const char* const kMaxKey = "9223372036854775807";
// One identifier text and what should become of it. The two flags are independent: "0" is sent to
// the server but matches no row, while 2^63-1 is sent and matches.
struct Shape {
  const char* reason;
  ID id;
  bool key;      // sent to the server
  bool belongs;  // names a row of workspace 1
};
// 2^63-1 is the largest signed 64-bit value, so the next number already cannot be a key. "005" and
// " 5" are the tempting ones: a lenient number parser would turn both into 5, a live row, and the
// check would wrongly pass. "-5" would fit a bigint but is still not sent.
const Shape kShapes[] = {
    {"a ULID", ID("01JCXEN0000000000000000000"), false, false},
    {"letters", ID("abc"), false, false},
    {"the empty identifier", ID(""), false, false},
    {"zero", ID("0"), true, false},
    {"2^63-1", ID(kMaxKey), true, true},
    {"2^63", ID("9223372036854775808"), false, false},
    {"24 digits", ID("123456789012345678901234"), false, false},
    {"a negative number", ID("-5"), false, false},
    {"leading zeros: 005 is not 5", ID("005"), false, false},
    {"a blank before the number", ID(" 5"), false, false},
};

// The text and identifiers a check gives for `missing` (none when it passes).
struct Slot {
  const char* name;
  std::function<common::Failure(const XBelongsToRepo&, const ID& workspace, const IDs&)> check;
  // The expected message for the missing identifiers and the workspace.
  std::function<std::string(const IDs& missing, const ID& workspace)> message;
  // False for automations and scenario steps, whose failures are of other error types.
  bool belongs_to_error;
  bool repeats;  // the missing identifiers come from the list as passed
};

std::string Labelled(const char* label, const IDs& missing, const ID& workspace) {
  return std::string(label) + " ID(s) " + IDListText(missing) + " do not belong to the workspace [" +
         workspace.String() + "]";
}

// Brings nine checks to one signature so the shape tests can loop over them. The label is captured
// as a pointer, which stays valid after this function returns because each label is a string
// literal.
std::vector<Slot> Slots() {
  auto labelled = [](const char* label) {
    return [label](const IDs& missing, const ID& workspace) { return Labelled(label, missing, workspace); };
  };
  return {
      {"Environments", [](const XBelongsToRepo& r, const ID& w, const IDs& ids) { return r.EnvironmentsBelongsToWorkspace(w, ids); },
       labelled("Environment"), true, false},
      {"Folders", [](const XBelongsToRepo& r, const ID& w, const IDs& ids) { return r.FoldersBelongsToWorkspace(w, ids); },
       labelled("Folder"), true, false},
      {"Globals", [](const XBelongsToRepo& r, const ID& w, const IDs& ids) { return r.GlobalsBelongToWorkspace(w, ids); },
       labelled("Global"), true, false},
      {"Scenarios", [](const XBelongsToRepo& r, const ID& w, const IDs& ids) { return r.ScenariosBelongToWorkspace(w, ids); },
       labelled("Scenario"), true, false},
      {"Steps", [](const XBelongsToRepo& r, const ID& w, const IDs& ids) { return r.StepsBelongToWorkspace(w, ids); },
       labelled("Step"), true, false},
      {"Integrations", [](const XBelongsToRepo& r, const ID& w, const IDs& ids) { return r.IntegrationsBelongsToWorkspace(w, ids); },
       labelled("Integration"), true, true},
      {"Automations", [](const XBelongsToRepo& r, const ID& w, const IDs& ids) { return r.AutomationsBelongsToWorkspace(w, ids); },
       [](const IDs& missing, const ID& workspace) {
         return "automation ID(s) " + IDListText(missing) + " do not belong to the workspace [" + workspace.String() + "]";
       },
       false, true},
      {"Users", [](const XBelongsToRepo& r, const ID& w, const IDs& ids) { return r.UserBelongsToWorkspace(w, ids); },
       labelled("WorkspaceUser"), true, false},
      {"StepsOfScenario 3",
       [](const XBelongsToRepo& r, const ID& w, const IDs& ids) { return r.StepsBelongsToScenario(w, ID("3"), ids); },
       [](const IDs& missing, const ID&) {
         return "step(s) '" + IDListText(missing) + "' do not belong to the scenario '" + ID("3").String() + "'";
       },
       false, false},
  };
}

// The message of a failure; of the `Err` of the scenario check, that of its one error.
std::string MessageOf(const common::Failure& failure) {
  // The inner message is used only if the wrapper holds exactly one Error; in any other case the
  // failure's own text is returned.
  if (auto err = failure.As<common::Err>()) {
    if (err->Elements().size() == 1) {
      if (auto error = err->Elements()[0].As<common::Error>()) return error->message();
    }
  }
  return failure.Text();
}

// Extends the seeded data so that ids 5, 9 and 2^63-1 belong to workspace 1 for every slot, users
// and scenario steps included. Without that, the same id lists could not be used for all of them.
class BelongsToShapes : public BelongsToOnPostgres {
 protected:
  void SetUp() override {
    BelongsToOnPostgres::SetUp();
    for (const char* table : kTables) {
      test_db_->Run(std::string("INSERT INTO ") + table + " (id, workspace_id) VALUES (" + kMaxKey + ", 1)");
    }
    // Has to follow the loop above, so that the request with the largest key is placed in scenario
    // 3 as well.
    test_db_->Run("UPDATE requests SET scenario_id = 3");
    test_db_->Run(std::string("INSERT INTO user_assignments (user_id, workspace_id) VALUES (5, 1), (9, 1), (") +
                  kMaxKey + ", 1)");
  }

  // Runs one slot and compares message, error kind and, where the type carries them, the
  // identifiers. An empty missing list means the check must pass. The fatal assertion leaves only
  // this helper, so the calling test goes on with its next shape.
  void ExpectMissing(const Slot& slot, const ID& workspace, const IDs& ids, const IDs& missing,
                     const std::string& reason) {
    auto failure = slot.check(*checker_, workspace, ids);
    if (missing.empty()) {
      EXPECT_FALSE(failure) << slot.name << ", " << reason << ": " << failure.Text();
      return;
    }
    ASSERT_TRUE(failure) << slot.name << ", " << reason;
    EXPECT_EQ(MessageOf(failure), slot.message(missing, workspace)) << slot.name << ", " << reason;
    EXPECT_EQ(checker_->IsBelongsToError(failure), slot.belongs_to_error) << slot.name << ", " << reason;
    if (slot.belongs_to_error) {
      EXPECT_EQ(checker_->ToBelongsToError(failure)->IDs(), missing) << slot.name << ", " << reason;
    }
  }
};

TEST_F(BelongsToShapes, AnIdentifierThatCanBeNoKeyNamesNoRow) {
  for (const Slot& slot : Slots()) {
    for (const Shape& shape : kShapes) {
      // Between two live rows, so that the order of the message is seen as well.
      const IDs ids{ID("5"), shape.id, ID("9")};
      // For example {5, abc, 9} must report only abc: an impossible key must neither spoil the
      // lookup of its neighbours nor drop out of the result. With 2^63-1 in the middle nothing is
      // missing.
      ExpectMissing(slot, kWorkspace, ids, shape.belongs ? IDs{} : IDs{shape.id}, shape.reason);
      if (shape.key) continue;
      // Alone: nothing can match it, so nothing is asked.
      const std::int64_t before = Statements();
      // Passed twice to cover both styles again: integrations and automations name the shape two
      // times, the other slots once.
      ExpectMissing(slot, kWorkspace, {shape.id, shape.id}, slot.repeats ? IDs{shape.id, shape.id} : IDs{shape.id},
                    std::string(shape.reason) + " alone");
      EXPECT_EQ(Statements(), before) << slot.name << ", " << shape.reason;
    }
  }
}

// Here the shape stands for the workspace, and rows 5 and 9 exist but belong to workspace 1, so
// both are reported in each case. The belongs flag does not apply, since it speaks of row ids. "0"
// and 2^63-1 are valid keys and may be queried; they simply own no rows.
TEST_F(BelongsToShapes, AWorkspaceThatCanBeNoKeyOwnsNothing) {
  for (const Slot& slot : Slots()) {
    for (const Shape& shape : kShapes) {
      const std::int64_t before = Statements();
      ExpectMissing(slot, shape.id, {ID("5"), ID("9")}, {ID("5"), ID("9")}, shape.reason);
      if (!shape.key) {
        EXPECT_EQ(Statements(), before) << slot.name << ", " << shape.reason << ": nothing is asked";
      }
    }
  }
  // A scenario of such a shape holds no step.
  for (const Shape& shape : kShapes) {
    // The workspace is valid and step 5 is live in scenario 3, so only the scenario id can make
    // this fail.
    auto failure = checker_->StepsBelongsToScenario(kWorkspace, shape.id, {ID("5")});
    EXPECT_EQ(MessageOf(failure), "step(s) '" + IDListText({ID("5")}) + "' do not belong to the scenario '" +
                                      shape.id.String() + "'")
        << shape.reason;
  }
}

TEST_F(BelongsToShapes, ActionsOfAStepThatCanBeNoKeyArePassedOver) {
  const ID a1("01HZX3Q6J9W8M1R2T3V4W5XAA1");
  const ID b2("01HZX3Q6J9W8M1R2T3V4W5XBB2");
  test_db_->Run("UPDATE requests SET action_ids = '{" + a1.Raw() + "}' WHERE id = 5");
  for (const Shape& shape : kShapes) {
    // The row with the largest key exists in workspace 1 and has no actions, so b2 would rightly
    // be reported for it.
    if (shape.belongs) continue;
    // b2 is attached to neither step. It goes unreported first because the step names no row, then
    // because step 5 is not found in a workspace of that shape; in workspace 1 the second call
    // would fail.
    EXPECT_FALSE(checker_->ActionsBelongToSteps(kWorkspace, {{shape.id, {b2}}, {ID("5"), {a1}}})) << shape.reason;
    EXPECT_FALSE(checker_->ActionsBelongToSteps(shape.id, {{ID("5"), {b2}}})) << shape.reason << " as the workspace";
  }
  // A step that is asked for is still checked next to one that can be no key.
  auto failure = checker_->ActionsBelongToSteps(kWorkspace, {{ID("abc"), {a1}}, {ID("5"), {a1, b2}}});
  EXPECT_EQ(failure.Text(),
            "INTERNAL_SERVER_ERROR: action '" + b2.String() + "' does not belong to step '" + Public("5") + "'");
}

// An empty list passes without a statement or a request, whichever store the check reads. A single
// counter comparison at the end covers all the PostgreSQL calls.
TEST_F(BelongsToOnPostgres, EmptyListsReadNothing) {
  const std::int64_t before = Statements();
  const XBelongsToRepo& checker = *checker_;
  EXPECT_FALSE(checker.EnvironmentsBelongsToWorkspace(kWorkspace, {}));
  EXPECT_FALSE(checker.FoldersBelongsToWorkspace(kWorkspace, {}));
  EXPECT_FALSE(checker.GlobalsBelongToWorkspace(kWorkspace, {}));
  EXPECT_FALSE(checker.ScenariosBelongToWorkspace(kWorkspace, {}));
  EXPECT_FALSE(checker.StepsBelongToWorkspace(kWorkspace, {}));
  EXPECT_FALSE(checker.StepsBelongsToScenario(kWorkspace, ID("3"), {}));
  EXPECT_FALSE(checker.IntegrationsBelongsToWorkspace(kWorkspace, {}));
  EXPECT_FALSE(checker.AutomationsBelongsToWorkspace(kWorkspace, {}));
  EXPECT_FALSE(checker.UserBelongsToWorkspace(kWorkspace, {}));
  EXPECT_FALSE(checker.ActionsBelongToSteps(kWorkspace, {}));
  // The base was never bootstrapped: a request would fail.
  EXPECT_FALSE(checker.RoleBelongsToWorkspace(kWorkspace, {}));
  EXPECT_FALSE(checker.TeamBelongsToWorkspace(kWorkspace, {}));
  EXPECT_EQ(Statements(), before);
}

// Needs no fixture, since conversions look only at the failure given to them. A failure that is
// not set still converts to a non-null error with a fixed text, so callers can dereference the
// result.
TEST(BelongsToErrors, Conversions) {
  auto checker = NewBelongsToRepo(nullptr, std::make_shared<DynamoRepo>(DynamoRepoOptions{}));
  auto nil = checker->ToBelongsToError(common::Failure());
  ASSERT_NE(nil, nullptr);
  EXPECT_EQ(nil->Text(), "the provided error is nil");
  EXPECT_TRUE(nil->IDs().empty());
  EXPECT_FALSE(checker->IsBelongsToError(common::Failure()));

  auto own = std::make_shared<BelongsToError>("Role ID(s) [x] do not belong to the workspace [w]", IDs{ID("x")});
  // Compares shared pointers: an error that already has the right type comes back as the same
  // object, not a copy.
  EXPECT_EQ(checker->ToBelongsToError(common::Failure(own)), own);
  // One wrapped in another failure is not recognised.
  const common::Failure wrapped = common::E(common::Failure(own));
  // Only the outermost failure is examined. Converting a wrapped one keeps its text but loses the
  // identifiers, so wrapping a belongs-to error before this test hides it.
  EXPECT_FALSE(checker->IsBelongsToError(wrapped));
  EXPECT_EQ(checker->ToBelongsToError(wrapped)->Text(), wrapped.Text());
  EXPECT_TRUE(checker->ToBelongsToError(wrapped)->IDs().empty());

  // Without a database, a check with identifiers fails with the missing connection.
  EXPECT_EQ(checker->FoldersBelongsToWorkspace(kWorkspace, {ID("5")}).Text(),
            "INTERNAL_SERVER_ERROR: no database connection");
}

// Roles and teams in DynamoDB tables of a fresh environment on moto.
class BelongsToOnMoto : public testing::WithTestScrambler {
 protected:
  // The tables are created and filled before the checker is built. Requests go through the
  // counting transport, so setup traffic is already in the count and tests must compare
  // differences.
  void SetUp() override {
    testing::WithTestScrambler::SetUp();
    CORVANTIS_REQUIRE_MOTO(endpoint);
    transport_ = std::make_shared<testing::CountingTransport>();
    auto base = MotoBase(endpoint, transport_, {"roles", "teams"});
    ASSERT_TRUE(base) << base.error().Text();
    base_ = *base;
    // Workspace 1 keeps roles r1, r2 and team t1; workspace 2 role r3.
    auto put = [&](const char* table, const char* workspace, const char* id) {
      // The workspace is stored as its raw text "1", not the public form seen in messages. A fatal
      // assertion inside the lambda leaves only the lambda, so setup would continue after a failed
      // put.
      ASSERT_FALSE(base_->DB->Put(base_->TableName(table), TableKeySchema(),
                                  {{"workspaceId", {{"S", workspace}}}, {"id", {{"S", id}}}, {"name", {{"S", id}}}}));
    };
    put("roles", "1", "r1");
    put("roles", "1", "r2");
    put("roles", "2", "r3");
    put("teams", "1", "t1");
    // Role and team checks do not touch PostgreSQL, so the checker gets no database handle.
    checker_ = NewBelongsToRepo(nullptr, base_);
  }

  std::shared_ptr<testing::CountingTransport> transport_;
  std::shared_ptr<DynamoRepo> base_;
  std::shared_ptr<PostgresBelongsToRepo> checker_;
};

// Covers lists that are fully, partly and not at all present. {r9, r1, r3, r9} gives {r9, r3}: r1
// is kept, r3 belongs to workspace 2, and the second r9 is dropped while the passed order stays.
// Asking for team r1 fails because that id exists only among the roles.
TEST_F(BelongsToOnMoto, RolesAndTeams) {
  using Check = std::function<common::Failure(const IDs&)>;
  const Check roles = [&](const IDs& ids) { return checker_->RoleBelongsToWorkspace(kWorkspace, ids); };
  const Check teams = [&](const IDs& ids) { return checker_->TeamBelongsToWorkspace(kWorkspace, ids); };
  struct Case {
    const char* reason;
    const Check* check;
    const char* label;
    IDs ids;
    IDs missing;
  };
  const Case kCases[] = {
      {"roles kept", &roles, "Role", {ID("r2"), ID("r1"), ID("r2")}, {}},
      {"some roles", &roles, "Role", {ID("r9"), ID("r1"), ID("r3"), ID("r9")}, {ID("r9"), ID("r3")}},
      {"no role exists", &roles, "Role", {ID("r3"), ID("r8"), ID("r3"), ID("r7")}, {ID("r3"), ID("r8"), ID("r7")}},
      {"team kept", &teams, "Team", {ID("t1")}, {}},
      {"no team exists", &teams, "Team", {ID("r1"), ID("t2")}, {ID("r1"), ID("t2")}},
  };
  for (const auto& c : kCases) {
    auto failure = (*c.check)(c.ids);
    if (c.missing.empty()) {
      EXPECT_FALSE(failure) << c.reason << ": " << failure.Text();
      continue;
    }
    auto belongs = failure.As<BelongsToError>();
    ASSERT_NE(belongs, nullptr) << c.reason << ": " << failure.Text();
    EXPECT_EQ(belongs->IDs(), c.missing) << c.reason;
    EXPECT_EQ(failure.Text(), std::string(c.label) + " ID(s) " + IDListText(c.missing) +
                                  " do not belong to the workspace [" + Public("1") + "]")
        << c.reason;
  }
  const int before = transport_->Count();
  EXPECT_FALSE(checker_->RoleBelongsToWorkspace(kWorkspace, {}));
  EXPECT_FALSE(checker_->TeamBelongsToWorkspace(kWorkspace, {}));
  EXPECT_EQ(transport_->Count(), before) << "empty lists send nothing";
}

// The table names are derived from the base alone, so building a checker costs no request and a
// missing table shows up only at the first check.
TEST_F(BelongsToOnMoto, BuildingSendsNothingAndOtherFailuresPassThrough) {
  const int before = transport_->Count();
  auto again = NewBelongsToRepo(nullptr, base_);
  EXPECT_EQ(again->RolesTable().Name, base_->TableName("roles"));
  EXPECT_EQ(again->TeamsTable().Name, base_->TableName("teams"));
  EXPECT_EQ(transport_->Count(), before);

  // A table that does not exist: the service's error, unchanged.
  auto empty_base = MotoBase(base_->config().Endpoint, transport_, {});
  ASSERT_TRUE(empty_base) << empty_base.error().Text();
  auto failure = NewBelongsToRepo(nullptr, *empty_base)->RoleBelongsToWorkspace(kWorkspace, {ID("r1")});
  ASSERT_TRUE(failure);
  EXPECT_FALSE(checker_->IsBelongsToError(failure)) << failure.Text();
  // The service error is looked up within the failure, and its code proves that the cause was the
  // absent table and not, say, a connection problem.
  auto service = platform::aws::FindServiceError(failure);
  ASSERT_NE(service, nullptr) << failure.Text();
  EXPECT_EQ(service->Code(), "ResourceNotFoundException");
}

}  // namespace
}  // namespace corvantis::db::repos
