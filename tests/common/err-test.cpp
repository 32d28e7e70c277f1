/*
 * Checks Err, a shared, chainable collection of failures with a level and metadata. E and Wrap add
 * elements, the builders add a marker together with its details, and most calls return the same
 * object so that they can be chained. Text joins the elements with CRLF, Meta prints the key
 * lines, and String puts both together. Is searches nested and wrapped failures, while Errors
 * gives a flat view of them.
 */
#include "common/err.hpp"

#include <gtest/gtest.h>

#include "types/id.hpp"

namespace corvantis::common {
namespace {

constexpr char kULID[] = "01ARZ3NDEKTSV4RRFFQ69G5FAV";  // shown as it is, whatever the scrambler

TEST(Err, EmptyHoldsNothing) {
  const auto err = E();
  EXPECT_EQ(err->Text(), "");
  EXPECT_TRUE(err->Errors().IsAbsent());
  EXPECT_EQ(err->Level(), "ERROR");
  EXPECT_EQ(err->Meta(), "");
  EXPECT_EQ(err->String(), "");
  // Looking for an absent failure never matches, not even in an Err that holds nothing.
  EXPECT_FALSE(err->Is(Failure()));
  EXPECT_FALSE(IsExposedError(err));
  // An absent failure is skipped.
  EXPECT_TRUE(E(Failure())->Elements().empty());
  EXPECT_TRUE(E(Errors())->Elements().empty());
  EXPECT_TRUE(E(Error::Ref())->Elements().empty());
}

// A plain list is dissolved into its elements, but an Err given to E stays one element, so its own
// grouping is kept. Only the view from Errors looks inside it.
TEST(Err, ListContributesItsElementsAndANestedErrStaysWhole) {
  const auto a = NewInternalError("a");
  const auto b = NewError("b");
  const auto from_list = E(Errors({a, b}));
  ASSERT_EQ(from_list->Elements().size(), 2u);
  EXPECT_EQ(from_list->Elements()[0].As<Error>(), a);
  EXPECT_EQ(from_list->Elements()[1].As<Error>(), b);
  // The list is flattened even when it arrives as a plain failure value.
  EXPECT_EQ(E()->Wrap(Errors({a, b}).E())->Elements().size(), 2u);

  // The outer Err holds two elements, the inner one and b, yet the view has three: a, the inner
  // message and b. The message becomes an error of its own there and so gains the
  // INTERNAL_SERVER_ERROR prefix that the outer text doesn't show for it.
  const auto inner = E(a)->Message("inner detail");
  const auto outer = E(inner, b);
  ASSERT_EQ(outer->Elements().size(), 2u);
  EXPECT_EQ(outer->Elements()[0].As<Err>(), inner);
  // The inner elements appear in the outer view ...
  const Errors view = outer->Errors();
  ASSERT_EQ(view.size(), 3u);
  EXPECT_EQ(view[0], a);
  EXPECT_EQ(view[1]->Text(), "INTERNAL_SERVER_ERROR: inner detail");
  EXPECT_EQ(view[2], b);
  // Only a, made by NewInternalError, is exposed; b and the plain message aren't.
  EXPECT_EQ(view.Exposed().size(), 1u);
  // ... while the inner text is one line group of the outer text.
  EXPECT_EQ(outer->Text(), "INTERNAL_SERVER_ERROR: a\r\ninner detail\r\nINTERNAL_SERVER_ERROR: b");
  EXPECT_TRUE(outer->Is(a->E()));
}

// The builder adds two elements, the marker for Is and a readable message, which is why the text
// has two lines.
TEST(Err, NilPointer) {
  const auto err = E()->NilPointer("input");
  EXPECT_TRUE(err->Is(ErrNilPointer));
  EXPECT_TRUE(Failure(err).Is(ErrNilPointer));
  EXPECT_EQ(err->Text(), "ErrNilPointer\r\nunexpected `nil` pointer was provided for input");
  EXPECT_FALSE(err->Is(ErrPostgres));
  // Found in a nested Err and through a wrapping failure as well.
  EXPECT_TRUE(E(Errorf("saving: %w", Failure(E(err))))->Is(ErrNilPointer));
}

TEST(Err, MarkersPrintTheirNames) {
  const Failure kMarkers[] = {ErrUnexpectedError,
                              ErrNilPointer,
                              ErrInvalidInterpolatedString,
                              ErrPostgres,
                              ErrXValidator,
                              ErrXValidatorValidateStruct,
                              ErrXValidatorValidateSlice,
                              ErrXValidatorValidateValue,
                              ErrXValidatorFieldErrorCastFailure};
  const char* kNames[] = {"ErrUnexpectedError",          "ErrNilPointer",
                          "ErrInvalidInterpolatedString", "ErrPostgres",
                          "ErrXValidator",                "ErrXValidatorValidateStruct",
                          "ErrXValidatorValidateSlice",   "ErrXValidatorValidateValue",
                          "ErrXValidatorFieldErrorCastFailure"};
  // The two arrays are paired by index, so a new marker needs its name at the same position.
  for (std::size_t idx = 0; idx < std::size(kMarkers); ++idx) {
    EXPECT_EQ(kMarkers[idx].Text(), kNames[idx]);
    // Recognised by identity, not by text.
    EXPECT_FALSE(E(Failure::New(kNames[idx]))->Is(kMarkers[idx])) << kNames[idx];
  }
}

TEST(Err, Builders) {
  struct Case {
    Err::Ref err;
    std::string text;
    // What Is must find in the built Err; an absent one skips that check.
    Failure marker;
  };
  // The Postgres case searches for this cause instead of the marker, showing that the original
  // failure stays recognisable beside ErrPostgres.
  const Failure db = Failure::New("connection refused");
  const Case kCases[] = {
      {E()->InvalidInterpolatedString("{{x", Failure::New("unclosed")),
       "ErrInvalidInterpolatedString\r\n`{{x` is not a valid `InterpolatedString`\r\nunclosed", ErrInvalidInterpolatedString},
      {E()->InvalidInterpolatedString("{{x"), "ErrInvalidInterpolatedString\r\n`{{x` is not a valid `InterpolatedString`",
       ErrInvalidInterpolatedString},
      {E()->Postgres(db), "ErrPostgres\r\nconnection refused", db},
      {E()->Postgres(Failure()), "ErrPostgres", ErrPostgres},
      {E()->UnexpectedError(db, Errors({NewError("x")})), "ErrUnexpectedError\r\nconnection refused\r\nINTERNAL_SERVER_ERROR: x",
       ErrUnexpectedError},
      // The message is taken as it is, percent signs included.
      {E()->Message("100%s sure"), "100%s sure", Failure()},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.err->Text(), c.text);
    if (c.marker) {
      EXPECT_TRUE(c.err->Is(c.marker)) << c.text;
    }
  }
  // This builder also changes the level, which otherwise starts as ERROR.
  EXPECT_EQ(E()->UnexpectedError()->Level(), "UNEXPECTED_ERROR");
}

// The error type is a prefix in the text only; message() returns the cause alone. "50%d" would be
// damaged if the cause were used as a format string.
TEST(Err, AsValidationErrorIsExposedWithTheCauseTextUnchanged) {
  const auto err = E(ErrXValidator, ErrXValidatorValidateStruct)
                       ->AsValidationError(ErrorTypeValidationInvalidInput, Failure::New("Name: 50%d off"));
  EXPECT_EQ(err->Text(), "ErrXValidator\r\nErrXValidatorValidateStruct\r\nVALIDATION_INVALID_INPUT: Name: 50%d off");
  const Errors exposed = err->Errors().Exposed();
  // The flat view has three errors, the two markers and the validation error, but only the last
  // may be shown to a user.
  ASSERT_EQ(exposed.size(), 1u);
  EXPECT_EQ(exposed[0]->message(), "Name: 50%d off");
  EXPECT_EQ(exposed[0]->scope(), "VALIDATION");
  EXPECT_EQ(exposed[0]->level(), "INFO");
  EXPECT_EQ(err->Errors().size(), 3u);
  // An absent cause adds nothing.
  EXPECT_TRUE(E()->AsValidationError(ErrorTypeValidationInvalidInput, Failure())->Elements().empty());
}

TEST(Err, LevelsLastWriteWins) {
  const auto err = E();
  // The setter returns the same object, not a changed copy.
  EXPECT_EQ(err->Info(), err);
  EXPECT_EQ(err->Level(), ErrLevelInfo);
  EXPECT_EQ(err->Warning()->Level(), "WARNING");
  EXPECT_EQ(err->Unexpected()->Level(), "UNEXPECTED_ERROR");
}

// Own entries come first, sorted by key whatever the order of the calls, and nested ones follow.
// STEP_ID therefore stands after WORKSPACE_ID, although it would sort before it within one Err.
TEST(Err, MetaLinesInKeyOrderThenNestedMeta) {
  const types::ID id(kULID);
  const auto inner = E()->StepID(id);
  const auto err = E(inner, E())
                       ->WorkspaceID(id)
                       ->SetMetadata("COUNT", 3)
                       ->ScenarioID(types::ID("x"))
                       ->ScenarioID(id)  // replaces the earlier value
                       ->SetMetadata(ErrMetaStep, "a%sb");
  EXPECT_EQ(err->Meta(),
            "`COUNT`: `3`\r\n"
            "`SCENARIO_ID`: `01ARZ3NDEKTSV4RRFFQ69G5FAV`\r\n"
            "`STEP`: `a%sb`\r\n"
            "`WORKSPACE_ID`: `01ARZ3NDEKTSV4RRFFQ69G5FAV`\r\n"
            "`STEP_ID`: `01ARZ3NDEKTSV4RRFFQ69G5FAV`\r\n");  // the second nested Err adds an empty line
  // A short id is compared through String(), since its printed form need not be the text it was
  // made from.
  EXPECT_EQ(E()->WorkspaceID(types::ID("7"))->Meta(), "`WORKSPACE_ID`: `" + types::ID("7").String() + "`");
}

// The line break between text and metadata appears only when both exist, so neither part alone
// leaves an empty line.
TEST(Err, StringJoinsTextAndMetaWhenPresent) {
  const types::ID id(kULID);
  EXPECT_EQ(E()->Message("m")->String(), "m");
  EXPECT_EQ(E()->StepID(id)->String(), "`STEP_ID`: `01ARZ3NDEKTSV4RRFFQ69G5FAV`");
  EXPECT_EQ(E()->Message("m")->StepID(id)->String(), "m\r\n`STEP_ID`: `01ARZ3NDEKTSV4RRFFQ69G5FAV`");
}

// The Err itself doesn't count as exposed even when both its elements do; callers have to go
// through Errors().Exposed() to reach them.
TEST(Err, IsExposedErrorIsFalseForAnErrOfExposedErrors) {
  const auto err = E(NewInternalError("a"), ERR_INTERNAL);
  EXPECT_FALSE(IsExposedError(err));
  EXPECT_EQ(err->Errors().Exposed().size(), 2u);
}

TEST(Err, NeverHoldsItself) {
  const auto err = E()->Message("m");
  // Wrapping itself directly is ignored.
  err->Wrap(err);
  const auto outer = E(err);
  // Both arguments lead back to err, one through outer and one through a %w wrap as well, and both
  // are dropped. Keeping either would close a cycle, and walking the elements for Text would never
  // end.
  err->Wrap(outer, Errorf("via: %w", Failure(outer)));
  // Just the message "m" is left.
  EXPECT_EQ(err->Elements().size(), 1u);
  EXPECT_EQ(err->Text(), "m");
  EXPECT_EQ(outer->String(), "m");
}

}  // namespace
}  // namespace corvantis::common
