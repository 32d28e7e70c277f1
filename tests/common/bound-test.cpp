/*
 * Checks that a failure can carry a bound, a second text apart from its message, which BoundOf
 * finds again through nested %w wraps. A failure without a bound gives an empty text.
 * InternalErrorKeepingBound hides the message behind the internal error but carries the bound
 * over.
 */
#include "common/bound.hpp"

#include <gtest/gtest.h>

#include "common/error.hpp"

namespace corvantis::common {
namespace {

TEST(BoundFailure, KeepsItsTextAndIsFoundThroughWrappingCauses) {
  const Failure bound = BoundFailure("invalid json: nesting deeper than 512 levels", "JSON nesting deeper than 512 levels");
  EXPECT_EQ(bound.Text(), "invalid json: nesting deeper than 512 levels");
  EXPECT_EQ(BoundOf(bound), "JSON nesting deeper than 512 levels");
  const Failure wrapped = Errorf("unable to parse file '%s': %w", "x.json", Errorf("reading: %w", bound));
  EXPECT_EQ(wrapped.Text(), "unable to parse file 'x.json': reading: invalid json: nesting deeper than 512 levels");
  EXPECT_EQ(BoundOf(wrapped), "JSON nesting deeper than 512 levels");
  // Text that only copies a bound's text carries no bound.
  EXPECT_EQ(BoundOf(Errorf("reading: %s", bound.Text())), "");
  // An absent failure is accepted and gives the same empty text as one without a bound.
  EXPECT_EQ(BoundOf(Failure()), "");
  EXPECT_EQ(BoundOf(Failure::New("plain")), "");
  EXPECT_EQ(ByteBound("an input file", 100, "INPUT_MAX_BYTES"), "an input file larger than 100 bytes (INPUT_MAX_BYTES)");
}

TEST(BoundFailure, TheInternalErrorKeepsABoundAndOtherwiseIsTheSharedOne) {
  const Failure plain = InternalErrorKeepingBound(Failure::New("a reader failure"));
  EXPECT_EQ(plain.As<Error>(), ERR_INTERNAL);

  // "walk" and "too deep" vanish from the text, which becomes that of ERR_INTERNAL; only "folders
  // too deep" survives, and one more wrap still leads to it.
  const Failure kept = InternalErrorKeepingBound(Errorf("walk: %w", BoundFailure("too deep", "folders too deep")));
  EXPECT_EQ(kept.Text(), ERR_INTERNAL->Text());
  EXPECT_TRUE(kept.Is(ERR_INTERNAL->E()));
  ASSERT_NE(kept.As<Error>(), nullptr);
  EXPECT_TRUE(IsExposedError(kept));
  EXPECT_EQ(kept.As<Error>()->scope(), ERR_INTERNAL->scope());
  EXPECT_EQ(kept.As<Error>()->level(), ERR_INTERNAL->level());
  EXPECT_EQ(BoundOf(Errorf("unable to parse file '%s': %w", "in.yaml", kept)), "folders too deep");
}

}  // namespace
}  // namespace corvantis::common
