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

// One uniformly distributed 64-bit word from the process-wide generator. Safe from any thread.
// This is the one place to repoint when the whole process shares a single generator.
std::uint64_t ProcessWideWord();

// A new, independent generator seeded from std::random_device mixed with the current time in
// nanoseconds. Draws of `Random` do not make one: they use the process-wide generator.
Generator NewRandom();

}  // namespace corvantis::randoms
