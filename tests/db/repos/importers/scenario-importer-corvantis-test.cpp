// The own export document entry of the scenario importer: record order (scenarios, folders, the
// environments' records, then the document's globals) and the one failure of a document that does
// not decode.
#include "db/repos/importers/scenario-importer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error.hpp"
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

// Each record as its type and the name or title of what it holds ("!" and the error for an
// ERRORED record).
std::vector<std::string> Shape(const Records& records) {
  std::vector<std::string> out;
  for (const auto& record : records) {
    // The name stays empty when the record holds none of the four objects, which leaves the type
    // and a trailing space in the output.
    std::string name;
    // The status is tested before the pointers because an errored record can come without its
    // object, as the orphan scenario in the fixture test does.
    if (record->Status == types::ImportStatus::ERRORED) name = "!" + record->Error;
    else if (record->Scenario) name = record->Scenario->Title;
    else if (record->Folder) name = record->Folder->Name;
    else if (record->Environment) name = record->Environment->Name;
    else if (record->Global) name = record->Global->Name;
    out.push_back(std::string(record->Type.String()) + " " + name);
  }
  return out;
}

// The tests call the importer directly, without the facade's recognition of the file type.
// GoogleTest builds a new fixture object for each test, so the graph and its recorded log start
// afresh there, but they are shared by all cases looped over inside one test.
class CorvantisEntry : public testing::WithTestScrambler {
 protected:
  testing::TestGraph graph_ = testing::NewTestGraph();
  ScenarioImporter& importer() { return *graph_.components.ScenarioImporter; }

  std::shared_ptr<types::ImportResult> MustParse(const std::string& bytes) {
    auto result = importer().ParseCorvantis(bytes);
    // The fatal ASSERT macros work only in functions returning void, so this helper records the
    // failure and then returns an empty result by hand.
    EXPECT_TRUE(result) << result.error().Text();
    if (!result) return std::make_shared<types::ImportResult>();
    EXPECT_EQ((*result)->Type, types::ImportFileType::CORVANTIS);
    // Callers dereference the record list straight away, so its absence is reported here first.
    EXPECT_TRUE((*result)->Records.has_value());
    return *result;
  }

  std::vector<testing::RecordedEvent> ImporterEvents() const {
    return EventsOf(*graph_.logs, "ScenarioImporter");
  }
};

TEST_F(CorvantisEntry, FixtureGivesScenariosFoldersEnvironmentsThenGlobals) {
  const std::string bytes = testing::ReadFileBytes(testing::FixturePath("corvantis/workspace.json"));
  // An empty read stops the test at this point instead of showing up later as a document that does
  // not decode.
  ASSERT_FALSE(bytes.empty());
  const auto result = MustParse(bytes);
  const Records& records = *result->Records;
  // Comparing the whole list in one go pins order, types and names together. By index: 0 to 2 are
  // scenarios, 3 to 8 folders, 9 and 10 the environment's variables, 11 the environment, 12 and 13
  // the document's globals.
  EXPECT_EQ(Shape(records),
            (std::vector<std::string>{
                "SCENARIO Manage users",
                "SCENARIO !could not find parent folder with id '01JCXFZ0000000000000000001' for request with title "
                "'Orphan'",
                "SCENARIO Loose",
                // Top folders by sort number (the self-parent and the folder whose link would
                // close the loop are top folders), then the sub-folders.
                "FOLDER Billing",
                "FOLDER Accounts",
                "FOLDER Drafts",
                "FOLDER Feeds",
                "FOLDER Users",
                "FOLDER Events",
                // The environment's variables, its record, then the document's globals in order.
                "GLOBAL baseUrl",
                "GLOBAL token",
                "ENVIRONMENT Staging",
                "GLOBAL tenant",
                "GLOBAL region",
            }));
  // This check is fatal because the lines below index up to 13, while the comparison above lets
  // the test go on after a mismatch.
  ASSERT_EQ(records.size(), 14u);

  // Folder links: Users in Accounts, Events in Feeds; the scenario in Users carries its record's id.
  ASSERT_NE(records[7]->Folder->Parent, nullptr);
  // Links are compared by record identifier, not by name: the parent of folder 7 must be the very
  // folder that record 4 stands for.
  EXPECT_EQ(records[7]->Folder->Parent->ID.Raw(), records[4]->ID.Raw());
  ASSERT_NE(records[8]->Folder->Parent, nullptr);
  EXPECT_EQ(records[8]->Folder->Parent->ID.Raw(), records[6]->ID.Raw());
  // Indexes 3 to 6 are the top folders. Two of them had a parent link in the document that was
  // dropped, so a null parent proves that neither the self-reference nor the loop survived.
  for (std::size_t idx = 3; idx < 7; ++idx) EXPECT_EQ(records[idx]->Folder->Parent, nullptr) << idx;

  const auto& placed = records[0]->Scenario;
  // The size is asserted first because front() on an empty list is undefined behaviour.
  ASSERT_TRUE(placed->Folders && placed->Folders->size() == 1);
  EXPECT_EQ(placed->Folders->front()->ID.Raw(), records[7]->ID.Raw());
  ASSERT_TRUE(placed->Steps && placed->Steps->size() == 2);
  // The orphan keeps its place in the order but has no scenario object, only its error.
  EXPECT_EQ(records[1]->Scenario, nullptr);
  // Both an absent list and an empty one count as lying in no folder.
  EXPECT_TRUE(!records[2]->Scenario->Folders || records[2]->Scenario->Folders->empty());

  EXPECT_EQ(records[12]->Global->DefaultValue, "acme");
  EXPECT_TRUE(records[12]->Global->Visible);
  EXPECT_EQ(records[13]->Global->DefaultValue, "eu-west");
  EXPECT_FALSE(records[13]->Global->Visible);
  // The orphan is reported through its record alone; one bad scenario in a readable document
  // writes nothing to the importer's log.
  EXPECT_TRUE(ImporterEvents().empty());
}

TEST_F(CorvantisEntry, TrailingGlobalRecordsComeOnlyFromTheDocumentsGlobals) {
  // This is a bare object member without outer braces, so the cases can splice it in after the
  // "corvantis" key.
  const std::string environment =
      R"("environments": [{"name": "E", "variables": [{"key": "k", "value": "v", "included": true}]}])";
  struct Case {
    std::string document;
    std::vector<std::string> want;
  };
  // The first two rows show that a null or arbitrary text under "corvantis" still decodes. With an
  // environment but no globals, the only GLOBAL record comes from the environment's variable and
  // precedes ENVIRONMENT E. The keys c, a, b come back unsorted. In the last row "Folders" is
  // accepted despite its capital, and the scenario still comes first although the document lists
  // it second.
  const std::vector<Case> kCases = {
      {R"({"corvantis": null})", {}},
      {R"({"corvantis": "x"})", {}},
      {R"({"corvantis": "1", "globals": {"variables": []}})", {}},
      {R"({"corvantis": "1", "globals": null})", {}},
      {R"({"corvantis": "1", )" + environment + "}", {"GLOBAL k", "ENVIRONMENT E"}},
      {R"({"corvantis": "1", )" + environment + R"(, "globals": {"variables": [{"key": "g"}]}})",
       {"GLOBAL k", "ENVIRONMENT E", "GLOBAL g"}},
      {R"({"corvantis": "1", "globals": {"variables": [{"key": "c"}, {"key": "a"}, {"key": "b"}]}})",
       {"GLOBAL c", "GLOBAL a", "GLOBAL b"}},
      {R"({"corvantis": "1", "Folders": [{"name": "F"}], "scenarios": [{"title": "S"}]})",
       {"SCENARIO S", "FOLDER F"}},
  };
  for (const Case& c : kCases) {
    // The temporary result lives until the end of the full expression, so the list passed to Shape
    // stays valid during the call.
    EXPECT_EQ(Shape(*MustParse(c.document)->Records), c.want) << c.document;
  }
}

TEST_F(CorvantisEntry, ADocumentThatDoesNotDecodeGivesTheInternalErrorAndLogsTheCause) {
  struct Case {
    std::string document;
    std::string cause;
  };
  // A cause starts with the path to the offending value, with list positions counted from zero, as
  // in scenarios[0].steps[0].id. Text that is not JSON has no such path and gives the parser's
  // message instead. The value 1.0 is refused as a whole number because of how it is written, and
  // the date fails for having a space where RFC 3339 parsing wants a T.
  const std::vector<Case> kCases = {
      {R"({"corvantis": 1})", "corvantis: cannot read a number as text"},
      {R"({"corvantis": "1", "scenarios": [{"id": 1234567}]})",
       "scenarios[0].id: cannot read a number as an identifier"},
      {R"({"corvantis": "1", "scenarios": [{"id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"}]})",
       R"(scenarios[0].id: invalid identifier: parsing "3f2504e0-4f89-11d3-9a0c-0305e82c3301": invalid syntax)"},
      {R"({"corvantis": "1", "scenarios": [{"steps": [{"id": 7}]}]})",
       "scenarios[0].steps[0].id: cannot read a number as an identifier"},
      {R"({"corvantis": "1", "folders": [{"sortNumber": 1.0}]})",
       "folders[0].sortNumber: cannot read a number with a fraction or an exponent as a whole number"},
      {R"({"corvantis": "1", "globals": {"variables": [{"included": "true"}]}})",
       "globals.variables[0].included: cannot read a string as a flag"},
      {R"({"corvantis": "1", "createdAt": "2026-11-03 14:25:36Z"})",
       R"(createdAt: parsing time "2026-11-03 14:25:36Z" as RFC 3339: bad format)"},
      {"corvantis", "invalid JSON: [json.exception.parse_error.101] parse error at line 1, column 1: syntax error "
                    "while parsing value - invalid literal; last read: 'c'"},
  };
  for (const Case& c : kCases) {
    // The graph serves all cases, so without clearing, the second case would find two events and
    // fail the count below.
    graph_.logs->Clear();
    auto result = importer().ParseCorvantis(c.document);
    ASSERT_FALSE(result) << c.document;
    EXPECT_EQ(result.error().Text(), "INTERNAL_SERVER_ERROR: an internal error occured") << c.document;
    // The error's identity is checked besides its text, since callers can test for it with Is.
    EXPECT_TRUE(result.error().Is(common::ERR_INTERNAL->E())) << c.document;

    const auto events = ImporterEvents();
    // The count is fatal because the next lines read the first event.
    ASSERT_EQ(events.size(), 1u) << c.document;
    EXPECT_EQ(events[0].level, core::logger::Level::kError);
    EXPECT_EQ(events[0].message, "unable to parse Corvantis file");
    ASSERT_EQ(events[0].fields.size(), 1u);
    EXPECT_EQ(events[0].fields[0].key, "error");
    // The cause appears only in the log, behind the error code: the first case logs
    // "INTERNAL_SERVER_ERROR: corvantis: cannot read a number as text", while the caller sees just
    // the general text.
    EXPECT_EQ(events[0].fields[0].value, "INTERNAL_SERVER_ERROR: " + c.cause) << c.document;
  }
}

}  // namespace
}  // namespace corvantis::db::repos
