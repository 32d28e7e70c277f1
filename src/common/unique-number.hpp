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

// How many numbers `UniqueRandomNumber` (common/common.hpp) can still give for these bounds.
std::uint64_t UniqueRandomNumbersLeft(std::int64_t min, std::int64_t max);
// Counts every number from `min` to `max` as given to `UniqueRandomNumber`, as drawing each of
// them would have. Costs one step per number of the range.
void UseUpUniqueRandomNumbers(std::int64_t min, std::int64_t max);

// True when `count` more draws of `UniqueRandomNumberOrCount` for these bounds would all find an
// unused number. Otherwise false, and the range is used up and the shortfall counted, just as
// those draws would have done, so that work too large for its range is refused before any of it
// is built.
bool UniqueRandomRoomOrCount(std::int64_t min, std::int64_t max, std::uint64_t count);

}  // namespace corvantis::common
