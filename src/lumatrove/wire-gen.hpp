// The component graph of the program: every repository built once, at start, exactly as the wider
// service builds it, but with no database handle and loggers that discard everything. Only the
// import facade is handed out; the other components are reached through it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cfg/cfg.hpp"
#include "common/clock.hpp"
#include "common/result.hpp"
#include "core/logger/logger.hpp"
#include "db/repos/importers/import.hpp"
#include "platform/aws/session.hpp"
#include "platform/pg/database.hpp"

namespace corvantis::db::repos {
class XS3Repo;
class ScenarioImporter;
class PostgresEnvironmentImporterRepo;
class GlobalImporterRepo;
}  // namespace corvantis::db::repos

namespace corvantis::lumatrove {

// What tests may change of the graph; the program uses the defaults.
struct WiringSeams {
  std::string S3Endpoint;                     // empty: the standard regional endpoint
  std::string DynamoDBEndpoint;               // empty: the setting DYNAMO_DB_ENDPOINT
  platform::aws::EnvLookup CloudEnvironment;  // empty: the process environment
  std::shared_ptr<const common::XClock> Clock;  // empty: the system clock
  // Set: used instead of the object store's own cloud connection.
  std::shared_ptr<db::repos::XS3Repo> ObjectStore;
  // Set: every component logs through it instead of discarding.
  std::shared_ptr<core::logger::XLoggerFactory> LoggerFactory;
};

// The components the converter's road goes through.
struct Components {
  std::shared_ptr<db::repos::ImportRepo> Facade;
  std::shared_ptr<db::repos::ScenarioImporter> ScenarioImporter;
  std::shared_ptr<db::repos::PostgresEnvironmentImporterRepo> EnvironmentImporter;
  std::shared_ptr<db::repos::GlobalImporterRepo> GlobalImporter;
};

// The whole graph, built in the wider service's order; the failure of a cloud connection that
// cannot be opened.
common::Result<Components> BuildComponents(const WiringSeams& seams);

// The bounds a database of the service is opened with: PG_CONNECT_TIMEOUT, PG_STATEMENT_TIMEOUT
// and PG_KEEPALIVE_IDLE. The converter's road opens none.
platform::pg::Settings DatabaseSettings(const cfg::Config& config);

// Builds every component and returns the import facade. The DynamoDB base lists its tables once
// (the outcome is ignored); a cloud connection that cannot be opened is the returned failure.
// `connection` is not used.
common::Result<std::shared_ptr<db::repos::XImportRepo>> InitDependencies(std::string_view connection,
                                                                        const WiringSeams& seams = {});

}  // namespace corvantis::lumatrove
