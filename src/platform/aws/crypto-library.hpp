// OpenSSL's libcrypto under the signer (digests and HMAC). The Release converter does not link
// it: it is opened when the first request is signed, so a run that signs nothing (a conversion)
// never loads it. Where it is linked (test and sanitizer builds), this always succeeds.
#pragma once

#include "common/failure.hpp"

namespace corvantis::platform::aws {

// Makes libcrypto usable: opens it on the first call, once for the process. A failure, the same on
// every call, when it or one of its functions is missing. Called before anything is signed or
// digested, so that no call reaches the signer's digests without the library.
common::Failure LoadCryptoLibrary();

}  // namespace corvantis::platform::aws
