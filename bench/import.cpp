// Times the workspace import road on real stores: PostgreSQL for the records, moto_server for the
// DynamoDB tables and the object store. For each file, on a database of its own made from the
// schema template, it imports the file three times into one workspace (NEW, NEW again, SKIP) and
// prints one tab-separated line per run:
//
//   file  mode  bytes  seconds  scenario-records  statements  statements-per-scenario  MB/s
//
// Statements count BEGIN and COMMIT of every transaction. The format is taken from the file's
// name: ".yaml", ".yml" or "openapi" in it is an OpenAPI 3 description, anything else a Postman
// collection.
//
//   corvantis_import_bench SERVER_URL MOTO_ENDPOINT FILE...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/clock.hpp"
#include "core/logger/logger.hpp"
#include "db/repos/importers/scenario-importer.hpp"
#include "support/workspace-stores.hpp"

namespace {

using corvantis::db::repos::ImportRecords;
using corvantis::db::repos::ScenarioImportParams;
using Dup = corvantis::types::ImportDuplicateBehaviour;

std::string WithDatabase(const std::string& server, const std::string& database) {
  const std::size_t scheme = server.find("://");
  const std::size_t slash = server.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  const std::size_t query = server.find('?');
  return server.substr(0, slash == std::string::npos ? query : slash) + "/" + database +
         (query == std::string::npos ? "" : server.substr(query));
}

bool IsOpenAPI(const std::string& path) {
  return path.find(".yaml") != std::string::npos || path.find(".yml") != std::string::npos ||
         path.find("openapi") != std::string::npos;
}

int Bench(const std::string& server, const std::string& endpoint, const std::string& path, int index) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "import bench: cannot read %s\n", path.c_str());
    return 1;
  }
  auto admin = corvantis::platform::pg::Database::Open(server);
  if (!admin) {
    std::fprintf(stderr, "import bench: %s\n", admin.error().Text().c_str());
    return 1;
  }
  const std::string name = "bench_" + std::to_string(::getpid()) + "_" + std::to_string(index);
  if (auto made = (*admin)->Exec("CREATE DATABASE \"" + name + "\" TEMPLATE corvantis_template", {}); !made) {
    std::fprintf(stderr, "import bench: %s\n", made.error().Text().c_str());
    return 1;
  }
  int status = 0;
  {
    auto db = corvantis::platform::pg::Database::Open(WithDatabase(server, name));
    if (!db) {
      std::fprintf(stderr, "import bench: %s\n", db.error().Text().c_str());
      return 1;
    }
    auto logs = std::make_shared<corvantis::core::logger::NoOpLoggerFactory>();
    auto stores = corvantis::testing::WorkspaceStores::Create(*db, endpoint, logs,
                                                              std::make_shared<corvantis::common::SystemClock>());
    if (!stores) {
      std::fprintf(stderr, "import bench: %s\n", stores.error().Text().c_str());
      return 1;
    }
    const std::string file = path.substr(path.rfind('/') + 1);
    const std::vector<std::pair<const char*, Dup>> modes = {
        {"NEW", Dup(Dup::NEW)}, {"NEW-again", Dup(Dup::NEW)}, {"SKIP", Dup(Dup::SKIP)}};
    for (const auto& [mode, duplicates] : modes) {
      ScenarioImportParams params;
      params.WorkspaceID = corvantis::types::ID("7");
      params.Duplicates = duplicates;
      params.FileName = file;
      params.File = bytes;
      const std::int64_t statements = (*db)->StatementCount() + 2 * (*db)->TransactionCount();
      const auto start = std::chrono::steady_clock::now();
      auto records = IsOpenAPI(path) ? (*stores)->ScenarioImporter->ImportOpenAPISpec(params)
                                     : (*stores)->ScenarioImporter->ImportPostman(params);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!records) {
        std::fprintf(stderr, "import bench: %s %s: %s\n", file.c_str(), mode, records.error().Text().c_str());
        status = 1;
        break;
      }
      const std::int64_t sent = (*db)->StatementCount() + 2 * (*db)->TransactionCount() - statements;
      std::size_t scenarios = 0;
      for (const auto& record : *records) scenarios += record->Type == corvantis::types::ImportType::SCENARIO;
      // With CORVANTIS_IMPORT_BENCH_RECORDS set, every record goes to stderr as "<mode> <TYPE> <STATUS> <id>
      // <error>", so that two builds can be compared record by record.
      if (std::getenv("CORVANTIS_IMPORT_BENCH_RECORDS") != nullptr) {
        for (const auto& record : *records) {
          std::fprintf(stderr, "%s %s %s %s %s\n", mode, std::string(record->Type.String()).c_str(),
                       std::string(record->Status.String()).c_str(), record->ID.Raw().c_str(), record->Error.c_str());
        }
      }
      std::printf("%s\t%s\t%zu\t%.3f\t%zu\t%lld\t%.2f\t%.2f\n", file.c_str(), mode, bytes.size(), seconds, scenarios,
                  static_cast<long long>(sent), scenarios == 0 ? 0.0 : static_cast<double>(sent) / scenarios,
                  static_cast<double>(bytes.size()) / 1e6 / seconds);
      std::fflush(stdout);
    }
    (*db)->CloseIdle();
  }
  (void)(*admin)->Exec("DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)", {});
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: corvantis_import_bench SERVER_URL MOTO_ENDPOINT FILE...\n");
    return 2;
  }
  int status = 0;
  for (int i = 3; i < argc; ++i) {
    if (Bench(argv[1], argv[2], argv[i], i) != 0) status = 1;
  }
  return status;
}
