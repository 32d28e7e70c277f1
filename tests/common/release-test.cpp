#include "common/release.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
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

// Which views free the offered text: only one that lies within it, on the thread it was offered on.
TEST(DropText, FreesTheOfferedTextOnlyForAViewWithinIt) {
  const std::string original(4096, 'y');
  struct Case {
    const char* name;
    std::size_t from, count;  // the view, as a part of the offered text; npos: another text
    bool dropped;
  };
  const Case cases[] = {
      {"the whole text", 0, std::string::npos, true},
      {"a view behind a prefix", 3, 100, true},
      {"another text", std::string::npos, 0, false},
      {"an empty view", 0, 0, false},
  };
  for (const Case& c : cases) {
    std::string text = original;
    const std::string other = original;
    const DroppableText offered(text);
    const std::string_view view = c.from == std::string::npos ? std::string_view(other)
                                                              : std::string_view(text).substr(c.from, c.count);
    EXPECT_EQ(DropText(view), c.dropped) << c.name;
    EXPECT_EQ(text.empty(), c.dropped) << c.name;
    EXPECT_EQ(text.capacity() < original.size(), c.dropped) << c.name;
  }
}

TEST(DropText, KeepsATextNotOfferedOrOfferedOnAnotherThread) {
  std::string text(4096, 'n');
  EXPECT_FALSE(DropText(text));
  const DroppableText offered(text);
  bool dropped = true;
  std::thread([&] { dropped = DropText(text); }).join();
  EXPECT_FALSE(dropped);
  EXPECT_EQ(text.size(), 4096u);
}

TEST(DropText, AnInnerOfferEndsBackAtTheOuterOne) {
  std::string outer(4096, 'o');
  std::string inner(4096, 'i');
  const DroppableText outer_offered(outer);
  { const DroppableText inner_offered(inner); EXPECT_FALSE(DropText(outer)); }
  EXPECT_TRUE(DropText(outer));
  EXPECT_TRUE(outer.empty());
  EXPECT_EQ(inner.size(), 4096u);
}

}  // namespace
}  // namespace corvantis::common
