// Standard base64 (RFC 4648, section 4): the alphabet A-Z a-z 0-9 + /, padded with "=".
#pragma once

#include <string>
#include <string_view>

namespace corvantis::common {

// The standard padded base64 text of `bytes`; the empty text for no bytes. Never fails.
std::string Base64Encode(std::string_view bytes);

}  // namespace corvantis::common
