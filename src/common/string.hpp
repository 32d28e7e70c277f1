// Tests and clean-ups of texts and text lists shared by every component.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/unicode.hpp"

namespace corvantis::common {

// `text` without blanks (the space character only; tabs and line breaks stay) at both ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace corvantis::common
