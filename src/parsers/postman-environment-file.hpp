// Postman environment files: the recognition test, the reader, and `ParsedEnvironment`, the
// record in which every reader of the system hands an environment on to the importers.
//
// Nothing here does input or output or keeps state; every call builds new records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json-path.hpp"
#include "common/result.hpp"
#include "common/uuid.hpp"
#include "types/authentication.hpp"
#include "types/enums.hpp"

namespace corvantis::parsers {

struct ParsedEnvironmentVariable {
  std::string Name;
  std::string Value;
  bool Visible = false;
};

// One environment as read from a file.
struct ParsedEnvironment {
  // The environment's identifier as the file gives it.
  std::string ID;
  std::string Name;
  // In file order.
  std::vector<ParsedEnvironmentVariable> Values;
  types::EnvironmentType Type;
  types::SSLVerification SSLVerification;
  // A kind and one optional settings record per kind.
  types::Authentication Authentication;
  double Timeout = 0;
  types::FollowRedirects FollowRedirects;
  std::int64_t MaxRedirects = 0;
  types::HistoryBehaviour History;
};

// True when `document` is a Postman environment file: its `_postman_variable_scope` reads
// "environment"; or, unless that scope reads "globals", it has `id`, `name` and a `values` array
// whose every item has `key`, `value` and `enabled` (an empty array will do). Comparisons are
// exact. An absent value gives false; never fails.
bool IsPostmanEnvironmentFile(const common::JsonValue& document);

// Reads an environment leniently from any value: `id` (a new UUID from `uuid` when empty or
// missing), `name` ("Unnamed environment <id>" when empty), and the variables of `values`
// (`key`, `value`, `enabled`; items without key skipped). Everything else is fixed: INTERNET, the
// three settings NOT_SET, no redirects, no time-out, authentication NOT_SET without settings.
// Fails only when an identifier is needed and `uuid` fails:
// "unable to issue a random id for the environment: <cause>".
// The identifier `ParsePostmanEnvironmentFile` gives the environment, with the same failure.
common::Result<std::string> PostmanEnvironmentID(const common::JsonValue& document,
                                                 const common::UUIDSource& uuid = common::NewUUIDv4);

common::Result<ParsedEnvironment> ParsePostmanEnvironmentFile(const common::JsonValue& document,
                                                              const common::UUIDSource& uuid = common::NewUUIDv4);

}  // namespace corvantis::parsers
