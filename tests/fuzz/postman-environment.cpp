// The Postman environment file reader through the environment importer's parse entry.
#include <string>

#include "db/repos/importers/environment-importer.hpp"
#include "fuzz/harness.hpp"

namespace corvantis::fuzz {

Verdict FuzzPostmanEnvironment(std::string_view bytes) {
  StartInput();
  return CheckImport(Graph().EnvironmentImporter->Parse(std::string(bytes)));
}

}  // namespace corvantis::fuzz
