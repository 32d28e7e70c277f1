/*
 * Checks that the marker errors::ErrNilPointer is a different failure from common's ErrNilPointer,
 * and that Errorf with %w keeps it findable through Is.
 */
#include "common/errors/errors.hpp"

#include <gtest/gtest.h>

#include "common/err.hpp"

namespace corvantis::common {
namespace {

TEST(ErrorsMarkers, NilPointerOfThePlaceholderLanguageIsItsOwn) {
  EXPECT_EQ(errors::ErrNilPointer.Text(), "ERR_NIL_POINTER");
  EXPECT_NE(errors::ErrNilPointer, ErrNilPointer);
  EXPECT_FALSE(E()->NilPointer("x")->Is(errors::ErrNilPointer));
  EXPECT_TRUE(Errorf("template: %w", errors::ErrNilPointer).Is(errors::ErrNilPointer));
}

}  // namespace
}  // namespace corvantis::common
