#include "common/release.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "common/slug.hpp"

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

// A drop frees the owner's whole text, a prefix left out of the view or not; a kept text stays.
TEST(DroppableText, ADropFreesTheOwnersTextUnlessItIsKept) {
  const std::string original(4096, 'y');
  struct Case {
    const char* name;
    std::size_t prefix;  // bytes left out of the view before the drop
    bool kept;
  };
  const Case cases[] = {
      {"the whole text", 0, false},
      {"the text behind a prefix", 3, false},
      {"a prefix longer than the text", 5000, false},
      {"a kept text", 0, true},
  };
  for (const Case& c : cases) {
    std::string owner = original;
    DroppableText text = c.kept ? DroppableText::Kept(owner) : DroppableText(owner);
    text.RemovePrefix(c.prefix);
    EXPECT_EQ(text.View(), std::string_view(owner).substr(std::min(c.prefix, owner.size()))) << c.name;
    EXPECT_EQ(text.Drop(), !c.kept) << c.name;
    EXPECT_EQ(owner.empty(), !c.kept) << c.name;
    EXPECT_EQ(owner.capacity() < original.size(), !c.kept) << c.name;
    EXPECT_EQ(text.View().empty(), !c.kept) << c.name;
    EXPECT_FALSE(text.Drop()) << c.name << ": a second drop";
  }
}

// The warm-up reads the text on a thread of its own, from its first byte to the one name outside
// ASCII at its end; the text is dropped at once, while that thread still reads it, and the drop
// waits for it (under the sanitizers, a read of the freed text is reported and fails the test).
TEST(DroppableText, ADropWaitsForTheWarmUpStillReadingTheText) {
  std::string owner(std::size_t{64} << 20, 'a');
  owner += "\"Cr\u00e8me br\u00fbl\u00e9e\"";
  DroppableText text(owner);
  text.WarmUpTransliteration();
  EXPECT_TRUE(text.Drop());
  EXPECT_TRUE(owner.empty());
  // The transliteration it prepared serves the slugs that follow.
  EXPECT_EQ(Slug("Cr\u00e8me br\u00fbl\u00e9e"), "creme-brulee");
}

}  // namespace
}  // namespace corvantis::common
