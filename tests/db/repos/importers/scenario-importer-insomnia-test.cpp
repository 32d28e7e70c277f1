// The Insomnia entry of the scenario importer: record order and type, folders made from the
// requests' paths, each scenario placed in the folder of its path, and a reader failure logged
// and reported as the internal error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/repos/importers/scenario-importer.hpp"
#include "support/importer.hpp"
#include "support/paths.hpp"
#include "support/scrambler.hpp"
#include "types/authentication.hpp"
#include "types/folder.hpp"
#include "types/import.hpp"
#include "types/scenario.hpp"

namespace corvantis::db::repos {
namespace {

using Records = std::vector<std::shared_ptr<types::ImportRecord>>;

// Each test gets its own graph, so the importer it calls and the log it inspects belong together
// and hold nothing from another test. Cases looped over within one test do share them.
class ScenarioImporterInsomniaTest : public testing::WithTestScrambler {
 protected:
  testing::TestGraph graph_ = testing::NewTestGraph();
  ScenarioImporter& importer() { return *graph_.components.ScenarioImporter; }
};

std::vector<std::string> Kinds(const Records& records) {
  std::vector<std::string> kinds;
  // Only the types are kept. Comparing this list with a fatal check fixes both the record count
  // and the position of the folders before a test indexes into them.
  for (const auto& record : records) kinds.push_back(std::string(record->Type.String()));
  return kinds;
}

// The identifier of the one folder `record`'s scenario lies in; empty when it lies in none.
std::string FolderOf(const types::ImportRecord& record) {
  // The order of the tests matters: each one guards the dereference in the next.
  if (record.Scenario == nullptr || !record.Scenario->Folders || record.Scenario->Folders->empty()) return "";
  // Only the first folder is returned, so a second one would go unnoticed without this check.
  EXPECT_EQ(record.Scenario->Folders->size(), 1u) << record.Scenario->Title;
  return record.Scenario->Folders->front()->ID.Raw();
}

// An export whose resources are `resources` (JSON array members).
std::string Export(const std::string& resources) {
  // The wrapper carries the type and format number that the reader insists on, so a failure in a
  // test using it comes from the resources and not from the envelope.
  return R"({"_type": "export", "__export_format": 4, "__export_date": "", "__export_source": "", "resources": [)" +
         resources + "]}";
}

TEST_F(ScenarioImporterInsomniaTest, ScenariosThenTheFoldersOfTheirPaths) {
  auto result = importer().ParseInsomnia(testing::ReadFileBytes(testing::FixturePath("insomnia/export.json")));
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ((*result)->Type, types::ImportFileType::INSOMNIA_COLLECTION);
  const Records& records = *(*result)->Records;
  // Records 4 to 6 are read as folders below, so a wrong count or type has to end the test here.
  ASSERT_EQ(Kinds(records),
            (std::vector<std::string>{"SCENARIO", "SCENARIO", "SCENARIO", "SCENARIO", "FOLDER", "FOLDER", "FOLDER"}));
  for (const auto& record : records) {
    EXPECT_EQ(record->Status, types::ImportStatus::IMPORTED) << record->Error;
    EXPECT_TRUE(record->Error.empty());
  }

  // The folders in order of first appearance along the requests' paths; names as written.
  const types::ImportRecord& workspace = *records[4];
  const types::ImportRecord& admin = *records[5];
  const types::ImportRecord& users = *records[6];
  EXPECT_EQ(workspace.Folder->Name, "Corvantis Demo");
  EXPECT_EQ(workspace.Folder->Parent, nullptr);
  EXPECT_EQ(admin.Folder->Name, "Admin");
  ASSERT_NE(admin.Folder->Parent, nullptr);
  // The parent is matched by the identifier of its record, which proves the chain Corvantis Demo,
  // Admin, Users rather than three folders that merely have the right names.
  EXPECT_EQ(admin.Folder->Parent->ID.Raw(), workspace.ID.Raw());
  EXPECT_EQ(users.Folder->Name, "Users {{ _.x }}");
  ASSERT_NE(users.Folder->Parent, nullptr);
  EXPECT_EQ(users.Folder->Parent->ID.Raw(), admin.ID.Raw());

  // Scenarios in document order, each in the folder its request sits in.
  struct Want {
    std::string title;
    std::string folder;
  };
  // Row i describes record i. The first request lies in Users, the deepest folder, so its path
  // alone brings in all three folders, outermost first. That is why the folder order is workspace,
  // admin, users although the scenarios visit them as users, workspace, admin, users.
  const std::vector<Want> kWant = {
      {"Create user with {{api key}}", users.ID.Raw()},
      {"Request req_login", workspace.ID.Raw()},
      {"Who am I", admin.ID.Raw()},
      {"Upload avatar", users.ID.Raw()},
  };
  for (std::size_t i = 0; i < kWant.size(); ++i) {
    // The pointer is checked fatally because the title is read through it on the next line.
    ASSERT_NE(records[i]->Scenario, nullptr) << i;
    EXPECT_EQ(records[i]->Scenario->Title, kWant[i].title);
    EXPECT_EQ(FolderOf(*records[i]), kWant[i].folder) << kWant[i].title;
  }
  // The events are not filtered by logger, so the whole graph must have stayed silent.
  EXPECT_TRUE(graph_.logs->Events().empty());
}

TEST_F(ScenarioImporterInsomniaTest, TheOAuth2CallbackFollowsTheDefaultBaseURL) {
  auto result = importer().ParseInsomnia(testing::ReadFileBytes(testing::FixturePath("insomnia/export.json")));
  ASSERT_TRUE(result) << result.error().Text();
  // Position 1 is the login request, as the order pinned in the previous test shows. The reference
  // points into the result, which has to outlive it.
  const auto& login = (*result)->Records->at(1)->Scenario;
  // Every level is checked before it is followed, and the request must have become a scenario with
  // exactly one step.
  ASSERT_TRUE(login && login->Steps && login->Steps->size() == 1);
  const auto& authentication = login->Steps->front()->Authentication;
  ASSERT_TRUE(authentication && authentication->Oauth2);
  // The test sets no base URL of its own, so the host and port come from the graph's default
  // settings and only the path is added to them.
  EXPECT_EQ(authentication->Oauth2->CallbackURL, "http://localhost:2020/oauth2/callback");
}

TEST_F(ScenarioImporterInsomniaTest, RequestsWithoutParentLieInNoFolderAndEqualSlugsShareOne) {
  // "Pets" and "pets" are separate workspaces whose names give the same slug, and r3 has no
  // parentId at all. Three requests therefore produce one folder.
  auto result = importer().ParseInsomnia(Export(R"(
    {"_id": "w1", "_type": "workspace", "name": "Pets"},
    {"_id": "w2", "_type": "workspace", "name": "pets"},
    {"_id": "r1", "_type": "request", "parentId": "w1", "name": "one", "method": "GET"},
    {"_id": "r2", "_type": "request", "parentId": "w2", "name": "two", "method": "GET"},
    {"_id": "r3", "_type": "request", "name": "loose", "method": "GET"})"));
  ASSERT_TRUE(result) << result.error().Text();
  const Records& records = *(*result)->Records;
  ASSERT_EQ(Kinds(records), (std::vector<std::string>{"SCENARIO", "SCENARIO", "SCENARIO", "FOLDER"}));
  // The first spelling met wins, so the folder is not renamed when the second workspace is
  // reached.
  EXPECT_EQ(records[3]->Folder->Name, "Pets");
  EXPECT_EQ(FolderOf(*records[0]), records[3]->ID.Raw());
  // The request from "pets" points to the same record as the one from "Pets"; merging must
  // redirect the scenario and not just drop the duplicate folder.
  EXPECT_EQ(FolderOf(*records[1]), records[3]->ID.Raw());
  EXPECT_EQ(FolderOf(*records[2]), "");
}

TEST_F(ScenarioImporterInsomniaTest, AnExportWithoutRequestsGivesNoRecords) {
  // Folders come from the paths of requests, so a workspace that holds none leaves no trace.
  auto result = importer().ParseInsomnia(Export(R"({"_id": "w", "_type": "workspace", "name": "Only"})"));
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ((*result)->Type, types::ImportFileType::INSOMNIA_COLLECTION);
  // The list must be present though empty; an absent one would be a different result.
  ASSERT_TRUE((*result)->Records);
  EXPECT_TRUE((*result)->Records->empty());
}

TEST_F(ScenarioImporterInsomniaTest, AReaderFailureIsLoggedAndReportedAsTheInternalError) {
  struct Case {
    std::string bytes;
    std::string cause;
  };
  // Text that is not JSON is reported as lacking '_type', not as a syntax error. The two groups
  // name each other as parent and are refused even though no request uses them. The method must be
  // in capitals, so "get" fails, and a template needs a dot or a bracket right after the
  // underscore, which "{{ _ x }}" lacks.
  const std::vector<Case> kCases = {
      {"not json", "missing required '_type' field"},
      {R"({"_type": "export", "__export_format": 3, "__export_date": "", "__export_source": "", "resources": []})",
       "field '__export_format' has '3', expected '4'"},
      {Export(R"({"_id": "a", "_type": "request_group", "parentId": "b", "name": "A"},
                 {"_id": "b", "_type": "request_group", "parentId": "a", "name": "B"})"),
       "circular parent reference detected for folder with id 'a'"},
      {Export(R"({"_id": "r", "_type": "request", "method": "get"})"),
       "resolved value for 'method' field is not value. got: get"},
      {Export(R"({"_id": "r", "_type": "request", "method": "GET", "name": "{{ _ x }}"})"),
       "valid input shall start with '{{ _.' or '{{ _[', the input starts with '{{ _ x'"},
  };
  for (const auto& c : kCases) {
    // Events of the previous case would otherwise add to the count checked below.
    graph_.logs->Clear();
    auto result = importer().ParseInsomnia(c.bytes);
    ASSERT_FALSE(result) << c.bytes;
    EXPECT_EQ(result.error().Text(), "INTERNAL_SERVER_ERROR: an internal error occured") << c.bytes;
    const auto events = graph_.logs->Events();
    // Exactly one event across all loggers is expected, so a failure may not be logged a second
    // time elsewhere in the graph.
    ASSERT_EQ(events.size(), 1u) << c.bytes;
    EXPECT_EQ(events[0].level, core::logger::Level::kError);
    EXPECT_EQ(events[0].logger, "ScenarioImporter");
    EXPECT_EQ(events[0].message, "unable to parse Insomnia collection file");
    ASSERT_EQ(events[0].fields.size(), 1u) << c.bytes;
    EXPECT_EQ(events[0].fields[0].key, "error");
    // The logged value is the reader's bare cause, whereas the returned error gives no hint of it.
    EXPECT_EQ(events[0].fields[0].value, c.cause) << c.bytes;
  }
}

}  // namespace
}  // namespace corvantis::db::repos
