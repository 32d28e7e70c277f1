// Golden-file comparison for written documents.
#pragma once

#include <string>

namespace corvantis::testing {

// Compares `got` byte for byte with the file `relative` below tests/fixtures/ and adds a test
// failure naming the first differing line, byte offset and both lines. With the environment
// variable CORVANTIS_UPDATE_GOLDEN=1 it writes `got` to the file instead (review the change like
// code).
void ExpectGolden(const std::string& got, const std::string& relative);

}  // namespace corvantis::testing
