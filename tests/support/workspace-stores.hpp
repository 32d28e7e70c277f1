// The workspace import road on real stores: every PostgreSQL store on a test database, the
// ownership checks and the action store on DynamoDB tables of moto_server, and the object store on
// a moto bucket of its own, all under one fresh environment name so tests side by side never meet.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "common/clock.hpp"
#include "common/result.hpp"
#include "common/validators.hpp"
#include "db/repos/access-control.hpp"
#include "db/repos/action-transformer.hpp"
#include "db/repos/action.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/environment-variable.hpp"
#include "db/repos/environment.hpp"
#include "db/repos/folder.hpp"
#include "db/repos/global-value.hpp"
#include "db/repos/global.hpp"
#include "db/repos/importers/environment-importer.hpp"
#include "db/repos/importers/export.hpp"
#include "db/repos/importers/folder-importer.hpp"
#include "db/repos/importers/global-importer-repo.hpp"
#include "db/repos/importers/import.hpp"
#include "db/repos/importers/postman.hpp"
#include "db/repos/importers/scenario-importer.hpp"
#include "db/repos/moto-base.hpp"
#include "db/repos/proxy.hpp"
#include "db/repos/s3.hpp"
#include "db/repos/scenario.hpp"
#include "db/repos/step.hpp"
#include "db/repos/template.hpp"
#include "platform/aws/s3.hpp"
#include "support/cloud.hpp"
#include "support/dynamo.hpp"
#include "support/pg.hpp"
#include "support/recording-logger.hpp"

namespace corvantis::testing {

// How long an import waits for the workspace's lock when nothing else is said: the default of the
// setting PG_IMPORT_LOCK_TIMEOUT.
inline constexpr std::chrono::seconds kImportLockTimeout{300};

struct WorkspaceStores {
  std::string Environment;  // names the bucket of import copies (the DynamoDB tables have their own)
  std::string Bucket;
  std::shared_ptr<db::repos::DynamoRepo> Dynamo;
  std::shared_ptr<db::repos::S3Repo> ObjectStore;
  std::shared_ptr<db::repos::PostgresBelongsToRepo> BelongsTo;
  std::shared_ptr<db::repos::ActionRepo> Actions;
  std::shared_ptr<db::repos::PostgresGlobalRepo> Globals;
  std::shared_ptr<db::repos::PostgresStepRepo> Steps;
  std::shared_ptr<db::repos::PostgresScenarioRepo> Scenarios;
  std::shared_ptr<db::repos::PostgresFolderRepo> Folders;
  std::shared_ptr<db::repos::PostgresEnvironmentRepo> Environments;
  std::shared_ptr<db::repos::PostgresEnvironmentImporterRepo> EnvironmentImporter;
  std::shared_ptr<db::repos::GlobalImporterRepo> GlobalImporter;
  std::shared_ptr<db::repos::FolderImporter> FolderImporter;
  std::shared_ptr<db::repos::ScenarioImporter> ScenarioImporter;
  std::shared_ptr<db::repos::StoreWorkspaceImport> WorkspaceImport;  // the importer's and the facade's
  std::shared_ptr<db::repos::ImportRepo> Facade;

  // Every store on `test_db` and the moto endpoint `endpoint`, the importers over them and the
  // facade with its clock stopped at `clock`'s time; a workspace import waits `lock_timeout` for
  // its lock at most. Makes the "actions" table and the bucket.
  static common::Result<std::shared_ptr<WorkspaceStores>> Create(
      const TestDatabase& test_db, const std::string& endpoint,
      const std::shared_ptr<RecordingLoggerFactory>& logs, std::shared_ptr<const common::XClock> clock,
      std::chrono::milliseconds lock_timeout = kImportLockTimeout) {
    return Create(test_db.Handle(), endpoint, logs, std::move(clock), lock_timeout);
  }
  // As above on the database of `handle` (the import benchmark makes its own).
  static common::Result<std::shared_ptr<WorkspaceStores>> Create(
      const db::Handle& handle, const std::string& endpoint,
      const std::shared_ptr<core::logger::XLoggerFactory>& logs, std::shared_ptr<const common::XClock> clock,
      std::chrono::milliseconds lock_timeout = kImportLockTimeout) {
    using namespace db::repos;
    auto out = std::make_shared<WorkspaceStores>();
    auto base = MotoBase(endpoint, std::make_shared<CountingTransport>(), {"actions"});
    if (!base) return base.error();
    out->Dynamo = *base;
    out->Environment = FreshEnvironment();
    out->Bucket = ImportBucket(out->Environment);

    S3RepoOptions s3_options;
    s3_options.Endpoint = endpoint;
    s3_options.Session = LoopbackSession(ExampleCredentials());
    auto s3 = NewS3Repo(s3_options);
    if (!s3) return s3.error();
    out->ObjectStore = *s3;
    auto session = platform::aws::Session::New(LoopbackSession(ExampleCredentials()));
    if (!session) return session.error();
    if (auto failure = platform::aws::S3Client(*session, endpoint).CreateBucket(out->Bucket)) return failure;

    std::shared_ptr<common::XValidator> validator(common::NewValidator());
    auto authentication = std::make_shared<AuthenticationRepo>();
    out->BelongsTo = NewBelongsToRepo(handle, out->Dynamo);
    out->Actions = NewActionRepo(out->Dynamo, NewActionTransformerRepo(out->BelongsTo, out->Dynamo, clock));
    auto global_values = NewGlobalValueRepo(handle, out->BelongsTo);
    auto environment_variables = NewEnvironmentVariableRepo(out->BelongsTo, handle);
    out->Globals = NewGlobalRepo(handle, global_values, out->BelongsTo, environment_variables);
    out->Steps = NewStepRepo(handle, NewTemplateRepo(handle), out->Globals, validator, out->BelongsTo, out->Actions,
                             authentication, logs);
    out->Scenarios = NewScenarioRepo(handle, out->Steps, validator, out->BelongsTo, out->Actions, out->ObjectStore,
                                     authentication, clock, out->Environment);
    out->Folders = NewFolderRepo(handle, validator, out->BelongsTo, nullptr, *logs, *authentication,
                                 std::make_shared<ProxyRepo>(), clock);
    out->Environments =
        NewEnvironmentRepo(handle, global_values, environment_variables, out->BelongsTo, authentication);
    out->EnvironmentImporter = NewEnvironmentImporterRepo(handle, out->Environments, *authentication);
    out->GlobalImporter = NewGlobalImporterRepo(out->Globals);
    out->FolderImporter = NewFolderImporter(handle, out->Folders, out->BelongsTo, *logs);
    auto postman = std::make_shared<PostmanRepo>(NewPostmanRepo(*logs, ""));
    auto exports = NewExportRepo(out->ObjectStore, out->Folders, std::make_shared<AccessControlRepo>(),
                                 out->Scenarios, out->Steps, out->Environments, out->Globals, *logs,
                                 out->Environment, clock);
    out->ScenarioImporter =
        NewScenarioImporter(out->Folders, out->FolderImporter, *logs, out->BelongsTo, out->Scenarios, postman, exports,
                            out->EnvironmentImporter, out->GlobalImporter, "");
    out->WorkspaceImport =
        std::make_shared<StoreWorkspaceImport>(handle, out->Scenarios, out->FolderImporter, out->GlobalImporter,
                                               lock_timeout);
    out->ScenarioImporter->SetWorkspaceStores(out->WorkspaceImport);
    out->Facade = NewImportRepo(out->ScenarioImporter, out->EnvironmentImporter, out->GlobalImporter,
                                out->ObjectStore, *logs, out->Environment, clock);
    out->Facade->SetWorkspaceStores(out->WorkspaceImport);
    return out;
  }
};

}  // namespace corvantis::testing
