// The Postman data dump entry of the scenario importer: record order across collections, folder
// links within one collection only, and the one summary line for everything the reader logged.
#include "db/repos/importers/scenario-importer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "db/repos/logger-events.hpp"
#include "support/importer.hpp"
#include "support/paths.hpp"
#include "support/recording-logger.hpp"
#include "support/scrambler.hpp"
#include "types/environment.hpp"
#include "types/folder.hpp"
#include "types/global.hpp"
#include "types/scenario.hpp"

namespace corvantis::db::repos {
namespace {

using Records = std::vector<std::shared_ptr<types::ImportRecord>>;

// Keeps record order, so one comparison checks the count, order and type of the records together.
// Callers compare it with ASSERT_EQ before they index records by position.
std::vector<std::string> Kinds(const Records& records) {
  std::vector<std::string> kinds;
  for (const auto& record : records) kinds.emplace_back(record->Type.String());
  return kinds;
}

// The name of a FOLDER record's folder's parent, "-" for a top folder.
std::string ParentName(const types::ImportRecord& record) {
  // Reads record.Folder without a null check, so pass only records already known to be FOLDER
  // records.
  return record.Folder->Parent == nullptr ? "-" : record.Folder->Parent->Name;
}

// The identifier of the one folder a SCENARIO record's scenario lies in, "-" for none.
std::string FolderOf(const types::ImportRecord& record) {
  const auto& folders = record.Scenario->Folders;
  // An unset list and an empty one both count as no folder.
  if (!folders || folders->empty()) return "-";
  // GoogleTest's ASSERT macros need a function returning void, so this is an EXPECT: a second
  // folder is reported as a failure and the first one's identifier is still returned.
  EXPECT_EQ(folders->size(), 1u);
  return folders->front()->ID.Raw();
}

// GoogleTest builds a new fixture object for each test, so each test has its own graph and its own
// recorded log. OneSummary can therefore demand exactly one event without a starting mark, as long
// as a test parses one dump that logs.
class PostmanBackupEntry : public testing::WithTestScrambler {
 protected:
  testing::TestGraph graph_ = testing::NewTestGraph();
  ScenarioImporter& importer() { return *graph_.components.ScenarioImporter; }

  // Parses bytes that are expected to succeed and checks the file type on the way. It returns a
  // value, so it cannot use ASSERT; on failure it reports the error text and hands back a blank
  // result instead of dereferencing a missing one. Inputs meant to fail call the importer
  // directly.
  std::shared_ptr<types::ImportResult> MustParse(const std::string& name, const std::string& bytes) {
    auto result = importer().ParsePostmanBackup(name, bytes);
    EXPECT_TRUE(result) << result.error().Text();
    if (!result) return std::make_shared<types::ImportResult>();
    EXPECT_EQ((*result)->Type, types::ImportFileType::POSTMAN_BACKUP);
    return *result;
  }

  std::vector<testing::RecordedEvent> ImporterEvents() const {
    return EventsOf(*graph_.logs, "ScenarioImporter");
  }

  // The one summary line: its "error" field, and its "logs" field read back as JSON with every
  // version 4 UUID written as <uuid>.
  struct Summary {
    std::string error;
    // The ordered JSON type keeps keys in the order they were written, and its comparison respects
    // that order. An entry with "message" before "level" would therefore not equal one built by
    // Entry.
    nlohmann::ordered_json logs;
  };
  // Demands one event with exactly two fields and reports a key other than "error" and "logs". If
  // one key came twice, the other member would keep its default and the caller's comparison would
  // fail.
  Summary OneSummary() const {
    const auto events = ImporterEvents();
    EXPECT_EQ(events.size(), 1u);
    // Calling front() on an empty vector is undefined, so a missing event gives a blank summary.
    // The failure is already recorded above.
    if (events.empty()) return {};
    const auto& event = events.front();
    EXPECT_EQ(event.level, core::logger::Level::kError);
    EXPECT_EQ(event.message, "unable to parse postman backup file");
    EXPECT_EQ(event.fields.size(), 2u);
    Summary summary;
    for (const auto& field : event.fields) {
      if (field.key == "error") {
        summary.error = field.value;
      } else if (field.key == "logs") {
        std::string masked = field.value;
        // Masking runs on the raw text before parsing, so identifiers inside longer messages are
        // caught too. The pattern needs lower-case hex, a 4 opening the third group and 8, 9, a or
        // b opening the fourth. Short identifiers such as 'f1' or 'c1' stay readable, and the
        // replacement holds no quote or backslash that could break the JSON.
        RE2::GlobalReplace(&masked, "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}", "<uuid>");
        // With exceptions turned off, malformed text gives a discarded value. That equals no
        // expected array, so the test fails on the comparison instead of ending in a throw.
        summary.logs = nlohmann::ordered_json::parse(masked, nullptr, false);
      } else {
        ADD_FAILURE() << "unexpected field " << field.key;
      }
    }
    return summary;
  }
};

// Each inner pair starts with a string, so the JSON library builds an object from the braces and
// not an array of arrays. The keys go in as "level", then "message", the order the comparison
// relies on.
nlohmann::ordered_json Entry(const char* level, const char* message) {
  return {{"level", level}, {"message", message}};
}

TEST_F(PostmanBackupEntry, FixtureGivesFoldersThenScenariosThenEnvironmentRecords) {
  const std::string bytes = testing::ReadFileBytes(testing::FixturePath("postman-dump/dump.json"));
  // Empty bytes make the reader answer "input is nil", so an unreadable fixture is stopped here
  // before it can look like a parser fault.
  ASSERT_FALSE(bytes.empty());
  const auto result = MustParse("dump.json", bytes);
  const Records& records = *result->Records;
  // Fatal on purpose: the rest of the test uses fixed positions in these 13 records, with folders
  // at 0 to 5, scenarios at 6 to 9, globals at 10 and 11 and the environment at 12.
  ASSERT_EQ(Kinds(records), (std::vector<std::string>{"FOLDER", "FOLDER", "FOLDER", "FOLDER", "FOLDER", "FOLDER",
                                                      "SCENARIO", "SCENARIO", "SCENARIO", "SCENARIO", "GLOBAL",
                                                      "GLOBAL", "ENVIRONMENT"}));
  // Fallback names, random identifiers and broken links do not turn a record into an ERRORED one;
  // they show up only in the summary line.
  for (const auto& record : records) EXPECT_EQ(record->Status, types::ImportStatus::IMPORTED) << record->Error;

  // Tree order: the top folders by name (the folder with an unknown parent and the one that is
  // its own parent are top folders too), then each level's folders by sort number.
  struct WantFolder {
    std::string name;
    std::string parent;
    // A position in the parent's order counts in steps of 1000, so the first entry gets 1000 and
    // the second 2000. The value 0 stands for a top folder or for a child that its parent's order
    // does not list, as with "Archive".
    std::int64_t sort;
  };
  // "Shop" is the folder made for the collection itself, which is why it stands at the top beside
  // the two folders whose parent link could not be used.
  const std::vector<WantFolder> kFolders = {
      {"Loop", "-", 0},    {"Lost", "-", 0},           {"Shop", "-", 0},
      {"Orders", "Shop", 1000}, {"Unnamed Folder", "Shop", 2000}, {"Archive", "Orders", 0},
  };
  for (std::size_t idx = 0; idx < kFolders.size(); ++idx) {
    const auto& record = *records[idx];
    // Fatal, because the checks below read through this pointer.
    ASSERT_NE(record.Folder, nullptr) << idx;
    EXPECT_EQ(record.Folder->Name, kFolders[idx].name) << idx;
    EXPECT_EQ(ParentName(record), kFolders[idx].parent) << idx;
    EXPECT_EQ(record.Folder->SortNumber, kFolders[idx].sort) << idx;
  }
  // The scenario checks compare identifiers, not names, and take them from the result. Positions 2
  // and 3 are "Shop" and "Orders" in the table above.
  const std::string shop = records[2]->ID.Raw();
  const std::string orders = records[3]->ID.Raw();

  struct WantScenario {
    std::string title;
    std::string folder;
    std::int64_t sort;
  };
  const std::vector<WantScenario> kScenarios = {
      {"Get order", shop, 3000},
      {"Create order", orders, 2000},
      {"Unnamed Request", "-", 0},  // names a folder its collection does not have
      {"Search", shop, 0},          // in the root, but absent from its order
  };
  for (std::size_t idx = 0; idx < kScenarios.size(); ++idx) {
    // Six folder records come first, so scenario 0 is record 6 and scenario 3 is record 9.
    const auto& record = *records[6 + idx];
    ASSERT_NE(record.Scenario, nullptr) << idx;
    EXPECT_EQ(record.Scenario->Title, kScenarios[idx].title) << idx;
    EXPECT_EQ(FolderOf(record), kScenarios[idx].folder) << idx;
    EXPECT_EQ(record.Scenario->SortNumber, kScenarios[idx].sort) << idx;
  }
  EXPECT_EQ(records[10]->Global->Name, "host");
  EXPECT_EQ(records[11]->Global->Name, "token");
  EXPECT_EQ(records[12]->Environment->Name, "Staging");

  // Every entry of the reader's log, environments first, in one line.
  const Summary summary = OneSummary();
  // The number counts every log entry, warnings included: the list below has 4 at level error and
  // 7 at level warn.
  EXPECT_EQ(summary.error, "parsing postman backup file named 'dump.json' resulted in 11 errors");
  // The list is compared in order, so moving a check inside the reader changes this expectation
  // even if the messages stay the same. The last entry is for a collection that failed as a whole;
  // the records checked above are still delivered.
  EXPECT_EQ(summary.logs,
            (nlohmann::ordered_json{
                Entry("error",
                      "could not parse variable node, error was: could not parse provided variable node. neither of "
                      "`key` or `value` fields come with a value"),
                Entry("warn", "folder name is empty, using default name 'Unnamed Folder'"),
                Entry("warn", "could not find `folderId` or `id` fields in the provided folder node, using random id "
                              "'<uuid>'"),
                Entry("warn", "could not find index of folder with id '<uuid>' in parent folder with id 'f1'"),
                Entry("warn", "could not find parent folder with id 'nope' for folder with id 'f4'"),
                Entry("warn", "could not find index of folder with id 'f5' in parent folder with id 'f5'"),
                Entry("warn", "could not find `id` field for request, using random id '<uuid>'"),
                Entry("warn", "request name is empty, using default name 'Unnamed Request'"),
                Entry("error",
                      "could not find folder with id 'missing' for scenario at index '2'. scenario ref id was: <uuid>"),
                Entry("error", "could not find sort index of scenario with id 'r4' in folder with id 'c1'"),
                Entry("error", "unable to parse provided collection at index 1. error was: missing or empty "
                               "collection name was detected."),
            }))
      << summary.logs.dump(2);
}

// Each collection has one folder, and the request of the first names the folder of the second. A
// lookup or a sort shared by both collections would change the links or the record order checked
// here.
TEST_F(PostmanBackupEntry, EachCollectionIsLinkedAndSortedOnItsOwn) {
  const auto result = MustParse("two.json", R"({"version": 1, "collections": [
    {"id": "A", "name": "Alpha", "folders_order": ["fa"],
     "folders": [{"id": "fa", "name": "Zeta"}],
     "requests": [{"id": "a1", "name": "First", "folder": "fb"}]},
    {"id": "B", "name": "Beta", "folders_order": ["fb"],
     "folders": [{"id": "fb", "name": "Aardvark", "order": ["b1"]}],
     "requests": [{"id": "b1", "name": "Second", "folder": "fb"}]}
  ]})");
  const Records& records = *result->Records;
  ASSERT_EQ(Kinds(records), (std::vector<std::string>{"FOLDER", "FOLDER", "FOLDER", "FOLDER", "SCENARIO", "SCENARIO"}));
  // Sorted together, both top folders would come before both sub-folders.
  std::vector<std::string> names;
  // Writes each folder as child<parent, so "Zeta<Alpha" reads as Zeta inside Alpha. Parents come
  // directly before their children within one collection.
  for (std::size_t idx = 0; idx < 4; ++idx) names.push_back(records[idx]->Folder->Name + "<" + ParentName(*records[idx]));
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha<-", "Zeta<Alpha", "Beta<-", "Aardvark<Beta"}));

  // The first request names the second collection's folder: it stays without folder.
  EXPECT_EQ(records[4]->Scenario->Title, "First");
  EXPECT_EQ(FolderOf(*records[4]), "-");
  EXPECT_EQ(records[5]->Scenario->Title, "Second");
  // Record 3 is "Aardvark", the folder with the source identifier "fb".
  EXPECT_EQ(FolderOf(*records[5]), records[3]->ID.Raw());
  // "b1" is the first entry in its folder's order, which gives 1000.
  EXPECT_EQ(records[5]->Scenario->SortNumber, 1000);

  const Summary summary = OneSummary();
  EXPECT_EQ(summary.error, "parsing postman backup file named 'two.json' resulted in 1 errors");
  // "a1" came with the dump and is no UUID, so the mask leaves it as it is. The request without a
  // folder causes just this entry and no second one about a missing sort index.
  EXPECT_EQ(summary.logs,
            (nlohmann::ordered_json{Entry(
                "error", "could not find folder with id 'fb' for scenario at index '0'. scenario ref id was: a1")}));
}

// The request names no folder and the collection's own order lists it, so it lands in the
// collection's folder. A request naming an unknown folder, as in the tests above, ends up in none.
TEST_F(PostmanBackupEntry, ACleanDumpLogsNothing) {
  const auto result = MustParse("clean.json", R"({"version": 1, "collections": [
    {"id": "c", "name": "C", "order": ["r"], "requests": [{"id": "r", "name": "R"}]}]})");
  ASSERT_EQ(Kinds(*result->Records), (std::vector<std::string>{"FOLDER", "SCENARIO"}));
  EXPECT_EQ(FolderOf(*(*result->Records)[1]), (*result->Records)[0]->ID.Raw());
  // With nothing to report there is no summary line at all, not one counting 0 errors.
  EXPECT_TRUE(ImporterEvents().empty());
}

// The only collection has no name and is rejected, yet the parse succeeds: one variable gives the
// GLOBAL record and its environment the ENVIRONMENT record. This differs from a dump with no
// collections, which fails as a whole.
TEST_F(PostmanBackupEntry, ADumpWhoseEveryCollectionFailsStillGivesItsEnvironments) {
  const auto result = MustParse("envs.json", R"({"version": 1,
    "environments": [{"id": "e", "name": "E", "values": [{"key": "k", "value": "v"}]}],
    "collections": [{"id": "x"}]})");
  ASSERT_EQ(Kinds(*result->Records), (std::vector<std::string>{"GLOBAL", "ENVIRONMENT"}));
  const Summary summary = OneSummary();
  EXPECT_EQ(summary.error, "parsing postman backup file named 'envs.json' resulted in 1 errors");
  EXPECT_EQ(summary.logs, (nlohmann::ordered_json{Entry("error",
                                                        "unable to parse provided collection at index 0. error was: "
                                                        "missing or empty collection name was detected.")}));
}

TEST_F(PostmanBackupEntry, TheReadersFailureComesBackUnchangedAndUnlogged) {
  struct Case {
    std::string bytes;
    std::string want;
  };
  // An empty list, a value that is not a list and an absent key all give the same text. Empty
  // bytes and text that is not JSON share the other one.
  const std::vector<Case> kCases = {
      {R"({"version": 1, "collections": []})", "no collections found"},
      {R"({"version": 1, "collections": {}})", "no collections found"},
      {R"({"version": 1})", "no collections found"},
      {"", "input is nil"},
      {"<dump/>", "input is nil"},
  };
  for (const Case& c : kCases) {
    auto result = importer().ParsePostmanBackup("bad.json", c.bytes);
    // Fatal, since error() may be read only when the result holds no value.
    ASSERT_FALSE(result) << c.bytes;
    EXPECT_EQ(result.error().Text(), c.want) << c.bytes;
  }
  // All cases run on the same graph, so this one check after the loop covers every one of them.
  EXPECT_TRUE(ImporterEvents().empty());
}

}  // namespace
}  // namespace corvantis::db::repos
