// Random identifiers in the UUID version 4 form, from a source that callers can replace, so that
// code which must cope with a failing random source can be tested.
#pragma once

#include <functional>
#include <string>

#include "common/result.hpp"

namespace corvantis::common {

// A source of UUID texts: the canonical text of a new version 4 UUID, or the failure of the
// source.
using UUIDSource = std::function<Result<std::string>()>;

// A new random version 4 UUID from libuuid, in canonical text: 36 characters, lower-case
// hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by "-". Fails when the generated
// value is not a version 4 UUID (libuuid gave no random bits).
Result<std::string> NewUUIDv4();

}  // namespace corvantis::common
