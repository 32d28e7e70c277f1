// Optional-value defaults, the process-wide random numbers and texts, the interval-to-cron table.

#include "common/common.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <random>
#include <vector>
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

// The numbers given out of one range: an open-addressed table, as a long import draws one number
// per record and a node-based set spent more on its nodes than on the numbers.
class NumberSet {
 public:
  std::size_t size() const { return size_; }
  bool contains(std::int64_t number) const {
    if (number == kFree) return has_free_value_;
    if (slots_.empty()) return false;
    for (std::size_t at = Home(number);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == number) return true;
      if (slots_[at] == kFree) return false;
    }
  }
  // False when `number` was in already.
  bool insert(std::int64_t number) {
    if (number == kFree) {
      if (has_free_value_) return false;
      has_free_value_ = true;
      ++size_;
      return true;
    }
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    for (std::size_t at = Home(number);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == number) return false;
      if (slots_[at] == kFree) {
        slots_[at] = number;
        ++size_;
        return true;
      }
    }
  }

 private:
  // The value that marks a free slot; the number itself is kept aside.
  static constexpr std::int64_t kFree = std::numeric_limits<std::int64_t>::min();

  std::size_t Home(std::int64_t number) const {
    std::uint64_t mixed = static_cast<std::uint64_t>(number);
    mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9ULL;
    mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(mixed ^ (mixed >> 31)) & (slots_.size() - 1);
  }
  void Grow() {
    std::vector<std::int64_t> old(std::max<std::size_t>(16, slots_.size() * 2), kFree);
    old.swap(slots_);
    for (const std::int64_t number : old) {
      if (number == kFree) continue;
      std::size_t at = Home(number);
      while (slots_[at] != kFree) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = number;
    }
  }

  std::vector<std::int64_t> slots_;
  std::size_t size_ = 0;
  bool has_free_value_ = false;
};

struct Randomness {
  std::mutex mutex;
  std::mt19937_64 generator{UnpredictableSeed()};
  std::map<std::pair<std::int64_t, std::int64_t>, NumberSet> given;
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
  NumberSet& given = r.given[{min, max}];
  // The number of values in the range minus one; unsigned, so the widest range does not overflow.
  const std::uint64_t span = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
  if (span < given.size()) return Errorf("no unused random number is left between %d and %d", min, max);
  for (int attempt = 0; attempt < kUniqueRedraws; ++attempt) {
    const std::int64_t drawn = Draw(r.generator, min, max);
    if (given.insert(drawn)) return drawn;
  }
  // Most of the range is used: pick uniformly among the numbers still free.
  std::uint64_t pick = std::uniform_int_distribution<std::uint64_t>(0, span - given.size())(r.generator);
  for (std::int64_t candidate = min;; ++candidate) {
    if (given.contains(candidate)) continue;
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
  NumberSet& given = r.given[{min, max}];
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
