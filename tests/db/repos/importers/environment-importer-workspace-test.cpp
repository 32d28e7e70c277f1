/*
 * Runs the environment importer against a PostgreSQL test database and compares the records or
 * error it returns with what the tables hold afterwards. SetUp stores a known set of rows, and a
 * test builds its input, passes it through Import with a duplicate mode, then reads the tables
 * back as text or as values. The importer also writes into the input it is given, so the tests
 * check the IDs, the existing rows and the transaction pointer left there. Failure cases break one
 * database step on purpose and expect the tables to read as before. One test runs without a
 * database.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "db/db-content.hpp"
#include "db/query.hpp"
#include "db/repos/environment.hpp"
#include "db/repos/importers/environment-importer.hpp"
#include "support/pg.hpp"

namespace corvantis::db::repos {
namespace {

using types::ImportDuplicateBehaviour;
using types::ImportStatus;

// The SQL in the helpers and tests repeats this ID as the literal 4, so both have to change
// together.
const types::ID kWorkspace("4");
// The workspace's globals after an import that needed the missing global c.
const std::vector<std::string> kGlobalsWithC = {"a|string|default|true", "b|string|default|true", "c|string||true"};

// One global value as a test writes it. Leaving visible unset stands for an import that carries no
// visibility flag, which is different from false.
struct Value {
  std::string name;
  std::string value;
  std::optional<bool> visible;
};

// Builds an environment whose values refer to globals by name alone: the ID passed with each value
// is blank, and so is the environment's own. The importer has to match the names to stored globals
// or add them.
std::shared_ptr<types::AddEnvironmentInput> Input(const std::string& name, const std::vector<Value>& values) {
  auto input = std::make_shared<types::AddEnvironmentInput>();
  input->Name = name;
  input->Type = types::EnvironmentType::INTERNET;
  // Makes the list present even when there are no values, so an empty `values` gives an empty list
  // and not an absent one; the push_back below also needs it.
  input->GlobalValues.emplace();
  for (const Value& v : values) {
    input->GlobalValues->push_back(
        std::make_shared<types::GlobalValueInput>(types::GlobalValueInput{types::ID(), v.name, v.value, v.visible}));
  }
  return input;
}

// A stored value as the test reads it back: the global's name, the value, its visibility.
struct StoredValue {
  std::string global;
  std::string value;
  bool visible;
  friend bool operator==(const StoredValue&, const StoredValue&) = default;
};

// Lets gtest print readable values when a comparison of StoredValue lists fails.
std::ostream& operator<<(std::ostream& out, const StoredValue& v) {
  return out << v.global << "=" << v.value << (v.visible ? " visible" : " hidden");
}

// A workspace holding the environments Dev and Development and the globals a and b; another
// workspace has a Dev of its own, which no import into this one may see.
class EnvironmentWorkspaceImportTest : public ::testing::Test {
 protected:
  // Besides gtest's own call before each test, tests that loop over modes or cases call this again
  // to start every pass from the same rows. The order of the inserts matters: the checks read rows
  // by ascending identifier and expect Dev, then Development, and a, then b.
  void SetUp() override {
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    const db::Handle& handle = test_db_->Handle();
    auto authentication = std::make_shared<AuthenticationRepo>();
    environments_ = NewEnvironmentRepo(handle, nullptr, nullptr, nullptr, authentication);
    importer_ = NewEnvironmentImporterRepo(handle, environments_, *authentication);
    dev_ = StoreEnvironment("Dev", kWorkspace);
    development_ = StoreEnvironment("Development", kWorkspace);
    // Same name, other workspace. Its ID is dropped because the tests detect it only by its
    // absence, for instance in the count of existing environments.
    StoreEnvironment("Dev", types::ID("5"));
    global_a_ = StoreGlobal("a");
    global_b_ = StoreGlobal("b");
  }

  // Built from the current test database on each call, so it follows a repeated SetUp and does not
  // stay on the earlier database.
  db::Model model() const { return db::ToModel(test_db_->Handle()); }

  // Stores a row whose type and timeout differ from what the tests import, so an import that
  // overwrote it would show in EnvironmentRows. A failed insert marks the test as failed and gives
  // a default ID.
  types::ID StoreEnvironment(const char* name, const types::ID& workspace) {
    db::Environment row;
    row.Name = name;
    row.WorkspaceID = workspace;
    row.Type = "local";
    row.Settings.Authentication = AuthenticationRepo().ToBlankAuthentication();
    row.Settings.Authentication->Basic->Username = "stored-user";
    row.SSLVerification = types::SSLVerification::VERIFY;
    row.FollowRedirects = types::FollowRedirects::FOLLOW;
    row.MaxRedirects = 4;
    row.History = types::HistoryBehaviour::STORE;
    row.Timeout = 1.5;
    auto stored = model().Of<db::Environment>().Insert(row);
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns one. The streamed error text is evaluated only when the check
    // fails.
    EXPECT_TRUE(stored) << stored.error().Text();
    return stored ? stored->ID : types::ID();
  }
  // Stores a global of the main workspace that reads back as, for example,
  // "a|string|default|true", the form kGlobalsWithC uses.
  types::ID StoreGlobal(const char* name) {
    db::Global global;
    global.WorkspaceID = kWorkspace;
    global.Name = name;
    global.Type = "string";
    global.Value = "default";
    global.Visible = true;
    auto stored = model().Of<db::Global>().Insert(global);
    EXPECT_TRUE(stored) << stored.error().Text();
    return stored ? stored->ID : types::ID();
  }

  // One text per row of `sql`, the first column.
  std::vector<std::string> Texts(const std::string& sql) const {
    auto rows = test_db_->Db().Query(sql, {});
    EXPECT_TRUE(rows) << rows.error().Text();
    std::vector<std::string> texts;
    // After a failed query the result is empty, just as for a query without rows; the failure
    // recorded above tells the two apart.
    if (!rows) return texts;
    for (std::size_t r = 0; r < rows->Size(); ++r) texts.push_back(rows->At(r, 0).value_or("NULL"));
    return texts;
  }
  // Every stored column of every environment of the workspace, as text, in identifier order.
  std::vector<std::string> EnvironmentRows() const {
    // row_to_json takes in columns the tests never name, so comparing two snapshots shows a change
    // in any column.
    return Texts("SELECT row_to_json(e)::text FROM environments e WHERE workspace_id = 4 ORDER BY id");
  }
  std::vector<std::string> EnvironmentNames() const {
    return Texts("SELECT name FROM environments WHERE workspace_id = 4 ORDER BY id");
  }
  std::vector<std::string> GlobalRows() const {
    // In SQL, || with a NULL operand gives NULL, so a row with a NULL column would read "NULL" as
    // a whole. An expected "c|string||true" therefore proves that the value is an empty string and
    // not NULL.
    return Texts("SELECT name || '|' || type || '|' || value || '|' || visible FROM globals WHERE workspace_id = 4 "
                 "ORDER BY id");
  }
  // Reads the values of one environment in identifier order, with the global loaded for its name.
  // A value without a loaded global shows as "?", which makes the comparison fail instead of
  // dereferencing null.
  std::vector<StoredValue> Values(const types::ID& environment) const {
    auto rows = model()
                    .Of<db::GlobalValue>()
                    .Where(db::Cond::Eq("environment_id", pg::Value::ID(environment)))
                    .Relation("Global")
                    .OrderBy("id")
                    .Select();
    EXPECT_TRUE(rows) << rows.error().Text();
    std::vector<StoredValue> values;
    if (!rows) return values;
    for (const db::GlobalValue& row : *rows) {
      values.push_back({row.Global != nullptr ? row.Global->Name : "?", row.Value, row.Visible});
    }
    return values;
  }
  // Filters by workspace as well as name, because "Dev" exists in both workspaces.
  types::ID EnvironmentNamed(const std::string& name) const {
    auto row = model()
                   .Of<db::Environment>()
                   .Where(db::Cond::Eq("workspace_id", pg::Value::ID(kWorkspace)))
                   .Where(db::Cond::Eq("name", pg::Value::Text(name)))
                   .SelectOne();
    EXPECT_TRUE(row) << name << ": " << row.error().Text();
    return row ? row->ID : types::ID();
  }

  // Fills in the workspace and mode, then runs the importer. The input is a mutable reference
  // because tests read back what the importer wrote to it, so one input should serve one import.
  common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> Import(
      ImportEnvironmentInput& input, const ImportDuplicateBehaviour& duplicates) const {
    input.WorkspaceID = kWorkspace;
    input.Duplicates = duplicates;
    return importer_->Import(&input);
  }

  // Compares by position, so the order of `want` is part of the check.
  static void ExpectRecords(const std::vector<std::shared_ptr<types::ImportRecord>>& records,
                            const std::vector<std::pair<ImportStatus, types::ID>>& want, const std::string& reason) {
    // Stops the loop from indexing past the shorter list. ASSERT returns from this helper only;
    // the calling test goes on.
    ASSERT_EQ(records.size(), want.size()) << reason;
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i]->Status, want[i].first) << reason << " #" << i;
      EXPECT_EQ(records[i]->ID, want[i].second) << reason << " #" << i;
      EXPECT_EQ(records[i]->Type, types::ImportType::ENVIRONMENT) << reason << " #" << i;
      EXPECT_EQ(records[i]->Error, "") << reason << " #" << i;
      EXPECT_EQ(records[i]->Environment, nullptr) << reason << " #" << i;
    }
  }

  // Declared before the repos so that it is destroyed after them: members go in reverse order, and
  // the repos were built on its handle.
  std::unique_ptr<testing::TestDatabase> test_db_;
  std::shared_ptr<PostgresEnvironmentRepo> environments_;
  std::shared_ptr<PostgresEnvironmentImporterRepo> importer_;
  types::ID dev_, development_, global_a_, global_b_;
};

// Skipping concerns the environment, not the globals it mentions: a exists, c does not, so c is
// added while Dev and its values stay out.
TEST_F(EnvironmentWorkspaceImportTest, AnExistingNameIsSkippedButItsMissingGlobalsAreAdded) {
  const std::vector<std::string> before = EnvironmentRows();
  ImportEnvironmentInput input;
  input.Environments = {Input("Dev", {{"a", "1", true}, {"c", "3", true}})};
  auto records = Import(input, ImportDuplicateBehaviour::SKIP);
  ASSERT_TRUE(records) << records.error().Text();
  ExpectRecords(*records, {{ImportStatus::SKIPPED, dev_}}, "skip");
  EXPECT_EQ(EnvironmentRows(), before);
  EXPECT_EQ(GlobalRows(), kGlobalsWithC);
  // Counts the whole table, so a value attached to any environment would be seen, not just one
  // attached to Dev.
  EXPECT_EQ(Texts("SELECT count(*) FROM global_values"), std::vector<std::string>{"0"});
  EXPECT_EQ(input.tx, nullptr);
}

TEST_F(EnvironmentWorkspaceImportTest, NewAddsAnExistingNameNumberedAfterEveryNameItBegins) {
  ImportEnvironmentInput input;
  input.Environments = {Input("Dev", {{"a", "1", true}, {"c", "3", false}})};
  auto records = Import(input, ImportDuplicateBehaviour::NEW);
  ASSERT_TRUE(records) << records.error().Text();
  // Dev and Development both begin with "Dev", so two names are counted and the copy becomes
  // number 3. The Dev of the other workspace must not count.
  const types::ID added = EnvironmentNamed("Dev (3)");
  ExpectRecords(*records, {{ImportStatus::IMPORTED, added}}, "new");
  EXPECT_EQ(input.Environments[0]->ID, added);
  EXPECT_EQ(EnvironmentNames(), (std::vector<std::string>{"Dev", "Development", "Dev (3)"}));
  EXPECT_EQ(Values(added), (std::vector<StoredValue>{{"a", "1", true}, {"c", "3", false}}));
  // c was imported as "3" and hidden, yet the new global is empty and visible: value and flag
  // belong to the environment's value, not to the global.
  EXPECT_EQ(GlobalRows(), kGlobalsWithC);
}

// UPDATE reports Dev as updated and hands back its ID, but the changed type, timeout and value
// must not reach the tables.
TEST_F(EnvironmentWorkspaceImportTest, UpdateReportsTheExistingEnvironmentAndLeavesItAsStored) {
  const std::vector<std::string> before = EnvironmentRows();
  ImportEnvironmentInput input;
  auto dev = Input("Dev", {{"a", "changed", false}});
  dev->Type = types::EnvironmentType::PRIVATE;
  dev->Timeout = 9;
  input.Environments = {dev};
  auto records = Import(input, ImportDuplicateBehaviour::UPDATE);
  ASSERT_TRUE(records) << records.error().Text();
  ExpectRecords(*records, {{ImportStatus::UPDATED, dev_}}, "update");
  EXPECT_EQ(input.Environments[0]->ID, dev_);
  // An UPDATE statement does reach the environments table in this mode, as the failing-step test
  // shows with its trigger, so this comparison checks that the statement changes no column.
  EXPECT_EQ(EnvironmentRows(), before);
  EXPECT_EQ(Values(dev_), std::vector<StoredValue>{});
}

TEST_F(EnvironmentWorkspaceImportTest, ANewNameIsAddedInEveryMode) {
  const ImportDuplicateBehaviour kModes[] = {ImportDuplicateBehaviour(ImportDuplicateBehaviour::SKIP),
                                             ImportDuplicateBehaviour(ImportDuplicateBehaviour::NEW),
                                             ImportDuplicateBehaviour(ImportDuplicateBehaviour::UPDATE)};
  for (const ImportDuplicateBehaviour& mode : kModes) {
    // Without fresh rows, Prod from the first pass would already exist in the second and be
    // treated as a duplicate.
    SetUp();
    ImportEnvironmentInput input;
    // A value without a visibility flag is stored visible.
    input.Environments = {Input("Prod", {{"b", "two", false}, {"d", "four", std::nullopt}})};
    auto records = Import(input, mode);
    ASSERT_TRUE(records) << mode.String() << ": " << records.error().Text();
    const types::ID prod = EnvironmentNamed("Prod");
    ExpectRecords(*records, {{ImportStatus::IMPORTED, prod}}, mode.String());
    EXPECT_EQ(input.Environments[0]->ID, prod) << mode.String();
    EXPECT_EQ(EnvironmentNames(), (std::vector<std::string>{"Dev", "Development", "Prod"})) << mode.String();
    EXPECT_EQ(Values(prod), (std::vector<StoredValue>{{"b", "two", false}, {"d", "four", true}})) << mode.String();
    // The newest global has the highest identifier and so comes last. b already existed; only d
    // had to be added.
    EXPECT_EQ(GlobalRows().back(), "d|string||true") << mode.String();
  }
}

TEST_F(EnvironmentWorkspaceImportTest, NothingToImportReadsAndCommitsAnEmptyTransaction) {
  const std::vector<std::string> environments = EnvironmentRows();
  const std::vector<std::string> globals = GlobalRows();
  // Taken after the helper reads above and just before the import, so that their queries stay out
  // of the difference.
  const std::int64_t statements = test_db_->Db().StatementCount();
  ImportEnvironmentInput input;
  auto records = Import(input, ImportDuplicateBehaviour::NEW);
  ASSERT_TRUE(records) << records.error().Text();
  EXPECT_TRUE(records->empty());
  // The two reads, nothing else.
  EXPECT_EQ(test_db_->Db().StatementCount() - statements, 2);
  // Two and not three: the other workspace's Dev is not read.
  EXPECT_EQ(input.existingEnvironments.size(), 2u);
  EXPECT_EQ(input.existingGlobals.size(), 2u);
  EXPECT_EQ(input.tx, nullptr);
  EXPECT_EQ(EnvironmentRows(), environments);
  EXPECT_EQ(GlobalRows(), globals);
}

TEST_F(EnvironmentWorkspaceImportTest, RecordsComeSkippedThenImportedThenUpdated) {
  ImportEnvironmentInput input;
  // Dev stands between two new names, so grouping by status and keeping input order give different
  // results.
  input.Environments = {Input("Prod", {}), Input("Dev", {}), Input("QA", {})};
  auto records = Import(input, ImportDuplicateBehaviour::UPDATE);
  ASSERT_TRUE(records) << records.error().Text();
  const types::ID prod = EnvironmentNamed("Prod");
  const types::ID qa = EnvironmentNamed("QA");
  // Records are grouped by status, so a record's index need not match its input: Dev goes in
  // second and comes out last, while Prod and QA keep their order. The IDs written to the inputs
  // below stay in input order.
  ExpectRecords(*records,
                {{ImportStatus::IMPORTED, prod}, {ImportStatus::IMPORTED, qa}, {ImportStatus::UPDATED, dev_}},
                "update of three");
  EXPECT_EQ(input.Environments[0]->ID, prod);
  EXPECT_EQ(input.Environments[1]->ID, dev_);
  EXPECT_EQ(input.Environments[2]->ID, qa);
}

TEST_F(EnvironmentWorkspaceImportTest, AFailedValueInsertLeavesNothingOfTheImport) {
  test_db_->Run(
      "CREATE FUNCTION refuse_values() RETURNS trigger LANGUAGE plpgsql AS "
      "$$ BEGIN RAISE EXCEPTION 'values refused'; END $$");
  // Refuses rows of global_values only, so Prod itself and the missing global c can be inserted
  // before the failure. The row comparisons at the end then prove that both were rolled back.
  test_db_->Run(
      "CREATE TRIGGER refuse_values BEFORE INSERT ON global_values FOR EACH ROW EXECUTE FUNCTION refuse_values()");
  const std::vector<std::string> environments = EnvironmentRows();
  const std::vector<std::string> globals = GlobalRows();
  ImportEnvironmentInput input;
  input.Environments = {Input("Prod", {{"c", "3", true}})};
  auto records = Import(input, ImportDuplicateBehaviour::NEW);
  ASSERT_FALSE(records);
  auto error = records.error().As<common::Error>();
  ASSERT_NE(error, nullptr);
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(error->message().rfind("unable to add new environments, error was: ", 0), 0u) << error->message();
  EXPECT_NE(error->message().find("values refused"), std::string::npos) << error->message();
  EXPECT_TRUE(error->IsInternal());
  EXPECT_EQ(error->scope(), common::ErrorScopeInternal);
  EXPECT_EQ(error->type(), common::ErrorTypeInternalServerError);
  EXPECT_EQ(error->level(), common::ErrorLevelError);
  EXPECT_EQ(input.tx, nullptr);
  // The input must not keep the ID of a row that was rolled back.
  EXPECT_TRUE(input.Environments[0]->ID.IsZero());
  EXPECT_EQ(EnvironmentRows(), environments);
  EXPECT_EQ(GlobalRows(), globals);
}

TEST_F(EnvironmentWorkspaceImportTest, EveryFailingStepHasItsMessageAndLeavesNothing) {
  struct Case {
    const char* want;  // the message up to the database's text
    std::vector<std::string> break_sql;
    std::vector<std::string> mend_sql;  // run before the rows are compared
  };
  // Created anew in each case that uses it. CREATE FUNCTION without OR REPLACE fails if the
  // function exists, so this relies on the fresh database from SetUp.
  const std::string refuse =
      "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$";
  // One case per step: the two reads, the three writes and the commit. A renamed table breaks a
  // read, a BEFORE trigger breaks a write. The last trigger is INITIALLY DEFERRED, so the insert
  // succeeds and the exception comes at COMMIT. Renames need mending because the helpers read the
  // tables by their usual names; triggers can stay, as the later checks only read.
  const Case kCases[] = {
      {"unable to get existing environments, error was: ",
       {"ALTER TABLE environments RENAME TO environments_away"},
       {"ALTER TABLE environments_away RENAME TO environments"}},
      {"unable to get existing globals, error was: ",
       {"ALTER TABLE globals RENAME TO globals_away"},
       {"ALTER TABLE globals_away RENAME TO globals"}},
      {"unable to add globals, error was: ",
       {refuse, "CREATE TRIGGER refuse BEFORE INSERT ON globals FOR EACH ROW EXECUTE FUNCTION refuse()"},
       {}},
      {"unable to add new environments, error was: ",
       {refuse, "CREATE TRIGGER refuse BEFORE INSERT ON environments FOR EACH ROW EXECUTE FUNCTION refuse()"},
       {}},
      {"unable to update existing environments, error was: ",
       {refuse, "CREATE TRIGGER refuse BEFORE UPDATE ON environments FOR EACH ROW EXECUTE FUNCTION refuse()"},
       {}},
      {"unable to commit changes to the db, error was: ",
       {refuse,
        "CREATE CONSTRAINT TRIGGER refuse AFTER INSERT ON environments DEFERRABLE INITIALLY DEFERRED "
        "FOR EACH ROW EXECUTE FUNCTION refuse()"},
       {}},
  };
  for (const Case& c : kCases) {
    SetUp();
    const std::vector<std::string> environments = EnvironmentRows();
    const std::vector<std::string> globals = GlobalRows();
    for (const std::string& sql : c.break_sql) test_db_->Run(sql);
    ImportEnvironmentInput input;
    // Together these inputs reach every step in UPDATE mode: c is a missing global, Prod is
    // inserted and Dev is updated. Dropping one would leave some cases without a failure.
    input.Environments = {Input("Prod", {{"c", "3", true}}), Input("Dev", {{"a", "1", true}})};
    auto records = Import(input, ImportDuplicateBehaviour::UPDATE);
    ASSERT_FALSE(records) << c.want;
    auto error = records.error().As<common::Error>();
    ASSERT_NE(error, nullptr) << c.want;
    EXPECT_EQ(error->message().rfind(c.want, 0), 0u) << error->message();
    // The message must be longer than the prefix, so the database's own text has to follow it.
    EXPECT_GT(error->message().size(), std::string(c.want).size()) << c.want;
    EXPECT_TRUE(error->IsInternal()) << c.want;
    EXPECT_EQ(error->scope(), common::ErrorScopeInternal) << c.want;
    EXPECT_EQ(error->type(), common::ErrorTypeInternalServerError) << c.want;
    EXPECT_EQ(error->level(), common::ErrorLevelError) << c.want;
    EXPECT_EQ(input.tx, nullptr) << c.want;
    for (const std::string& sql : c.mend_sql) test_db_->Run(sql);
    EXPECT_EQ(EnvironmentRows(), environments) << c.want;
    EXPECT_EQ(GlobalRows(), globals) << c.want;
    EXPECT_EQ(Texts("SELECT count(*) FROM global_values"), std::vector<std::string>{"0"}) << c.want;
  }
}

TEST(EnvironmentWorkspaceImport, WithoutADatabaseTheFirstReadFails) {
  // The null environment repo is not needed here, because the import ends at its first read,
  // before anything is added.
  auto importer = NewEnvironmentImporterRepo(db::Handle(), nullptr, AuthenticationRepo());
  ImportEnvironmentInput input;
  input.WorkspaceID = kWorkspace;
  input.Environments = {Input("Dev", {})};
  auto records = importer->Import(&input);
  ASSERT_FALSE(records);
  EXPECT_EQ(records.error().Text(),
            "INTERNAL_SERVER_ERROR: unable to get existing environments, error was: INTERNAL_SERVER_ERROR: no database "
            "connection");
}

// 1,000 environments of 100 values each: far more values than one statement can bind.
TEST_F(EnvironmentWorkspaceImportTest, AnImportPastTheParameterLimitOfOneStatementIsStoredWhole) {
  constexpr int kEnvironments = 1000;
  // The check query further down divides by a literal 100 and the last value is expected in "g99",
  // so this constant cannot change alone.
  constexpr int kValues = 100;
  ImportEnvironmentInput input;
  for (int e = 0; e < kEnvironments; ++e) {
    std::vector<Value> values;
    // "a" exists; the others are new globals.
    values.push_back({"a", "e" + std::to_string(e), e % 2 == 0});
    for (int v = 1; v < kValues; ++v) {
      // The number encodes both owner and global: environment 7 stores 705 in g5, and the check
      // query gets (705 - 5) / 100 = 7 back, matching "big 7". A value whose result names another
      // environment drops out of the count.
      values.push_back({"g" + std::to_string(v), std::to_string(e * kValues + v), true});
    }
    input.Environments.push_back(Input("big " + std::to_string(e), values));
  }
  auto records = Import(input, ImportDuplicateBehaviour::NEW);
  ASSERT_TRUE(records) << records.error().Text();
  ASSERT_EQ(records->size(), static_cast<std::size_t>(kEnvironments));
  EXPECT_EQ(Texts("SELECT count(*) FROM environments WHERE workspace_id = 4"),
            std::vector<std::string>{std::to_string(kEnvironments + 2)});
  // 101 globals: the stored a and b, plus g1 to g99. The 1,000 environments repeat the same names,
  // so each must be added once and not once per environment.
  EXPECT_EQ(Texts("SELECT count(*) FROM globals WHERE workspace_id = 4"),
            std::vector<std::string>{std::to_string(kValues + 1)});
  // Each value went to its own environment and global.
  EXPECT_EQ(Texts("SELECT count(*) FROM global_values v JOIN environments e ON e.id = v.environment_id "
                  "JOIN globals g ON g.id = v.global_id WHERE e.name = 'big ' || CASE g.name WHEN 'a' THEN "
                  "substr(v.value, 2) ELSE ((v.value::integer - substr(g.name, 2)::integer) / 100)::text END"),
            std::vector<std::string>{std::to_string(kEnvironments * kValues)});
  // The first, a middle and the last environment, so that a mix-up between batches has a chance to
  // show at both ends and in between.
  for (const int e : {0, 499, 999}) {
    const types::ID environment = EnvironmentNamed("big " + std::to_string(e));
    // Every environment here is new, so the records form a single group and follow the input
    // order.
    EXPECT_EQ((*records)[static_cast<std::size_t>(e)]->ID, environment);
    const std::vector<StoredValue> values = Values(environment);
    ASSERT_EQ(values.size(), static_cast<std::size_t>(kValues));
    // Identifier order is expected to match input order within an environment: a first, g99 last.
    // For environment 499 the last value is 499 * 100 + 99 = 49999.
    EXPECT_EQ(values.front(), (StoredValue{"a", "e" + std::to_string(e), e % 2 == 0}));
    EXPECT_EQ(values.back(), (StoredValue{"g99", std::to_string(e * kValues + 99), true}));
  }
  // The import's statements of tens of thousands of values were sent again and again; none stays
  // prepared on any connection the import used, where the server would keep megabytes for each.
  auto connections = test_db_->Db().QueryOne(
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND backend_type = 'client backend'",
      {});
  ASSERT_TRUE(connections) << connections.error().Text();
  // Keeps the transactions open until the test ends; one that closed within the loop would free
  // its connection to be handed out again.
  std::vector<std::unique_ptr<pg::Tx>> held;
  for (int connection = 0; connection < std::stoi(*connections->At(0, 0)); ++connection) {
    // Each open transaction holds one of the idle connections, so that the next takes another.
    auto tx = test_db_->Db().Begin();
    ASSERT_TRUE(tx) << tx.error().Text();
    // pg_prepared_statements shows only the current session, so each connection has to be asked
    // itself. coalesce is needed because sum over no rows is NULL, which would leave nothing to
    // convert.
    auto kept = (*tx)->QueryOne("SELECT count(*), coalesce(sum(length(statement)), 0) FROM pg_prepared_statements", {});
    ASSERT_TRUE(kept) << kept.error().Text();
    // At most 65,536 characters of statement text per connection, which leaves room for small
    // statements that stay prepared.
    EXPECT_LE(std::stoll(*kept->At(0, 1)), 64 << 10) << "statements kept: " << *kept->At(0, 0);
    auto memory = (*tx)->QueryOne(
        "SELECT coalesce(sum(total_bytes), 0) FROM pg_backend_memory_contexts WHERE name LIKE 'CachedPlan%'", {});
    ASSERT_TRUE(memory) << memory.error().Text();
    // This view too covers only the current session. The limit is 4,194,304 bytes of cached plans,
    // checked separately because short statement text does not prove that the plans are small.
    EXPECT_LE(std::stoll(*memory->At(0, 0)), 4 << 20);
    held.push_back(std::move(*tx));
  }
}

}  // namespace
}  // namespace corvantis::db::repos
