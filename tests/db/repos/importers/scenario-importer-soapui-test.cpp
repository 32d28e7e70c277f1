// The SoapUI entry of the scenario importer: SCENARIO records, then FOLDER records in project
// order; each scenario placed in its method's folder, else the project's first folder with a
// warning; a failing project reported as the internal error around the reader's text, twice.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "db/repos/importers/folder-importer.hpp"
#include "db/repos/importers/import.hpp"
#include "db/repos/importers/scenario-importer.hpp"
#include "support/importer.hpp"
#include "support/paths.hpp"
#include "support/recording-logger.hpp"
#include "support/scrambler.hpp"
#include "types/folder-input.hpp"
#include "types/folder.hpp"
#include "types/import.hpp"
#include "types/scenario.hpp"

namespace corvantis::db::repos {
namespace {

using Records = std::vector<std::shared_ptr<types::ImportRecord>>;

// The graph is built anew for each test, so checks for an empty log cover everything recorded in
// it, messages from its construction included.
class ScenarioImporterSoapUITest : public testing::WithTestScrambler {
 protected:
  testing::TestGraph graph_ = testing::NewTestGraph();
  ScenarioImporter& importer() { return *graph_.components.ScenarioImporter; }
};

std::string Fixture() { return testing::ReadFileBytes(testing::FixturePath("soapui/project.xml")); }

// "<TYPE> <title or name> in <index of the folder record it lies in, or ->" per record, with
// identifiers replaced by record positions so that two readings compare equal.
std::vector<std::string> Shape(const Records& records) {
  // Despite the short form above, each line also carries the status and the sort number. 'Create
  // pet' becomes "SCENARIO IMPORTED 'Create pet' #10000 in 6", where 6 is the position of 'Save
  // pet' in the same list.
  std::vector<std::string> shape;
  // Only FOLDER records can match. An identifier without one gives "unknown" and the identifier,
  // so a dangling link breaks the comparison instead of passing for a missing folder.
  auto position = [&records](const std::string& id) -> std::string {
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i]->Type == types::ImportType::FOLDER && records[i]->ID.Raw() == id) return std::to_string(i);
    }
    return "unknown " + id;
  };
  for (const auto& record : records) {
    std::string line = std::string(record->Type.String()) + " " + std::string(record->Status.String());
    if (record->Scenario) {
      line += " '" + record->Scenario->Title + "' #" + std::to_string(record->Scenario->SortNumber);
      const auto& folders = record->Scenario->Folders;
      // Only the first folder is shown; an unset list and an empty one both print "-".
      line += " in " + (folders && !folders->empty() ? position(folders->front()->ID.Raw()) : "-");
    }
    if (record->Folder) {
      line += " '" + record->Folder->Name + "' #" + std::to_string(record->Folder->SortNumber);
      line += " in " + (record->Folder->Parent ? position(record->Folder->Parent->ID.Raw()) : "-");
    }
    shape.push_back(line);
  }
  return shape;
}

// Sort numbers count siblings in steps of 10000: 'Pets API' has 10000 and 'Users API' 20000, both
// below record 3, while the project folder has 0. Folders run depth first, each parent ahead of
// its children, so 'Health' follows 'Save pet' although it lies one level higher.
const std::vector<std::string> kFixtureShape = {
    "SCENARIO IMPORTED 'Create pet' #10000 in 6",
    "SCENARIO IMPORTED 'Update pet with a token' #20000 in 6",
    "SCENARIO IMPORTED 'All users' #10000 in 10",
    "FOLDER IMPORTED 'Pet Store' #0 in -",
    "FOLDER IMPORTED 'Pets API' #10000 in 3",
    "FOLDER IMPORTED 'Pet' #10000 in 4",
    "FOLDER IMPORTED 'Save pet' #10000 in 5",
    "FOLDER IMPORTED 'Health' #20000 in 4",
    "FOLDER IMPORTED 'Users API' #20000 in 3",
    "FOLDER IMPORTED 'Users' #10000 in 8",
    "FOLDER IMPORTED 'List users' #10000 in 9",
};

TEST_F(ScenarioImporterSoapUITest, ScenariosThenFoldersInProjectOrder) {
  auto result = importer().ParseSoapUI("project.xml", Fixture());
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ((*result)->Type, types::ImportFileType::SOAPUI_COLLECTION);
  EXPECT_EQ(Shape(*(*result)->Records), kFixtureShape);
  // An unmatched folder would log a warning, so an empty log also shows that each scenario found
  // its own folder.
  EXPECT_TRUE(graph_.logs->Events().empty());
}

// The type follows from the content: the XML is taken as a SoapUI project even under a name ending
// in .json.
TEST_F(ScenarioImporterSoapUITest, TheFacadeReadsTheSameBytesUnderEitherName) {
  for (const std::string name : {"project.xml", "project.json"}) {
    auto result = graph_.components.Facade->Parse(name, Fixture());
    ASSERT_TRUE(result) << name << ": " << result.error().Text();
    EXPECT_EQ((*result)->Type, types::ImportFileType::SOAPUI_COLLECTION) << name;
    EXPECT_EQ(Shape(*(*result)->Records), kFixtureShape) << name;
  }
}

TEST_F(ScenarioImporterSoapUITest, AFailingProjectCarriesTheWrappingTwice) {
  constexpr std::string_view kBinding = R"(xmlns:con="http://eviware.com/soapui/config")";
  struct Case {
    std::string bytes;
    std::string want;
  };
  // The file name holds "%d" so that the test notices if the name is ever used as a format string;
  // it has to come back letter for letter.
  const std::string wrap = "INTERNAL_SERVER_ERROR: unable to parse SoapUI collection file 'p%d.xml': ";
  // The first text is malformed: the project's end tag arrives while the interface is still open.
  // That tag starts at offset 21 + 20 + 44 + 1 + 15 = 101, counting the declaration, the opening
  // of the root tag, the binding, ">" and the interface tag; its name starts two characters later,
  // at 103. The second text is well-formed but is a project with nothing in it.
  const std::vector<Case> kCases = {
      {"<?xml version=\"1.0\"?><con:soapui-project " + std::string(kBinding) + "><con:interface></con:soapui-project>",
       wrap + wrap + "unable to parse XML: Start-end tags mismatch at offset 103"},
      {"<con:soapui-project " + std::string(kBinding) + "/>", wrap + wrap + "invalid SoapUI collection file"},
  };
  for (const auto& c : kCases) {
    auto result = importer().ParseSoapUI("p%d.xml", c.bytes);
    ASSERT_FALSE(result) << c.bytes;
    EXPECT_EQ(result.error().Text(), c.want);
  }
  // This entry puts the cause into the returned error and logs nothing itself.
  EXPECT_TRUE(graph_.logs->Events().empty());
}

// The real folder importer, except that it makes no node for the inputs whose external ID begins
// with `dropped` (a request's folder that is then missing from the list).
class DroppingFolderImporter final : public XFolderImporter {
 public:
  // The real importer gets an empty database handle and null dependencies, so this double is meant
  // for turning inputs into nodes and not for work that needs a database.
  explicit DroppingFolderImporter(std::string dropped)
      : real_(db::Handle{}, nullptr, nullptr, logs_.Create("FolderImporter")), dropped_(std::move(dropped)) {}

  types::XFolder::Ref FindByExternalID(const std::vector<types::XFolder::Ref>& nodes,
                                       std::string_view external_id) const override {
    return real_.FindByExternalID(nodes, external_id);
  }
  std::vector<types::XFolder::Ref> FolderInputsToXFolders(
      const std::vector<std::shared_ptr<types::FolderInput>>& inputs) const override {
    std::vector<std::shared_ptr<types::FolderInput>> kept;
    for (const auto& input : inputs) {
      // Searching backwards from position 0 can match only at the start, so the result is 0
      // exactly when the identifier begins with the prefix. An empty prefix matches every input
      // and drops them all, even those without an external ID, which count as "".
      if (input->ExternalID.value_or("").rfind(dropped_, 0) != 0) kept.push_back(input);
    }
    return real_.FolderInputsToXFolders(kept);
  }
  common::Result<std::vector<types::XFolder::Ref>> Import(const FolderImportParams& params) const override {
    return real_.Import(params);
  }

 private:
  // Must stay declared before real_: members are initialised in declaration order, and real_ takes
  // its logger from this factory.
  testing::RecordingLoggerFactory logs_;
  FolderImporter real_;
  std::string dropped_;
};

TEST(SoapUICollectionToScenarioInputs, AnUnmatchedFolderGivesTheFirstFolderOrNoneAndAWarning) {
  struct Case {
    std::string dropped;
    std::size_t folders;
    std::string parent;  // of every scenario; "-" for none
  };
  // Without its method folders every request misses its folder and goes to the project's folder;
  // without any folder it stays without one.
  const std::vector<Case> kCases = {{"method-", 6, "Pet Store"}, {"", 0, "-"}};
  for (const auto& c : kCases) {
    testing::RecordingLoggerFactory logs;
    // Only the folder importer and the logger are supplied; the conversion under test has to work
    // with the other dependencies null.
    ScenarioImporter importer(nullptr, std::make_shared<DroppingFolderImporter>(c.dropped), nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, logs.Create("ScenarioImporter"), "");
    auto inputs = importer.soapUICollectionToScenarioInputs("project.xml", Fixture());
    ASSERT_TRUE(inputs) << inputs.error().Text();
    EXPECT_EQ(inputs->Folders.size(), c.folders) << c.dropped;
    ASSERT_EQ(inputs->Scenarios.size(), 3u);
    for (const auto& scenario : inputs->Scenarios) {
      EXPECT_EQ(scenario->Parent ? scenario->Parent->Name() : "-", c.parent) << scenario->Title;
    }
    const auto events = logs.Events();
    // One warning per scenario is expected in both cases, even when there is no folder to fall
    // back on. The check is fatal because the loop below uses the event count to index the three
    // titles.
    ASSERT_EQ(events.size(), 3u) << c.dropped;
    // The first two scenarios belong to the same method and still get a warning each.
    const std::vector<std::pair<std::string, std::string>> kTitles = {
        {"Create pet", "method-m-1"}, {"Update pet with a token", "method-m-1"}, {"All users", "method-m-2"}};
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].level, core::logger::Level::kWarn);
      EXPECT_EQ(events[i].message, "identified a potential issue with soapui file 'project.xml': scenario '" +
                                       kTitles[i].first + "' has an external folder ID '" + kTitles[i].second +
                                       "' that does not match any existing folders");
    }
  }
}

// Runs the conversion twice on the same bytes, first collecting the scenarios and then passing
// them to a callback, and compares the two. No external ID in the fixture begins with "none", so
// no folder is dropped.
TEST(SoapUICollectionToScenarioInputs, ATakerGetsTheSameInputsInOrderAndNoneIsKept) {
  testing::RecordingLoggerFactory logs;
  ScenarioImporter importer(nullptr, std::make_shared<DroppingFolderImporter>("none"), nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, logs.Create("ScenarioImporter"), "");
  auto kept = importer.soapUICollectionToScenarioInputs("project.xml", Fixture());
  ASSERT_TRUE(kept) << kept.error().Text();
  std::vector<std::string> taken;
  auto inputs = importer.soapUICollectionToScenarioInputs(
      "project.xml", Fixture(), [&taken](std::shared_ptr<types::ScenarioInput> input) {
        // The parent is read inside the callback, so it has to be set before a scenario is handed
        // over.
        taken.push_back(input->Title + " in " + (input->Parent ? input->Parent->Name() : "-"));
      });
  ASSERT_TRUE(inputs) << inputs.error().Text();
  // Scenarios given to the callback are not returned as well, while the folder list still comes
  // back in full.
  EXPECT_TRUE(inputs->Scenarios.empty());
  EXPECT_EQ(inputs->Folders.size(), kept->Folders.size());
  std::vector<std::string> want;
  for (const auto& input : kept->Scenarios) {
    want.push_back(input->Title + " in " + (input->Parent ? input->Parent->Name() : "-"));
  }
  EXPECT_EQ(taken, want);
  // Without this, two empty lists would compare equal and the test would pass with nothing handed
  // over.
  EXPECT_EQ(want.size(), 3u);
}

}  // namespace
}  // namespace corvantis::db::repos
