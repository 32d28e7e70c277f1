#include "common/thread-placement.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace corvantis::common {
namespace {

// The processors the calling thread may run on.
cpu_set_t Allowed() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  EXPECT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  return allowed;
}

// What a helper started from the calling thread may run on, and where it ran.
struct Seen {
  cpu_set_t allowed;
  int ran_on = -1;
};
Seen FromAHelper() {
  Seen seen{};
  std::thread helper = StartOffThisProcessor([&seen] {
    seen.allowed = Allowed();
    seen.ran_on = sched_getcpu();
  });
  helper.join();
  return seen;
}

// The helper may run anywhere the caller may but on the caller's processor; a caller bound to one
// processor gives its helper that one, rather than none.
TEST(ThreadPlacement, AHelperKeepsOffItsStartersProcessorWhereThereIsAnother) {
  const cpu_set_t all = Allowed();
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor only";
  std::thread caller([&all] {
    const Seen seen = FromAHelper();
    EXPECT_EQ(CPU_COUNT(&seen.allowed), CPU_COUNT(&all) - 1);
    ASSERT_GE(seen.ran_on, 0);
    EXPECT_TRUE(CPU_ISSET(seen.ran_on, &seen.allowed));

    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    const Seen bound = FromAHelper();
    EXPECT_EQ(CPU_COUNT(&bound.allowed), 1);
    EXPECT_TRUE(CPU_ISSET(first, &bound.allowed));
    EXPECT_EQ(bound.ran_on, first);
  });
  caller.join();
}

}  // namespace
}  // namespace corvantis::common
