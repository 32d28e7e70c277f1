/*
 * Pins that the no-rows failure is recognised by identity, also through nested wrapping, and that
 * DB() gives null here.
 */
#include "db/db.hpp"

#include <gtest/gtest.h>

namespace corvantis::db {
namespace {

TEST(NoRows, RecognisedItselfAndWrapped) {
  EXPECT_EQ(ErrNoRows().Text(), "no rows in result set");
  EXPECT_TRUE(IsErrNoRows(ErrNoRows()));
  EXPECT_TRUE(IsErrNoRows(common::Errorf("loading folder: %w", ErrNoRows())));
  EXPECT_TRUE(IsErrNoRows(common::Errorf("outer: %w", common::Errorf("inner: %w", ErrNoRows()))));
  // Only the failure itself counts, not its text.
  EXPECT_FALSE(IsErrNoRows(common::Failure::New("no rows in result set")));
  // An empty failure stands for success, so it must not match.
  EXPECT_FALSE(IsErrNoRows(common::Failure()));
}

TEST(Handle, EmptyInThisProgram) { EXPECT_EQ(DB(), nullptr); }

}  // namespace
}  // namespace corvantis::db
