// `NewUUIDv4`: libuuid's random UUID, checked to be version 4 and written in lower case.

#include "common/uuid.hpp"

#include <uuid/uuid.h>

namespace corvantis::common {

Result<std::string> NewUUIDv4() {
  uuid_t value;
  uuid_generate_random(value);
  // Version in the high nibble of byte 6, variant 10xx in the top bits of byte 8.
  if ((value[6] >> 4) != 4 || (value[8] & 0xC0) != 0x80) {
    return Failure::New("the random source gave no version 4 UUID");
  }
  char text[37];
  uuid_unparse_lower(value, text);
  return std::string(text, 36);
}

}  // namespace corvantis::common
