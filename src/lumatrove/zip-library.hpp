// libzip under the archive reader. The Release converter does not link it: it is opened when the
// first archive is read, so a run that converts a plain file never loads it, nor the libraries it
// brings (libcrypto, libbz2, libz). Where it is linked (test and sanitizer builds), this always
// succeeds.
#pragma once

#include "common/failure.hpp"

namespace corvantis::lumatrove {

// Makes libzip usable: opens it on the first call, once for the process. A failure, the same on
// every call, when it or one of its functions is missing. Called before an archive is opened, so
// that no call reaches the reader's zip functions without the library.
common::Failure LoadZipLibrary();

}  // namespace corvantis::lumatrove
