#include "common/release.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace corvantis::common {
namespace {

// A value that notes the thread it is freed on.
std::shared_ptr<const void> Watched(std::thread::id& freed_on) {
  return std::shared_ptr<int>(new int(7), [&freed_on](int* value) {
    freed_on = std::this_thread::get_id();
    delete value;
  });
}

TEST(ReleaseAside, TheLastOwnerIsFreedOnAnotherThreadBeforeItEnds) {
  std::thread::id freed_on;
  std::weak_ptr<const void> watch;
  {
    auto value = Watched(freed_on);
    watch = value;
    const ReleaseAside aside(std::move(value));
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_NE(freed_on, std::thread::id());
  EXPECT_NE(freed_on, std::this_thread::get_id());
}

TEST(ReleaseAside, AValueWithAnotherOwnerStays) {
  std::thread::id freed_on;
  auto value = Watched(freed_on);
  { const ReleaseAside aside(value); }
  EXPECT_EQ(freed_on, std::thread::id());
  EXPECT_EQ(*static_cast<const int*>(value.get()), 7);
  value.reset();
  EXPECT_EQ(freed_on, std::this_thread::get_id());
}

TEST(ReleaseAside, NothingToRelease) { const ReleaseAside aside(nullptr); }

}  // namespace
}  // namespace corvantis::common
