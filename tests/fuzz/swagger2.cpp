// The Swagger 2 reader through its parse entry.
#include <string>

#include "db/repos/importers/scenario-importer.hpp"
#include "fuzz/harness.hpp"

namespace corvantis::fuzz {

Verdict FuzzSwagger2(std::string_view bytes) {
  StartInput();
  return CheckImport(Graph().ScenarioImporter->ParseSwagger(bytes));
}

}  // namespace corvantis::fuzz
