// Times the workspace import road on real stores: PostgreSQL for the records, moto_server for the
// DynamoDB tables and the object store. Each workload runs on a database of its own made from the
// schema template, into one workspace:
//
//   FILE            a collection file, imported three times (NEW, NEW again, SKIP); the format is
//                   taken from the file's name: ".yaml", ".yml" or "openapi" in it is an OpenAPI 3
//                   description, anything else a Postman collection
//   globals:N       a globals file of N variables through the import facade: into the empty
//                   workspace (NEW), again under SKIP and again under NEW, each of these two
//                   against the N the first run stored
//   environment:N   a Postman environment of N variables (about 112 bytes each) through the
//                   import facade: NEW, NEW again (a second environment, numbered), SKIP
//
// It prints one tab-separated line per run:
//
//   file  mode  bytes  seconds  records  statements  statements-per-record  MB/s
//
// Records are the SCENARIO records (GLOBAL ones on the globals rows, ENVIRONMENT ones on the
// environment rows). Statements count BEGIN and COMMIT of every transaction.
//
//   corvantis_import_bench SERVER_URL MOTO_ENDPOINT WORKLOAD...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// The rows of one file: it is imported once per mode, in order, into one workspace.
struct Workload {
  std::string file;  // the row's name
  std::string bytes;
  std::vector<std::pair<const char*, Dup>> modes;
  // One import of `params` through the stores.
  using Import =
      std::function<corvantis::common::Result<ImportRecords>(corvantis::testing::WorkspaceStores&, ScenarioImportParams&)>;
  Import import;
  corvantis::types::ImportType counted;  // the records the row counts
};

// One import through the facade, of a file named `file_name`: the facade tells the format by the
// extension first.
Workload::Import FacadeImport(std::string file_name) {
  return [file_name](corvantis::testing::WorkspaceStores& stores,
                     ScenarioImportParams& params) -> corvantis::common::Result<ImportRecords> {
    params.FileName = file_name;
    auto result = stores.Facade->Import(params);
    if (!result) return result.error();
    return std::move(*(*result)->Records);
  };
}

// A Postman globals file of `count` variables "global-<n>", each with a value.
std::string GlobalsFile(int count) {
  std::string out = R"({"id": "bench", "name": "Globals", "_postman_variable_scope": "globals", "values": [)";
  for (int idx = 0; idx < count; ++idx) {
    out += std::string(idx == 0 ? "" : ",") + R"({"key": "global-)" + std::to_string(idx) + R"(", "value": "value-)" +
           std::to_string(idx) + R"(", "enabled": true})";
  }
  return out + "]}";
}

// Globals into a workspace that holds as many of the same names: the first run stores them, SKIP
// then finds every one stored and NEW numbers every one past the names that begin like it.
Workload GlobalsWorkload(int count) {
  Workload work;
  work.file = "globals-" + std::to_string(count);
  work.bytes = GlobalsFile(count);
  work.modes = {{"NEW", Dup(Dup::NEW)}, {"SKIP", Dup(Dup::SKIP)}, {"NEW-again", Dup(Dup::NEW)}};
  work.import = FacadeImport("globals.json");
  work.counted = corvantis::types::ImportType::GLOBAL;
  return work;
}

// A Postman environment file of `count` variables "variable-<n>", each with a value of 37 bytes.
std::string EnvironmentFile(int count) {
  std::string out = R"({"id": "bench-environment", "name": "Bench environment", "_postman_variable_scope": )"
                    R"("environment", "values": [)";
  for (int idx = 0; idx < count; ++idx) {
    std::string value = "value-" + std::to_string(idx) + "-";
    value.resize(37, 'x');
    out += std::string(idx == 0 ? "" : ",") + R"({"key": "variable-)" + std::to_string(idx) + R"(", "value": ")" +
           value + R"(", "enabled": true, "type": "default"})";
  }
  return out + "]}";
}

// One environment through the facade three times: NEW stores it, NEW again a second one of a
// numbered name with all its variables, SKIP finds it stored.
Workload EnvironmentWorkload(int count) {
  Workload work;
  work.file = "environment-" + std::to_string(count);
  work.bytes = EnvironmentFile(count);
  work.modes = {{"NEW", Dup(Dup::NEW)}, {"NEW-again", Dup(Dup::NEW)}, {"SKIP", Dup(Dup::SKIP)}};
  work.import = FacadeImport("environment.json");
  work.counted = corvantis::types::ImportType::ENVIRONMENT;
  return work;
}

corvantis::common::Result<Workload> FileWorkload(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Workload work;
  work.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return corvantis::common::Failure::New("cannot read " + path);
  work.file = path.substr(path.rfind('/') + 1);
  work.modes = {{"NEW", Dup(Dup::NEW)}, {"NEW-again", Dup(Dup::NEW)}, {"SKIP", Dup(Dup::SKIP)}};
  const bool openapi = IsOpenAPI(path);
  work.import = [openapi](corvantis::testing::WorkspaceStores& stores, ScenarioImportParams& params) {
    return openapi ? stores.ScenarioImporter->ImportOpenAPISpec(params)
                   : stores.ScenarioImporter->ImportPostman(params);
  };
  work.counted = corvantis::types::ImportType::SCENARIO;
  return work;
}

int Bench(const std::string& server, const std::string& endpoint, const Workload& work, int index) {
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
    const std::string& file = work.file;
    const std::string& bytes = work.bytes;
    for (const auto& [mode, duplicates] : work.modes) {
      ScenarioImportParams params;
      params.WorkspaceID = corvantis::types::ID("7");
      params.Duplicates = duplicates;
      params.FileName = file;
      params.File = bytes;
      const std::int64_t statements = (*db)->StatementCount() + 2 * (*db)->TransactionCount();
      const auto start = std::chrono::steady_clock::now();
      auto records = work.import(**stores, params);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!records) {
        std::fprintf(stderr, "import bench: %s %s: %s\n", file.c_str(), mode, records.error().Text().c_str());
        status = 1;
        break;
      }
      const std::int64_t sent = (*db)->StatementCount() + 2 * (*db)->TransactionCount() - statements;
      std::size_t counted = 0;
      for (const auto& record : *records) counted += record->Type == work.counted;
      // With CORVANTIS_IMPORT_BENCH_RECORDS set, every record goes to stderr as "<mode> <TYPE> <STATUS> <id>
      // <error>", so that two builds can be compared record by record.
      if (std::getenv("CORVANTIS_IMPORT_BENCH_RECORDS") != nullptr) {
        for (const auto& record : *records) {
          std::fprintf(stderr, "%s %s %s %s %s\n", mode, std::string(record->Type.String()).c_str(),
                       std::string(record->Status.String()).c_str(), record->ID.Raw().c_str(), record->Error.c_str());
        }
      }
      std::printf("%s\t%s\t%zu\t%.3f\t%zu\t%lld\t%.2f\t%.2f\n", file.c_str(), mode, bytes.size(), seconds, counted,
                  static_cast<long long>(sent), counted == 0 ? 0.0 : static_cast<double>(sent) / counted,
                  static_cast<double>(bytes.size()) / 1e6 / seconds);
      std::fflush(stdout);
    }
    (*db)->CloseIdle();
  }
  (void)(*admin)->Exec("DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)", {});
  return status;
}

// The count after "<prefix>:" in `arg`; none when `arg` is no such workload.
std::optional<int> CountOf(const std::string& arg, const std::string& prefix) {
  if (arg.rfind(prefix + ":", 0) != 0) return std::nullopt;
  const int count = std::atoi(arg.c_str() + prefix.size() + 1);
  if (count <= 0) return std::nullopt;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: corvantis_import_bench SERVER_URL MOTO_ENDPOINT WORKLOAD...\n");
    return 2;
  }
  int status = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    corvantis::common::Result<Workload> work = corvantis::common::Failure::New("no workload");
    if (auto globals = CountOf(arg, "globals")) {
      work = GlobalsWorkload(*globals);
    } else if (auto variables = CountOf(arg, "environment")) {
      work = EnvironmentWorkload(*variables);
    } else {
      work = FileWorkload(arg);
    }
    if (!work) {
      std::fprintf(stderr, "import bench: %s\n", work.error().Text().c_str());
      status = 1;
      continue;
    }
    if (Bench(argv[1], argv[2], *work, i) != 0) status = 1;
  }
  return status;
}
