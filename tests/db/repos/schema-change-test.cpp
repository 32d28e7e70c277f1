// The stores while another service changes the schema under them: columns added to their tables
// (nullable, and with a default) leave every call as it was, on the connections the stores keep,
// which have their statements prepared, and on new ones; a column a record reads that its table
// lost is named with the table.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "common/json-writer.hpp"
#include "common/validators.hpp"
#include "db/db-content.hpp"
#include "db/query.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/dynamo.hpp"
#include "db/repos/environment.hpp"
#include "db/repos/folder.hpp"
#include "db/repos/importers/environment-importer.hpp"
#include "db/repos/permission.hpp"
#include "db/repos/proxy.hpp"
#include "db/repos/role.hpp"
#include "support/fake-belongs-to.hpp"
#include "support/pg.hpp"
#include "support/recording-logger.hpp"
#include "types/folder-input.hpp"
#include "types/role-input.hpp"
#include "types/role.hpp"

namespace corvantis::db::repos {
namespace {

// Must match the workspace row that kAccess inserts with id 1, because the imports, folders and
// roles below are placed in or read from it.
const types::ID kWorkspace("1");
// Given to the folder calls as their user; kAccess inserts no row for it.
const types::ID kUser("7");

// An organisation with a workspace, a role of the workspace and the built-in owner role.
constexpr const char* kAccess[] = {
    "INSERT INTO organisations (id, name) VALUES (1, 'Alpha')",
    "INSERT INTO workspaces (id, organisation_id, name) VALUES (1, 1, 'W1')",
    "INSERT INTO roles (name, workspace_id, permissions, pre_defined) VALUES ('editor', 1, '{a}', false)",
    "INSERT INTO roles (name, permissions, pre_defined) VALUES ('owner', '{legacy:owner}', true)",
};

// What other services add while the stores run: one nullable column and one with a default on
// every table the calls below read or write.
constexpr const char* kAddedColumns[] = {"environments", "globals",    "global_values", "folders",
                                         "roles",        "workspaces", "organisations"};

// Passes an error through and otherwise writes the whole record, so a change in any written field
// shows when two passes are compared.
template <class T>
common::Result<std::string> AsJson(const common::Result<T>& value) {
  if (!value) return value.error();
  return common::ToJson(*value);
}

// Holds the stores under test on one database handle, together with helpers that write an
// environment or a folder with known contents.
class SchemaChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CORVANTIS_PG_TEST_DATABASE(test_db_);
    const db::Handle& handle = test_db_->Handle();
    // The order of kAccess matters: the workspace row names the organisation, and the editor role
    // names the workspace.
    for (const char* sql : kAccess) test_db_->Run(sql);
    auto authentication = std::make_shared<AuthenticationRepo>();
    environments_ = NewEnvironmentRepo(handle, nullptr, nullptr, nullptr, authentication);
    // The importer works through the same environment store that the tests read from, so both meet
    // the changed schema on the same handle.
    importer_ = NewEnvironmentImporterRepo(handle, environments_, *authentication);
    // The fixed clock keeps the time given to the folder store the same from one call to the next.
    folders_ =
        NewFolderRepo(handle, std::make_shared<common::Validator>(), std::make_shared<testing::FakeBelongsToRepo>(),
                      nullptr, *logs_, *authentication, std::make_shared<ProxyRepo>(),
                      std::make_shared<common::FixedClock>(types::Time::FromUnix(1767225600, 0)));
    DynamoRepoOptions options;
    options.Environment = "local";
    roles_ = NewRoleRepo(std::make_shared<DynamoRepo>(options), logs_, handle, NewPermissionRepo(handle, logs_));
  }

  // Each value names its global and its environment, such as "host of Imported", so a value stored
  // under the wrong one is visible in the result.
  common::Result<std::vector<std::shared_ptr<types::ImportRecord>>> ImportEnvironment(const std::string& name) const {
    auto environment = std::make_shared<types::AddEnvironmentInput>();
    environment->Name = name;
    environment->Type = types::EnvironmentType::INTERNET;
    environment->GlobalValues.emplace();
    for (const char* global : {"host", "token"}) {
      environment->GlobalValues->push_back(std::make_shared<types::GlobalValueInput>(
          types::GlobalValueInput{types::ID(), global, std::string(global) + " of " + name, true}));
    }
    ImportEnvironmentInput input;
    input.WorkspaceID = kWorkspace;
    // The same name is imported again on every pass of the first test, so the behaviour for
    // duplicates must let a repeated import succeed.
    input.Duplicates = types::ImportDuplicateBehaviour::NEW;
    input.Environments = {environment};
    return importer_->Import(&input);
  }

  // The folder is added at the top of the workspace request tree with no parent set. Calls may
  // repeat a name, as "added" is used once in every pass.
  common::Result<db::Folder> AddFolder(const std::string& name) const {
    types::FolderInput input;
    input.Type = types::FolderType::WORKSPACE_REQUEST;
    input.Name = name;
    return folders_->Add(kWorkspace, kUser, &input);
  }

  // Members are destroyed in reverse order, so the stores below go before the test database whose
  // handle they were built with.
  std::shared_ptr<testing::RecordingLoggerFactory> logs_ = std::make_shared<testing::RecordingLoggerFactory>();
  std::unique_ptr<testing::TestDatabase> test_db_;
  std::shared_ptr<PostgresEnvironmentRepo> environments_;
  std::shared_ptr<PostgresEnvironmentImporterRepo> importer_;
  std::shared_ptr<PostgresFolderRepo> folders_;
  std::shared_ptr<RoleRepo> roles_;
};

TEST_F(SchemaChangeTest, AddedColumnsLeaveEveryStoreCallAsItWasOnKeptAndNewConnections) {
  // Rows the reads below give back; the writes make rows of their own.
  auto imported = ImportEnvironment("Read");
  ASSERT_TRUE(imported) << imported.error().Text();
  ASSERT_EQ(imported->size(), 1u);
  const types::ID read_environment = imported->front()->ID;
  auto read_folder = AddFolder("read");
  ASSERT_TRUE(read_folder) << read_folder.error().Text();
  // A folder of its own for the update call, so that renaming it cannot change what the folder
  // read returns.
  auto renamed_folder = AddFolder("to rename");
  ASSERT_TRUE(renamed_folder) << renamed_folder.error().Text();

  // A call reduces its result to text that is the same on every pass. Calls that write leave out
  // generated IDs, and calls that read return rows no other call changes.
  struct Call {
    const char* what;
    std::function<common::Result<std::string>()> run;
  };
  const Call kCalls[] = {
      {"environment import",
       [&]() -> common::Result<std::string> {
         auto records = ImportEnvironment("Imported");
         if (!records) return records.error();
         // An unexpected count is returned as plain text, without the "failed" prefix, and is
         // caught by the exact comparison of the first entry.
         if (records->size() != 1) return std::to_string(records->size()) + " records";
         const types::ImportRecord& record = *records->front();
         // Reads the import back from the tables, so the result covers the stored rows and not
         // just the record that the importer returned.
         EnvironmentsByParamsInput params;
         params.EnvironmentID = record.ID;
         params.IncludeGlobalValues = true;
         auto stored = environments_->ByParams(params);
         if (!stored) return stored.error();
         if (stored->size() != 1 || !stored->front().GlobalValues) return std::string("not stored");
         std::string values;
         for (const auto& value : *stored->front().GlobalValues) {
           values += " " + (value->Global ? value->Global->Name : "?") + "=" + value->Value;
         }
         // Status first, then one " name=value" for each global, which gives "IMPORTED host=host
         // of Imported token=token of Imported".
         return record.Status.String() + values;
       }},
      {"environment read",
       [&]() {
         EnvironmentsByParamsInput params;
         params.EnvironmentID = read_environment;
         params.IncludeGlobalValues = true;
         return AsJson(environments_->ByParams(params));
       }},
      {"environments of the workspace",
       [&]() -> common::Result<std::string> {
         auto all = environments_->ByWorkspaceID(kWorkspace);
         if (!all) return all.error();
         // Every import adds an environment to this workspace, so the full list grows from pass to
         // pass. Picking out the one made before the first pass keeps the answer constant.
         for (const db::Environment& environment : *all) {
           if (environment.ID == read_environment) return AsJson(common::Result<db::Environment>(environment));
         }
         return std::string("not listed");
       }},
      {"folder add",
       [&]() -> common::Result<std::string> {
         auto added = AddFolder("added");
         if (!added) return added.error();
         // Each pass adds a new folder, so its ID differs and just the name and type are compared.
         return added->Name + "|" + added->Type.String();
       }},
      {"folder update",
       [&]() -> common::Result<std::string> {
         types::UpdateFolderInput input;
         // The same new name is written on every pass, so from the second pass on the update
         // changes nothing in the name it returns.
         input.Name = "renamed";
         auto updated = folders_->Update(kWorkspace, kUser, renamed_folder->ID, &input);
         if (!updated) return updated.error();
         return updated->Name;
       }},
      {"folder read",
       [&]() {
         FoldersByParamsInput params;
         params.WorkspaceID = kWorkspace;
         params.FolderID = read_folder->ID;
         return AsJson(folders_->ByParams(params));
       }},
      {"role listing",
       [&]() {
         // No call here writes roles, so the complete listing can be compared.
         types::RolesInput input;
         input.WorkspaceID = kWorkspace;
         return AsJson(roles_->Roles(input));
       }},
      {"default role of workspace creators",
       [&]() { return AsJson(roles_->DefaultWorkspaceCreatorRoleByOrganisation(types::ID("1"))); }},
  };
  // A failure becomes text in the list, so the remaining calls still run and entry i stays in line
  // with kCalls[i].
  const auto run_all = [&]() {
    std::vector<std::string> out;
    for (const Call& call : kCalls) {
      auto got = call.run();
      out.push_back(got ? *got : "failed: " + got.error().Text());
    }
    return out;
  };
  const std::vector<std::string> first = run_all();
  for (std::size_t i = 0; i < first.size(); ++i) {
    // With a start position of 0, rfind matches at the beginning of the text alone, so "failed"
    // further on in a result does no harm.
    EXPECT_EQ(first[i].rfind("failed", 0), std::string::npos) << kCalls[i].what << ": " << first[i];
  }
  // Entry 0 is the environment import, which therefore has to stay first in kCalls.
  EXPECT_EQ(first[0], "IMPORTED host=host of Imported token=token of Imported");
  // A statement text sent a second time is prepared on its connection.
  ASSERT_EQ(run_all(), first);

  for (const char* table : kAddedColumns) {
    // The default fills existing rows and lets inserts that do not name the column succeed despite
    // NOT NULL.
    test_db_->RunElsewhere(std::string("ALTER TABLE ") + table +
                           " ADD COLUMN note text, ADD COLUMN weight integer NOT NULL DEFAULT 7");
  }
  // Kept connections must be tried first, since closing them discards their prepared statements.
  // They are the harder case: PostgreSQL refuses to run a prepared statement whose result columns
  // have changed, as happens when it selects every column of a widened table.
  for (const std::string_view connections : {"kept", "new"}) {
    if (connections == "new") test_db_->Db().CloseIdle();
    const std::vector<std::string> after = run_all();
    // Guards the indexing below, which uses the length of the first list for both.
    ASSERT_EQ(after.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(after[i], first[i]) << connections << " connections, " << kCalls[i].what;
    }
  }
}

TEST_F(SchemaChangeTest, AColumnARecordReadsThatItsTableLostIsNamedWithTheTable) {
  auto imported = ImportEnvironment("Read");
  ASSERT_TRUE(imported) << imported.error().Text();
  EnvironmentsByParamsInput params;
  params.EnvironmentID = imported->front()->ID;
  // Two reads get the statement prepared on its connection before the column goes, so the "kept"
  // round meets a statement made for the old table.
  for (int sent = 0; sent < 2; ++sent) ASSERT_TRUE(environments_->ByParams(params));

  test_db_->RunElsewhere("ALTER TABLE environments DROP COLUMN max_redirects");
  // The error must name the table, the missing column and the model that reads it, and come out
  // the same on kept and new connections.
  const std::string kText = "pg: table=environments has no column=max_redirects, which model=Environment reads";
  for (const std::string_view connections : {"kept", "new"}) {
    if (connections == "new") test_db_->Db().CloseIdle();
    auto read = environments_->ByParams(params);
    ASSERT_FALSE(read) << connections;
    EXPECT_EQ(read.error().Text(), kText) << connections;
    // The import runs into the same missing column. Its error is searched for the text instead of
    // compared whole, so the importer may add words of its own around it.
    auto again = ImportEnvironment("Again");
    ASSERT_FALSE(again) << connections;
    EXPECT_NE(again.error().Text().find(kText), std::string::npos) << connections << ": " << again.error().Text();
  }
}

}  // namespace
}  // namespace corvantis::db::repos
