// The SoapUI project reader through its parse entry, under a fixed file name.
#include <string>

#include "db/repos/importers/scenario-importer.hpp"
#include "fuzz/harness.hpp"

namespace corvantis::fuzz {

Verdict FuzzSoapUI(std::string_view bytes) {
  StartInput();
  return CheckImport(Graph().ScenarioImporter->ParseSoapUI("fuzz.xml", bytes));
}

}  // namespace corvantis::fuzz
