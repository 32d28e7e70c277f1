// Markers of the placeholder language, kept apart from the general markers of `common`.
//
// Use these only in the placeholder language; every other component uses the markers of
// common/err.hpp.
#pragma once

#include "common/failure.hpp"

namespace corvantis::common::errors {

// Text "ERR_NIL_POINTER"; a different failure from `common::ErrNilPointer`. Made before `main`.
extern const Failure ErrNilPointer;

}  // namespace corvantis::common::errors
