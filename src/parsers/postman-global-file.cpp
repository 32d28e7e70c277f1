// Postman globals files: the recognition test and the reader.

#include "parsers/postman-global-file.hpp"

#include "parsers/utils.hpp"

namespace corvantis::parsers {

// Recognises a globals document by its scope alone and gathers variables into a fresh record; the
// reader does not repeat the recognition test, so it reads a document of another scope just the
// same.
bool IsPostmanGlobalFile(const common::JsonValue& document) {
  const common::JsonValue scope = document.GetKey("_postman_variable_scope");
  return scope.Exists() && ToStringValue(scope) == "globals";
}

ParsedGlobals ParsePostmanGlobalFile(const common::JsonValue& document) {
  ParsedGlobals globals;
  ForEachPostmanVariable(document, [&globals](std::string name, std::string value, bool visible) {
    globals.Variables.push_back({std::move(name), std::move(value), visible});
  });
  return globals;
}

}  // namespace corvantis::parsers
