#include "common/common.hpp"

#include <limits>
#include <mutex>
#include <random>
#include <unordered_set>
#include <utility>

#include "common/string.hpp"
#include "common/unique-number.hpp"

namespace corvantis::common {
namespace {

constexpr std::string_view kRandomPool = "abcdefghijklmnopqrstuvwxyz1234567890";
// Redraws before `UniqueRandomNumber` picks among the unused numbers directly, so that a nearly
// used-up range costs one scan instead of an unbounded series of draws.
constexpr int kUniqueRedraws = 64;

std::uint64_t UnpredictableSeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

struct Randomness {
  std::mutex mutex;
  std::mt19937_64 generator{UnpredictableSeed()};
  std::map<std::pair<std::int64_t, std::int64_t>, std::unordered_set<std::int64_t>> given;
};

Randomness& TheRandomness() {
  static Randomness randomness;
  return randomness;
}

std::int64_t Draw(std::mt19937_64& generator, std::int64_t min, std::int64_t max) {
  if (max <= min) return min;
  return std::uniform_int_distribution<std::int64_t>(min, max)(generator);
}

}  // namespace

std::string ToString(const std::optional<std::string>& value) { return value.value_or(std::string()); }
int ToInt(const std::optional<int>& value) { return value.value_or(0); }
std::int64_t ToInt64(const std::optional<std::int64_t>& value) { return value.value_or(0); }
double ToFloat64(const std::optional<double>& value) { return value.value_or(0.0); }
bool ToBoolean(const std::optional<bool>& value) { return value.value_or(false); }
std::optional<int> ToIntPointer(int value) { return value; }
std::optional<std::int64_t> ToInt64Pointer(std::int64_t value) { return value; }

std::int64_t RandomNumber(std::int64_t min, std::int64_t max) {
  Randomness& r = TheRandomness();
  std::lock_guard<std::mutex> lock(r.mutex);
  return Draw(r.generator, min, max);
}

Result<std::int64_t> UniqueRandomNumber(std::int64_t min, std::int64_t max) {
  if (max < min) max = min;
  Randomness& r = TheRandomness();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::unordered_set<std::int64_t>& given = r.given[{min, max}];
  // The number of values in the range minus one; unsigned, so the widest range does not overflow.
  const std::uint64_t span = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
  if (span < given.size()) return Errorf("no unused random number is left between %d and %d", min, max);
  for (int attempt = 0; attempt < kUniqueRedraws; ++attempt) {
    const std::int64_t drawn = Draw(r.generator, min, max);
    if (given.insert(drawn).second) return drawn;
  }
  // Most of the range is used: pick uniformly among the numbers still free.
  std::uint64_t pick = std::uniform_int_distribution<std::uint64_t>(0, span - given.size())(r.generator);
  for (std::int64_t candidate = min;; ++candidate) {
    if (given.count(candidate) != 0) continue;
    if (pick == 0) {
      given.insert(candidate);
      return candidate;
    }
    --pick;
  }
}

std::uint64_t UniqueRandomNumbersLeft(std::int64_t min, std::int64_t max) {
  if (max < min) max = min;
  Randomness& r = TheRandomness();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto found = r.given.find({min, max});
  const std::uint64_t given = found == r.given.end() ? 0 : found->second.size();
  const std::uint64_t span = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
  if (given > span) return 0;
  // One less than the numbers left; the widest range holds more than a 64-bit count can say.
  const std::uint64_t left = span - given;
  return left == std::numeric_limits<std::uint64_t>::max() ? left : left + 1;
}

void UseUpUniqueRandomNumbers(std::int64_t min, std::int64_t max) {
  if (max < min) max = min;
  Randomness& r = TheRandomness();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::unordered_set<std::int64_t>& given = r.given[{min, max}];
  for (std::int64_t candidate = min;; ++candidate) {
    given.insert(candidate);
    if (candidate == max) break;
  }
}

std::string RandomString(long long length) {
  std::string out;
  if (length <= 0) return out;
  out.reserve(static_cast<std::size_t>(length));
  for (long long i = 0; i < length; ++i) {
    out.push_back(kRandomPool[static_cast<std::size_t>(RandomNumber(0, 35))]);
  }
  return out;
}

std::uint64_t RandomWord() {
  Randomness& r = TheRandomness();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.generator();
}

void SeedRandomForTesting(std::uint64_t seed) {
  Randomness& r = TheRandomness();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.generator.seed(seed);
  r.given.clear();
}

const IntervalToCrontab& IntervalToCron() {
  static const IntervalToCrontab table{
      {"1:minute", "rate(1 minute)"}, {"5:minute", "rate(5 minutes)"}, {"10:minute", "rate(10 minutes)"},
      {"15:minute", "rate(15 minutes)"}, {"30:minute", "rate(30 minutes)"}, {"1:hour", "rate(1 hour)"},
      {"3:hour", "rate(3 hours)"}, {"6:hour", "rate(6 hours)"}, {"12:hour", "rate(12 hours)"},
      {"24:hour", "rate(24 hours)"},
  };
  return table;
}

}  // namespace corvantis::common
