// `ExecutionContext`: who calls an operation, as the access checks see it.
#pragma once

#include "types/id.hpp"

namespace corvantis::types {

// The caller's workspace and user; either may be zero (empty or "0"). It is never written to JSON.
struct ExecutionContext {
  types::ID WorkspaceID;
  types::ID UserID;
};

}  // namespace corvantis::types
