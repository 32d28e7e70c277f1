// Postman globals files: the recognition test, the reader, and `ParsedGlobals`, the record in
// which every reader of the system hands the global variables of a workspace on to the importers.
//
// Nothing here does input or output or keeps state; every call builds new records.
#pragma once

#include <string>
#include <vector>

#include "common/json-path.hpp"

namespace corvantis::parsers {

struct ParsedGlobalVariable {
  std::string Name;
  std::string Value;
  bool Visible = false;
};

// The global variables read from one file.
struct ParsedGlobals {
  // In file order.
  std::vector<ParsedGlobalVariable> Variables;
};

// True exactly when `document` has `_postman_variable_scope` and its text form is "globals"
// (exact); there is no shape test. An absent value gives false; never fails.
bool IsPostmanGlobalFile(const common::JsonValue& document);

// The variables of the `values` array of any value, read as an environment's are (`key`,
// `value`, `enabled` true when missing or null; items without key skipped). The file's `id`,
// `name` and scope are not read; no `values` array gives no variables. Never fails.
ParsedGlobals ParsePostmanGlobalFile(const common::JsonValue& document);

}  // namespace corvantis::parsers
