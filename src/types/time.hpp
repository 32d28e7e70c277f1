// The model's time type under its model name. `Time` itself is a common utility (common/time.hpp)
// because the clock, which sits below the model, hands it out; records and their readers keep
// calling it `types::Time`.
#pragma once

#include "common/time.hpp"

namespace corvantis::types {

using common::CivilTime;
using common::ParseTime;
using common::Time;

}  // namespace corvantis::types
