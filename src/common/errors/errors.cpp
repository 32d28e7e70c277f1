// The placeholder language's marker `ErrNilPointer`.

#include "common/errors/errors.hpp"

namespace corvantis::common::errors {

const Failure ErrNilPointer = Failure::New("ERR_NIL_POINTER");

}  // namespace corvantis::common::errors
