// The Postman collection entry of the scenario importer, through the real wiring: record order
// and type, the links between scenarios and folders, what is logged, and the failure text.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "db/repos/importers/import.hpp"
#include "db/repos/importers/postman.hpp"
#include "db/repos/importers/scenario-importer.hpp"
#include "support/importer.hpp"
#include "support/paths.hpp"
#include "support/scrambler.hpp"
#include "types/folder.hpp"
#include "types/import.hpp"
#include "types/scenario.hpp"

namespace corvantis::db::repos {
namespace {

using core::logger::Level;
using testing::RecordedEvent;

constexpr std::string_view kInternal = "INTERNAL_SERVER_ERROR: an internal error occured";

std::string Collection(const std::string& items) {
  return std::string(R"({"info":{"name":"C","schema":")") + std::string(kPostmanCollectionSchemaV210) +
         R"("},"item":[)" + items + "]}";
}

// "<level> <logger>: <message>" and each field as " key=value".
std::string Show(const RecordedEvent& event) {
  std::string out = std::string(core::logger::LevelName(event.level)) + " " + event.logger + ": " + event.message;
  for (const auto& field : event.fields) out += " " + field.key + "=" + field.value;
  return out;
}

class ScenarioImporterPostmanTest : public testing::WithTestScrambler {
 protected:
  testing::TestGraph graph_ = testing::NewTestGraph();
  ScenarioImporter& importer() { return *graph_.components.ScenarioImporter; }

  // The events logged since the graph was built, wiring messages left out.
  std::vector<std::string> Logged(std::size_t skip) const {
    std::vector<std::string> out;
    const auto events = graph_.logs->Events();
    for (std::size_t i = skip; i < events.size(); ++i) out.push_back(Show(events[i]));
    return out;
  }

  std::size_t Mark() const { return graph_.logs->Events().size(); }
};

std::vector<std::string> Kinds(const types::ImportResult& result) {
  std::vector<std::string> kinds;
  for (const auto& record : *result.Records) kinds.push_back(std::string(record->Type.String()));
  return kinds;
}

TEST_F(ScenarioImporterPostmanTest, TheFixtureGivesScenariosThenFoldersLinkedByIdentifier) {
  const std::size_t mark = Mark();
  auto result = importer().ParsePostman(testing::ReadFileBytes(testing::FixturePath("postman/collection-v2.1.json")));
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ((*result)->Type, types::ImportFileType::POSTMAN_COLLECTION);
  const auto& records = *(*result)->Records;
  std::vector<std::string> want(9, "SCENARIO");
  want.insert(want.end(), 3, "FOLDER");
  ASSERT_EQ(Kinds(**result), want);

  // The FOLDER records: the collection, "Users" below it, "Admin" below that.
  const auto& root = records[9];
  const auto& users = records[10];
  const auto& admin = records[11];
  EXPECT_EQ(root->Folder->Name, "Corvantis Sample");
  EXPECT_EQ(root->Folder->Parent, nullptr);
  EXPECT_EQ(users->Folder->Name, "Users");
  ASSERT_NE(users->Folder->Parent, nullptr);
  EXPECT_EQ(users->Folder->Parent->ID.Raw(), root->ID.Raw());
  EXPECT_EQ(admin->Folder->Name, "Admin");
  ASSERT_NE(admin->Folder->Parent, nullptr);
  EXPECT_EQ(admin->Folder->Parent->ID.Raw(), users->ID.Raw());
  for (const auto& folder : {root, users, admin}) {
    EXPECT_EQ(folder->Status, types::ImportStatus::IMPORTED);
    EXPECT_EQ(folder->ID.Raw(), folder->Folder->ID.Raw());
  }

  // Every converted scenario lies in the folder whose FOLDER record carries the same identifier:
  // "List admins" in Admin, the others in the collection's own folder.
  for (std::size_t i = 0; i < 8; ++i) {
    const auto& record = records[i];
    EXPECT_EQ(record->Status, types::ImportStatus::IMPORTED) << i;
    ASSERT_NE(record->Scenario, nullptr) << i;
    const auto& folders = record->Scenario->Folders;
    ASSERT_TRUE(folders && folders->size() == 1) << i;
    EXPECT_EQ(folders->front()->ID.Raw(), (i == 0 ? admin : root)->ID.Raw()) << record->Scenario->Title;
    ASSERT_TRUE(record->Scenario->Steps && record->Scenario->Steps->size() == 1) << i;
  }
  EXPECT_EQ(records[0]->Scenario->Title, "List admins");
  EXPECT_EQ(records[7]->Scenario->Title, "a<b & c");

  // The request whose body cannot be read is the one ERRORED record; the rest converted.
  const auto& stream = records[8];
  EXPECT_EQ(stream->Status, types::ImportStatus::ERRORED);
  EXPECT_EQ(stream->Error, "toNodeRequestType: provided mode value 'stream' is not currently supported");
  EXPECT_EQ(stream->Scenario, nullptr);
  EXPECT_EQ(stream->Folder, nullptr);
  EXPECT_EQ(stream->Environment, nullptr);
  EXPECT_EQ(stream->Global, nullptr);

  // The only warning: the collection variable "empty" has no value. The entry itself logs nothing.
  EXPECT_EQ(Logged(mark), std::vector<std::string>{"warn PostmanRepo: toNodeVariables: missing field `value` at index 2"});
}

TEST_F(ScenarioImporterPostmanTest, AWalkFailureIsLoggedAndAnsweredWithTheInternalError) {
  struct Case {
    std::string bytes;
    std::string cause;
  };
  const std::string kInvalid = "toScenarioInputs: the provided input does not look a valid input";
  const std::string good = R"({"name":"ok","request":{"header":[],"url":"u"}})";
  const std::vector<Case> kCases = {
      {Collection(good + ",{}"), kInvalid},
      {Collection(R"({"name":"F","item":[)" + good + R"(,{"name":"s","request":"https://x.test"}]})"), kInvalid},
      {"not json at all", kInvalid},
      {"", kInvalid},
  };
  for (const Case& c : kCases) {
    const std::size_t mark = Mark();
    auto result = importer().ParsePostman(c.bytes);
    ASSERT_FALSE(result) << c.bytes;
    EXPECT_EQ(result.error().Text(), kInternal) << c.bytes;
    EXPECT_TRUE(result.error().Is(common::ERR_INTERNAL)) << c.bytes;
    EXPECT_EQ(Logged(mark),
              std::vector<std::string>{"error ScenarioImporter: unable to parse Postman collection file error=" + c.cause})
        << c.bytes;
  }
}

TEST_F(ScenarioImporterPostmanTest, FoldersNestedBeyondTheBoundFailTheEntry) {
  // The collection's own level and kPostmanMaxFolderDepth folders below it.
  std::string inner;
  for (int level = 0; level < kPostmanMaxFolderDepth; ++level) inner = R"({"name":"f","item":[)" + inner + "]}";
  const std::string text = Collection(inner);
  const std::size_t mark = Mark();
  auto result = importer().ParsePostman(text);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(), kInternal);
  EXPECT_EQ(Logged(mark), std::vector<std::string>{"error ScenarioImporter: unable to parse Postman collection file "
                                                   "error=toScenarioInputs: folders are nested deeper than 100 levels"});
}

TEST_F(ScenarioImporterPostmanTest, EmptyAndTopLevelRequestCollections) {
  // An empty collection: its own folder and nothing else.
  auto empty = importer().ParsePostman(Collection(""));
  ASSERT_TRUE(empty) << empty.error().Text();
  EXPECT_EQ(Kinds(**empty), std::vector<std::string>{"FOLDER"});
  EXPECT_EQ((*(*empty)->Records)[0]->Folder->Name, "C");

  // A top-level request without an `item` array: one scenario outside any folder.
  auto solo = importer().ParsePostman(R"({"info":{"name":"C","schema":")" + std::string(kPostmanCollectionSchemaV200) +
                                      R"("},"name":"solo","request":{"method":"delete","header":[],"url":"{{u}}"}})");
  ASSERT_TRUE(solo) << solo.error().Text();
  EXPECT_EQ((*solo)->Type, types::ImportFileType::POSTMAN_COLLECTION);
  ASSERT_EQ(Kinds(**solo), std::vector<std::string>{"SCENARIO"});
  const auto& scenario = (*(*solo)->Records)[0]->Scenario;
  ASSERT_NE(scenario, nullptr);
  EXPECT_EQ(scenario->Title, "solo");
  EXPECT_TRUE(!scenario->Folders || scenario->Folders->empty());
}

TEST_F(ScenarioImporterPostmanTest, TheFacadeRecognisesBothVersionsAndGivesTheSameRecords) {
  std::vector<std::vector<std::string>> shapes;
  for (const char* name : {"postman/collection-v2.1.json", "postman/collection-v2.0.json"}) {
    auto result = graph_.components.Facade->Parse(name, testing::ReadFileBytes(testing::FixturePath(name)));
    ASSERT_TRUE(result) << name << ": " << result.error().Text();
    EXPECT_EQ((*result)->Type, types::ImportFileType::POSTMAN_COLLECTION) << name;
    std::vector<std::string> shape;
    for (const auto& record : *(*result)->Records) {
      shape.push_back(std::string(record->Type.String()) + " " + std::string(record->Status.String()) + " " +
                      (record->Scenario ? record->Scenario->Title : record->Folder ? record->Folder->Name : record->Error));
    }
    shapes.push_back(shape);
  }
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0], shapes[1]);
}

// Every real collection of the corpus converts through the facade; the one file that is not a
// collection at its top level is turned away as a file of unknown type.
void CheckCorpus(testing::TestGraph& graph, const std::string& directory,
                 const std::map<std::string, std::string>& refused) {
  const std::filesystem::path root = testing::CorpusPath(directory);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (!testing::IsCorpusInput(entry) || entry.path().extension() != ".json") continue;
    ++seen;
    const std::string name = entry.path().filename().string();
    auto result = graph.components.Facade->Parse(name, testing::ReadFileBytes(entry.path().string()));
    const auto want = refused.find(name);
    if (want != refused.end()) {
      ASSERT_FALSE(result) << name;
      EXPECT_EQ(result.error().Text(), want->second) << name;
      continue;
    }
    ASSERT_TRUE(result) << name << ": " << result.error().Text();
    EXPECT_EQ((*result)->Type, types::ImportFileType::POSTMAN_COLLECTION) << name;
    ASSERT_TRUE((*result)->Records.has_value()) << name;
    std::size_t folders = 0;
    for (const auto& record : *(*result)->Records) {
      if (record->Type == types::ImportType::FOLDER) ++folders;
      if (record->Status == types::ImportStatus::ERRORED) {
        EXPECT_FALSE(record->Error.empty()) << name;
      }
    }
    EXPECT_GE(folders, 1u) << name;
  }
  EXPECT_GE(seen, 1u) << directory;
}

TEST_F(ScenarioImporterPostmanTest, CorpusVersion200) { CheckCorpus(graph_, "postman-v2.0", {}); }

TEST_F(ScenarioImporterPostmanTest, CorpusVersion210) {
  // This file holds a collection inside a "collection" envelope, so its top level has no schema.
  CheckCorpus(graph_, "postman-v2.1",
              {{"bruno.postman-v21-wrapped.json",
                "VALIDATION_INVALID_INPUT: unable to identify type of the provided file called "
                "'bruno.postman-v21-wrapped.json'"}});
}

}  // namespace
}  // namespace corvantis::db::repos
