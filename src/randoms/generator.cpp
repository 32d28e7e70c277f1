// The process-wide random word, and new generators seeded from the device and the clock.

#include "randoms/generator.hpp"

#include <chrono>

#include "common/common.hpp"

namespace corvantis::randoms {
namespace {

Generator SeededGenerator() {
  std::random_device device;
  const auto nanos = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  // Several device words, so the generator's state is not limited to one 32-bit seed.
  std::seed_seq seed{device(), device(), device(), device(), static_cast<std::uint32_t>(nanos),
                     static_cast<std::uint32_t>(nanos >> 32)};
  return Generator(seed);
}

}  // namespace

std::uint64_t ProcessWideWord() { return common::RandomWord(); }

Generator NewRandom() { return SeededGenerator(); }

}  // namespace corvantis::randoms
