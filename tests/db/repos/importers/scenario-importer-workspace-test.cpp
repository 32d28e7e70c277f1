// The workspace import road: the import entries, duplicates and their numbering, folders on both
// roads, per-scenario failures, the record order, and the facade's `Import`. The stores are kept
// in memory behind the interface the importer writes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/bound.hpp"
#include "common/error.hpp"
#include "common/validators.hpp"
#include "db/repos/importers/environment-importer.hpp"
#include "db/repos/environment.hpp"
#include "db/repos/importers/folder-importer.hpp"
#include "db/repos/folder.hpp"
#include "db/repos/importers/global-importer-repo.hpp"
#include "db/repos/importers/import.hpp"
#include "db/repos/global-value.hpp"
#include "db/repos/environment-variable.hpp"
#include "db/repos/importers/scenario-importer.hpp"
#include "db/repos/scenario.hpp"
#include "db/repos/step.hpp"
#include "db/repos/step-fixtures.hpp"
#include "support/fake-belongs-to.hpp"
#include "support/importer.hpp"
#include "support/paths.hpp"
#include "support/pg.hpp"
#include "support/scrambler.hpp"
#include "support/workspace-stores.hpp"
#include "types/environment.hpp"
#include "types/folder-input.hpp"
#include "types/import.hpp"

namespace corvantis::db::repos {
namespace {

constexpr std::string_view kInternal = "INTERNAL_SERVER_ERROR: an internal error occured";

// Folders keyed by workspace, parent and path; scenarios as rows; globals as names. Folder
// identifiers and scenario identifiers come from one counter.
class MemoryStores final : public XWorkspaceImportStores {
 public:
  common::Result<std::vector<std::shared_ptr<db::Scenario>>> ScenariosByFolderIDs(
      const types::ID& workspace_id, const std::vector<types::ID>& folder_ids) override {
    listed_with.push_back(folder_ids);
    std::vector<std::shared_ptr<db::Scenario>> out;
    for (const auto& scenario : scenarios) {
      if (!(scenario->WorkspaceID == workspace_id)) continue;
      bool in = scenario->FolderID.IsZero();
      for (const auto& id : folder_ids) in = in || scenario->FolderID == id;
      if (in) out.push_back(scenario);
    }
    return out;
  }

  common::Result<std::shared_ptr<db::Scenario>> AddScenario(const types::ID& workspace_id, const types::ID& user_id,
                                                            const types::ScenarioInput& input) override {
    if (input.Title == fail_title) return common::Failure::New("insert failed");
    EXPECT_EQ(user_id.Raw(), "0");
    auto row = std::make_shared<db::Scenario>();
    row->ID = types::ID(std::to_string(next_id++));
    row->WorkspaceID = workspace_id;
    row->Title = input.Title;
    row->ImportReferenceID = input.RefID.value_or("");
    if (input.FolderIds && !input.FolderIds->empty()) row->FolderID = input.FolderIds->front();
    row->FolderIDs = input.FolderIds;
    scenarios.push_back(row);
    return row;
  }

  common::Result<std::vector<types::XFolder::Ref>> ImportFolders(const types::ID& workspace_id,
                                                                 const std::vector<types::XFolder::Ref>& nodes,
                                                                 const types::ID& parent_folder_id,
                                                                 const platform::pg::CommitCheck&) override {
    if (leave_without_id) return nodes;
    for (const auto& node : nodes) {
      const std::string key = workspace_id.Raw() + "|" + parent_folder_id.Raw() + "|" + node->Path();
      const auto found = folders.find(key);
      if (found != folders.end()) {
        node->WithID(found->second);
        node->SetExisting();
      } else {
        const types::ID id(std::to_string(next_id++));
        folders.emplace(key, id);
        node->WithID(id);
      }
    }
    return nodes;
  }

  common::Result<ImportRecords> ImportGlobals(const types::ID&, const types::ImportDuplicateBehaviour&,
                                              const parsers::ParsedGlobals& parsed,
                                              const platform::pg::CommitCheck&) override {
    ImportRecords records;
    for (const auto& variable : parsed.Variables) {
      globals.push_back(variable.Name);
      auto record = std::make_shared<types::ImportRecord>();
      record->ID = types::ID(std::to_string(next_id++));
      record->Type = types::ImportType(types::ImportType::GLOBAL);
      record->Status = types::ImportStatus(types::ImportStatus::IMPORTED);
      records.push_back(record);
    }
    return records;
  }

  std::vector<std::shared_ptr<db::Scenario>> scenarios;
  std::map<std::string, types::ID> folders;
  std::vector<std::string> globals;
  std::vector<std::vector<types::ID>> listed_with;
  std::string fail_title;
  bool leave_without_id = false;
  long long next_id = 100;
};

std::shared_ptr<types::ScenarioInput> Input(std::string title, std::optional<std::string> ref,
                                            std::vector<std::vector<std::string>> paths = {}) {
  auto input = std::make_shared<types::ScenarioInput>();
  input->Title = std::move(title);
  input->RefID = std::move(ref);
  if (!paths.empty()) input->Paths = std::vector<types::FolderNames>(paths.begin(), paths.end());
  return input;
}

// "<TYPE> <STATUS> <id>" per record, with the failure text when there is one.
std::vector<std::string> Show(const ImportRecords& records) {
  std::vector<std::string> out;
  for (const auto& record : records) {
    std::string line = std::string(record->Type.String()) + " " + std::string(record->Status.String()) + " " +
                       record->ID.Raw();
    if (!record->Error.empty()) line += " " + record->Error;
    out.push_back(line);
  }
  return out;
}

class ScenarioImporterWorkspaceTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    WithTestScrambler::SetUp();
    importer().SetWorkspaceStores(stores_);
    graph_.components.Facade->SetWorkspaceStores(stores_);
  }
  ScenarioImporter& importer() { return *graph_.components.ScenarioImporter; }

  ScenarioImportParams Params(types::ImportDuplicateBehaviour duplicates) const {
    ScenarioImportParams params;
    params.WorkspaceID = workspace_;
    params.Duplicates = duplicates;
    return params;
  }

  // Imports `inputs` on the folder-path road under `root`.
  ImportRecords ImportInputs(std::vector<std::shared_ptr<types::ScenarioInput>> inputs,
                             types::ImportDuplicateBehaviour duplicates, std::string root = "") {
    ScenarioImportParams params = Params(duplicates);
    params.RootFolderName = std::move(root);
    params.Scenarios = std::move(inputs);
    auto records = importer().Import(params);
    EXPECT_TRUE(records) << records.error().Text();
    return records ? *records : ImportRecords{};
  }

  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (const auto& row : stores_->scenarios) out.push_back(row->Title + " " + row->ImportReferenceID);
    return out;
  }

  // The environment importer over its store on `test_db`.
  static std::shared_ptr<PostgresEnvironmentImporterRepo> EnvironmentImporterOn(const testing::TestDatabase& test_db) {
    auto authentication = std::make_shared<AuthenticationRepo>();
    auto environments = NewEnvironmentRepo(test_db.Handle(), nullptr, nullptr, nullptr, authentication);
    return NewEnvironmentImporterRepo(test_db.Handle(), environments, *authentication);
  }

  bool Logged(std::string_view message) const {
    const auto messages = graph_.logs->Messages();
    return std::find(messages.begin(), messages.end(), message) != messages.end();
  }

  testing::TestGraph graph_ = testing::NewTestGraph();
  std::shared_ptr<MemoryStores> stores_ = std::make_shared<MemoryStores>();
  types::ID workspace_{"7"};
};

using Dup = types::ImportDuplicateBehaviour;

TEST_F(ScenarioImporterWorkspaceTest, RepeatedPostmanImportsNumberPastEveryEarlierCopy) {
  const std::string bytes = testing::ReadFileBytes(testing::FixturePath("postman/collection-v2.1.json"));
  std::vector<std::string> first_ids;
  for (int run = 1; run <= 3; ++run) {
    ScenarioImportParams params = Params(Dup(Dup::NEW));
    params.File = bytes;
    auto records = importer().ImportPostman(params);
    ASSERT_TRUE(records) << records.error().Text();
    for (const auto& record : *records) {
      if (record->Type != types::ImportType::SCENARIO || record->Status != types::ImportStatus::IMPORTED) continue;
      if (run == 1) first_ids.push_back(record->ID.Raw());
    }
  }
  ASSERT_FALSE(first_ids.empty());
  const std::size_t per_run = first_ids.size();
  ASSERT_EQ(stores_->scenarios.size(), 3 * per_run);
  for (std::size_t i = 0; i < per_run; ++i) {
    const auto& first = *stores_->scenarios[i];
    const auto& second = *stores_->scenarios[per_run + i];
    const auto& third = *stores_->scenarios[2 * per_run + i];
    EXPECT_EQ(second.Title, first.Title + " (2)");
    EXPECT_EQ(second.ImportReferenceID, first.ImportReferenceID + "_2");
    EXPECT_EQ(third.Title, first.Title + " (3)");
    EXPECT_EQ(third.ImportReferenceID, first.ImportReferenceID + "_3");
  }

  // SKIP: the first run's scenarios are named, nothing is stored.
  ScenarioImportParams skip = Params(Dup(Dup::SKIP));
  skip.File = bytes;
  auto skipped = importer().ImportPostman(skip);
  ASSERT_TRUE(skipped) << skipped.error().Text();
  std::vector<std::string> skipped_ids;
  for (const auto& record : *skipped) {
    if (record->Type != types::ImportType::SCENARIO || record->Status == types::ImportStatus::ERRORED) continue;
    EXPECT_EQ(record->Status, types::ImportStatus::SKIPPED);
    skipped_ids.push_back(record->ID.Raw());
  }
  EXPECT_EQ(skipped_ids, first_ids);
  EXPECT_EQ(stores_->scenarios.size(), 3 * per_run);

  // UPDATE behaves as NEW.
  ScenarioImportParams update = Params(Dup(Dup::UPDATE));
  update.File = bytes;
  ASSERT_TRUE(importer().ImportPostman(update));
  ASSERT_EQ(stores_->scenarios.size(), 4 * per_run);
  EXPECT_EQ(stores_->scenarios[3 * per_run]->Title, stores_->scenarios[0]->Title + " (4)");
}

TEST_F(ScenarioImporterWorkspaceTest, DuplicatesCountOncePerFolderAndFolderlessScenariosAreNeverDuplicates) {
  ImportInputs({Input("T", "r", {{"A"}, {"B"}}), Input("Loose", "l")}, Dup(Dup::NEW));
  ImportInputs({Input("T", "r", {{"A"}, {"B"}}), Input("Loose", "l")}, Dup(Dup::NEW));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"T r", "Loose l", "T (3) r_3", "Loose l"}));
}

TEST_F(ScenarioImporterWorkspaceTest, FolderPathsUnderARootAreStoredOnceAndReusedOnARerun) {
  const auto inputs = [] { return std::vector{Input("One", "1", {{"X"}}), Input("Two", "2", {{"X", "Y"}})}; };
  const ImportRecords first = ImportInputs(inputs(), Dup(Dup::NEW), "R");
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(Show(first), (std::vector<std::string>{"FOLDER IMPORTED 100", "FOLDER IMPORTED 101",
                                                   "FOLDER IMPORTED 102", "SCENARIO IMPORTED 103",
                                                   "SCENARIO IMPORTED 104"}));
  EXPECT_EQ(stores_->folders.size(), 3u);
  EXPECT_EQ(stores_->folders.count("7||r→x→y"), 1u);
  EXPECT_EQ(stores_->scenarios[0]->FolderID.Raw(), "101");
  EXPECT_EQ(stores_->scenarios[1]->FolderID.Raw(), "102");

  const ImportRecords again = ImportInputs(inputs(), Dup(Dup::SKIP), "R");
  EXPECT_EQ(Show(again), (std::vector<std::string>{"FOLDER SKIPPED 100", "FOLDER SKIPPED 101", "FOLDER SKIPPED 102",
                                                   "SCENARIO SKIPPED 103", "SCENARIO SKIPPED 104"}));
}

TEST_F(ScenarioImporterWorkspaceTest, AFailingScenarioGivesAnErrorRecordAndTheNextIsStillImported) {
  ScenarioImportParams params = Params(Dup(Dup::NEW));
  params.Folders.emplace();  // given, and empty: no path can match
  auto unreadable = Input("Broken", "b");
  unreadable->Error = common::Failure::New("bad request item");
  unreadable->Raw = "{source}";
  stores_->fail_title = "Refused";
  params.Scenarios = {Input("T", "t", {{"Nowhere"}}), unreadable, Input("Refused", "x"), Input("Fine", "f")};
  auto records = importer().Import(params);
  ASSERT_TRUE(records) << records.error().Text();
  EXPECT_EQ(Show(*records), (std::vector<std::string>{"SCENARIO ERRORED 0 Unable to import the 'T' endpoint",
                                                      "SCENARIO ERRORED 0 bad request item",
                                                      "SCENARIO ERRORED 0 Unable to import the 'Refused' endpoint",
                                                      "SCENARIO IMPORTED 100"}));
  EXPECT_EQ((*records)[1]->Raw, "{source}");
  EXPECT_TRUE(Logged("unable to convert paths to folderIds"));
  EXPECT_TRUE(Logged("unable to add scenario"));
}

TEST_F(ScenarioImporterWorkspaceTest, AFolderLeftWithoutIdentifierStopsTheScenarioStep) {
  stores_->leave_without_id = true;
  ScenarioImportParams params = Params(Dup(Dup::NEW));
  params.Folders = std::vector<types::XFolder::Ref>{NewCorvantisFolder("Lost")};
  params.Scenarios = {Input("T", "t")};
  auto records = importer().Import(params);
  ASSERT_FALSE(records);
  EXPECT_EQ(records.error().Text(), kInternal);
  EXPECT_TRUE(Logged("encountered an issue while importing scenarios."));
  EXPECT_TRUE(stores_->scenarios.empty());
  EXPECT_TRUE(stores_->listed_with.empty());
}

TEST_F(ScenarioImporterWorkspaceTest, TheParentFolderIsListedAndTakesScenariosWithoutFolder) {
  ScenarioImportParams params = Params(Dup(Dup::NEW));
  params.ParentFolderID = types::ID("55");
  params.Scenarios = {Input("T", "t")};
  ASSERT_TRUE(importer().Import(params));
  ASSERT_EQ(stores_->listed_with.size(), 1u);
  ASSERT_EQ(stores_->listed_with[0].size(), 1u);
  EXPECT_EQ(stores_->listed_with[0][0].Raw(), "55");
  EXPECT_EQ(stores_->scenarios[0]->FolderID.Raw(), "55");

  // A second import into the same parent folder finds the first.
  ASSERT_TRUE(importer().Import(params));
  EXPECT_EQ(stores_->scenarios[1]->Title, "T (2)");
}

TEST_F(ScenarioImporterWorkspaceTest, AnUnreadableFileIsLoggedAndAnsweredWithTheInternalError) {
  struct Case {
    const char* name;
    common::Result<ImportRecords> (ScenarioImporter::*entry)(ScenarioImportParams&);
    const char* message;
  };
  const Case cases[] = {
      {"postman", &ScenarioImporter::ImportPostman, "unable to parse Postman collection file"},
      {"corvantis", &ScenarioImporter::ImportCorvantis, "unable to parse Corvantis file"},
      {"openapi", &ScenarioImporter::ImportOpenAPISpec, "unable to parse the provided open api spec file"},
      {"swagger", &ScenarioImporter::ImportSwagger, "unable to create openapi document"},
  };
  for (const auto& c : cases) {
    graph_.logs->Clear();
    ScenarioImportParams params = Params(Dup(Dup::NEW));
    params.File = "[";
    auto records = (importer().*c.entry)(params);
    ASSERT_FALSE(records) << c.name;
    EXPECT_EQ(records.error().Text(), kInternal) << c.name;
    EXPECT_TRUE(Logged(c.message)) << c.name << ": " << ::testing::PrintToString(graph_.logs->Messages());
  }
  EXPECT_TRUE(stores_->scenarios.empty());
}

TEST_F(ScenarioImporterWorkspaceTest, TheFacadeKeepsACopyUnderTheWorkspaceAndImportsAGlobalsFile) {
  ScenarioImportParams params = Params(Dup(Dup::NEW));
  params.FileName = "globals.json";
  params.File = testing::ReadFileBytes(testing::FixturePath("postman-globals/globals.json"));
  auto result = graph_.components.Facade->Import(params);
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ((*result)->Type, types::ImportFileType::POSTMAN_GLOBAL);
  ASSERT_TRUE((*result)->Records);
  EXPECT_EQ((*result)->Records->size(), stores_->globals.size());
  EXPECT_FALSE(stores_->globals.empty());

  const auto objects = graph_.store->Objects();
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].key,
            "/workspaces/" + workspace_.String() + "/imports/2026-03-04 05:06:07.25 +0000 UTC__globals.json");
  EXPECT_EQ(objects[0].bytes, params.File);
}

TEST_F(ScenarioImporterWorkspaceTest, TheFacadeHandsACollectionToItsImportEntry) {
  ScenarioImportParams params = Params(Dup(Dup::NEW));
  params.FileName = "c.json";
  params.File = testing::ReadFileBytes(testing::FixturePath("postman/collection-v2.1.json"));
  auto result = graph_.components.Facade->Import(params);
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ((*result)->Type, types::ImportFileType::POSTMAN_COLLECTION);
  EXPECT_FALSE(stores_->scenarios.empty());
  // Folders first, then scenarios.
  const auto& records = *(*result)->Records;
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front()->Type, types::ImportType::FOLDER);
  EXPECT_EQ(records.back()->Type, types::ImportType::SCENARIO);

  ScenarioImportParams unknown = Params(Dup(Dup::NEW));
  unknown.FileName = "c.JSON";
  unknown.File = "{}";
  auto rejected = graph_.components.Facade->Import(unknown);
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().Text(),
            "VALIDATION_INVALID_INPUT: unsupported file type '.JSON'. please provide a file with one of "
            "[.yaml .yml .json .xml] extensions");
}

// A file of a JSON format cut short is refused before anything of it is stored, saying where it
// stops being JSON; the copy of the file as it came is kept all the same.
TEST_F(ScenarioImporterWorkspaceTest, TheFacadeStoresNothingOfAJsonFileCutShort) {
  for (const char* fixture : {"postman/collection-v2.1.json", "postman-dump/dump.json", "corvantis/workspace.json",
                              "insomnia/export.json", "postman-globals/globals.json",
                              "postman-environment/environment.json"}) {
    SCOPED_TRACE(fixture);
    const std::string whole = testing::ReadFileBytes(testing::FixturePath(fixture));
    ScenarioImportParams params = Params(Dup(Dup::NEW));
    params.FileName = "cut.json";
    params.File = whole.substr(0, whole.size() - 2);
    auto result = graph_.components.Facade->Import(params);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Text(), kInternal);
    EXPECT_EQ(common::BoundOf(result.error()).rfind("invalid json at line ", 0), 0u) << common::BoundOf(result.error());
    EXPECT_TRUE(stores_->scenarios.empty());
    EXPECT_TRUE(stores_->folders.empty());
    EXPECT_TRUE(stores_->globals.empty());
  }
  EXPECT_EQ(graph_.store->Objects().size(), 6u);
}

// An environment file is told by its content whatever its name, and its environments are stored.
TEST_F(ScenarioImporterWorkspaceTest, TheFacadeImportsAnEnvironmentFileUnderAnyName) {
  std::unique_ptr<testing::TestDatabase> test_db;
  CORVANTIS_PG_TEST_DATABASE(test_db);
  auto environment_importer = EnvironmentImporterOn(*test_db);
  ImportRepo facade(graph_.components.ScenarioImporter, environment_importer, graph_.components.GlobalImporter,
                    graph_.store, graph_.logs->Create("ImportRepo"), "test", nullptr);

  const std::string bytes = testing::ReadFileBytes(testing::FixturePath("postman-environment/environment.json"));
  std::vector<std::string> statuses;
  for (const auto duplicates : {Dup::NEW, Dup::SKIP}) {
    ScenarioImportParams params = Params(Dup(duplicates));
    params.FileName = "env.txt";
    params.File = bytes;
    auto result = facade.Import(params);
    ASSERT_TRUE(result) << result.error().Text();
    EXPECT_EQ((*result)->Type, types::ImportFileType::POSTMAN_ENVIRONMENT);
    ASSERT_TRUE((*result)->Records && (*result)->Records->size() == 1);
    EXPECT_EQ((*result)->Records->front()->Type, types::ImportType::ENVIRONMENT);
    statuses.emplace_back((*result)->Records->front()->Status.String());
  }
  // The second run finds the environment the first one stored.
  EXPECT_EQ(statuses, (std::vector<std::string>{"IMPORTED", "SKIPPED"}));
  EXPECT_EQ(graph_.store->Objects().size(), 2u);
}

// A data dump stores its environments first, yet their records come after the scenarios'.
TEST_F(ScenarioImporterWorkspaceTest, APostmanDumpGivesItsEnvironmentRecordsLast) {
  std::unique_ptr<testing::TestDatabase> test_db;
  CORVANTIS_PG_TEST_DATABASE(test_db);
  auto environment_importer = EnvironmentImporterOn(*test_db);
  auto folder_repo = NewFolderRepo({}, nullptr, nullptr, nullptr, *graph_.logs, AuthenticationRepo(), nullptr);
  ScenarioImporter importer(folder_repo, NewFolderImporter({}, folder_repo, nullptr, *graph_.logs), nullptr, nullptr,
                            nullptr, nullptr, environment_importer, graph_.components.GlobalImporter,
                            graph_.logs->Create("ScenarioImporter"), "");
  importer.SetWorkspaceStores(stores_);

  ScenarioImportParams params = Params(Dup(Dup::NEW));
  params.FileName = "dump.json";
  params.File = testing::ReadFileBytes(testing::FixturePath("postman-dump/dump.json"));
  auto records = importer.ImportPostmanBackup(params);
  ASSERT_TRUE(records) << records.error().Text();
  std::vector<std::string> kinds;
  for (const auto& record : *records) {
    const std::string kind(record->Type.String());
    if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"FOLDER", "SCENARIO", "ENVIRONMENT"}));
  EXPECT_EQ(records->back()->Status, types::ImportStatus::IMPORTED);
  EXPECT_FALSE(stores_->scenarios.empty());
  EXPECT_FALSE(stores_->folders.empty());
}


// The same road on the stores themselves, on a database of its own: the scenario, step, folder
// and global stores with their importers. Ownership checks, templates and actions are stand-ins.
class WorkspaceImportOnStoresTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    WithTestScrambler::SetUp();
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    const db::Handle handle = test_db_->Handle();
    std::shared_ptr<common::XValidator> validator(common::NewValidator());
    auto authentication = std::make_shared<AuthenticationRepo>();
    auto globals = NewGlobalRepo(handle, NewGlobalValueRepo(handle, belongs_to_), belongs_to_,
                                 NewEnvironmentVariableRepo(belongs_to_, handle));
    auto actions = std::make_shared<step_fixtures::FakeActions>();
    auto steps = NewStepRepo(handle, std::make_shared<step_fixtures::FakeTemplates>(), globals, validator, belongs_to_,
                             actions, authentication, graph_.logs);
    auto scenarios = NewScenarioRepo(handle, steps, validator, belongs_to_, actions, nullptr, authentication);
    auto folders = NewFolderRepo(handle, validator, belongs_to_, nullptr, *graph_.logs, *authentication,
                                 std::make_shared<ProxyRepo>(), nullptr);
    auto folder_importer = NewFolderImporter(db::Handle{}, folders, belongs_to_, *graph_.logs);
    auto stores =
        std::make_shared<StoreWorkspaceImport>(handle, scenarios, folder_importer, NewGlobalImporterRepo(globals),
                                               testing::kImportLockTimeout);
    graph_.components.ScenarioImporter->SetWorkspaceStores(stores);
  }

  ImportRecords ImportPostman(const std::string& bytes, types::ImportDuplicateBehaviour duplicates) {
    ScenarioImportParams params;
    params.WorkspaceID = types::ID("7");
    params.Duplicates = duplicates;
    params.File = bytes;
    auto records = graph_.components.ScenarioImporter->ImportPostman(params);
    EXPECT_TRUE(records) << records.error().Text();
    return records ? *records : ImportRecords{};
  }
  // Every live scenario as "title reference", in insertion order.
  std::vector<std::string> Stored() const {
    auto rows = test_db_->Db().Query(
        "SELECT title, coalesce(import_reference_id, '') FROM scenarios WHERE deleted_at IS NULL ORDER BY id", {});
    EXPECT_TRUE(rows) << rows.error().Text();
    std::vector<std::string> out;
    for (std::size_t row = 0; rows && row < rows->Size(); ++row) {
      out.push_back(rows->At(row, 0).value_or("NULL") + " " + rows->At(row, 1).value_or("NULL"));
    }
    return out;
  }

  testing::TestGraph graph_ = testing::NewTestGraph();
  std::shared_ptr<testing::FakeBelongsToRepo> belongs_to_ = std::make_shared<testing::FakeBelongsToRepo>();
  std::unique_ptr<testing::TestDatabase> test_db_;
};

TEST_F(WorkspaceImportOnStoresTest, RepeatedPostmanImportsAreNumberedInTheStoredRows) {
  const std::string bytes = testing::ReadFileBytes(testing::FixturePath("postman/collection-v2.1.json"));
  for (int run = 1; run <= 3; ++run) ImportPostman(bytes, Dup(Dup::NEW));
  const std::vector<std::string> rows = Stored();
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(rows.size() % 3, 0u);
  const std::size_t per_run = rows.size() / 3;

  const ImportRecords skipped = ImportPostman(bytes, Dup(Dup::SKIP));
  EXPECT_EQ(Stored().size(), rows.size()) << "SKIP stores nothing";
  std::size_t skipped_scenarios = 0;
  for (const auto& record : skipped) {
    // The collection holds one request no reader takes: its record stays ERRORED in every run.
    if (record->Type != types::ImportType::SCENARIO || record->Status == types::ImportStatus::ERRORED) continue;
    EXPECT_EQ(record->Status, types::ImportStatus::SKIPPED) << record->Error;
    ++skipped_scenarios;
  }
  EXPECT_EQ(skipped_scenarios, per_run);

  auto folders = test_db_->Db().Query("SELECT count(*) FROM folders WHERE deleted_at IS NULL", {});
  ASSERT_TRUE(folders) << folders.error().Text();
  const std::string folder_count = folders->At(0, 0).value_or("NULL");
  for (std::size_t idx = 0; idx < per_run; ++idx) {
    const std::string& first = rows[idx];
    const std::size_t space = first.rfind(' ');
    const std::string title = first.substr(0, space);
    const std::string ref = first.substr(space + 1);
    EXPECT_EQ(rows[per_run + idx], title + " (2) " + ref + "_2");
    EXPECT_EQ(rows[2 * per_run + idx], title + " (3) " + ref + "_3");
  }
  // The collection's folders were stored by the first run and reused by the others.
  ImportPostman(bytes, Dup(Dup::SKIP));
  folders = test_db_->Db().Query("SELECT count(*) FROM folders WHERE deleted_at IS NULL", {});
  ASSERT_TRUE(folders) << folders.error().Text();
  EXPECT_EQ(folders->At(0, 0).value_or("NULL"), folder_count);
}


// The whole road on every real store: PostgreSQL for the records, DynamoDB on moto for the
// ownership checks and actions, S3 on moto for the import copy.
class WorkspaceImportWiredTest : public testing::WithTestScrambler {
 protected:
  void SetUp() override {
    WithTestScrambler::SetUp();
    CORVANTIS_REQUIRE_MOTO(endpoint);
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    auto stores = testing::WorkspaceStores::Create(*test_db_, endpoint, logs_, clock_);
    ASSERT_TRUE(stores) << stores.error().Text();
    stores_ = *stores;
  }

  common::Result<std::shared_ptr<types::ImportResult>> Import(
      std::string file_name, std::string bytes,
      types::ImportDuplicateBehaviour duplicates = types::ImportDuplicateBehaviour(types::ImportDuplicateBehaviour::NEW),
      std::string root = "", types::ID parent = {}) {
    return ImportInto(workspace_, std::move(file_name), std::move(bytes), std::move(duplicates), std::move(root),
                      std::move(parent));
  }
  // As `Import`, into `workspace`; safe to call from several threads at once.
  common::Result<std::shared_ptr<types::ImportResult>> ImportInto(
      types::ID workspace, std::string file_name, std::string bytes, types::ImportDuplicateBehaviour duplicates,
      std::string root = "", types::ID parent = {}) const {
    ScenarioImportParams params;
    params.WorkspaceID = std::move(workspace);
    params.ParentFolderID = std::move(parent);
    params.RootFolderName = std::move(root);
    params.Duplicates = std::move(duplicates);
    params.FileName = std::move(file_name);
    params.File = std::move(bytes);
    return stores_->Facade->Import(params);
  }

  // The first column of `sql` (which takes the workspace as $1), row by row.
  std::vector<std::string> Column(const std::string& sql) const {
    auto rows = test_db_->Db().Query(sql, {platform::pg::Value::ID(workspace_)});
    EXPECT_TRUE(rows) << rows.error().Text();
    std::vector<std::string> out;
    for (std::size_t row = 0; rows && row < rows->Size(); ++row) out.push_back(rows->At(row, 0).value_or("NULL"));
    return out;
  }
  std::vector<std::string> Live(const std::string& column, const std::string& table) const {
    return Column("SELECT " + column + " FROM " + table +
                  " WHERE workspace_id = $1 AND deleted_at IS NULL ORDER BY id");
  }
  // The workspace's live global values as "environment name=value", hidden ones marked, in the
  // order stored.
  std::vector<std::string> GlobalValues() const {
    return Column(
        "SELECT e.name || ' ' || g.name || '=' || v.value || CASE WHEN v.visible THEN '' ELSE ' (hidden)' END "
        "FROM global_values v JOIN globals g ON g.id = v.global_id JOIN environments e ON e.id = v.environment_id "
        "WHERE g.workspace_id = $1 AND v.deleted_at IS NULL ORDER BY v.id");
  }
  // The workspace's live folders as "name < parent name" ("-" for none), in the order stored.
  std::vector<std::string> FolderTree() const {
    return Column(
        "SELECT f.name || ' < ' || coalesce(p.name, '-') FROM folders f LEFT JOIN folders p ON p.id = f.parent_id "
        "WHERE f.workspace_id = $1 AND f.deleted_at IS NULL ORDER BY f.id");
  }
  // The workspace's live scenarios as "title in folder name" ("-" for none), in the order stored.
  std::vector<std::string> ScenarioPlaces() const {
    return Column(
        "SELECT s.title || ' in ' || coalesce(f.name, '-') FROM scenarios s LEFT JOIN folders f ON f.id = s.folder_id "
        "WHERE s.workspace_id = $1 AND s.deleted_at IS NULL ORDER BY s.id");
  }
  // Each record as "TYPE STATUS error".
  static std::vector<std::string> Kinds(const ImportRecords& records) {
    std::vector<std::string> out;
    for (const auto& record : records) {
      out.push_back(std::string(record->Type.String()) + " " + std::string(record->Status.String()) + " " +
                    record->Error);
    }
    return out;
  }
  // The environment each stored check of the workspace's live steps names, as stored (public
  // form, "" for none), steps in the order stored and checks in step order.
  std::vector<std::string> CheckedEnvironments() const {
    return Column("SELECT a.item->>'environmentId' FROM requests r, " + std::string(kChecks) +
                  " WITH ORDINALITY AS a(item, at) WHERE r.workspace_id = $1 AND r.deleted_at IS NULL "
                  "ORDER BY r.id, a.at");
  }
  // The stored checks of a step row `r` (none when it has no list).
  static constexpr std::string_view kChecks =
      "jsonb_array_elements(CASE WHEN jsonb_typeof(r.settings->'assertions') = 'array' "
      "THEN r.settings->'assertions' ELSE '[]'::jsonb END)";

  std::shared_ptr<testing::RecordingLoggerFactory> logs_ = std::make_shared<testing::RecordingLoggerFactory>();
  std::shared_ptr<common::FixedClock> clock_ =
      std::make_shared<common::FixedClock>(types::Time::FromUnix(1772600767, 250000000, 0));
  std::unique_ptr<testing::TestDatabase> test_db_;
  std::shared_ptr<testing::WorkspaceStores> stores_;
  types::ID workspace_{"7"};
};

// A Postman collection of `folders` top folders holding `per_folder` one-step requests each.
std::string FoldersCollection(int folders, int per_folder) {
  std::string items;
  for (int folder = 0; folder < folders; ++folder) {
    std::string requests;
    for (int request = 0; request < per_folder; ++request) {
      requests += std::string(request == 0 ? "" : ",") + R"({"name": "Request )" + std::to_string(request) +
                  R"(", "request": {"method": "GET", "url": "https://api.example.test/r/)" +
                  std::to_string(request) + R"("}})";
    }
    items += std::string(folder == 0 ? "" : ",") + R"({"name": "Folder )" + std::to_string(folder) +
             R"(", "item": [)" + requests + "]}";
  }
  return R"({"info": {"name": "Budget", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
             "item": [)" + items + "]}";
}

// Statements sent to the test database so far, BEGIN and COMMIT of every transaction included.
std::int64_t SentStatements(const testing::TestDatabase& test_db) {
  return test_db.Db().StatementCount() + 2 * test_db.Db().TransactionCount();
}

// One import asks the database a fixed number of times per scenario and per folder, never once
// more per scenario for what all of them share.
TEST_F(WorkspaceImportWiredTest, FiftyScenariosInTenFoldersStayWithinTheStatementBudget) {
  const std::int64_t before = SentStatements(*test_db_);
  auto result = Import("budget.json", FoldersCollection(10, 5));
  ASSERT_TRUE(result) << result.error().Text();
  const std::int64_t sent = SentStatements(*test_db_) - before;
  std::size_t imported = 0;
  for (const auto& record : *(*result)->Records) {
    EXPECT_EQ(record->Status, types::ImportStatus::IMPORTED) << record->Error;
    imported += record->Type == types::ImportType::SCENARIO;
  }
  EXPECT_EQ(imported, 50u);
  // 3 per scenario (BEGIN, the scenario with its step, COMMIT), 4 for the ten new folders (their
  // identifiers, then BEGIN, one insert for their one level and COMMIT: the level commits only
  // while the import still holds the workspace), 11 for the import, of which 5 hold the workspace:
  // BEGIN, the lock's wait, the lock, COMMIT, and the statement that lets go of it at the end.
  constexpr std::int64_t kBudget = 3 * 50 + 4 + 11;
  EXPECT_LE(sent, kBudget);
}

// Titles and references met in more than one folder: folders whose names give one slug path
// ("Users" and "users"), a sub-folder of the same name elsewhere, repeats inside one folder and a
// request in no folder, imported under NEW, NEW again and SKIP.
TEST_F(WorkspaceImportWiredTest, SharedTitlesAndReferencesAcrossFoldersGiveTheSameRecordsRunAfterRun) {
  const std::string bytes = R"({"info": {"name": "Shared", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
    "item": [
      {"name": "Users", "item": [
        {"name": "List", "request": {"method": "GET", "url": "https://api.example.test/users"}},
        {"name": "List", "request": {"method": "GET", "url": "https://api.example.test/users"}},
        {"name": "Get", "request": {"method": "GET", "url": "https://api.example.test/users/1"}}]},
      {"name": "users", "item": [
        {"name": "List", "request": {"method": "GET", "url": "https://api.example.test/users"}},
        {"name": "Add", "request": {"method": "POST", "url": "https://api.example.test/users"}}]},
      {"name": "Billing", "item": [
        {"name": "Users", "item": [
          {"name": "List", "request": {"method": "GET", "url": "https://api.example.test/users"}}]},
        {"name": "List", "request": {"method": "GET", "url": "https://api.example.test/users"}}]},
      {"name": "List", "request": {"method": "GET", "url": "https://api.example.test/users"}}
    ]})";
  std::vector<std::vector<std::string>> runs;
  for (const auto duplicates : {Dup::NEW, Dup::NEW, Dup::SKIP}) {
    auto result = Import("shared.json", bytes, Dup(duplicates));
    ASSERT_TRUE(result) << result.error().Text();
    runs.push_back(Show(*(*result)->Records));
  }
  // The nodes "Users" and "users" share one slug path: the second run finds both in the first
  // folder stored for it, and every scenario of either in that folder.
  const std::vector<std::vector<std::string>> expected = {
      {"FOLDER IMPORTED 1", "FOLDER IMPORTED 2", "FOLDER IMPORTED 3", "FOLDER IMPORTED 4", "FOLDER IMPORTED 5",
       "SCENARIO IMPORTED 1", "SCENARIO IMPORTED 2", "SCENARIO IMPORTED 3", "SCENARIO IMPORTED 4",
       "SCENARIO IMPORTED 5", "SCENARIO IMPORTED 6", "SCENARIO IMPORTED 7", "SCENARIO IMPORTED 8"},
      {"FOLDER IMPORTED 1", "FOLDER IMPORTED 2", "FOLDER IMPORTED 2", "FOLDER IMPORTED 4", "FOLDER IMPORTED 5",
       "SCENARIO IMPORTED 9", "SCENARIO IMPORTED 10", "SCENARIO IMPORTED 11", "SCENARIO IMPORTED 12",
       "SCENARIO IMPORTED 13", "SCENARIO IMPORTED 14", "SCENARIO IMPORTED 15", "SCENARIO IMPORTED 16"},
      {"FOLDER IMPORTED 1", "FOLDER IMPORTED 2", "FOLDER IMPORTED 2", "FOLDER IMPORTED 4", "FOLDER IMPORTED 5",
       "SCENARIO SKIPPED 1", "SCENARIO SKIPPED 1", "SCENARIO SKIPPED 3", "SCENARIO SKIPPED 1", "SCENARIO SKIPPED 5",
       "SCENARIO SKIPPED 6", "SCENARIO SKIPPED 7", "SCENARIO SKIPPED 8"}};
  EXPECT_EQ(runs, expected);
}

TEST_F(WorkspaceImportWiredTest, AnOwnExportStoresEnvironmentsGlobalsFoldersAndScenariosInThatOrder) {
  auto result = Import("workspace.json", testing::ReadFileBytes(testing::FixturePath("corvantis/workspace.json")));
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ((*result)->Type, types::ImportFileType::CORVANTIS);
  ASSERT_TRUE((*result)->Records);
  const ImportRecords& records = *(*result)->Records;

  std::vector<std::string> kinds;
  std::map<std::string, std::vector<std::string>> imported;  // type -> IDs of IMPORTED records, in order
  std::vector<std::string> scenario_records;
  for (const auto& record : records) {
    const std::string kind(record->Type.String());
    if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
    if (record->Status == types::ImportStatus::IMPORTED) imported[kind].push_back(record->ID.Raw());
    if (record->Type == types::ImportType::SCENARIO) {
      scenario_records.push_back(std::string(record->Status.String()) + " " + record->Error);
    } else {
      EXPECT_EQ(record->Status, types::ImportStatus::IMPORTED) << kind << " " << record->ID.Raw() << " " << record->Error;
    }
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"ENVIRONMENT", "GLOBAL", "FOLDER", "SCENARIO"}));
  // "Orphan" names a folder the export lacks.
  EXPECT_EQ(scenario_records,
            (std::vector<std::string>{
                "IMPORTED ",
                "ERRORED could not find parent folder with id '01JCXFZ0000000000000000001' for request with title "
                "'Orphan'",
                "IMPORTED "}));

  // Every IMPORTED record names a stored row of the workspace, and every stored row has its record.
  EXPECT_EQ(Live("id::text", "environments"), imported["ENVIRONMENT"]);
  EXPECT_EQ(Live("name", "environments"), (std::vector<std::string>{"Staging"}));
  // The environment's variables are globals by name too, stored before the workspace's globals.
  EXPECT_EQ(Live("name", "globals"), (std::vector<std::string>{"baseUrl", "token", "tenant", "region"}));
  std::vector<std::string> global_ids = Live("id::text", "globals");
  ASSERT_EQ(global_ids.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(global_ids.begin() + 2, global_ids.end()), imported["GLOBAL"]);
  std::vector<std::string> folder_ids = Live("id::text", "folders");
  std::vector<std::string> folder_records = imported["FOLDER"];
  std::sort(folder_ids.begin(), folder_ids.end());
  std::sort(folder_records.begin(), folder_records.end());
  EXPECT_EQ(folder_ids.size(), 6u);
  EXPECT_EQ(folder_ids, folder_records);
  std::vector<std::string> folder_names = Live("name", "folders");
  std::sort(folder_names.begin(), folder_names.end());
  EXPECT_EQ(folder_names,
            (std::vector<std::string>{"Accounts", "Billing", "Drafts", "Events", "Feeds", "Users"}));
  EXPECT_EQ(Live("id::text", "scenarios"), imported["SCENARIO"]);
  EXPECT_EQ(Live("title", "scenarios"), (std::vector<std::string>{"Manage users", "Loose"}));

  // "Manage users" has a check naming the exported workspace's environment by its identifier
  // there: it is stored naming the environment this import stored for it.
  ASSERT_EQ(imported["ENVIRONMENT"].size(), 1u);
  EXPECT_EQ(CheckedEnvironments(), (std::vector<std::string>{"", types::ID(imported["ENVIRONMENT"][0]).String()}));
}

// A rerun binds the checks to the environment that run stored for the export's: the one it
// reported UPDATED under UPDATE, its new copy under NEW.
TEST_F(WorkspaceImportWiredTest, ARerunBindsTheChecksToTheEnvironmentThatRunStored) {
  const std::string bytes = testing::ReadFileBytes(testing::FixturePath("corvantis/workspace.json"));
  for (const auto duplicates : {Dup::NEW, Dup::UPDATE, Dup::NEW}) {
    auto result = Import("workspace.json", bytes, Dup(duplicates));
    ASSERT_TRUE(result) << result.error().Text();
  }
  const std::vector<std::string> environments = Live("id::text", "environments");
  ASSERT_EQ(environments.size(), 2u);
  const std::string first = types::ID(environments[0]).String();
  const std::string copy = types::ID(environments[1]).String();
  EXPECT_EQ(CheckedEnvironments(), (std::vector<std::string>{"", first, "", first, "", copy}));
}

// A check naming an environment the document does not hold is kept, bound to no environment,
// and its scenario is imported.
TEST_F(WorkspaceImportWiredTest, ACheckNamingAnEnvironmentTheExportLacksIsStoredWithoutIt) {
  auto result =
      Import("foreign.json", testing::ReadFileBytes(testing::FixturePath("corvantis/foreign-environment.json")));
  ASSERT_TRUE(result) << result.error().Text();
  ASSERT_TRUE((*result)->Records);
  EXPECT_EQ(Kinds(*(*result)->Records), (std::vector<std::string>{"ENVIRONMENT IMPORTED ", "SCENARIO IMPORTED "}));
  EXPECT_EQ(Live("title", "scenarios"), (std::vector<std::string>{"Checked elsewhere"}));
  EXPECT_EQ(CheckedEnvironments(), (std::vector<std::string>{""}));
  auto codes = Column("SELECT a.item->>'responseCode' FROM requests r, " + std::string(kChecks) +
                      " AS a(item) WHERE r.workspace_id = $1 AND r.deleted_at IS NULL");
  EXPECT_EQ(codes, (std::vector<std::string>{"[200]"}));
}

TEST_F(WorkspaceImportWiredTest, TheCopyIsKeptOnTheObjectStoreAndAnEnvironmentFileImportsUnderAnyName) {
  const std::string bytes = testing::ReadFileBytes(testing::FixturePath("postman-environment/environment.json"));
  auto result = Import("env.txt", bytes);
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ((*result)->Type, types::ImportFileType::POSTMAN_ENVIRONMENT);
  ASSERT_TRUE((*result)->Records);
  ASSERT_EQ((*result)->Records->size(), 1u);
  const auto& record = *(*result)->Records->front();
  EXPECT_EQ(record.Type, types::ImportType::ENVIRONMENT);
  EXPECT_EQ(record.Status, types::ImportStatus::IMPORTED) << record.Error;
  EXPECT_EQ(Live("id::text", "environments"), (std::vector<std::string>{record.ID.Raw()}));

  const std::string key =
      "/workspaces/" + workspace_.String() + "/imports/2026-03-04 05:06:07.25 +0000 UTC__env.txt";
  // The object store keeps keys without their leading slash.
  auto listed = stores_->ObjectStore->List(stores_->Bucket, "");
  ASSERT_TRUE(listed) << listed.error().Text();
  EXPECT_EQ(*listed, (std::vector<std::string>{key.substr(1)}));
  auto copy = stores_->ObjectStore->Get(stores_->Bucket, key);
  ASSERT_TRUE(copy) << copy.error().Text();
  EXPECT_EQ(*copy, bytes);
}


// An environment that lists a name twice stores one value for it, the later item winning, as
// when the values are set one after another; the converter's output keeps every item.
TEST_F(WorkspaceImportWiredTest, AnEnvironmentListingANameTwiceStoresOneValuePerNameTheLaterWinning) {
  const std::string bytes = testing::ReadFileBytes(
      testing::CorpusPath("postman-environment/newman.disabled-and-duplicates.postman_environment.json"));
  if (bytes.empty()) GTEST_SKIP() << "no corpus";

  auto parsed = stores_->Facade->Parse("disabled-and-duplicates.json", bytes);
  ASSERT_TRUE(parsed) << parsed.error().Text();
  ASSERT_TRUE((*parsed)->Records);
  const auto& environment = (*parsed)->Records->back();
  ASSERT_NE(environment->Environment, nullptr);
  ASSERT_TRUE(environment->Environment->GlobalValues);
  EXPECT_EQ(environment->Environment->GlobalValues->size(), 5u);

  for (int run = 1; run <= 2; ++run) {
    auto result = Import("disabled-and-duplicates.json", bytes);
    ASSERT_TRUE(result) << result.error().Text();
    ASSERT_TRUE((*result)->Records);
    EXPECT_EQ(Kinds(*(*result)->Records), (std::vector<std::string>{"ENVIRONMENT IMPORTED "})) << run;
  }
  EXPECT_EQ(Live("name", "environments"),
            (std::vector<std::string>{"disabled-and-duplicates", "disabled-and-duplicates (2)"}));
  EXPECT_EQ(Live("name", "globals"), (std::vector<std::string>{"justDisabled", "oneDisabled", "duplicate"}));
  EXPECT_EQ(GlobalValues(), (std::vector<std::string>{
                                "disabled-and-duplicates justDisabled=1",
                                "disabled-and-duplicates oneDisabled=2",
                                "disabled-and-duplicates duplicate=2",
                                "disabled-and-duplicates (2) justDisabled=1",
                                "disabled-and-duplicates (2) oneDisabled=2",
                                "disabled-and-duplicates (2) duplicate=2",
                            }));
}

// The same environment inside a data dump no longer stops the dump: its collections are stored.
TEST_F(WorkspaceImportWiredTest, ADataDumpWithAnEnvironmentListingANameTwiceStoresItsCollections) {
  const std::string environment = testing::ReadFileBytes(
      testing::CorpusPath("postman-environment/newman.disabled-and-duplicates.postman_environment.json"));
  if (environment.empty()) GTEST_SKIP() << "no corpus";
  const std::string dump = R"({"version": 1, "environments": [)" + environment + R"(,
    {"id": "env-2", "name": "Flags", "values": [
      {"key": "flag", "value": "on", "enabled": true}, {"key": "flag", "value": "off", "enabled": false}]}],
    "collections": [{"id": "c1", "name": "Shop", "order": ["r1"], "folders_order": ["f1"],
      "folders": [{"id": "f1", "name": "Orders", "order": ["r2"]}],
      "requests": [
        {"id": "r1", "name": "Get order", "folder": null, "url": "https://shop.example.test/orders/1", "method": "GET"},
        {"id": "r2", "name": "Create order", "folder": "f1", "url": "https://shop.example.test/orders",
         "method": "POST"}]}]})";

  auto result = Import("dump.json", dump);
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ((*result)->Type, types::ImportFileType::POSTMAN_BACKUP);
  ASSERT_TRUE((*result)->Records);
  EXPECT_EQ(Kinds(*(*result)->Records),
            (std::vector<std::string>{"FOLDER IMPORTED ", "FOLDER IMPORTED ", "SCENARIO IMPORTED ",
                                      "SCENARIO IMPORTED ", "ENVIRONMENT IMPORTED ", "ENVIRONMENT IMPORTED "}));
  // The collection is the top folder of its requests.
  EXPECT_EQ(FolderTree(), (std::vector<std::string>{"Shop < -", "Orders < Shop"}));
  std::vector<std::string> places = ScenarioPlaces();
  std::sort(places.begin(), places.end());
  EXPECT_EQ(places, (std::vector<std::string>{"Create order in Orders", "Get order in Shop"}));
  EXPECT_EQ(GlobalValues(), (std::vector<std::string>{
                                "disabled-and-duplicates justDisabled=1",
                                "disabled-and-duplicates oneDisabled=2",
                                "disabled-and-duplicates duplicate=2",
                                "Flags flag=off (hidden)",
                            }));
}

// A root folder name over a format that brings its own folders: the tree is stored under a
// folder of that name, made under the parent folder or reused there, and the scenarios land in
// their folders (the collection's own folder among them). A second run finds all of it.
TEST_F(WorkspaceImportWiredTest, ARootNameOverGivenFoldersStoresTheTreeUnderItOnEveryRun) {
  const std::string bytes = testing::ReadFileBytes(testing::FixturePath("postman/collection-v2.1.json"));
  struct Case {
    const char* workspace;
    Dup duplicates;
    bool under_parent;
  };
  for (const Case& c : {Case{"7", Dup(Dup::SKIP), false}, Case{"8", Dup(Dup::NEW), true}}) {
    SCOPED_TRACE(c.workspace);
    workspace_ = types::ID(c.workspace);
    types::ID parent;
    std::vector<std::string> tree{"R < -", "Corvantis Sample < R", "Users < Corvantis Sample", "Admin < Users"};
    if (c.under_parent) {
      types::FolderInput input;
      input.Type = types::FolderType::WORKSPACE_REQUEST;
      input.Name = "P";
      input.ParentFolderID = types::ID("0");
      input.ExecutionMode = types::FolderExecutionMode::NOT_SET;
      auto added = stores_->Folders->Add(workspace_, types::ID("0"), &input);
      ASSERT_TRUE(added) << added.error().Text();
      parent = added->ID;
      tree = {"P < -", "R < P", "Corvantis Sample < R", "Users < Corvantis Sample", "Admin < Users"};
    }

    std::vector<ImportRecords> runs;
    for (int run = 1; run <= 2; ++run) {
      auto result = Import("collection.json", bytes, Dup(c.duplicates), "R", parent);
      ASSERT_TRUE(result) << result.error().Text();
      ASSERT_TRUE((*result)->Records);
      runs.push_back(*(*result)->Records);
      EXPECT_EQ(FolderTree(), tree) << "run " << run;
    }

    // The root's FOLDER record comes first, under the stored root folder, on both runs.
    const std::vector<std::string> folder_ids = Live("id::text", "folders");
    ASSERT_EQ(folder_ids.size(), tree.size());
    const std::string root_id = folder_ids[c.under_parent ? 1 : 0];
    std::vector<std::string> first_scenarios;
    for (std::size_t run = 0; run < runs.size(); ++run) {
      ASSERT_FALSE(runs[run].empty());
      EXPECT_EQ(runs[run].front()->Type, types::ImportType::FOLDER);
      EXPECT_EQ(runs[run].front()->ID.Raw(), root_id);
      std::vector<std::string> scenarios;
      for (const auto& record : runs[run]) {
        if (record->Type != types::ImportType::SCENARIO) continue;
        // The collection holds one request no reader takes: its record stays ERRORED.
        if (record->Status == types::ImportStatus::ERRORED && record->ID.Raw() == "0" &&
            record->Error.rfind("Unable to import", 0) != 0) {
          continue;
        }
        const auto want = run == 0 || c.duplicates == Dup::NEW ? types::ImportStatus::IMPORTED
                                                               : types::ImportStatus::SKIPPED;
        EXPECT_EQ(record->Status, want) << record->Error;
        scenarios.push_back(record->ID.Raw());
      }
      if (run == 0) first_scenarios = scenarios;
      if (c.duplicates == Dup::SKIP) {
        EXPECT_EQ(scenarios, first_scenarios) << "SKIP names the first run's";
      }
    }

    const std::vector<std::string> places = ScenarioPlaces();
    ASSERT_FALSE(first_scenarios.empty());
    ASSERT_EQ(places.size(), c.duplicates == Dup::NEW ? 2 * first_scenarios.size() : first_scenarios.size());
    for (std::size_t i = 0; i < first_scenarios.size(); ++i) {
      const std::string& place = places[i];
      const std::string title = place.substr(0, place.rfind(" in "));
      EXPECT_EQ(place, title + (title == "List admins" ? " in Admin" : " in Corvantis Sample"));
      if (c.duplicates == Dup::NEW) {
        EXPECT_EQ(places[first_scenarios.size() + i], title + " (2)" + place.substr(title.size()));
      }
    }
  }
}

// A global name the global store refuses is reported on its own record; the other globals, the
// folders and the scenarios are stored. Own export documents and globals files alike.
TEST_F(WorkspaceImportWiredTest, AGlobalNameTooShortGetsItsOwnErrorRecordAndTheRestIsStored) {
  const std::string refused = "GLOBAL ERRORED Key: 'AddGlobalInput.Name' Error:Field validation for 'Name' failed "
                              "on the 'min' tag";
  struct Case {
    const char* workspace;
    const char* file_name;
    std::string bytes;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"7", "short-global-name.json",
       testing::ReadFileBytes(testing::FixturePath("corvantis/short-global-name.json")),
       {"GLOBAL IMPORTED ", refused, "FOLDER IMPORTED ", "SCENARIO IMPORTED ", "SCENARIO IMPORTED "}},
      {"8", "globals.json",
       R"({"id": "g", "name": "Globals", "_postman_variable_scope": "globals", "values": [
         {"key": "id", "value": "42", "enabled": true}, {"key": "token", "value": "tok-9", "enabled": false}]})",
       {"GLOBAL IMPORTED ", refused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_name);
    workspace_ = types::ID(c.workspace);
    auto result = Import(c.file_name, c.bytes);
    ASSERT_TRUE(result) << result.error().Text();
    ASSERT_TRUE((*result)->Records);
    const ImportRecords& records = *(*result)->Records;
    EXPECT_EQ(Kinds(records), c.records);
    EXPECT_EQ(Live("name || '=' || value", "globals"), (std::vector<std::string>{"token=tok-9"}));
    EXPECT_EQ(records.front()->ID.Raw(), Live("id::text", "globals").front());
    EXPECT_EQ(records[1]->ID.Raw(), "0");
    EXPECT_EQ(records[1]->Global, nullptr);
  }
  workspace_ = types::ID("7");
  EXPECT_EQ(FolderTree(), (std::vector<std::string>{"Billing < -"}));
  EXPECT_EQ(ScenarioPlaces(), (std::vector<std::string>{"Invoices in Billing", "Loose in -"}));
}

// A Postman collection of `folders` top folders, each holding `per_folder` requests and a folder
// "Inner" of as many, and one request in no folder.
std::string NestedCollection(int folders, int per_folder) {
  const auto requests = [per_folder](const std::string& prefix) {
    std::string out;
    for (int request = 0; request < per_folder; ++request) {
      out += std::string(request == 0 ? "" : ",") + R"({"name": ")" + prefix + " " + std::to_string(request) +
             R"(", "request": {"method": "GET", "url": "https://api.example.test/)" + std::to_string(request) +
             R"("}})";
    }
    return out;
  };
  std::string items;
  for (int folder = 0; folder < folders; ++folder) {
    const std::string name = "Folder " + std::to_string(folder);
    items += R"({"name": ")" + name + R"(", "item": [)" + requests("Outer") + R"(, {"name": "Inner", "item": [)" +
             requests("Inner") + "]}]},";
  }
  const std::string loose = R"({"name": "Loose", "request": {"method": "GET", "url": "https://api.example.test/"}})";
  return R"({"info": {"name": "Nested", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
             "item": [)" + items + loose + "]}";
}

// What a workspace holds after imports, each list sorted: imports run at once store in another
// order than one after another.
struct StoredRows {
  std::vector<std::string> folders;
  std::vector<std::string> scenarios;
  std::vector<std::string> references;
  bool operator==(const StoredRows&) const = default;
};

std::vector<std::string> Sorted(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Four imports of one collection into one workspace, started together, store what the same four
// store one after another in another workspace: under SKIP the later three store nothing, under
// NEW they reuse the folder tree and number the titles "(2)" to "(4)". Each import waits for the
// one running; without that each would miss what the others store.
TEST_F(WorkspaceImportWiredTest, ImportsStartedTogetherIntoOneWorkspaceStoreWhatOneAfterAnotherWould) {
  constexpr int kImports = 4;
  const std::string bytes = NestedCollection(3, 4);
  struct Case {
    Dup duplicates;
    const char* together;
    const char* in_turn;
  };
  const Case kCases[] = {{Dup(Dup::SKIP), "11", "12"}, {Dup(Dup::NEW), "13", "14"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.duplicates.String());
    std::vector<std::vector<std::string>> in_turn;
    for (int run = 0; run < kImports; ++run) {
      auto result = ImportInto(types::ID(c.in_turn), "nested.json", bytes, c.duplicates);
      ASSERT_TRUE(result) << result.error().Text();
      in_turn.push_back(Kinds(*(*result)->Records));
    }

    std::vector<common::Result<std::shared_ptr<types::ImportResult>>> results(
        kImports, common::Failure::New("not run"));
    std::latch start(kImports);
    std::vector<std::thread> threads;
    for (int run = 0; run < kImports; ++run) {
      threads.emplace_back([&, run] {
        start.arrive_and_wait();
        results[run] = ImportInto(types::ID(c.together), "nested.json", bytes, c.duplicates);
      });
    }
    for (auto& thread : threads) thread.join();
    std::vector<std::vector<std::string>> together;
    for (const auto& result : results) {
      ASSERT_TRUE(result) << result.error().Text();
      together.push_back(Kinds(*(*result)->Records));
    }
    // Which import ran first is not known, so the runs are compared as a set.
    std::sort(in_turn.begin(), in_turn.end());
    std::sort(together.begin(), together.end());
    EXPECT_EQ(together, in_turn);

    const auto stored = [this](const char* workspace) {
      workspace_ = types::ID(workspace);
      return StoredRows{Sorted(FolderTree()), Sorted(ScenarioPlaces()),
                        Sorted(Live("coalesce(import_reference_id, '-')", "scenarios"))};
    };
    const StoredRows want = stored(c.in_turn);
    const StoredRows got = stored(c.together);
    EXPECT_EQ(got.folders, want.folders);
    EXPECT_EQ(got.scenarios, want.scenarios);
    EXPECT_EQ(got.references, want.references);
    EXPECT_EQ(want.scenarios.size(), (c.duplicates == Dup::SKIP ? 1u : 4u) * (3 * 2 * 4 + 1));
  }
}

// The advisory locks on the test database (the server's other databases belong to other tests):
// those held, or those waited for.
std::string AdvisoryLocks(const testing::TestDatabase& test_db, bool granted) {
  auto rows = test_db.Db().Query(
      "SELECT count(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
      "WHERE l.locktype = 'advisory' AND l.granted = $1 AND d.datname = current_database()",
      {platform::pg::Value::Bool(granted)});
  EXPECT_TRUE(rows) << rows.error().Text();
  return rows ? rows->At(0, 0).value_or("NULL") : "none";
}

// Waits, a minute at most, until one import on the test database stands waiting for a
// workspace's lock.
bool AnImportWaits(const testing::TestDatabase& test_db) {
  for (int attempt = 0; attempt < 1200; ++attempt) {
    if (AdvisoryLocks(test_db, false) == "1") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// While workspace 21 is locked, an import of any kind of file into it waits, and stores nothing,
// while one into workspace 22 runs to its end. Letting the lock go lets the waiting one run.
TEST_F(WorkspaceImportWiredTest, AnImportWaitsForTheLockOfItsWorkspaceOnlyAndRunsOnceItIsFree) {
  struct Case {
    const char* file_name;
    std::string bytes;
    const char* table;  // where the import stores
  };
  const Case kCases[] = {
      {"nested.json", NestedCollection(1, 1), "scenarios"},
      {"globals.json", testing::ReadFileBytes(testing::FixturePath("postman-globals/globals.json")), "globals"},
      {"env.json", testing::ReadFileBytes(testing::FixturePath("postman-environment/environment.json")),
       "environments"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file_name);
    auto held = stores_->WorkspaceImport->LockWorkspace(types::ID("21"));
    ASSERT_TRUE(held) << held.error().Text();
    common::Result<std::shared_ptr<types::ImportResult>> waiting = common::Failure::New("not run");
    // No assertion may leave the test before the thread is joined: it would wait on the lock for good.
    std::thread thread([&] { waiting = ImportInto(types::ID("21"), c.file_name, c.bytes, Dup(Dup::NEW)); });
    auto other = ImportInto(types::ID("22"), c.file_name, c.bytes, Dup(Dup::NEW));
    EXPECT_TRUE(other) << other.error().Text();
    const bool waits = AnImportWaits(*test_db_);
    EXPECT_TRUE(waits) << "the import into the locked workspace does not wait for its lock";
    workspace_ = types::ID("21");
    if (waits) {
      EXPECT_TRUE(Live("id", c.table).empty());
    }

    held->reset();
    thread.join();
    ASSERT_TRUE(waiting) << waiting.error().Text();
    EXPECT_FALSE(Live("id", c.table).empty());
    workspace_ = types::ID("22");
    EXPECT_FALSE(Live("id", c.table).empty());
    if (other) {
      EXPECT_EQ(Kinds(*(*waiting)->Records), Kinds(*(*other)->Records));
    }
  }
}

// An import that fails once it holds the lock (its parent folder is not in the workspace) lets
// it go, and the next one into the workspace runs.
TEST_F(WorkspaceImportWiredTest, AFailedImportLetsTheLockGo) {
  auto failed = Import("nested.json", NestedCollection(1, 1), Dup(Dup::NEW), "", types::ID("987654"));
  ASSERT_FALSE(failed);
  const auto messages = logs_->Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "encountered an issue while importing folders."),
            messages.end());
  EXPECT_EQ(AdvisoryLocks(*test_db_, true), "0");
  auto next = Import("nested.json", NestedCollection(1, 1), Dup(Dup::NEW));
  EXPECT_TRUE(next) << next.error().Text();
}

}  // namespace
}  // namespace corvantis::db::repos
