/*
 * Checks how Postman globals become global records, in two stages offered by one importer type.
 * Parse turns file bytes into records and needs no store, so its tests pass a null one. Import
 * takes variables that are already parsed, adds, updates or skips globals in one workspace, and
 * answers with records that carry an identifier but no global. The database tests seed rows, call
 * Import and then read the table back with plain SQL, so the reported records and the stored rows
 * are checked separately.
 */
#include "db/repos/importers/global-importer-repo.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/unique-number.hpp"
#include "db/db-content.hpp"
#include "db/query.hpp"
#include "db/repos/environment-variable.hpp"
#include "db/repos/global-value.hpp"
#include "support/fake-belongs-to.hpp"
#include "support/paths.hpp"
#include "support/pg.hpp"
#include "support/scrambler.hpp"
#include "types/global.hpp"

namespace corvantis::db::repos {
namespace {

TEST(GlobalImporter, VariablesBecomeGlobalRecordsInFileOrder) {
  // Records follow the order of the variables in the file, which is why the wants below can be
  // matched by index.
  auto got = NewGlobalImporterRepo(nullptr)->Parse(testing::ReadFileBytes(testing::FixturePath("postman/globals.json")));
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ((*got)->Type, types::ImportFileType::POSTMAN_GLOBAL);
  ASSERT_TRUE((*got)->Records.has_value());
  const auto& records = *(*got)->Records;
  struct Want {
    std::string name, value;
    bool visible;
  };
  // The last text is split after \x87 because a hex escape in C++ takes in as many hex digits as
  // follow, and the letter a is one. Written in one piece, the escape would swallow it and no
  // longer fit a char.
  const Want kWant[] = {{"token", "abc&<def>", true},
                        {"base", "https://api.example.test/v1?x=<1>&y=\xC3\xBC", false},
                        {"motto", "\xC3\x87""a va \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE2\x98\x95", true}};
  // Has to be an ASSERT: the loop indexes kWant with the record's position, and a fourth record
  // would read past its end.
  ASSERT_EQ(records.size(), std::size(kWant));
  std::set<std::string> ids;
  for (std::size_t idx = 0; idx < records.size(); ++idx) {
    const auto& record = records[idx];
    EXPECT_EQ(record->Status, types::ImportStatus::IMPORTED);
    EXPECT_EQ(record->Type, types::ImportType::GLOBAL);
    EXPECT_EQ(record->Error, "");
    ASSERT_NE(record->Global, nullptr);
    EXPECT_EQ(record->ID, record->Global->ID);
    EXPECT_EQ(record->Global->Name, kWant[idx].name);
    EXPECT_EQ(record->Global->DefaultValue, kWant[idx].value);
    EXPECT_EQ(record->Global->Visible, kWant[idx].visible);
    // The list of values is present but empty, which is not the same as absent.
    ASSERT_TRUE(record->Global->Values.has_value());
    EXPECT_TRUE(record->Global->Values->empty());
    // Parse is not told a workspace, so the global has none yet; Import gets it as its first
    // argument.
    EXPECT_EQ(record->Global->WorkspaceID.Raw(), "");
    EXPECT_EQ(record->Global->Workspace, nullptr);
    // Without a range of its own the importer draws from 1 to 99999. The numbers differ from run
    // to run, so the bounds and the distinctness are checked instead of fixed values.
    const long long number = std::stoll(record->ID.Raw());
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 99999);
    ids.insert(record->ID.Raw());
  }
  EXPECT_EQ(ids.size(), records.size());
}

TEST(GlobalImporter, EmptyValuesAndEmptyFiles) {
  const auto importer = NewGlobalImporterRepo(nullptr);
  auto got = importer->Parse(R"({"_postman_variable_scope":"globals","values":[]})");
  ASSERT_TRUE(got);
  ASSERT_TRUE((*got)->Records.has_value());
  EXPECT_TRUE((*got)->Records->empty());

  got = importer->Parse("");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "cannot parse the provided Postman global file because file is empty.");
  // The failure is not a common::Error, so a caller that asks for that type gets null and has just
  // the text to go by.
  EXPECT_EQ(got.error().As<common::Error>(), nullptr);
}

TEST(GlobalImporter, AUsedUpRangeIsCountedNotLoopedOn) {
  // The counter belongs to the process, not to the importer, so the checks compare with this
  // starting value and not with zero.
  const std::uint64_t before = common::UniqueRandomOverflows();
  // Both ends belong to the range: it holds two numbers, 80001 and 80002, for three variables.
  const auto importer = NewGlobalImporterRepo(nullptr, RecordIDRange{80001, 80002});
  auto got = importer->Parse(R"({"values":[{"key":"a","value":"1"},{"key":"b","value":"2"},{"key":"c","value":"3"}]})");
  ASSERT_TRUE(got);
  // Counted before any record is built: none is, and the caller refuses the file.
  EXPECT_EQ((*got)->Records->size(), 0u);
  EXPECT_EQ(common::UniqueRandomOverflows(), before + 1);
  // The failed request leaves nothing in the range, so the importer below needs a range that does
  // not overlap it.
  EXPECT_EQ(common::UniqueRandomNumbersLeft(80001, 80002), 0u);

  // One record a variable: a file that fits is built whole, one key repeated or not.
  const auto roomy = NewGlobalImporterRepo(nullptr, RecordIDRange{80011, 80013});
  // Three variables take exactly 80011, 80012 and 80013. Parse does not merge the repeated key;
  // duplicates are a matter for Import.
  got = roomy->Parse(R"({"values":[{"key":"a","value":"1"},{"key":"a","value":"2"},{"key":"a","value":"3"}]})");
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)->Records->size(), 3u);
  EXPECT_EQ(common::UniqueRandomOverflows(), before + 1);
}


// The importer on the real global store and a database of its own.
class GlobalImportTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    WithTestScrambler::SetUp();
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    auto belongs_to = std::make_shared<testing::FakeBelongsToRepo>();
    store_ = NewGlobalRepo(test_db_->Handle(), NewGlobalValueRepo(test_db_->Handle(), belongs_to), belongs_to,
                           NewEnvironmentVariableRepo(belongs_to, test_db_->Handle()));
    importer_ = NewGlobalImporterRepo(store_);
  }

  // Writes the row through the database model instead of the store, so names the store would
  // refuse or number, such as "ke" or a second "key", can be seeded. A failed insert fails the
  // test and gives back an empty identifier.
  types::ID Stored(const char* workspace, const char* name, const char* value) {
    db::Global global;
    global.WorkspaceID = types::ID(workspace);
    global.Name = name;
    global.Type = "string";
    global.Value = value;
    auto stored = db::ToModel(test_db_->Handle()).Of<db::Global>().Insert(global);
    EXPECT_TRUE(stored) << stored.error().Text();
    return stored ? stored->ID : types::ID();
  }
  // The workspace's globals as "name=value", sorted.
  std::set<std::string> Globals(const char* workspace) const {
    auto rows = test_db_->Db().Query("SELECT name, value FROM globals WHERE deleted_at IS NULL AND workspace_id = $1",
                                     {pg::Value::ID(types::ID(workspace))});
    EXPECT_TRUE(rows) << rows.error().Text();
    // A set drops repeats, so two globals with the same name and value show up once. After a
    // failed query the loop does not run and the set stays empty.
    std::set<std::string> out;
    for (std::size_t row = 0; rows && row < rows->Size(); ++row) {
      out.insert(rows->At(row, 0).value_or("NULL") + "=" + rows->At(row, 1).value_or("NULL"));
    }
    return out;
  }
  // Each record as "STATUS name" (the name of the global it names), in order.
  std::vector<std::string> Described(const std::vector<std::shared_ptr<types::ImportRecord>>& records) const {
    std::vector<std::string> out;
    for (const auto& record : records) {
      EXPECT_EQ(record->Type, types::ImportType::GLOBAL);
      EXPECT_EQ(record->Error, "");
      EXPECT_EQ(record->Global, nullptr);
      // Import's records hold no global, so the name is looked up by the record's identifier. This
      // also proves that the identifier belongs to a stored row; without one the name reads
      // "none".
      auto rows = test_db_->Db().Query("SELECT name FROM globals WHERE id = $1", {pg::Value::ID(record->ID)});
      EXPECT_TRUE(rows) << rows.error().Text();
      const std::string name = rows && !rows->Empty() ? rows->At(0, 0).value_or("NULL") : "none";
      out.push_back(record->Status.String() + " " + name);
    }
    return out;
  }
  static parsers::ParsedGlobals Variables(std::vector<parsers::ParsedGlobalVariable> variables) {
    parsers::ParsedGlobals globals;
    globals.Variables = std::move(variables);
    return globals;
  }

  // Declared first so that it is destroyed last: the store and the importer are built on its
  // handle and go before it.
  std::unique_ptr<testing::TestDatabase> test_db_;
  std::shared_ptr<PostgresGlobalRepo> store_;
  std::shared_ptr<GlobalImporterRepo> importer_;
};

TEST_F(GlobalImportTest, EachDuplicateBehaviourAddsUpdatesOrSkips) {
  struct Case {
    const char* workspace;
    types::ImportDuplicateBehaviour duplicates;
    std::vector<std::string> records;
    std::set<std::string> stored;
  };
  // Token is stored blank and is filled with abc under all three behaviours. Key is already stored
  // as abc: SKIP reports it as skipped, NEW adds key_2 beside it, and UPDATE gives no record for
  // it. Base is not stored, so it is added each time.
  const Case kCases[] = {
      {"1", types::ImportDuplicateBehaviour::SKIP, {"SKIPPED key", "IMPORTED base", "UPDATED token"},
       {"base=x", "key=abc", "token=abc"}},
      {"2", types::ImportDuplicateBehaviour::NEW, {"IMPORTED key_2", "IMPORTED base", "UPDATED token"},
       {"base=x", "key=abc", "key_2=abc", "token=abc"}},
      {"3", types::ImportDuplicateBehaviour::UPDATE, {"IMPORTED base", "UPDATED token"},
       {"base=x", "key=abc", "token=abc"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.workspace);
    const types::ID token = Stored(c.workspace, "token", "");
    const types::ID key = Stored(c.workspace, "key", "abc");
    // The updated and skipped variables come first: records are grouped whatever the order.
    const parsers::ParsedGlobals globals = Variables({{"token", "abc", true}, {"key", "abc", true}, {"base", "x", false}});
    auto records = importer_->Import(types::ID(c.workspace), c.duplicates, &globals);
    ASSERT_TRUE(records) << records.error().Text();
    EXPECT_EQ(Described(*records), c.records);
    EXPECT_EQ(Globals(c.workspace), c.stored);
    // An updated or skipped record names the row that was there before, not a new one.
    EXPECT_EQ(records->back()->ID, token);
    if (c.duplicates == types::ImportDuplicateBehaviour::SKIP) {
      EXPECT_EQ(records->front()->ID, key);
    }
  }

  // A second run with NEW counts the numbered copy too.
  const parsers::ParsedGlobals again = Variables({{"key", "abc", true}});
  // Workspace 2 now holds key and key_2, two names that begin with key, so the next copy is key_3.
  auto records = importer_->Import(types::ID("2"), types::ImportDuplicateBehaviour::NEW, &again);
  ASSERT_TRUE(records) << records.error().Text();
  EXPECT_EQ(Described(*records), std::vector<std::string>{"IMPORTED key_3"});
}

// Under NEW a copy is numbered past every stored name that begins with the variable's name, byte
// for byte: other names that merely start alike count, as do two globals of one name, and case
// and bytes above 0x7f are told apart.
TEST_F(GlobalImportTest, NewCopiesAreNumberedPastEveryStoredNameBeginningWithTheirs) {
  const char* const kStored[] = {"key", "key", "keyboard", "key_2", "kex", "ke", "k\xc3\xa9y", "k\xc3\xa9y2", "KEY", "a key"};
  for (const char* name : kStored) Stored("4", name, "v");
  const parsers::ParsedGlobals globals =
      Variables({{"key", "v", true}, {"ke", "v", true}, {"k\xc3\xa9y", "v", true}, {"KEY", "v", true}});
  // The number is the count of matching stored names plus one. For key they are key, key, keyboard
  // and key_2, giving key_5; for ke these four, kex and ke, giving ke_7. Had the new key_5 been
  // counted as well, ke would have become ke_8, so copies made in the same call do not count.
  auto records = importer_->Import(types::ID("4"), types::ImportDuplicateBehaviour::NEW, &globals);
  ASSERT_TRUE(records) << records.error().Text();
  EXPECT_EQ(Described(*records), (std::vector<std::string>{"IMPORTED key_5", "IMPORTED ke_7",
                                                           "IMPORTED k\xc3\xa9y_3", "IMPORTED KEY_2"}));
}

// The store adds a list all or nothing; a global its rules refuse is left out and reported on a
// record of its own, after the others, and the rest are written.
TEST_F(GlobalImportTest, ARefusedNameGetsItsOwnErroredRecordAndTheOthersAreStored) {
  const types::ID token = Stored("1", "token", "");
  // One character over the limit: 51 breaks the max rule, while the two names of one and two
  // letters break min.
  const std::string too_long(51, 'n');
  const parsers::ParsedGlobals globals = Variables(
      {{"id", "7", true}, {"base", "x", true}, {too_long, "y", true}, {"token", "abc", true}, {"v", "", false}});
  auto records = importer_->Import(types::ID("1"), types::ImportDuplicateBehaviour::NEW, &globals);
  ASSERT_TRUE(records) << records.error().Text();
  ASSERT_EQ(records->size(), 5u);
  // Described expects records without an error, so the two good ones are passed to it and the
  // refused ones are checked by hand below.
  EXPECT_EQ(Described({(*records)[0], (*records)[1]}), (std::vector<std::string>{"IMPORTED base", "UPDATED token"}));
  EXPECT_EQ((*records)[1]->ID, token);
  const std::string refused = "Key: 'AddGlobalInput.Name' Error:Field validation for 'Name' failed on the '%s' tag";
  const char* const rules[] = {"min", "max", "min"};
  for (std::size_t i = 0; i < 3; ++i) {
    const types::ImportRecord& record = *(*records)[2 + i];
    EXPECT_EQ(record.Type, types::ImportType::GLOBAL);
    EXPECT_EQ(record.Status, types::ImportStatus::ERRORED);
    // Nothing was stored for a refused variable, so its record has the identifier 0 and the reason
    // in Error. The three keep the order of their variables: id, the long name, v.
    EXPECT_EQ(record.ID.Raw(), "0");
    EXPECT_EQ(record.Error, common::Sprintf(refused, rules[i]));
    EXPECT_EQ(record.Global, nullptr);
  }
  EXPECT_EQ(Globals("1"), (std::set<std::string>{"base=x", "token=abc"}));

  // Nothing left to add: the store is not asked.
  const parsers::ParsedGlobals refused_only = Variables({{"db", "pg", true}});
  records = importer_->Import(types::ID("2"), types::ImportDuplicateBehaviour::NEW, &refused_only);
  ASSERT_TRUE(records) << records.error().Text();
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(records->front()->Status, types::ImportStatus::ERRORED);
  EXPECT_TRUE(Globals("2").empty());
}

TEST_F(GlobalImportTest, NoGlobalsFailsAndNoVariablesGiveNoRecords) {
  // A null pointer is an error, whereas a document without variables is a success with an empty
  // list.
  auto missing = importer_->Import(types::ID("1"), types::ImportDuplicateBehaviour::NEW, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "nil was provided as globals");

  // No variables: not even a broken store is asked.
  const parsers::ParsedGlobals none;
  auto records = NewGlobalImporterRepo(nullptr)->Import(types::ID("1"), types::ImportDuplicateBehaviour::NEW, &none);
  ASSERT_TRUE(records) << records.error().Text();
  EXPECT_TRUE(records->empty());
}

}  // namespace
}  // namespace corvantis::db::repos
