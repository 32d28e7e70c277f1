// The OpenAPI 3 reader through its parse entry.
#include <string>

#include "db/repos/importers/scenario-importer.hpp"
#include "fuzz/harness.hpp"

namespace corvantis::fuzz {

Verdict FuzzOpenAPI3(std::string_view bytes) {
  StartInput();
  return CheckImport(Graph().ScenarioImporter->ParseOpenAPISpec(bytes));
}

}  // namespace corvantis::fuzz
