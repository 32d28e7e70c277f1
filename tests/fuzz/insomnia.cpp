// The Insomnia export reader through its parse entry.
#include <string>

#include "db/repos/importers/scenario-importer.hpp"
#include "fuzz/harness.hpp"

namespace corvantis::fuzz {

Verdict FuzzInsomnia(std::string_view bytes) {
  StartInput();
  return CheckImport(Graph().ScenarioImporter->ParseInsomnia(bytes));
}

}  // namespace corvantis::fuzz
