// Unique random numbers that cannot fail: past a used-up range the shortfall is counted.

#include "common/unique-number.hpp"

#include <atomic>

#include "common/common.hpp"

namespace corvantis::common {
namespace {

// Created on first use, so code running during static initialisation elsewhere can already count.
std::atomic<std::uint64_t>& Overflows() {
  static std::atomic<std::uint64_t> overflows{0};
  return overflows;
}

}  // namespace

std::int64_t UniqueRandomNumberOrCount(std::int64_t min, std::int64_t max) {
  Result<std::int64_t> unique = UniqueRandomNumber(min, max);
  // Whatever the failure says, it is counted as one overflow and its text is dropped.
  if (unique) return *unique;
  Overflows().fetch_add(1, std::memory_order_relaxed);
  return RandomNumber(min, max);
}

std::uint64_t UniqueRandomOverflows() { return Overflows().load(std::memory_order_relaxed); }

bool UniqueRandomRoomOrCount(std::int64_t min, std::int64_t max, std::uint64_t count) {
  // Read before the range is used up, since the shortfall depends on it: with 5 left and a `count`
  // of 8, three overflows are added, as eight single draws would have done.
  const std::uint64_t left = UniqueRandomNumbersLeft(min, max);
  if (count <= left) return true;
  UseUpUniqueRandomNumbers(min, max);
  Overflows().fetch_add(count - left, std::memory_order_relaxed);
  return false;
}

}  // namespace corvantis::common
