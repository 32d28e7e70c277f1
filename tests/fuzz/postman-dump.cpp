// The Postman data dump reader through its parse entry.
#include <string>

#include "db/repos/importers/scenario-importer.hpp"
#include "fuzz/harness.hpp"

namespace corvantis::fuzz {

Verdict FuzzPostmanDump(std::string_view bytes) {
  StartInput();
  return CheckImport(Graph().ScenarioImporter->ParsePostmanBackup("fuzz.json", bytes));
}

}  // namespace corvantis::fuzz
