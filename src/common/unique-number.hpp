// Unique random numbers for callers that cannot fail: when a range is used up they still get a
// number, and the shortfall is counted so that the work it spoiled can be rejected later.
#pragma once

#include <cstdint>

namespace corvantis::common {

// A number from `min` to `max` that `UniqueRandomNumber` has not given for these bounds in this
// process. Once every number of the range is given, a plain `RandomNumber` draw (so it may repeat
// one) and `UniqueRandomOverflows` goes up by one; never loops on a used-up range.
std::int64_t UniqueRandomNumberOrCount(std::int64_t min, std::int64_t max);

// How many draws of `UniqueRandomNumberOrCount` found their range used up since the process
// started. Only grows: a caller compares it before and after a piece of work to learn whether any
// identifier of that work may repeat.
std::uint64_t UniqueRandomOverflows();

}  // namespace corvantis::common
