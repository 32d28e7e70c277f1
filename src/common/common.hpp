// Small helpers every component shares: JSON text with indentation, optional values, random numbers
// and texts, and a few fixed vocabularies. The helpers that take model types (identifier lists,
// enumeration normalisers, access-control strings) are in common/model/model.hpp.
//
// The random functions draw from one process-wide generator, seeded once from the system's
// random device; tests reseed it through `SeedRandomForTesting`.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.hpp"
#include "common/json-writer.hpp"
#include "common/result.hpp"

namespace corvantis::common {

// The JSON text of `value`, indented by two spaces, with <, > and & left unescaped (U+2028 and
// U+2029 are still escaped) and no line break at the end; or the writer's failure.
template <class T>
Result<std::string> MarshalIndent(const T& value) {
  Result<std::string> text = ToJson(value, JsonWriterOptions{2, false});
  if (!text) return text;
  std::string out = std::move(text).value();
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The present value, or the zero value of its type when absent.
std::string ToString(const std::optional<std::string>& value);
int ToInt(const std::optional<int>& value);
std::int64_t ToInt64(const std::optional<std::int64_t>& value);
double ToFloat64(const std::optional<double>& value);
bool ToBoolean(const std::optional<bool>& value);
// A present optional holding `value`.
std::optional<int> ToIntPointer(int value);
std::optional<std::int64_t> ToInt64Pointer(std::int64_t value);

// An integer drawn uniformly from `min` to `max`, both included (`min` when `max` is below it).
std::int64_t RandomNumber(std::int64_t min, std::int64_t max);
// Like `RandomNumber`, but never a number this function already gave for the same bounds in this
// process: it redraws. When every number of the range has been given it fails with
// "no unused random number is left between %d and %d".
Result<std::int64_t> UniqueRandomNumber(std::int64_t min, std::int64_t max);
// One uniformly distributed 64-bit word from the process-wide generator; every random value of
// the process (identifiers, template values) comes from this one generator.
std::uint64_t RandomWord();
// `length` characters drawn from the pool a-z, 1-9, 0; empty for a length of 0 or less.
std::string RandomString(long long length);
// Tests only: reseeds the process-wide generator and forgets the numbers `UniqueRandomNumber` gave.
void SeedRandomForTesting(std::uint64_t seed);

// The kinds of random token of the placeholder language.
inline constexpr std::string_view RandomTokenString = "String";
inline constexpr std::string_view RandomTokenNumber = "Number";
inline constexpr std::string_view RandomTokenEmail = "Email";
inline constexpr std::array<std::string_view, 3> AllRandomTokens{RandomTokenString, RandomTokenNumber,
                                                                 RandomTokenEmail};
inline constexpr std::array<std::string_view, 4> AllHTTPRequestSegments{"request-headers", "request-body",
                                                                        "response-headers", "response-body"};
inline constexpr std::array<std::string_view, 3> AllMissingValueActs{"test-fails", "use-default-value", "use-null"};

// Schedule intervals ("<interval>:<unit>") to EventBridge rate expressions.
using IntervalToCrontab = std::map<std::string, std::string>;
// The ten intervals an automation may run at.
const IntervalToCrontab& IntervalToCron();

}  // namespace corvantis::common
