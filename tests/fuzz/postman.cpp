// The Postman collection reader through its parse entry.
#include <string>

#include "db/repos/importers/scenario-importer.hpp"
#include "fuzz/harness.hpp"

namespace corvantis::fuzz {

Verdict FuzzPostman(std::string_view bytes) {
  StartInput();
  return CheckImport(Graph().ScenarioImporter->ParsePostman(bytes));
}

}  // namespace corvantis::fuzz
