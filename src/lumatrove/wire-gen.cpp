// The component graph: the cloud session and every repository, built once at start.

#include "lumatrove/wire-gen.hpp"

#include <chrono>
#include <utility>

#include "cfg/cfg.hpp"
#include "common/validators.hpp"
#include "core/logger/logger.hpp"
#include "db/repos/access-control.hpp"
#include "db/repos/action-transformer.hpp"
#include "db/repos/action.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/dynamo.hpp"
#include "db/repos/environment-variable.hpp"
#include "db/repos/environment.hpp"
#include "db/repos/folder.hpp"
#include "db/repos/global-value.hpp"
#include "db/repos/global.hpp"
#include "db/repos/importers/environment-importer.hpp"
#include "db/repos/importers/export.hpp"
#include "db/repos/importers/folder-importer.hpp"
#include "db/repos/importers/global-importer-repo.hpp"
#include "db/repos/importers/postman.hpp"
#include "db/repos/importers/scenario-importer.hpp"
#include "db/repos/permission.hpp"
#include "db/repos/proxy.hpp"
#include "db/repos/role.hpp"
#include "db/repos/s3.hpp"
#include "db/repos/scenario.hpp"
#include "db/repos/step.hpp"
#include "db/repos/template.hpp"
#include "types/role.hpp"

namespace corvantis::lumatrove {
namespace {

// Region, timeouts and credential lookup of a cloud connection, from the settings.
platform::aws::SessionSettings CloudSession(const cfg::Config& config, const WiringSeams& seams) {
  // Both cloud connections, DynamoDB and the object store, take their session from here, so a
  // change to a timeout or to the region reaches the two alike. Each call builds a fresh value,
  // which the caller may move from.
  platform::aws::SessionSettings session;
  session.region = config.AWSRegion;
  // The settings are bare numbers counted in seconds: 5 becomes five seconds, not five
  // milliseconds.
  session.connect_timeout = std::chrono::seconds(config.CloudConnectTimeout);
  session.request_timeout = std::chrono::seconds(config.CloudRequestTimeout);
  session.environment = seams.CloudEnvironment;
  return session;
}

}  // namespace

// Works from the `config` it is handed rather than from `cfg::Current()`, so a caller can pass
// settings of its own. Fields of the result not set here keep the defaults of their type.
platform::pg::Settings DatabaseSettings(const cfg::Config& config) {
  platform::pg::Settings settings;
  settings.connect_timeout = std::chrono::seconds(config.PGConnectTimeout);
  settings.statement_timeout = std::chrono::seconds(config.PGStatementTimeout);
  settings.keepalive_idle = std::chrono::seconds(config.PGKeepaliveIdle);
  return settings;
}

common::Result<std::shared_ptr<db::repos::XImportRepo>> InitDependencies(std::string_view connection,
                                                                        const WiringSeams& seams) {
  (void)connection;
  // Two failures can come back, from opening DynamoDB or the object store; either is passed on
  // unchanged.
  common::Result<Components> components = BuildComponents(seams);
  if (!components) return components.error();
  // Turns the pointer to the concrete facade into one to its interface. Both share one reference
  // count, so the facade outlives `components`, which ends with this call.
  return std::shared_ptr<db::repos::XImportRepo>(components->Facade);
}

// Builds from the bottom up: each component is passed to the constructors of those that need it,
// so a line can move up only as far as its last argument allows. The settings must be loaded
// before the call.
common::Result<Components> BuildComponents(const WiringSeams& seams) {
  using namespace db::repos;
  // The one place below main that reads the settings: each component is given the values it uses.
  const cfg::Config& config = cfg::Current();
  // No component of the converter's road touches a database.
  const db::Handle no_database;
  const std::shared_ptr<core::logger::XLoggerFactory> logger_factory =
      seams.LoggerFactory ? seams.LoggerFactory : std::make_shared<core::logger::NoOpLoggerFactory>();
  // The predefined roles are stamped first, from the clock the components are given.
  if (seams.Clock) {
    // The clock is dereferenced only here, after the null test. The step, export and import
    // repositories further down get the pointer itself, null included.
    types::StampPredefinedRoles(*seams.Clock);
  } else {
    types::StampPredefinedRoles(common::SystemClock());
  }
  const auto authentication_repo = std::make_shared<AuthenticationRepo>();

  std::shared_ptr<common::XValidator> validator = common::NewValidator();

  DynamoRepoOptions dynamo_options;
  dynamo_options.Environment = config.Environment;
  // The seam wins over the setting; when both are empty, an empty endpoint is passed on.
  dynamo_options.Endpoint = seams.DynamoDBEndpoint.empty() ? config.DynamoDBEndpoint : seams.DynamoDBEndpoint;
  dynamo_options.Session = CloudSession(config, seams);
  // Set in addition to the session's connect and request timeouts, not in place of them.
  dynamo_options.PingTimeout = std::chrono::seconds(config.DynamoDBPingTimeout);
  auto dynamo_repo = NewDynamoRepo(std::move(dynamo_options));
  // Must stay ahead of the first `*dynamo_repo` below: those uses take the value out of the result
  // without testing it again.
  if (!dynamo_repo) return dynamo_repo.error();

  auto belongs_to_repo = NewBelongsToRepo(no_database, *dynamo_repo);
  auto permission_repo = NewPermissionRepo(no_database, logger_factory);
  auto role_repo = NewRoleRepo(*dynamo_repo, logger_factory, no_database, permission_repo);
  // The proxy repository is made in place because nothing else in the graph takes it.
  auto folder_repo = NewFolderRepo(no_database, validator, belongs_to_repo, role_repo, *logger_factory,
                                   *authentication_repo, std::make_shared<ProxyRepo>());
  auto folder_importer = NewFolderImporter(no_database, folder_repo, belongs_to_repo, *logger_factory);
  auto template_repo = NewTemplateRepo(no_database);
  auto global_value_repo = NewGlobalValueRepo(no_database, belongs_to_repo);
  auto environment_variable_repo = NewEnvironmentVariableRepo(belongs_to_repo, no_database);
  // Takes both the value and the variable repository, which is why those two are built first.
  auto global_repo = NewGlobalRepo(no_database, global_value_repo, belongs_to_repo, environment_variable_repo);
  // Start of a chain: the transformer goes into the action repository, and that into the step
  // repository.
  auto action_transformer_repo = NewActionTransformerRepo(belongs_to_repo, *dynamo_repo);
  auto action_repo = NewActionRepo(*dynamo_repo, action_transformer_repo);
  auto step_repo = NewStepRepo(no_database, template_repo, global_repo, validator, belongs_to_repo, action_repo,
                               authentication_repo, logger_factory, seams.Clock);

  // With a store supplied, the block below is skipped: no second cloud session is made and
  // `S3Endpoint` goes unread. DynamoDB has been opened by then in either case.
  std::shared_ptr<XS3Repo> s3_repo = seams.ObjectStore;
  if (s3_repo == nullptr) {
    S3RepoOptions s3_options;
    // No setting stands behind this endpoint, unlike the DynamoDB one, so an empty seam is passed
    // on as it is.
    s3_options.Endpoint = seams.S3Endpoint;
    s3_options.Session = CloudSession(config, seams);
    auto opened = NewS3Repo(std::move(s3_options));
    if (!opened) return opened.error();
    // From here on `s3_repo` is set whichever way it came, and the scenario, export and import
    // repositories share that one object.
    s3_repo = std::move(*opened);
  }

  auto scenario_repo = NewScenarioRepo(no_database, step_repo, validator, belongs_to_repo, action_repo, s3_repo,
                                       authentication_repo, nullptr, config.Environment);
  // `NewPostmanRepo` returns a plain value, so it is put under a shared pointer here for the
  // scenario importer.
  auto postman_repo = std::make_shared<PostmanRepo>(NewPostmanRepo(*logger_factory, config.AppBaseURL));
  auto environment_repo = NewEnvironmentRepo(no_database, global_value_repo, environment_variable_repo,
                                             belongs_to_repo, authentication_repo);
  auto export_repo = NewExportRepo(s3_repo, folder_repo, std::make_shared<AccessControlRepo>(), scenario_repo,
                                   step_repo, environment_repo, global_repo, *logger_factory, config.Environment,
                                   seams.Clock);
  // This importer and the global one each go to the scenario importer, the facade and the returned
  // struct, so all of them work on the same instances.
  auto environment_importer = NewEnvironmentImporterRepo(no_database, environment_repo, *authentication_repo);
  auto global_importer = NewGlobalImporterRepo(global_repo);
  auto scenario_importer =
      NewScenarioImporter(folder_repo, folder_importer, *logger_factory, belongs_to_repo, scenario_repo, postman_repo,
                          export_repo, environment_importer, global_importer, config.AppBaseURL);
  auto import_repo = NewImportRepo(scenario_importer, environment_importer, global_importer, s3_repo,
                                   *logger_factory, config.Environment, seams.Clock);
  // Filled by position: the order must follow the fields of `Components`.
  return Components{import_repo, scenario_importer, environment_importer, global_importer};
}

}  // namespace corvantis::lumatrove
