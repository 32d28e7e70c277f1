// The own export document reader through its parse entry.
#include <string>

#include "db/repos/importers/scenario-importer.hpp"
#include "fuzz/harness.hpp"

namespace corvantis::fuzz {

Verdict FuzzCorvantis(std::string_view bytes) {
  StartInput();
  return CheckImport(Graph().ScenarioImporter->ParseCorvantis(bytes));
}

}  // namespace corvantis::fuzz
