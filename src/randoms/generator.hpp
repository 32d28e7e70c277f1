// The pseudo-random generator behind template random values.
//
// Draws come from one process-wide generator, seeded once and unpredictably on first use, so that
// draws made close together (within one tick of any clock) still differ. Tests hand a seeded
// `Generator` of their own to `Random` instead.
#pragma once

#include <cstdint>
#include <random>

namespace corvantis::randoms {

using Generator = std::mt19937_64;

// One uniformly distributed 64-bit word from the process-wide generator (`common::RandomWord`).
// Safe from any thread.
std::uint64_t ProcessWideWord();

// A new, independent generator seeded from std::random_device mixed with the current time in
// nanoseconds. Draws of `Random` do not make one: they use the process-wide generator.
Generator NewRandom();

}  // namespace corvantis::randoms
