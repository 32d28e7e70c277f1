// ULIDs: 128-bit identifiers written as 26 characters of Crockford's base 32 (0-9 and A-Z without
// I, L, O and U), a 48-bit time in milliseconds since 1970 followed by 80 random bits, so that
// identifiers made later sort after earlier ones (within a millisecond they are not ordered).
//
//   common::UlidGenerator ids(clock, common::SystemUlidEntropy);
//   std::string id = ids.New();  // "01HZX3J5Q4W9V8R2T6M0N7K1BC"
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/clock.hpp"

namespace corvantis::common {

// The 80 random bits of one ULID, most significant byte first.
using UlidRandom = std::array<std::uint8_t, 10>;
// Where a generator draws its random bits; called once per identifier.
using UlidEntropy = std::function<UlidRandom()>;

// 80 unpredictable bits from the kernel's generator (getrandom); safe to call
// from several threads.
UlidRandom SystemUlidEntropy();

// Makes ULIDs from a clock and a source of random bits, both held by reference or value as given.
class UlidGenerator {
 public:
  // `clock` must outlive the generator.
  UlidGenerator(const XClock& clock, UlidEntropy entropy);

  // A new ULID: the clock's instant in milliseconds since 1970 (0 before 1970, 2^48 - 1 past the
  // year 10889), then the entropy's bits.
  std::string New() const;

 private:
  const XClock& clock_;
  UlidEntropy entropy_;
};

// The 26-character text of `milliseconds` (only its low 48 bits are used) and `random`.
std::string EncodeUlid(std::uint64_t milliseconds, const UlidRandom& random);

// The process-wide generator on the system clock and `SystemUlidEntropy`.
const UlidGenerator& SystemUlidGenerator();

// A ULID from `SystemUlidGenerator`.
std::string NewUlid();

}  // namespace corvantis::common
