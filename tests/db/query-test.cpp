#include "db/query.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/json-writer.hpp"
#include "support/pg.hpp"

namespace corvantis::db {
namespace {

using testing::TestDatabase;

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override { CORVANTIS_PG_TEST_DATABASE(test_db_); }
  Model model(pg::Tx* tx = nullptr) { return ToModel(test_db_->Handle(), tx); }
  pg::Database& raw() { return test_db_->Db(); }
  // A global of workspace 1 of type "string", not stored.
  static Global Unstored(std::string name) {
    Global global;
    global.WorkspaceID = types::ID("1");
    global.Name = std::move(name);
    global.Type = "string";
    return global;
  }
  Global NewGlobal(std::string name, std::string value) {
    Global global = Unstored(std::move(name));
    global.Value = std::move(value);
    auto inserted = model().Of<Global>().Insert(global);
    EXPECT_TRUE(inserted) << inserted.error().Text();
    return inserted ? *inserted : global;
  }
  GlobalValue NewValue(const types::ID& global, const types::ID& environment, std::string value) {
    GlobalValue row;
    row.GlobalID = global;
    row.EnvironmentID = environment;
    row.Value = std::move(value);
    row.Visible = true;
    return row;
  }

  // An environment of workspace 1 holding a value of `global`.
  Environment NewEnvironmentWithValueOf(const Global& global) {
    Environment environment;
    environment.WorkspaceID = types::ID("1");
    environment.Name = "staging";
    auto stored = model().Of<Environment>().Insert(environment);
    EXPECT_TRUE(stored) << stored.error().Text();
    if (!stored) return environment;
    auto value = model().Of<GlobalValue>().Insert(NewValue(global.ID, stored->ID, "in staging"));
    EXPECT_TRUE(value) << value.error().Text();
    return *stored;
  }

  std::unique_ptr<TestDatabase> test_db_;
};

TEST_F(QueryTest, HostileValuesRoundTripAndOtherRowsStay) {
  const Global keep = NewGlobal("keep", "kept");
  const std::vector<std::string> hostile = {"'", "\"", "$1", "\\", "'); DROP TABLE globals;--"};
  for (const std::string& text : hostile) {
    const Global inserted = NewGlobal(text, text);
    auto read = model().Of<Global>().Where(Cond::Eq("id", pg::Value::ID(inserted.ID))).SelectOne();
    ASSERT_TRUE(read) << read.error().Text();
    EXPECT_EQ(read->Name, text);
    EXPECT_EQ(read->Value, text);

    Scenario scenario;
    scenario.WorkspaceID = types::ID("1");
    scenario.Title = text;
    scenario.ACL = std::vector<std::string>{text, "WORKSPACE:x:*", text};
    auto stored = model().Of<Scenario>().Insert(scenario);
    ASSERT_TRUE(stored) << stored.error().Text();
    auto found = model().Of<Scenario>().Where(Cond::Overlaps("acl", pg::Value::TextArray({text}))).Select();
    ASSERT_TRUE(found) << found.error().Text();
    ASSERT_EQ(found->size(), 1u) << text;
    EXPECT_EQ(found->front().Title, text);
    EXPECT_EQ(found->front().ACL, scenario.ACL);
    ASSERT_TRUE(model().Of<Scenario>().Where(Cond::Eq("id", pg::Value::ID(stored->ID))).Delete());
  }
  auto count = model().Of<Global>().Count();
  ASSERT_TRUE(count) << count.error().Text();
  EXPECT_EQ(*count, 1 + static_cast<std::int64_t>(hostile.size()));
  auto still = model().Of<Global>().Where(Cond::Eq("id", pg::Value::ID(keep.ID))).SelectOne();
  ASSERT_TRUE(still) << still.error().Text();
  EXPECT_EQ(still->Value, "kept");
}

TEST_F(QueryTest, ANulByteIsAnErrorAndNothingIsWritten) {
  Global global;
  global.WorkspaceID = types::ID("1");
  global.Name = std::string("a\0b", 3);
  auto inserted = model().Of<Global>().Insert(global);
  ASSERT_FALSE(inserted);
  EXPECT_EQ(inserted.error().Text(), "pg: parameter $2 holds a NUL byte, which PostgreSQL cannot store in text");
  EXPECT_EQ(*model().Of<Global>().WithDeleted().Count(), 0);
}

TEST_F(QueryTest, InsertReadsBackDefaultsAndZeroFieldsAreNull) {
  Global global;
  global.WorkspaceID = types::ID("4");
  global.Name = "n";
  auto inserted = model().Of<Global>().Insert(global);
  ASSERT_TRUE(inserted) << inserted.error().Text();
  EXPECT_FALSE(inserted->ID.IsZero());
  EXPECT_FALSE(inserted->CreatedAt.IsZero());
  ASSERT_TRUE(inserted->GlobalValues.has_value());  // the read hook ran
  // Value and Visible are written even when zero; Type and Settings are not.
  auto rows = raw().QueryOne("SELECT value, visible, type IS NULL, settings IS NULL FROM globals WHERE id = $1",
                             {pg::Value::ID(inserted->ID)});
  ASSERT_TRUE(rows) << rows.error().Text();
  EXPECT_EQ(rows->At(0, 0), "");
  EXPECT_EQ(rows->At(0, 1), "f");
  EXPECT_EQ(rows->At(0, 2), "t");
  EXPECT_EQ(rows->At(0, 3), "t");
}

// Reading back only chosen columns gives the record that reading back every column gives, for
// a scenario whose other columns are stored as sent; an unknown column is refused before anything
// is sent.
TEST_F(QueryTest, AnInsertReadingBackChosenColumnsGivesTheRowAsStored) {
  Scenario scenario;
  scenario.WorkspaceID = types::ID("1");
  scenario.Title = "'); --";
  scenario.ACL = std::vector<std::string>{"WORKSPACE:1:*"};
  scenario.FolderID = types::ID("9");
  scenario.FolderIDs = std::vector<types::ID>{types::ID("9"), types::ID("3")};
  scenario.ImportReferenceID = "r";
  scenario.SortNumber = 5;
  scenario.Method = "GET";
  std::vector<Scenario> rows(3, scenario);
  rows[1].Title = "second";
  auto chosen = model().Of<Scenario>().InsertMany(rows, {"id", "created_at"});
  ASSERT_TRUE(chosen) << chosen.error().Text();
  auto all = model().Of<Scenario>().InsertMany(rows);
  ASSERT_TRUE(all) << all.error().Text();
  ASSERT_EQ(chosen->size(), rows.size());
  ASSERT_EQ(all->size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Scenario& a = (*chosen)[i];
    const Scenario& b = (*all)[i];
    EXPECT_FALSE(a.ID.IsZero());
    EXPECT_NE(a.ID, b.ID);
    EXPECT_FALSE(a.CreatedAt.IsZero());
    EXPECT_EQ(a.Title, b.Title);
    EXPECT_EQ(a.ACL, b.ACL);
    EXPECT_EQ(a.FolderID, b.FolderID);
    EXPECT_EQ(a.FolderIDs, b.FolderIDs) << i;
    EXPECT_EQ(a.ImportReferenceID, b.ImportReferenceID);
    EXPECT_EQ(a.SortNumber, b.SortNumber);
    EXPECT_EQ(a.Method, b.Method);
    auto read = model().Of<Scenario>().Where(Cond::Eq("id", pg::Value::ID(a.ID))).SelectOne();
    ASSERT_TRUE(read) << read.error().Text();
    EXPECT_TRUE(read->CreatedAt.Equal(a.CreatedAt));
    EXPECT_EQ(read->Title, a.Title);
    EXPECT_EQ(read->FolderIDs, a.FolderIDs) << i;
  }
  const std::int64_t before = raw().StatementCount();
  EXPECT_FALSE(model().Of<Scenario>().Insert(scenario, {"no_such_column"}));
  EXPECT_EQ(raw().StatementCount(), before);
}

TEST_F(QueryTest, UniqueViolationOnADuplicatePairDeletedOrNotAndAnUpsertRevivesIt) {
  auto first = model().Of<GlobalValue>().Insert(NewValue(types::ID("1"), types::ID("2"), "a"));
  ASSERT_TRUE(first) << first.error().Text();
  auto duplicate = model().Of<GlobalValue>().Insert(NewValue(types::ID("1"), types::ID("2"), "b"));
  ASSERT_FALSE(duplicate);
  EXPECT_TRUE(pg::IsUniqueViolation(duplicate.error()));

  auto deleted = model().Of<GlobalValue>().Where(Cond::Eq("id", pg::Value::ID(first->ID))).Delete();
  ASSERT_TRUE(deleted) << deleted.error().Text();
  EXPECT_EQ(deleted->Count, 1);
  EXPECT_EQ(*model().Of<GlobalValue>().Count(), 0);
  duplicate = model().Of<GlobalValue>().Insert(NewValue(types::ID("1"), types::ID("2"), "b"));
  ASSERT_FALSE(duplicate);
  EXPECT_TRUE(pg::IsUniqueViolation(duplicate.error())) << duplicate.error().Text();

  auto revived = model().Of<GlobalValue>().Upsert(NewValue(types::ID("1"), types::ID("2"), "c"),
                                                  {"global_id", "environment_id"},
                                                  {Set::Excluded("value"), Set::Null("deleted_at")});
  ASSERT_TRUE(revived) << revived.error().Text();
  EXPECT_EQ(revived->ID, first->ID);
  EXPECT_EQ(revived->Value, "c");
  EXPECT_TRUE(revived->DeletedAt.IsZero());
  EXPECT_EQ(*model().Of<GlobalValue>().Count(), 1);
}

TEST_F(QueryTest, ManyRowUpdateByPrimaryKeyIsOneStatement) {
  std::vector<Global> globals = {NewGlobal("a", "1"), NewGlobal("b", "2"), NewGlobal("c", "3")};
  ASSERT_TRUE(model().Of<Global>().Where(Cond::Eq("id", pg::Value::ID(globals[2].ID))).Delete());
  globals[0].Value = "one";
  globals[0].Name = "not written";
  globals[1].Value = "";  // written even when zero
  globals[1].Visible = true;
  globals[2].Value = "deleted rows stay as they are";
  const std::int64_t before = raw().StatementCount();
  auto updated = model().Of<Global>().UpdateMany(globals, {"value", "visible"});
  ASSERT_TRUE(updated) << updated.error().Text();
  EXPECT_EQ(raw().StatementCount(), before + 1);
  EXPECT_EQ(updated->Count, 2);
  auto all = model().Of<Global>().OrderBy("id").Select();
  ASSERT_TRUE(all) << all.error().Text();
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].Name, "a");
  EXPECT_EQ((*all)[0].Value, "one");
  EXPECT_FALSE((*all)[0].Visible);
  EXPECT_EQ((*all)[1].Value, "");
  EXPECT_TRUE((*all)[1].Visible);
  auto gone = model().Of<Global>().WithDeleted().Where(Cond::Eq("id", pg::Value::ID(globals[2].ID))).SelectOne();
  ASSERT_TRUE(gone) << gone.error().Text();
  EXPECT_EQ(gone->Value, "3");
}

TEST_F(QueryTest, JsonMergeIntoNull) {
  const Global global = NewGlobal("g", "v");
  for (const std::string_view merge : {R"({"a":1})", R"({"b":"x","a":2})"}) {
    auto updated = model().Of<Global>()
                       .Where(Cond::Eq("id", pg::Value::ID(global.ID)))
                       .UpdateSet({Set::JsonMerge("settings", pg::Value::Json(std::string(merge)))});
    ASSERT_TRUE(updated) << updated.error().Text();
    EXPECT_EQ(updated->Count, 1);
  }
  auto rows = raw().QueryOne("SELECT settings FROM globals WHERE id = $1", {pg::Value::ID(global.ID)});
  ASSERT_TRUE(rows) << rows.error().Text();
  EXPECT_EQ(rows->At(0, 0), R"({"a": 2, "b": "x"})");
}

TEST_F(QueryTest, UpdateOfChosenColumnsOfOneRow) {
  Global global = NewGlobal("g", "v");
  global.Name = "renamed";
  global.Value = "not written";
  global.Type = "";  // zero: NULL
  auto updated = model().Of<Global>().Update(global, {"name", "type"});
  ASSERT_TRUE(updated) << updated.error().Text();
  ASSERT_EQ(updated->Count, 1);
  EXPECT_EQ(updated->Rows.front().Name, "renamed");
  EXPECT_EQ(updated->Rows.front().Value, "v");
  EXPECT_EQ(updated->Rows.front().Type, "");
  auto missing = model().Of<Global>().Where(Cond::Eq("id", pg::Value::Int(999))).Update(global, {"name"});
  ASSERT_TRUE(missing) << missing.error().Text();
  EXPECT_EQ(missing->Count, 0);
  auto unknown = model().Of<Global>().Update(global, {"nope"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Text(), "pg: model=Global has no column=nope");
}

TEST_F(QueryTest, EnvironmentWithItsLiveValuesAndTheirGlobals) {
  Environment environment;
  environment.WorkspaceID = types::ID("1");
  environment.Name = "staging";
  auto env = model().Of<Environment>().Insert(environment);
  ASSERT_TRUE(env) << env.error().Text();
  const Global a = NewGlobal("a", "da");
  const Global b = NewGlobal("b", "db");
  auto values = model().Of<GlobalValue>().InsertMany(
      {NewValue(a.ID, env->ID, "va"), NewValue(b.ID, env->ID, "vb"), NewValue(a.ID, types::ID("999"), "other")});
  ASSERT_TRUE(values) << values.error().Text();
  ASSERT_EQ(values->size(), 3u);
  ASSERT_TRUE(model().Of<GlobalValue>().Where(Cond::Eq("id", pg::Value::ID((*values)[1].ID))).Delete());

  auto read = model()
                  .Of<Environment>()
                  .Where(Cond::Eq("id", pg::Value::ID(env->ID)))
                  .Relation("GlobalValues")
                  .Relation("GlobalValues.Global")
                  .SelectOne();
  ASSERT_TRUE(read) << read.error().Text();
  ASSERT_TRUE(read->GlobalValues.has_value());
  ASSERT_EQ(read->GlobalValues->size(), 1u);
  const GlobalValue& value = *read->GlobalValues->front();
  EXPECT_EQ(value.Value, "va");
  ASSERT_NE(value.Global, nullptr);
  EXPECT_EQ(value.Global->Name, "a");
  EXPECT_EQ(value.Global->Value, "da");

  // Without the relation the list is still there, empty, from the read hook.
  auto plain = model().Of<Environment>().Where(Cond::Eq("id", pg::Value::ID(env->ID))).SelectOne();
  ASSERT_TRUE(plain) << plain.error().Text();
  ASSERT_TRUE(plain->GlobalValues.has_value());
  EXPECT_TRUE(plain->GlobalValues->empty());
}

TEST_F(QueryTest, ConditionsGroupsAnyAndEmptyArrays) {
  Scenario scenario;
  scenario.WorkspaceID = types::ID("1");
  scenario.Title = "no folders, no acl";
  ASSERT_TRUE(model().Of<Scenario>().Insert(scenario));
  scenario.Title = "in folder 7";
  scenario.FolderID = types::ID("7");
  scenario.FolderIDs = std::vector<types::ID>{types::ID("3")};
  scenario.ACL = std::vector<std::string>{"USER:u:update"};
  auto seven = model().Of<Scenario>().Insert(scenario);
  ASSERT_TRUE(seven) << seven.error().Text();
  // The read hook put the own folder among the folders.
  EXPECT_EQ(seven->FolderIDs, (std::vector<types::ID>{types::ID("3"), types::ID("7")}));

  auto titles = [&](Cond cond) {
    std::vector<std::string> out;
    auto rows = model().Of<Scenario>().Where(std::move(cond)).OrderBy("id").Select();
    EXPECT_TRUE(rows) << rows.error().Text();
    if (rows) {
      for (const Scenario& row : *rows) out.push_back(row.Title);
    }
    return out;
  };
  EXPECT_EQ(titles(Cond::IsEmptyArray("folder_ids")), (std::vector<std::string>{"no folders, no acl"}));
  EXPECT_EQ(titles(Cond::IsNull("acl")), (std::vector<std::string>{"no folders, no acl"}));
  EXPECT_EQ(titles(Cond::In("folder_id", pg::Value::IDArray({types::ID("7"), types::ID("8")}))),
            (std::vector<std::string>{"in folder 7"}));
  EXPECT_EQ(titles(Cond::Or({Cond::IsNull("acl"), Cond::Overlaps("acl", pg::Value::TextArray({"USER:u:update"}))})),
            (std::vector<std::string>{"no folders, no acl", "in folder 7"}));
  EXPECT_EQ(titles(Cond::And({Cond::Eq("workspace_id", pg::Value::Int(1)), Cond::Or({})})), std::vector<std::string>{});
}

TEST_F(QueryTest, SelectOrInsertInsertsOnceThenSelects) {
  Global blank;
  blank.WorkspaceID = types::ID("1");
  blank.Name = "token";
  blank.Type = "string";
  auto query = [&] {
    return model().Of<Global>().Where(Cond::Eq("name", pg::Value::Text("token"))).Where(Cond::Eq("workspace_id", pg::Value::Int(1)));
  };
  auto first = query().SelectOrInsert(blank);
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_TRUE(first->Inserted);
  auto second = query().SelectOrInsert(blank);
  ASSERT_TRUE(second) << second.error().Text();
  EXPECT_FALSE(second->Inserted);
  EXPECT_EQ(second->Record.ID, first->Record.ID);
  EXPECT_EQ(*model().Of<Global>().Count(), 1);
}

TEST_F(QueryTest, RawRowsFillInMemoryFieldsAndSkipUnknownColumns) {
  const Global global = NewGlobal("g", "v");
  auto rows = model().Raw<Global>("SELECT id, name, 3 AS references FROM globals WHERE id = $1",
                                  {pg::Value::ID(global.ID)});
  ASSERT_TRUE(rows) << rows.error().Text();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().References, 3);
  EXPECT_EQ(rows->front().Name, "g");

  // A column no field holds is skipped, wherever it stands among the known ones.
  auto unknown = model().Raw<Global>("SELECT 1 AS surprise, id, 'x' AS note, name FROM globals", {});
  ASSERT_TRUE(unknown) << unknown.error().Text();
  ASSERT_EQ(unknown->size(), 1u);
  EXPECT_EQ(unknown->front().ID, global.ID);
  EXPECT_EQ(unknown->front().Name, "g");
  EXPECT_EQ(unknown->front().Value, "");
  auto ignored = model().Raw<Scenario>("SELECT 1 AS id, 'x' AS surprise", {});
  ASSERT_TRUE(ignored) << ignored.error().Text();
  EXPECT_EQ(ignored->front().ID, types::ID("1"));

  auto none = model().RawOne<Global>("SELECT id FROM globals WHERE id = $1", {pg::Value::Int(-1)});
  ASSERT_FALSE(none);
  EXPECT_TRUE(IsErrNoRows(none.error()));
}

TEST_F(QueryTest, TransactionsThroughToModel) {
  auto failure = pg::RunInTx(raw(), [&](pg::Tx& tx) -> common::Failure {
    Global global;
    global.WorkspaceID = types::ID("1");
    global.Name = "in tx";
    return model(&tx).Of<Global>().Insert(global).error();
  });
  ASSERT_FALSE(failure) << failure.Text();
  failure = pg::RunInTx(raw(), [&](pg::Tx& tx) -> common::Failure {
    EXPECT_TRUE(model(&tx).Of<Global>().Where(Cond::Eq("name", pg::Value::Text("in tx"))).Delete());
    return common::Failure::New("undo");
  });
  EXPECT_EQ(failure.Text(), "undo");
  EXPECT_EQ(*model().Of<Global>().Count(), 1);
}

TEST_F(QueryTest, ADeleteOrUpdateWithoutConditionIsRefused) {
  NewGlobal("g", "v");
  auto deleted = model().Of<Global>().Delete();
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().Text(), "pg: a delete needs a condition");
  auto updated = model().Of<Global>().UpdateSet({Set::Now("created_at")});
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().Text(), "pg: an update needs a condition");
  EXPECT_EQ(*model().Of<Global>().Count(), 1);
}

TEST_F(QueryTest, ABrokenTableGivesTheServersError) {
  test_db_->Run("DROP TABLE global_values");
  auto rows = model().Of<GlobalValue>().Select();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().Text(), "ERROR #42P01 relation \"global_values\" does not exist");
}

TEST(QueryWithoutDatabase, EveryCallGivesTheNoConnectionError) {
  const Model model = ToModel(nullptr);
  ASSERT_EQ(DB(), nullptr);
  const std::string kText = "INTERNAL_SERVER_ERROR: no database connection";
  EXPECT_EQ(model.Of<Global>().Select().error().Text(), kText);
  EXPECT_EQ(model.Of<Global>().SelectOne().error().Text(), kText);
  EXPECT_EQ(model.Of<Global>().Count().error().Text(), kText);
  EXPECT_EQ(model.Of<Global>().Insert(Global{}).error().Text(), kText);
  EXPECT_EQ(model.Of<Global>().InsertMany({Global{}}).error().Text(), kText);
  EXPECT_EQ(model.Of<Global>().Upsert(Global{}, {"id"}, {}).error().Text(), kText);
  EXPECT_EQ(model.Of<Global>().SelectOrInsert(Global{}).error().Text(), kText);
  EXPECT_EQ(model.Of<Global>().Update(Global{}, {"name"}).error().Text(), kText);
  EXPECT_EQ(model.Of<Global>().UpdateMany({Global{}}, {"name"}).error().Text(), kText);
  EXPECT_EQ(model.Of<Global>().Where(Cond::IsNull("name")).UpdateSet({Set::Null("name")}).error().Text(), kText);
  EXPECT_EQ(model.Of<Global>().Where(Cond::IsNull("name")).Delete().error().Text(), kText);
  EXPECT_EQ(model.Raw<Global>("SELECT 1", {}).error().Text(), kText);
}

// Every row record's field list names the fields of its table description, in the same order.
template <class Row>
void ExpectFieldsMatchDescription() {
  Row row;
  std::vector<std::string_view> visited;
  VisitRowFields(row, [&](std::string_view field, auto&) { visited.push_back(field); });
  std::vector<std::string_view> described;
  for (const Column& column : TableOf<Row>().Columns) described.push_back(column.Field);
  EXPECT_EQ(visited, described) << TableOf<Row>().Record;
}

TEST(RowFields, MatchTheTableDescriptions) {
  ExpectFieldsMatchDescription<Folder>();
  ExpectFieldsMatchDescription<Scenario>();
  ExpectFieldsMatchDescription<Request>();
  ExpectFieldsMatchDescription<Environment>();
  ExpectFieldsMatchDescription<Global>();
  ExpectFieldsMatchDescription<GlobalValue>();
  ExpectFieldsMatchDescription<Template>();
  ExpectFieldsMatchDescription<Workspace>();
  ExpectFieldsMatchDescription<BillingPlan>();
  ExpectFieldsMatchDescription<BillingPlanInstance>();
  ExpectFieldsMatchDescription<Suite>();
  ExpectFieldsMatchDescription<Automation>();
  ExpectFieldsMatchDescription<AutomationIntegration>();
  ExpectFieldsMatchDescription<Integration>();
  ExpectFieldsMatchDescription<types::Role>();
  ExpectFieldsMatchDescription<types::Permission2>();
  ExpectFieldsMatchDescription<types::Organisation>();
  ExpectFieldsMatchDescription<types::UserAssignment>();
}

// More rows than one statement can bind parameters for (global, environment, value and visibility
// are four per row: 16,383 rows a statement).
constexpr int kPastTheParameterLimit = 40000;

// `count` values. With `some_with_ids`, every third row from the second on names its identifier
// while the others take the default, so that the rows differ in the columns they write.
std::vector<GlobalValue> ManyValues(int count, bool some_with_ids = false) {
  std::vector<GlobalValue> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    GlobalValue row;
    if (some_with_ids && i % 3 == 1) row.ID = types::ID(std::to_string(5000000 + i));
    row.GlobalID = types::ID(std::to_string(1 + i % 7));
    row.EnvironmentID = types::ID(std::to_string(1000 + i));
    row.Value = "v" + std::to_string(i);
    row.Visible = i % 2 == 0;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Rows that write the same columns go in as one array per column; rows that differ in which
// columns take their default go in as lists of values. Both split where the parameters of a list
// would pass the limit, and are told apart by the parameter a NUL byte is refused in: the value
// array, or the value's own place in the third list.
struct ManyRowsCase {
  const char* what;
  bool some_with_ids;
  const char* nul_refused;
};
const ManyRowsCase kManyRows[] = {
    {"rows writing the same columns", false,
     "pg: parameter $3 holds a NUL byte, which PostgreSQL cannot store in text"},
    {"rows differing in their defaults", true,
     "pg: parameter $42266 holds a NUL byte, which PostgreSQL cannot store in text"},
};

TEST_F(QueryTest, AnInsertPastTheParameterLimitIsSplitAndReadBackInOrder) {
  for (const ManyRowsCase& c : kManyRows) {
    for (const bool in_tx : {true, false}) {
      test_db_->Run("DELETE FROM global_values");
      const std::vector<GlobalValue> rows = ManyValues(kPastTheParameterLimit, c.some_with_ids);
      // The column types are read from the catalog at the first insert in arrays.
      const bool reads_types = !c.some_with_ids && in_tx;
      const std::int64_t before = raw().StatementCount();
      common::Result<std::vector<GlobalValue>> inserted = common::Failure::New("not run");
      if (in_tx) {
        auto failure = pg::RunInTx(raw(), [&](pg::Tx& tx) -> common::Failure {
          inserted = model(&tx).Of<GlobalValue>().InsertMany(rows);
          return inserted ? common::Failure() : inserted.error();
        });
        ASSERT_FALSE(failure) << c.what << ": " << failure.Text();
      } else {
        inserted = model().Of<GlobalValue>().InsertMany(rows);
      }
      ASSERT_TRUE(inserted) << c.what << ": " << inserted.error().Text();
      EXPECT_EQ(raw().StatementCount() - before, reads_types ? 4 : 3) << c.what << ", in a transaction: " << in_tx;
      ASSERT_EQ(inserted->size(), rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const GlobalValue& row = (*inserted)[i];
        ASSERT_FALSE(row.ID.IsZero()) << i;
        if (!rows[i].ID.IsZero()) {
          ASSERT_EQ(row.ID, rows[i].ID) << i;
        }
        ASSERT_EQ(row.Value, rows[i].Value) << i;
        ASSERT_EQ(row.EnvironmentID, rows[i].EnvironmentID) << i;
        ASSERT_EQ(row.Visible, rows[i].Visible) << i;
      }
      auto count = model().Of<GlobalValue>().Count();
      ASSERT_TRUE(count) << count.error().Text();
      EXPECT_EQ(*count, kPastTheParameterLimit);
    }
  }
}

TEST_F(QueryTest, ASplitInsertStandsOrFallsWhole) {
  for (const ManyRowsCase& c : kManyRows) {
    test_db_->Run("DELETE FROM global_values");
    std::vector<GlobalValue> rows = ManyValues(kPastTheParameterLimit, c.some_with_ids);
    // The last row repeats the first one's unique pair: its statement, the third, fails after two went in.
    rows.back().GlobalID = rows.front().GlobalID;
    rows.back().EnvironmentID = rows.front().EnvironmentID;
    auto inserted = model().Of<GlobalValue>().InsertMany(rows);
    ASSERT_FALSE(inserted) << c.what;
    EXPECT_TRUE(pg::IsUniqueViolation(inserted.error())) << c.what << ": " << inserted.error().Text();
    EXPECT_EQ(*model().Of<GlobalValue>().WithDeleted().Count(), 0) << c.what;

    // A value refused before sending fails the insert before its first statement, and the
    // transaction goes on.
    rows = ManyValues(kPastTheParameterLimit, c.some_with_ids);
    rows.back().Value = std::string("a\0b", 3);
    auto failure = pg::RunInTx(raw(), [&](pg::Tx& tx) -> common::Failure {
      auto refused = model(&tx).Of<GlobalValue>().InsertMany(rows);
      EXPECT_FALSE(refused) << c.what;
      if (!refused) {
        EXPECT_EQ(refused.error().Text(), c.nul_refused) << c.what;
      }
      return model(&tx).Of<GlobalValue>().Insert(rows.front()).error();
    });
    ASSERT_FALSE(failure) << c.what << ": " << failure.Text();
    EXPECT_EQ(*model().Of<GlobalValue>().WithDeleted().Count(), 1) << c.what;
  }
}

// Texts that would change an array literal or a statement if they were not escaped, and every
// type of a global's columns: rows inserted together, as column arrays, are stored and read back
// exactly as the same rows inserted one by one.
TEST_F(QueryTest, RowsInsertedAsColumnArraysAreStoredAsTheyAreOneByOne) {
  const std::vector<std::string> texts = {"'",     "\"",    "$1",       "\\",        "\\\"", "{a,b}",
                                          "NULL",  "",      " padded ", "a\nb\tc",   "ünï ✓",  "(1,2)",
                                          "'); DROP TABLE globals;--"};
  const types::Time time = types::Time::FromUnix(1700000000, 123456000);
  std::vector<Global> rows;
  // Seven columns a row: past the parameters of a statement that is kept prepared.
  for (int i = 0; i < 400; ++i) {
    const std::string& text = texts[static_cast<std::size_t>(i) % texts.size()];
    Global global = Unstored(text + std::to_string(i));
    global.Type = "type " + texts[static_cast<std::size_t>(i + 3) % texts.size()];
    global.Value = text;
    global.Visible = i % 2 == 0;
    global.Settings = common::JsonAny{{"text", text}, {"n", i}, {"list", {1, nullptr, text}}};
    global.CreatedAt = types::Time::FromUnix(time.Unix() + i, time.Nanosecond());
    rows.push_back(std::move(global));
  }
  auto together = model().Of<Global>().InsertMany(rows);
  ASSERT_TRUE(together) << together.error().Text();
  ASSERT_EQ(together->size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto apart = model().Of<Global>().Insert(rows[i]);
    ASSERT_TRUE(apart) << apart.error().Text();
    for (const Global* inserted : {&(*together)[i], &*apart}) {
      auto read = model().Of<Global>().Where(Cond::Eq("id", pg::Value::ID(inserted->ID))).SelectOne();
      ASSERT_TRUE(read) << read.error().Text();
      for (const Global* got : {inserted, static_cast<const Global*>(&*read)}) {
        ASSERT_EQ(got->Name, rows[i].Name) << i;
        ASSERT_EQ(got->Type, rows[i].Type) << i;
        ASSERT_EQ(got->Value, rows[i].Value) << i;
        ASSERT_EQ(got->Visible, rows[i].Visible) << i;
        ASSERT_EQ(nlohmann::json::parse(got->Settings.dump()), nlohmann::json::parse(rows[i].Settings.dump())) << i;
        ASSERT_EQ(got->CreatedAt, rows[i].CreatedAt) << i;
        ASSERT_EQ(got->WorkspaceID, rows[i].WorkspaceID) << i;
      }
    }
  }
  // They went in as arrays: a NUL byte is refused in the value column's array, the fourth.
  rows.back().Value = std::string("a\0b", 3);
  auto refused = model().Of<Global>().InsertMany(rows);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "pg: parameter $4 holds a NUL byte, which PostgreSQL cannot store in text");
}

// `stored`, the distinct texts of a column in the rows an insert was to add, holds `want` alone,
// and the insert did not fail; or, with `want` null, the insert failed with SQLSTATE `refused` and
// added nothing.
void ExpectStoredOrRefused(const pg::Rows& stored, const common::Failure& failure, const char* want,
                           const char* refused, const std::string& where) {
  if (want == nullptr) {
    EXPECT_EQ(pg::SqlState(failure), refused) << where << ": " << failure.Text();
    EXPECT_EQ(stored.Size(), 0u) << where;
    return;
  }
  EXPECT_FALSE(failure) << where << ": " << failure.Text();
  ASSERT_EQ(stored.Size(), 1u) << where;
  EXPECT_EQ(stored.At(0, 0), want) << where;
}

// A column whose type changes under the running process, between inserts of the same rows: each
// insert stores what a statement sent for the first time stores, and refuses what it refuses,
// whatever type the column had when the process first wrote to it. In both forms (lists of
// values, which a connection would keep prepared from their second send, and one array per
// column, past the values of such a list), with and without RETURNING, in a transaction and out
// of one. Each form starts on a database of its own, as a new process would.
TEST_F(QueryTest, AnInsertTakesTheTypeItsColumnHasNow) {
  struct Step {
    const char* alter;    // run on another connection before the insert; null: none
    const char* column;   // the column of folders the insert writes besides its workspace and name
    const char* value;
    const char* stored;   // the column's text as stored; null: refused with `refused`
    const char* refused;  // the SQLSTATE
  };
  const Step kSteps[] = {
      {"ALTER TABLE folders ALTER COLUMN max_redirects TYPE integer", "max_redirects", "7", "7", nullptr},
      {nullptr, "max_redirects", "7", "7", nullptr},
      {nullptr, "max_redirects", "3000000000", nullptr, "22003"},
      {"ALTER TABLE folders ALTER COLUMN max_redirects TYPE bigint", "max_redirects", "3000000000", "3000000000",
       nullptr},
      {nullptr, "timeout", "1.5", "1.5", nullptr},
      {nullptr, "timeout", "1.5", "1.5", nullptr},
      {"ALTER TABLE folders ALTER COLUMN timeout TYPE bigint", "timeout", "1.5", nullptr, "22P02"},
      {nullptr, "timeout", "2", "2", nullptr},
      {"ALTER TABLE folders ALTER COLUMN timeout TYPE double precision", "timeout", "1.5", "1.5", nullptr},
      {nullptr, "before_script", "{\"a\":1}", "{\"a\":1}", nullptr},
      {nullptr, "before_script", "plain", "plain", nullptr},
      {"ALTER TABLE folders ALTER COLUMN before_script TYPE jsonb USING to_jsonb(before_script)", "before_script",
       "{\"a\":1}", "{\"a\": 1}", nullptr},
      {nullptr, "before_script", "plain", nullptr, "22P02"},
      {"ALTER TABLE folders ALTER COLUMN before_script TYPE text USING before_script #>> '{}'", "before_script",
       "plain", "plain", nullptr},
  };
  const Table& folders = TableOf<Folder>();
  const auto cell = [&](std::string_view column, std::string value) {
    return query_internal::Cell{folders.FindColumn(column), {pg::Value::Text(std::move(value)), false}};
  };
  // Three values a row: 700 rows pass the values of a kept list.
  const std::size_t kArrayRows = pg::kMaxKeptParameters / 3 + 18;
  for (const bool arrays : {false, true}) {
    for (const char* tail : {"", " RETURNING id"}) {
      for (const bool in_tx : {false, true}) {
        const std::string form = std::string(arrays ? "arrays" : "values") + tail + (in_tx ? ", in a transaction" : "");
        test_db_->Run("DELETE FROM folders");
        auto db = pg::Database::Open(test_db_->Url());
        ASSERT_TRUE(db) << db.error().Text();
        for (std::size_t s = 0; s < std::size(kSteps); ++s) {
          const Step& step = kSteps[s];
          if (step.alter != nullptr) test_db_->RunElsewhere(step.alter);
          const std::string name = "step " + std::to_string(s);
          std::vector<std::vector<query_internal::Cell>> rows(arrays ? kArrayRows : 2);
          for (auto& row : rows) row = {cell("name", name), cell("workspace_id", "1"), cell(step.column, step.value)};
          const auto insert = [&](pg::Executor& exec) -> common::Failure {
            auto statements = query_internal::ArrayInserts(exec, db->get(), folders, rows, tail);
            if (!statements) return statements.error();
            EXPECT_EQ(statements->has_value(), arrays) << form;
            const std::vector<query_internal::Statement> sent =
                *statements ? std::move(**statements) : query_internal::ValuesInserts(folders, rows, tail);
            for (const query_internal::Statement& st : sent) {
              auto done = exec.Query(st.sql, st.values);
              if (!done) return done.error();
              EXPECT_EQ(done->Affected(), static_cast<std::int64_t>(rows.size())) << form << ", " << name;
            }
            return {};
          };
          const common::Failure failure =
              in_tx ? pg::RunInTx(**db, [&](pg::Tx& tx) { return insert(tx); }) : insert(**db);
          auto stored = raw().Query("SELECT DISTINCT \"" + std::string(step.column) + "\"::text FROM folders WHERE name = $1",
                                    {pg::Value::Text(name)});
          ASSERT_TRUE(stored) << stored.error().Text();
          ExpectStoredOrRefused(*stored, failure, step.stored, step.refused, form + ", " + name);
        }
      }
    }
  }
}

// The insert of a row with its children is kept prepared, its parameters typed by the server from
// the columns: each step first sends it twice with a value the column holds, so that the
// connection keeps it, then changes the type of the parent's or the children's value on another
// connection, then inserts. The value is stored as a statement sent for the first time stores
// it, or refused as such a statement refuses it.
TEST_F(QueryTest, AKeptInsertWithChildrenTakesTheTypeItsColumnsHaveNow) {
  struct Step {
    bool parent;         // the change and the value are the parent's (globals), else the children's
    const char* alter;   // run on another connection before the insert; null: none
    const char* before;  // the value of the two inserts before the change
    const char* value;
    const char* stored;   // the value as stored, as text; null: refused with `refused`
    const char* refused;  // the SQLSTATE
  };
  const Step kSteps[] = {
      {false, "ALTER TABLE global_values ALTER COLUMN value TYPE double precision USING value::double precision", "7",
       "1.5", "1.5", nullptr},
      {false, "ALTER TABLE global_values ALTER COLUMN value TYPE bigint", "1.5", "1.5", nullptr, "22P02"},
      {false, nullptr, nullptr, "2", "2", nullptr},
      {false, "ALTER TABLE global_values ALTER COLUMN value TYPE integer", "2", "7", "7", nullptr},
      {false, "ALTER TABLE global_values ALTER COLUMN value TYPE bigint", "7", "3000000000", "3000000000", nullptr},
      {false, "ALTER TABLE global_values ALTER COLUMN value TYPE jsonb USING to_jsonb(value)", "7", "{\"a\":1}",
       "{\"a\": 1}", nullptr},
      {false, "ALTER TABLE global_values ALTER COLUMN value TYPE text USING value #>> '{}'", "{\"a\":1}", "plain",
       "plain", nullptr},
      {true, "ALTER TABLE globals ALTER COLUMN value TYPE double precision USING value::double precision", "2", "1.5",
       "1.5", nullptr},
      {true, "ALTER TABLE globals ALTER COLUMN value TYPE bigint", "1.5", "1.5", nullptr, "22P02"},
      {true, "ALTER TABLE globals ALTER COLUMN value TYPE text", "2", "plain", "plain", nullptr},
  };
  for (const std::vector<std::string_view>& returning :
       {std::vector<std::string_view>{"id"}, std::vector<std::string_view>{"id", "created_at"}}) {
    for (const bool in_tx : {false, true}) {
      const std::string form = std::to_string(returning.size()) + " returned" + (in_tx ? ", in a transaction" : "");
      test_db_->Run("DELETE FROM global_values");
      test_db_->Run("DELETE FROM globals");
      auto db = pg::Database::Open(test_db_->Url());
      ASSERT_TRUE(db) << db.error().Text();
      const auto insert = [&](const std::string& name, const Step& step, const char* value) -> common::Failure {
        Global global;
        global.WorkspaceID = types::ID("1");
        global.Name = name;
        global.Type = "string";
        global.Value = step.parent ? value : "2";
        std::vector<GlobalValue> children;
        for (const char* environment : {"5", "6"}) {
          children.push_back(NewValue(types::ID(), types::ID(environment), step.parent ? "7" : value));
        }
        const auto run = [&](pg::Tx* tx) -> common::Failure {
          auto stored = ToModel(*db, tx).Of<Global>().InsertWithChildren(global, returning, children, "global_id");
          if (!stored) return stored.error();
          EXPECT_TRUE(*stored) << form << ", " << name;
          return {};
        };
        return in_tx ? pg::RunInTx(**db, [&](pg::Tx& tx) { return run(&tx); }) : run(nullptr);
      };
      for (std::size_t s = 0; s < std::size(kSteps); ++s) {
        const Step& step = kSteps[s];
        const std::string name = "step " + std::to_string(s);
        if (step.before != nullptr) {
          for (int i = 0; i < 2; ++i) {
            const common::Failure before = insert(name + " before", step, step.before);
            ASSERT_FALSE(before) << form << ", " << name << ": " << before.Text();
          }
          auto kept = (*db)->QueryOne("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE 'WITH %'", {});
          ASSERT_TRUE(kept) << kept.error().Text();
          EXPECT_EQ(kept->At(0, 0), "1") << form << ", " << name;
        }
        if (step.alter != nullptr) test_db_->RunElsewhere(step.alter);
        const common::Failure failure = insert(name, step, step.value);
        auto stored = raw().Query(step.parent ? "SELECT DISTINCT \"value\"::text FROM globals WHERE name = $1"
                                              : "SELECT DISTINCT v.\"value\"::text FROM global_values v JOIN globals g "
                                                "ON g.id = v.global_id WHERE g.name = $1",
                                  {pg::Value::Text(name)});
        ASSERT_TRUE(stored) << stored.error().Text();
        ExpectStoredOrRefused(*stored, failure, step.stored, step.refused, form + ", " + name);
      }
    }
  }
}

// A value its column refuses (a text too long for it, a number that does not fit) fails a kept
// insert with children with the column's own error, once: the connection keeps its prepared
// statements, and no transaction is rolled back and begun again for it, nor the insert sent
// again. The column's type is the same as when the insert was prepared, so nothing is stale.
TEST_F(QueryTest, AValueItsColumnRefusesFailsAKeptInsertWithChildrenAlone) {
  struct Case {
    const char* type;  // of the children's value column, set before the process starts
    const char* good;
    const char* bad;
    const char* refused;  // the SQLSTATE of the bad value
  };
  const Case kCases[] = {
      {"varchar(8)", "short", "far too long for it", "22001"},
      {"smallint", "7", "40000", "22003"},
      {"numeric(3,1)", "1.5", "1000", "22003"},
  };
  const std::string typed = "SELECT $1::bigint";
  for (const Case& c : kCases) {
    for (const bool in_tx : {false, true}) {
      const std::string form = std::string(c.type) + (in_tx ? ", in a transaction" : "");
      test_db_->Run("DELETE FROM global_values");
      test_db_->Run("DELETE FROM globals");
      test_db_->Run(std::string("ALTER TABLE global_values ALTER COLUMN value TYPE ") + c.type + " USING NULL");
      auto db = pg::Database::Open(test_db_->Url());
      ASSERT_TRUE(db) << db.error().Text();
      const auto insert = [&](const std::string& name, const char* value) -> common::Failure {
        Global global = Unstored(name);
        global.Value = "v";
        std::vector<GlobalValue> children;
        for (const char* environment : {"5", "6"}) children.push_back(NewValue(types::ID(), types::ID(environment), value));
        const auto run = [&](pg::Tx* tx) -> common::Failure {
          auto stored = ToModel(*db, tx).Of<Global>().InsertWithChildren(global, {"id"}, children, "global_id");
          if (!stored) return stored.error();
          EXPECT_TRUE(*stored) << form << ", " << name;
          return {};
        };
        return in_tx ? pg::RunInTx(**db, [&](pg::Tx& tx) { return run(&tx); }) : run(nullptr);
      };
      const auto prepared = [&] {
        auto rows = (*db)->Query(
            "SELECT count(*) FILTER (WHERE statement LIKE 'WITH %'), count(*) FILTER (WHERE statement = $1::text) "
            "FROM pg_prepared_statements",
            {pg::Value::Text(typed)});
        EXPECT_TRUE(rows) << rows.error().Text();
        return rows ? *rows->At(0, 0) + "," + *rows->At(0, 1) : std::string();
      };
      for (int i = 0; i < 2; ++i) {
        ASSERT_FALSE(insert("good " + std::to_string(i), c.good)) << form;
        ASSERT_TRUE((*db)->Query(typed, {pg::Value::Int(i)})) << form;
      }
      ASSERT_EQ(prepared(), "1,1") << form;
      const std::int64_t statements = (*db)->StatementCount();
      const std::int64_t transactions = (*db)->TransactionCount();
      const common::Failure failure = insert("bad", c.bad);
      EXPECT_EQ(pg::SqlState(failure), c.refused) << form << ": " << failure.Text();
      EXPECT_EQ((*db)->StatementCount() - statements, 1) << form;
      EXPECT_EQ((*db)->TransactionCount() - transactions, in_tx ? 1 : 0) << form;
      EXPECT_EQ(prepared(), "1,1") << form;
      // The kept insert goes on as it was.
      ASSERT_FALSE(insert("good again", c.good)) << form;
      EXPECT_EQ(prepared(), "1,1") << form;
      auto names = raw().Query("SELECT name FROM globals ORDER BY name", {});
      ASSERT_TRUE(names) << names.error().Text();
      ASSERT_EQ(names->Size(), 3u) << form;
      EXPECT_EQ(names->At(0, 0), "good 0") << form;
      EXPECT_EQ(names->At(2, 0), "good again") << form;
    }
  }
}

// A row and its children in one statement: the row as an insert reading back those columns gives
// it, the children under its new identifier and their identifiers in the order given.
TEST_F(QueryTest, ARowWithItsChildrenGoesInAsOneStatement) {
  Global global;
  global.WorkspaceID = types::ID("1");
  global.Name = "with children";
  global.Type = "string";
  global.Value = "v";
  std::vector<GlobalValue> children;
  for (const auto& [value, environment] : std::vector<std::pair<const char*, const char*>>{{"c", "7"}, {"a", "5"}, {"b", "6"}}) {
    children.push_back(NewValue(types::ID(), types::ID(environment), value));
  }
  const std::int64_t before = raw().StatementCount();
  auto stored = model().Of<Global>().InsertWithChildren(global, {"id"}, children, "global_id");
  ASSERT_TRUE(stored) << stored.error().Text();
  ASSERT_TRUE(*stored);
  EXPECT_EQ(raw().StatementCount() - before, 1);
  const auto& [row, child_ids] = **stored;
  EXPECT_FALSE(row.ID.IsZero());
  EXPECT_EQ(row.Name, "with children");
  ASSERT_EQ(child_ids.size(), 3u);
  std::vector<std::string> read;
  for (const std::string& id : child_ids) {
    auto child = model().Of<GlobalValue>().Where(Cond::Eq("id", pg::Value::ID(types::ID(id)))).SelectOne();
    ASSERT_TRUE(child) << child.error().Text();
    EXPECT_EQ(child->GlobalID, row.ID);
    read.push_back(child->Value + "@" + child->EnvironmentID.Raw());
  }
  EXPECT_EQ(read, (std::vector<std::string>{"c@7", "a@5", "b@6"}));
  auto parent = model().Of<Global>().Where(Cond::Eq("id", pg::Value::ID(row.ID))).SelectOne();
  ASSERT_TRUE(parent) << parent.error().Text();
  EXPECT_EQ(parent->Value, "v");
}

// A child the server refuses takes the row with it; children that cannot go in one statement,
// or not at all, leave the caller to insert them apart, and nothing is sent.
TEST_F(QueryTest, ARowWithItsChildrenStandsOrFallsWholeAndIsLeftToTheCallerPastTheLimit) {
  Global global;
  global.WorkspaceID = types::ID("1");
  global.Name = "parent";
  global.Type = "string";
  // Two children of one environment break the unique pair.
  const std::vector<GlobalValue> twins = {NewValue(types::ID(), types::ID("2"), "x"),
                                          NewValue(types::ID(), types::ID("2"), "y")};
  auto refused = model().Of<Global>().InsertWithChildren(global, {"id"}, twins, "global_id");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(pg::IsUniqueViolation(refused.error())) << refused.error().Text();
  EXPECT_EQ(*model().Of<Global>().WithDeleted().Count(), 0);
  EXPECT_EQ(*model().Of<GlobalValue>().WithDeleted().Count(), 0);

  std::vector<GlobalValue> nul = {NewValue(types::ID(), types::ID("2"), std::string("a\0b", 3))};
  const std::vector<std::vector<GlobalValue>> left = {{}, ManyValues(kPastTheParameterLimit), nul};
  for (const auto& children : left) {
    const std::int64_t before = raw().StatementCount();
    auto stored = model().Of<Global>().InsertWithChildren(global, {"id"}, children, "global_id");
    ASSERT_TRUE(stored) << stored.error().Text();
    EXPECT_FALSE(*stored) << children.size();
    EXPECT_EQ(raw().StatementCount(), before);
  }
  EXPECT_EQ(*model().Of<Global>().WithDeleted().Count(), 0);
}

// The failure of a statement; none when it succeeded.
template <class T>
common::Failure FailureOf(const common::Result<T>& result) {
  return result ? common::Failure() : result.error();
}

// A column the statement names that the table does not store (a returned column, the children's
// link, an upsert's conflict target) fails the statement before anything is sent.
TEST_F(QueryTest, AnUnknownColumnOfAnInsertIsRefusedBeforeAnythingIsSent) {
  const Global global = Unstored("parent");
  const std::vector<GlobalValue> children = {NewValue(types::ID(), types::ID("2"), "x")};
  struct Case {
    const char* statement;
    std::function<common::Failure()> run;
    std::string want;
  };
  const Case kCases[] = {
      {"insert with children, returned column",
       [&] {
         return FailureOf(model().Of<Global>().InsertWithChildren(global, {"id", "nope"}, children, "global_id"));
       },
       "pg: model=Global has no column=nope"},
      {"insert with children, link column",
       [&] { return FailureOf(model().Of<Global>().InsertWithChildren(global, {"id"}, children, "parent_id")); },
       "pg: model=GlobalValue has no column=parent_id"},
      {"upsert, second conflict column",
       [&] { return FailureOf(model().Of<Global>().Upsert(global, {"workspace_id", "nope"}, {})); },
       "pg: model=Global has no column=nope"},
  };
  for (const Case& c : kCases) {
    const std::int64_t before = raw().StatementCount();
    const common::Failure failure = c.run();
    ASSERT_TRUE(failure) << c.statement;
    EXPECT_EQ(failure.Text(), c.want) << c.statement;
    EXPECT_EQ(raw().StatementCount(), before) << c.statement;
  }
}

// Children name the new row by its identifier even when the caller does not read it back.
TEST_F(QueryTest, ARowWithItsChildrenLinksThemWhenTheIdentifierIsNotReadBack) {
  const Global global = Unstored("unread");
  const std::vector<GlobalValue> children = {NewValue(types::ID(), types::ID("3"), "first"),
                                             NewValue(types::ID(), types::ID("4"), "second")};
  auto stored = model().Of<Global>().InsertWithChildren(global, {"name", "created_at"}, children, "global_id");
  ASSERT_TRUE(stored) << stored.error().Text();
  ASSERT_TRUE(*stored);
  const auto& [row, child_ids] = **stored;
  EXPECT_TRUE(row.ID.IsZero());
  EXPECT_EQ(row.Name, "unread");
  EXPECT_FALSE(row.CreatedAt.IsZero());
  ASSERT_EQ(child_ids.size(), 2u);
  auto parent = model().Of<Global>().Where(Cond::Eq("name", pg::Value::Text("unread"))).SelectOne();
  ASSERT_TRUE(parent) << parent.error().Text();
  const std::vector<std::string> kWant = {"first", "second"};
  for (std::size_t child_idx = 0; child_idx < child_ids.size(); ++child_idx) {
    const types::ID child_id(child_ids[child_idx]);
    auto child = model().Of<GlobalValue>().Where(Cond::Eq("id", pg::Value::ID(child_id))).SelectOne();
    ASSERT_TRUE(child) << child.error().Text();
    EXPECT_EQ(child->GlobalID, parent->ID);
    EXPECT_EQ(child->Value, kWant[child_idx]);
  }
}

// The record as JSON, for comparing what a statement gives before and after a schema change.
template <class Row>
common::Result<std::string> AsJson(const common::Result<Row>& row) {
  if (!row) return row.error();
  return common::ToJson(*row);
}

// The rows a writing statement changed: "count|name=value,...".
common::Result<std::string> ChangedRows(const common::Result<Changed<std::vector<Global>>>& changed) {
  if (!changed) return changed.error();
  std::string out = std::to_string(changed->Count) + "|";
  for (const Global& row : changed->Rows) out += row.Name + "=" + row.Value + ",";
  return out;
}

Global GlobalOf(const char* workspace, const char* name) {
  Global row;
  row.WorkspaceID = types::ID(workspace);
  row.Name = name;
  return row;
}

// Every kind of statement the builder makes, on a kept connection that has prepared it and on a
// new one, after another connection adds a nullable column and one with a default to each table
// it reads: it gives what it gave before, outside a transaction and inside one.
TEST_F(QueryTest, EveryStatementGivesWhatItGaveAfterColumnsAreAdded) {
  const Global seed = NewGlobal("seed", "v");
  // The rows the statements change are of other workspaces than those they read.
  Global target = GlobalOf("6", "target");
  auto stored_target = model().Of<Global>().Insert(target);
  ASSERT_TRUE(stored_target) << stored_target.error().Text();
  target = *stored_target;
  const Environment env = NewEnvironmentWithValueOf(seed);
  const Global token = GlobalOf("3", "token");
  int round = 0;  // new rows of each round stay apart from the earlier rounds'

  struct Statement {
    const char* what;
    std::function<common::Result<std::string>(const Model&)> run;
  };
  const Cond in_workspace_1 = Cond::Eq("workspace_id", pg::Value::Int(1));
  const Statement kStatements[] = {
      {"select", [&](const Model& m) { return AsJson(m.Of<Global>().Where(in_workspace_1).OrderBy("id").Select()); }},
      {"select of chosen columns",
       [&](const Model& m) {
         return AsJson(m.Of<Global>().Columns({"id", "name"}).Where(in_workspace_1).Select());
       }},
      {"count",
       [&](const Model& m) -> common::Result<std::string> {
         auto count = m.Of<Global>().Where(in_workspace_1).Count();
         if (!count) return count.error();
         return std::to_string(*count);
       }},
      {"select with relations",
       [&](const Model& m) {
         return AsJson(m.Of<Environment>()
                           .Where(Cond::Eq("id", pg::Value::ID(env.ID)))
                           .Relation("GlobalValues.Global")
                           .SelectOne());
       }},
      {"insert",
       [&](const Model& m) -> common::Result<std::string> {
         auto inserted = m.Of<Global>().Insert(GlobalOf("2", "inserted"));
         if (!inserted) return inserted.error();
         return inserted->Name + "|" + inserted->Value + "|" + std::to_string(inserted->Visible);
       }},
      {"insert of many reading back chosen columns",
       [&](const Model& m) -> common::Result<std::string> {
         const Global row = GlobalOf("2", "chosen");
         auto inserted = m.Of<Global>().InsertMany({row, row}, {"id"});
         if (!inserted) return inserted.error();
         return std::to_string(inserted->size()) + "|" + inserted->back().Name;
       }},
      {"upsert",
       [&](const Model& m) -> common::Result<std::string> {
         auto upserted = m.Of<GlobalValue>().Upsert(NewValue(seed.ID, env.ID, "in staging"),
                                                    {"global_id", "environment_id"}, {Set::Excluded("value")});
         if (!upserted) return upserted.error();
         return upserted->Value;
       }},
      {"select or insert",
       [&](const Model& m) -> common::Result<std::string> {
         auto found = m.Of<Global>()
                          .Where(Cond::Eq("workspace_id", pg::Value::Int(3)))
                          .Where(Cond::Eq("name", pg::Value::Text("token")))
                          .SelectOrInsert(token);
         if (!found) return found.error();
         return found->Record.Name;
       }},
      {"update",
       [&](const Model& m) {
         Global changed = target;
         changed.Value = "updated";
         return ChangedRows(m.Of<Global>().Update(changed, {"value"}));
       }},
      {"update of assignments",
       [&](const Model& m) {
         return ChangedRows(m.Of<Global>()
                                .Where(Cond::Eq("id", pg::Value::ID(target.ID)))
                                .UpdateSet({Set::Value("type", pg::Value::Text("string"))}));
       }},
      {"update of many rows",
       [&](const Model& m) { return ChangedRows(m.Of<Global>().UpdateMany({target}, {"name"})); }},
      {"delete",
       [&](const Model& m) -> common::Result<std::string> {
         if (auto inserted = m.Of<Global>().Insert(GlobalOf("4", "doomed")); !inserted) return inserted.error();
         return ChangedRows(m.Of<Global>().Where(Cond::Eq("workspace_id", pg::Value::Int(4))).Delete());
       }},
      {"insert with children",
       [&](const Model& m) -> common::Result<std::string> {
         const types::ID environment(std::to_string(100 + round));
         auto stored = m.Of<Global>().InsertWithChildren(
             GlobalOf("5", "parent"), {"id", "name"}, std::vector<GlobalValue>{NewValue(types::ID(), environment, "c")},
             "global_id");
         if (!stored) return stored.error();
         if (!*stored) return std::string("left to the caller");
         return (*stored)->first.Name + "|" + std::to_string((*stored)->second.size());
       }},
  };

  // What each statement gives outside a transaction and inside one, in one round.
  const auto run_all = [&]() {
    std::vector<std::string> out;
    for (const Statement& statement : kStatements) {
      ++round;
      auto alone = statement.run(model());
      out.push_back(alone ? *alone : "failed: " + alone.error().Text());
      ++round;
      std::string in_tx;
      const common::Failure failure = pg::RunInTx(raw(), [&](pg::Tx& tx) -> common::Failure {
        auto got = statement.run(model(&tx));
        if (!got) return got.error();
        in_tx = *got;
        return {};
      });
      out.push_back(failure ? "failed: " + failure.Text() : in_tx);
    }
    return out;
  };
  const std::vector<std::string> first = run_all();
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].rfind("failed", 0), std::string::npos) << kStatements[i / 2].what << ": " << first[i];
  }
  // A text sent a second time is prepared on its connection.
  ASSERT_EQ(run_all(), first);

  for (const char* table : {"globals", "global_values", "environments"}) {
    test_db_->RunElsewhere(std::string("ALTER TABLE ") + table +
                           " ADD COLUMN note text, ADD COLUMN weight integer NOT NULL DEFAULT 7");
  }
  for (const char* connections : {"kept", "new"}) {
    if (std::string_view(connections) == "new") raw().CloseIdle();
    const std::vector<std::string> after = run_all();
    ASSERT_EQ(after.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(after[i], first[i]) << connections << " connections, " << kStatements[i / 2].what
                                    << (i % 2 == 0 ? "" : " in a transaction");
    }
  }
}

// A column the record reads that the table no longer has fails each statement that reads or writes
// it with the column and the table named, on a kept connection, in a transaction and through a
// relation alike; a refused column that is none of the record's is left to the server's own words.
TEST_F(QueryTest, AColumnTheRecordReadsAndTheTableLacksIsNamedWithTheTable) {
  const Global seed = NewGlobal("seed", "v");
  const Environment env = NewEnvironmentWithValueOf(seed);
  const auto select = [&](const Model& m) {
    return m.Of<Global>().Where(Cond::Eq("id", pg::Value::ID(seed.ID))).Select().error();
  };
  for (int sent = 0; sent < 2; ++sent) ASSERT_FALSE(select(model()));
  // While the table has every column of the record, a column it lacks is none of the record's.
  auto other = model().Raw<Global>("SELECT id, nope FROM globals", {});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().Text(), "ERROR #42703 column \"nope\" does not exist");

  test_db_->RunElsewhere("ALTER TABLE globals DROP COLUMN value, DROP COLUMN visible");
  const std::string kText = "pg: table=globals has no column=value,visible, which model=Global reads";
  struct Case {
    const char* what;
    std::function<common::Failure(const Model&)> run;
  };
  const Case kCases[] = {
      {"select", select},
      {"count of a column it lacks",
       [&](const Model& m) { return m.Of<Global>().Where(Cond::Eq("value", pg::Value::Text("v"))).Count().error(); }},
      {"insert", [&](const Model& m) { return m.Of<Global>().Insert(seed).error(); }},
      {"insert reading back the identifier",
       [&](const Model& m) { return m.Of<Global>().Insert(seed, {"id"}).error(); }},
      {"update", [&](const Model& m) { return m.Of<Global>().Update(seed, {"name"}).error(); }},
      {"delete",
       [&](const Model& m) { return m.Of<Global>().Where(Cond::Eq("id", pg::Value::ID(seed.ID))).Delete().error(); }},
      {"relation",
       [&](const Model& m) {
         return m.Of<Environment>()
             .Where(Cond::Eq("id", pg::Value::ID(env.ID)))
             .Relation("GlobalValues.Global")
             .Select()
             .error();
       }},
      {"raw statement", [&](const Model& m) { return m.Raw<Global>("SELECT id, value FROM globals", {}).error(); }},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.run(model()).Text(), kText) << c.what;
    const common::Failure in_tx = pg::RunInTx(raw(), [&](pg::Tx& tx) { return c.run(model(&tx)); });
    EXPECT_EQ(in_tx.Text(), kText) << c.what << " in a transaction";
  }
  // The table keeps what the record still reads.
  auto chosen = model().Of<Global>().Columns({"id", "name"}).Select();
  ASSERT_TRUE(chosen) << chosen.error().Text();
  ASSERT_EQ(chosen->size(), 1u);
  EXPECT_EQ(chosen->front().Name, "seed");
}

}  // namespace
}  // namespace corvantis::db
