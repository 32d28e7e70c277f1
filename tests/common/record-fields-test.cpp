/*
 * Wraps values of many C++ types in a ValueRef and reads them back through its accessors. An
 * optional or a shared pointer is one layer that Resolved looks through, and a wrong accessor or
 * index gives an empty, zero or absent value instead of stopping the program.
 */
#include "common/record-fields.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "types/enums.hpp"
#include "types/id.hpp"

namespace corvantis::common {
namespace {

TEST(ValueRef, ViewsEveryKind) {
  const char chars[] = "abc";
  const char* pointer = "ptr";
  const char* null_pointer = nullptr;
  const types::ID id("0");
  const types::HTTPRequestMethod method = types::HTTPRequestMethod::POST;
  const double huge = 1e300;
  const double tiny = -1e300;
  const std::uint64_t max_uint = std::numeric_limits<std::uint64_t>::max();
  const std::optional<std::shared_ptr<int>> nested = std::make_shared<int>(5);
  const std::optional<std::shared_ptr<int>> inner_null = std::shared_ptr<int>();
  const std::vector<std::string> texts{"x", "y"};

  EXPECT_EQ(ValueRef(chars).Text(), "abc");
  EXPECT_EQ(ValueRef(pointer).Text(), "ptr");
  // A null character pointer is still a text, the empty one; a bare nullptr, at the end of this
  // test, is absent.
  EXPECT_EQ(ValueRef(null_pointer).Text(), "");
  EXPECT_EQ(ValueRef(null_pointer).kind(), ValueRef::Kind::kText);
  EXPECT_EQ(ValueRef(id).Text(), "0");  // the raw form
  EXPECT_EQ(ValueRef(method).Text(), "POST");
  // Out-of-range conversions clamp: 1e300 is above the signed range and gives its maximum, -1e300
  // is below zero and gives 0.
  EXPECT_EQ(ValueRef(huge).Int(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(ValueRef(tiny).Uint(), 0u);
  EXPECT_EQ(ValueRef(max_uint).Float(), static_cast<double>(max_uint));
  EXPECT_EQ(ValueRef(nested).Resolved().Int(), 5);
  EXPECT_FALSE(ValueRef(nested).IsNull());
  EXPECT_FALSE(ValueRef(inner_null).IsNull());  // the outer reference is present
  EXPECT_TRUE(ValueRef(inner_null).Resolved().IsAbsent());
  EXPECT_EQ(ValueRef(texts).Size(), 2u);
  EXPECT_EQ(ValueRef(texts).At(1).Text(), "y");
  // Index 2 is one past the last of the two texts.
  EXPECT_TRUE(ValueRef(texts).At(2).IsAbsent());
  // Accessors of another kind give the zero value.
  EXPECT_EQ(ValueRef(texts).Text(), "");
  EXPECT_EQ(ValueRef(chars).Size(), 0u);
  EXPECT_FALSE(ValueRef(chars).Bool());
  EXPECT_TRUE(ValueRef(chars).Target().IsAbsent());
  EXPECT_EQ(ValueRef().KindName(), "no value");
  EXPECT_EQ(ValueRef(nullptr).kind(), ValueRef::Kind::kAbsent);
  EXPECT_EQ(ValueRef(std::nullopt).kind(), ValueRef::Kind::kAbsent);
}

}  // namespace
}  // namespace corvantis::common
