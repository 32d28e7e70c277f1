// The PostgreSQL client library under the driver. Where the driver is linked from its archive (the
// Release converter), libpq is not linked: it is opened when the first connection is made, so a
// run that never connects never loads it, nor the libraries it brings (Kerberos, LDAP, TLS, SASL,
// ...). Where the driver is a shared library, it loads libpq itself and this always succeeds.
#pragma once

#include "common/failure.hpp"

namespace corvantis::platform::pg {

// Makes the client library usable: opens it on the first call, once for the process. A failure,
// the same on every call, when it or one of its functions is missing. Called before every
// connection is opened, so that no call reaches the driver without the library.
common::Failure LoadClientLibrary();

}  // namespace corvantis::platform::pg
