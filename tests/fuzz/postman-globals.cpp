// The Postman globals file reader through the globals importer's parse entry.
#include <string>

#include "db/repos/importers/global-importer-repo.hpp"
#include "fuzz/harness.hpp"

namespace corvantis::fuzz {

Verdict FuzzPostmanGlobals(std::string_view bytes) {
  StartInput();
  return CheckImport(Graph().GlobalImporter->Parse(std::string(bytes)));
}

}  // namespace corvantis::fuzz
