/*
 * Checks how scenario inputs become import records and a folder tree, without storing anything in
 * a workspace. Paths are first gathered from the inputs by toPaths, then turned into linked folder
 * nodes by pathsToFolders; pathInputsToResult and ParseSwagger are checked on the finished record
 * list, where scenarios come before folders. Records refer to each other by identifier, so the
 * tests compare identifiers to prove that a scenario or child folder points at the right record.
 * File type detection is checked separately on parsed JSON.
 */
#include "db/repos/importers/scenario-importer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/json-path.hpp"
#include "db/repos/importers/folder-importer.hpp"
#include "support/importer.hpp"
#include "support/scrambler.hpp"
#include "types/folder.hpp"
#include "types/scenario.hpp"

namespace corvantis::db::repos {
namespace {

// Paths stays unset when none are given, so such a scenario stands for one without any folder path
// instead of one with an empty list.
std::shared_ptr<types::ScenarioInput> Scenario(std::string title, std::vector<FolderPath> paths = {}) {
  auto input = std::make_shared<types::ScenarioInput>();
  input->Title = std::move(title);
  if (!paths.empty()) input->Paths = std::vector<types::FolderNames>(paths.begin(), paths.end());
  return input;
}

class ScenarioImporterTest : public testing::WithTestScrambler {
 protected:
  // GoogleTest constructs the fixture anew for each test, so each test starts with its own graph
  // and importer.
  testing::TestGraph graph_ = testing::NewTestGraph();
  ScenarioImporter& importer() { return *graph_.components.ScenarioImporter; }
};

TEST_F(ScenarioImporterTest, ScenarioRecordsCarryTheConversionOrItsFailure) {
  auto failed = Scenario("broken");
  // A scenario that carries an Error still yields a record: the text is copied to it and the
  // payload pointers stay null.
  failed->Error = common::Failure::New("toNodeRequestType: provided mode value 'stream' is not currently supported");
  const auto records = importer().toScenarioImportRecords({Scenario("fine"), failed});
  ASSERT_EQ(records.size(), 2u);

  EXPECT_EQ(records[0]->Type, types::ImportType::SCENARIO);
  EXPECT_EQ(records[0]->Status, types::ImportStatus::IMPORTED);
  ASSERT_NE(records[0]->Scenario, nullptr);
  EXPECT_EQ(records[0]->Scenario->Title, "fine");

  EXPECT_EQ(records[1]->Status, types::ImportStatus::ERRORED);
  EXPECT_EQ(records[1]->Error, "toNodeRequestType: provided mode value 'stream' is not currently supported");
  EXPECT_EQ(records[1]->Scenario, nullptr);
  EXPECT_EQ(records[1]->Folder, nullptr);
  EXPECT_EQ(records[1]->Environment, nullptr);
  EXPECT_EQ(records[1]->Global, nullptr);

  // The errored record needs an identifier in the same range as the imported one, and the two must
  // differ.
  for (const auto& record : records) {
    const std::int64_t id = std::stoll(record->ID.Raw());
    EXPECT_GE(id, 1);
    EXPECT_LE(id, 1000000);
  }
  EXPECT_NE(records[0]->ID.Raw(), records[1]->ID.Raw());
  EXPECT_TRUE(importer().toScenarioImportRecords({}).empty());
}

TEST_F(ScenarioImporterTest, PathsWhoseSlugsAreEqualShareTheFirstNode) {
  // The names differ only in case, and the first spelling is the one kept. Only the joint outcome
  // of both calls is checked, not which of them merges the paths.
  const auto nodes = importer().pathsToFolders(importer().toPaths("", {Scenario("a", {{"Pets"}}), Scenario("b", {{"pets"}})}));
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->Name(), "Pets");
}

TEST_F(ScenarioImporterTest, ToPathsKeepsDistinctPathsInOrderAndPrefixesTheRoot) {
  auto placed = Scenario("placed", {{"ignored"}});
  // A Parent takes precedence over Paths: this input yields Top, Child and its "ignored" path
  // appears nowhere.
  placed->Parent = NewCorvantisFolder("Child")->WithParent(NewCorvantisFolder("Top"));
  const std::vector<std::shared_ptr<types::ScenarioInput>> scenarios = {
      Scenario("a", {{"X"}, {"Y", "Z"}}), Scenario("b", {{"X"}}), placed, Scenario("none")};
  // Four inputs give three paths: the second X is dropped as a repeat, and "none" adds nothing.
  // Under "Root" it still adds nothing, so no path made of the root alone appears.
  EXPECT_EQ(importer().toPaths("", scenarios), (std::vector<FolderPath>{{"X"}, {"Y", "Z"}, {"Top", "Child"}}));
  EXPECT_EQ(importer().toPaths("Root", scenarios),
            (std::vector<FolderPath>{{"Root", "X"}, {"Root", "Y", "Z"}, {"Root", "Top", "Child"}}));
  // An empty root adds no element; it must not become an empty first folder name.
  EXPECT_EQ(PrefixedPath("", {"a"}), FolderPath{"a"});
  EXPECT_EQ(PrefixedPath("r", {"a"}), (FolderPath{"r", "a"}));
}

// A Swagger 2 description: each operation's folder path is the title, then the path.
constexpr const char* kSwagger = R"({
  "swagger": "2.0",
  "info": {"title": "Pets", "version": "1"},
  "paths": {
    "/a": {"get": {"summary": "first"}},
    "/b": {"get": {"summary": "second"}}
  }
})";

TEST_F(ScenarioImporterTest, PathEntriesBuildTheTreeAndLinkEachScenarioToItsFolder) {
  auto result = importer().ParseSwagger(kSwagger);
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ((*result)->Type, types::ImportFileType::SWAGGER);
  const auto& records = *(*result)->Records;
  std::vector<std::string> kinds;
  for (const auto& record : records) kinds.push_back(std::string(record->Type.String()));
  // This order fixes the indexes used below: 0 and 1 are the scenarios, 2 is the shared top
  // folder, and 3 and 4 are the path folders, so scenario i belongs with record 3 + i.
  ASSERT_EQ(kinds, (std::vector<std::string>{"SCENARIO", "SCENARIO", "FOLDER", "FOLDER", "FOLDER"}));

  // One shared top folder; each scenario lies in its path's folder, whose FOLDER record carries
  // the identifier the scenario refers to.
  EXPECT_EQ(records[2]->Folder->Name, "Pets");
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& scenario = records[i]->Scenario;
    const auto& folder = records[3 + i];
    ASSERT_TRUE(scenario && scenario->Folders && scenario->Folders->size() == 1);
    EXPECT_EQ(scenario->Folders->front()->ID.Raw(), folder->ID.Raw());
    EXPECT_EQ(folder->Folder->Name, i == 0 ? "/a" : "/b");
    ASSERT_NE(folder->Folder->Parent, nullptr);
    EXPECT_EQ(folder->Folder->Parent->ID.Raw(), records[2]->ID.Raw());
  }
}

// The second path still produces the folders Y and Z, but the scenario is linked to X alone. Two
// scenarios and three folders make the five records.
TEST_F(ScenarioImporterTest, OnlyTheFirstPathPlacesAScenario) {
  auto result = importer().pathInputsToResult({Scenario("a", {{"X"}, {"Y", "Z"}}), Scenario("none")},
                                              types::ImportFileType::INSOMNIA_COLLECTION);
  const auto& records = *result->Records;
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(result->Type, types::ImportFileType::INSOMNIA_COLLECTION);
  EXPECT_EQ(records[2]->Folder->Name, "X");
  EXPECT_EQ(records[3]->Folder->Name, "Y");
  EXPECT_EQ(records[4]->Folder->Name, "Z");
  ASSERT_NE(records[4]->Folder->Parent, nullptr);
  EXPECT_EQ(records[4]->Folder->Parent->ID.Raw(), records[3]->ID.Raw());
  const auto& placed = records[0]->Scenario;
  ASSERT_TRUE(placed->Folders && placed->Folders->size() == 1);
  EXPECT_EQ(placed->Folders->front()->ID.Raw(), records[2]->ID.Raw());
  const auto& unplaced = records[1]->Scenario;
  // Both an unset list and an empty one count as having no folder.
  EXPECT_TRUE(!unplaced->Folders || unplaced->Folders->empty());
}

TEST_F(ScenarioImporterTest, AFirstPathWithSeveralNamesGivesANestedTree) {
  auto a = Scenario("a", {{"X"}, {"Y", "Z"}});
  const auto nodes = importer().pathsToFolders(importer().toPaths("", {a}));
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0]->Name(), "X");
  EXPECT_EQ(nodes[1]->Name(), "Y");
  EXPECT_EQ(nodes[2]->Name(), "Z");
  EXPECT_EQ(nodes[0]->Parent(), nullptr);
  // The parent is compared as a node, not by name: Z must hang from the very Y in the returned
  // list, which also places parents before their children.
  EXPECT_EQ(nodes[2]->Parent(), nodes[1]);
}

TEST_F(ScenarioImporterTest, ToFileTypeTriesTheReadersInOrder) {
  struct Case {
    std::string document;
    std::string want;
  };
  // The third case satisfies two readers and shows that openapi is tried before swagger. The
  // swagger value must be a string, since the number 2.0 is refused, while openapi accepts the
  // number 3. For corvantis the key alone is enough, even with a null value.
  const std::vector<Case> kCases = {
      {R"({"version": 1, "collections": [{}]})", "POSTMAN_BACKUP"},
      {R"({"info": {"schema": "https://schema.getpostman.com/json/collection/v2.0.0/collection.json"}})",
       "POSTMAN_COLLECTION"},
      {R"({"openapi": 3, "swagger": "2.0"})", "OPEN_API"},
      {R"({"swagger": "2.0"})", "SWAGGER"},
      {R"({"swagger": 2.0})", "could not identify type of the uploaded file."},
      {R"({"corvantis": null})", "CORVANTIS"},
      {"[]", "could not identify type of the uploaded file."},
  };
  for (const auto& c : kCases) {
    auto type = importer().ToFileType(common::ParseJson(c.document));
    // Success and failure are reduced to one string, so a single column can hold either the
    // expected type or the expected error text.
    EXPECT_EQ(type ? std::string(type->String()) : type.error().Text(), c.want) << c.document;
  }
}

}  // namespace
}  // namespace corvantis::db::repos
