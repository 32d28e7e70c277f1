#include "common/helper-thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <memory>
#include <thread>

#include "common/release.hpp"
#include "common/slug.hpp"
#include "support/no-threads.hpp"

namespace corvantis::common {
namespace {

constexpr int kStops[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

sigset_t CurrentMask() {
  sigset_t mask;
  ::sigemptyset(&mask);
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

bool BlockedHere(int signo) {
  const sigset_t mask = CurrentMask();
  return ::sigismember(&mask, signo) == 1;
}

// The helper takes none of the signals a process is told to stop by, and the starter keeps its
// own mask: a stop signal sent to the process goes to a thread of the program's own.
TEST(StartHelperThread, TheStopSignalsAreBlockedOnTheHelperAlone) {
  for (const int signo : kStops) ASSERT_FALSE(BlockedHere(signo)) << signo;
  sigset_t on_helper;
  std::thread::id ran_on;
  std::thread helper = StartHelperThread([&] {
    on_helper = CurrentMask();
    ran_on = std::this_thread::get_id();
  });
  ASSERT_TRUE(helper.joinable());
  helper.join();
  EXPECT_NE(ran_on, std::this_thread::get_id());
  for (const int signo : kStops) {
    EXPECT_EQ(::sigismember(&on_helper, signo), 1) << signo;
    EXPECT_FALSE(BlockedHere(signo)) << signo;
  }
}

// With no thread to spare, nothing is thrown: the thread is not joinable, the body never runs,
// and what it held is let go of before the start returns.
TEST(StartHelperThread, NoThreadToSpareIsAThreadThatIsNotJoinable) {
  const testing::NoThreadToSpare limit;
  auto held = std::make_shared<int>(1);
  const std::weak_ptr<int> watch = held;
  bool ran = false;
  std::thread helper = StartHelperThread([&ran, held = std::move(held)] { ran = *held == 1; });
  EXPECT_FALSE(helper.joinable());
  EXPECT_FALSE(ran);
  EXPECT_TRUE(watch.expired());
  for (const int signo : kStops) EXPECT_FALSE(BlockedHere(signo)) << signo;
}

// The users' own roads without a thread: a value to release goes here and now, and the slugs of
// a document outside ASCII are made all the same.
TEST(StartHelperThread, ItsUsersGoOnWithoutAThread) {
  const testing::NoThreadToSpare limit;
  auto value = std::make_shared<int>(7);
  const std::weak_ptr<int> watch = value;
  {
    const ReleaseAside aside(std::move(value));
    EXPECT_TRUE(watch.expired());
  }
  const std::string document = "{\"name\":\"Crème brûlée\"}";
  const TransliterationWarmUp warm_up(document);
  EXPECT_EQ(Slug("Crème brûlée"), "creme-brulee");
}

}  // namespace
}  // namespace corvantis::common
