// Sample records shared by several test files.
#pragma once

#include "types/authentication.hpp"

namespace corvantis::testing {

// A BASIC_AUTH authentication with every block filled with valid values of its own (no two
// blocks share a value), so that each key name shows once with a value that tells blocks apart.
types::Authentication FilledAuthentication();

}  // namespace corvantis::testing
