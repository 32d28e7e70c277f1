/*
 * Builds Error objects with NewError or NewInternalError, changes them through chained setters,
 * and reads them back through getters, Text(), ToErrors and ToJson. An Error::Ref is a handle to a
 * shared object, so a setter changes what each holder of that object sees, and comparing two
 * handles compares identity, not content. The tests therefore check fields for value and handles
 * for sameness. ERR_INTERNAL is shared beyond a single test and is only read here.
 */
#include "common/error.hpp"

#include <gtest/gtest.h>

#include "common/err.hpp"
#include "common/json-writer.hpp"
#include "common/result.hpp"

namespace corvantis::common {
namespace {

TEST(Error, SharedInternalErrorIsExposed) {
  EXPECT_EQ(ERR_INTERNAL->Text(), "INTERNAL_SERVER_ERROR: an internal error occured");
  EXPECT_TRUE(IsExposedError(ERR_INTERNAL));
  EXPECT_EQ(ERR_INTERNAL->scope(), "INTERNAL");
  EXPECT_EQ(ERR_INTERNAL->level(), "ERROR");
  // An empty code also removes the parentheses from Text(), which is why the text above goes
  // straight from the type to the colon.
  EXPECT_EQ(ERR_INTERNAL->code(), "");
  // Every holder shares the one object.
  Failure held = ERR_INTERNAL;
  EXPECT_EQ(held.As<Error>(), ERR_INTERNAL);
  // Is() takes a failure, so the error is passed in its failure form from E(), which still counts
  // as the same error.
  EXPECT_TRUE(held.Is(ERR_INTERNAL->E()));
}

TEST(Error, NewErrorIsInternalNewInternalErrorIsExposed) {
  // The doubled percent sign prints as one, so "full" and 99 give "disk full at 99%".
  const auto internal = NewError("disk %s at %d%%", "full", 99);
  const auto exposed = NewInternalError("disk %s at %d%%", "full", 99);
  // The two constructors agree on scope, type, level and text. They differ in the exposed flag
  // alone, which the checks after the loop cover.
  for (const auto& e : {internal, exposed}) {
    EXPECT_EQ(e->scope(), ErrorScopeInternal);
    EXPECT_EQ(e->type(), ErrorTypeInternalServerError);
    EXPECT_EQ(e->level(), ErrorLevelError);
    EXPECT_EQ(e->message(), "disk full at 99%");
    EXPECT_EQ(e->Text(), "INTERNAL_SERVER_ERROR: disk full at 99%");
  }
  EXPECT_TRUE(internal->IsInternal());
  EXPECT_FALSE(internal->IsExposed());
  EXPECT_FALSE(IsExposedError(internal));
  EXPECT_TRUE(exposed->IsExposed());
  EXPECT_TRUE(IsExposedError(exposed));
}

TEST(Error, SettersChainOnTheSameObjectAndTheCodeShowsInTheText) {
  const auto e = NewError("unsupported file type '%s'. please provide a file with one of %s extensions", ".txt",
                          "[.json .yaml .xml]");
  // The handle is const but the object behind it is not, so the setters still work on e. Each one
  // returns the same handle, which is what lets the calls chain.
  const auto same = e->Scope(ErrorScopeValidation)->Type(ErrorTypeValidationInvalidInput)->Exposed();
  EXPECT_EQ(same, e);
  EXPECT_EQ(e->Text(),
            "VALIDATION_INVALID_INPUT: unsupported file type '.txt'. please provide a file with one of [.json .yaml "
            ".xml] extensions");
  EXPECT_TRUE(IsExposedError(e));
  // The code goes between the type and the colon, in parentheses. No second error is made, so e
  // itself now prints differently.
  e->Code("E42");
  EXPECT_EQ(e->Text(),
            "VALIDATION_INVALID_INPUT(E42): unsupported file type '.txt'. please provide a file with one of [.json "
            ".yaml .xml] extensions");
  // The last write wins; scope, level and flag never show in the text.
  e->Level(ErrorLevelInfo)->Internal()->Scope("ANYTHING")->Type("T")->Code("");
  // Setting the code back to empty takes the parentheses away again, leaving "T: " and the
  // unchanged message.
  EXPECT_EQ(e->Text(), "T: unsupported file type '.txt'. please provide a file with one of [.json .yaml .xml] extensions");
  EXPECT_EQ(e->scope(), "ANYTHING");
  EXPECT_EQ(e->level(), "INFO");
  EXPECT_FALSE(IsExposedError(e));
}

TEST(Error, ConvertsToFailureAndResult) {
  const auto e = NewError("boom");
  Failure f = e;
  EXPECT_EQ(f.Text(), "INTERNAL_SERVER_ERROR: boom");
  EXPECT_EQ(f, e->E());
  // The declared return type makes the handle convert to a failed Result<int>, the way a function
  // returns an error in one step.
  const auto give = [&]() -> Result<int> { return e; };
  const Result<int> r = give();
  ASSERT_FALSE(r);
  // The round trip through Result keeps the object itself, so a caller can still read its scope,
  // type and flag.
  EXPECT_EQ(r.error().As<Error>(), e);
}

TEST(Error, ClassifiedErrorSetsEachFieldTheClassNames) {
  const Failure cause = Failure::New("connection refused");
  struct Case {
    const char* why;
    // Repeats the class given to NewError in `got`, so the loop can replay it through the setters.
    // The two must stay equal in each row.
    ErrorClass error_class;
    Error::Ref got;
    std::string text;
    std::string scope;
    std::string type;
    std::string level;
    bool exposed;
  };
  // A field left out of the class keeps its default: scope INTERNAL, type INTERNAL_SERVER_ERROR,
  // level ERROR and not exposed. Designated initializers must follow the order in which ErrorClass
  // declares its members, or the row does not compile.
  const Case kCases[] = {
      {"nothing named: the class of NewError(format)", {}, NewError(ErrorClass{}, "disk %s at %d%%", "full", 99),
       "INTERNAL_SERVER_ERROR: disk full at 99%", "INTERNAL", "INTERNAL_SERVER_ERROR", "ERROR", false},
      {"shown validation failure",
       {.scope = ErrorScopeValidation, .type = ErrorTypeValidationInvalidInput, .exposed = true},
       NewError({.scope = ErrorScopeValidation, .type = ErrorTypeValidationInvalidInput, .exposed = true},
                "unsupported file type '%s'", ".txt"),
       "VALIDATION_INVALID_INPUT: unsupported file type '.txt'", "VALIDATION", "VALIDATION_INVALID_INPUT", "ERROR",
       true},
      {"type only: the scope stays INTERNAL",
       {.type = ErrorTypeValidationEntityNotFound, .exposed = true},
       NewError({.type = ErrorTypeValidationEntityNotFound, .exposed = true}, "action with id `%s` not found", "7"),
       "VALIDATION_ENTITY_NOT_FOUND: action with id `7` not found", "INTERNAL", "VALIDATION_ENTITY_NOT_FOUND", "ERROR",
       true},
      {"a level of its own, internal", {.scope = ErrorScopeAccess, .level = ErrorLevelInfo},
       NewError({.scope = ErrorScopeAccess, .level = ErrorLevelInfo}, "%s", "not yours"),
       "INTERNAL_SERVER_ERROR: not yours", "ACCESS", "INTERNAL_SERVER_ERROR", "INFO", false},
      {"a cause's text in the message", {}, NewError(ErrorClass{}, "unable to add globals, error was: %s", cause.Text()),
       "INTERNAL_SERVER_ERROR: unable to add globals, error was: connection refused", "INTERNAL",
       "INTERNAL_SERVER_ERROR", "ERROR", false},
      {"no argument: a percent sign is still read as a format", {.exposed = true},
       NewError({.exposed = true}, "100%% done"), "INTERNAL_SERVER_ERROR: 100% done", "INTERNAL",
       "INTERNAL_SERVER_ERROR", "ERROR", true},
  };
  // The chained twin below passes the finished message through "%s". Given as the format itself,
  // "disk full at 99%" would have its percent sign read as the start of a verb.
  for (const auto& c : kCases) {
    EXPECT_EQ(c.got->Text(), c.text) << c.why;
    EXPECT_EQ(c.got->scope(), c.scope) << c.why;
    EXPECT_EQ(c.got->type(), c.type) << c.why;
    EXPECT_EQ(c.got->level(), c.level) << c.why;
    EXPECT_EQ(c.got->IsExposed(), c.exposed) << c.why;
    EXPECT_EQ(IsExposedError(c.got), c.exposed) << c.why;
    EXPECT_EQ(c.got->code(), "") << c.why;
    EXPECT_TRUE(c.got->Causes().empty()) << c.why;
    // The same error as the setters chained one by one on `NewError(format)`.
    auto chained = NewError("%s", c.got->message())->Scope(c.error_class.scope)->Type(c.error_class.type);
    chained->Level(c.error_class.level);
    // Exposed() takes no argument and a new error starts out internal, so the call is made just
    // for classes that ask for it.
    if (c.error_class.exposed) chained->Exposed();
    EXPECT_EQ(chained->Text(), c.got->Text()) << c.why;
    EXPECT_EQ(chained->scope(), c.got->scope()) << c.why;
    EXPECT_EQ(chained->type(), c.got->type()) << c.why;
    EXPECT_EQ(chained->level(), c.got->level()) << c.why;
    EXPECT_EQ(chained->internal(), c.got->internal()) << c.why;
  }

  // A cause kept for `Is` chains after the class and never shows in the text.
  const auto kept = NewError({.scope = ErrorScopeIntegrity, .exposed = true}, "unable to ping `%s`", "db")->Cause(cause);
  EXPECT_EQ(kept->Text(), "INTERNAL_SERVER_ERROR: unable to ping `db`");
  EXPECT_EQ(kept->scope(), "INTEGRITY");
  EXPECT_TRUE(kept->IsExposed());
  // The size is asserted first because the next line reads element 0.
  ASSERT_EQ(kept->Causes().size(), 1u);
  EXPECT_EQ(kept->Causes()[0], cause);
  EXPECT_TRUE(Failure(kept).Is(cause));
  // Each call makes a new object.
  EXPECT_NE(NewError(ErrorClass{}, "x"), NewError(ErrorClass{}, "x"));
}

TEST(ToErrors, ViewOfEveryKindOfFailure) {
  // An empty failure gives an absent list, which is a different state from a present list with no
  // elements.
  EXPECT_TRUE(ToErrors(Failure()).IsAbsent());

  // A percent sign followed by a letter is not read as a format.
  const Errors plain = ToErrors(Failure::New("50%d off"));
  // A failure that is not an Error is wrapped in a new internal one that takes over its text as
  // the message.
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0]->message(), "50%d off");
  EXPECT_EQ(plain[0]->Text(), "INTERNAL_SERVER_ERROR: 50%d off");
  EXPECT_TRUE(plain[0]->IsInternal());
  EXPECT_EQ(plain[0]->scope(), "INTERNAL");
  EXPECT_EQ(plain[0]->level(), "ERROR");

  const auto e = NewInternalError("x");
  const Errors one = ToErrors(e);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], e);  // the same object, not a copy

  // A failure made from a list is taken apart again into its elements, with their order and
  // identity kept.
  const Errors from_list = ToErrors(Errors({e, NewError("y")}).E());
  ASSERT_EQ(from_list.size(), 2u);
  EXPECT_EQ(from_list[0], e);

  // The Err's two elements are converted one by one: e passes through as the same object, while
  // the plain failure "z" gets a new Error around it.
  const Errors from_err = ToErrors(E(e, Failure::New("z")));
  ASSERT_EQ(from_err.size(), 2u);
  EXPECT_EQ(from_err[0], e);
  EXPECT_EQ(from_err[1]->Text(), "INTERNAL_SERVER_ERROR: z");
  // An Err without elements still gives a list, an empty one.
  EXPECT_FALSE(ToErrors(E()).IsAbsent());
  EXPECT_TRUE(ToErrors(E()).empty());
}

TEST(Errors, Text) {
  struct Case {
    Errors list;
    std::string want;
  };
  // An absent list and an empty one print alike, as the bare type. Otherwise each element's text
  // takes a line. Trimming works on the joined text: type " X" and message "a\n" give " X: a\n",
  // which becomes "X: a". It has to compare whole UTF-8 sequences, since the byte \xC2 also begins
  // characters that are not spaces.
  const Case kCases[] = {
      {Errors(), "INTERNAL_SERVER_ERROR"},
      {Errors(std::vector<Error::Ref>{}), "INTERNAL_SERVER_ERROR"},
      {Errors({NewError("a")}), "INTERNAL_SERVER_ERROR: a"},
      {Errors({NewError("a"), NewError("b")->Type("T")}), "INTERNAL_SERVER_ERROR: a\nT: b"},
      // Leading and trailing white space of the whole is removed.
      {Errors({NewError("a\n")->Type(" X")}), "X: a"},
      {Errors({NewError("")->Type("")}), ":"},
      {Errors({NewError("a\xC2\xA0\xE3\x80\x80")->Type("\xE2\x80\x83X")}), "X: a"},  // Unicode spaces too
      {Errors({NewError("a\xC2\xA9")->Type("\xC2")}), "\xC2: a\xC2\xA9"},             // not spaces
  };
  for (const auto& c : kCases) EXPECT_EQ(c.list.Text(), c.want);
  EXPECT_EQ(Errors({NewError("a"), NewError("b")}).E().Text(), "INTERNAL_SERVER_ERROR: a\nINTERNAL_SERVER_ERROR: b");
}

TEST(Errors, ExposedKeepsOrderAndAbsence) {
  EXPECT_TRUE(Errors().Exposed().IsAbsent());
  const auto a = NewInternalError("a");
  const auto b = NewError("b");
  const auto c = NewError("c")->Exposed();
  // The filter keeps the handles themselves and their order: b is dropped from the middle, and c
  // moves up to index 1.
  const Errors exposed = Errors({a, b, c}).Exposed();
  ASSERT_EQ(exposed.size(), 2u);
  EXPECT_EQ(exposed[0], a);
  EXPECT_EQ(exposed[1], c);
  // Filtering out the last element leaves a present, empty list, so callers can tell "nothing to
  // show" from "no list".
  const Errors none = Errors({b}).Exposed();
  EXPECT_FALSE(none.IsAbsent());
  EXPECT_TRUE(none.empty());
}

TEST(Error, JsonFormLeavesOutTheCode) {
  const auto e = NewError("bad <input>")->Code("C")->Scope(ErrorScopeValidation)->Exposed();
  const auto json = ToJson(*e);
  ASSERT_TRUE(json) << json.error().Text();
  EXPECT_EQ(*json,
            "{\n  \"scope\": \"VALIDATION\",\n  \"type\": \"INTERNAL_SERVER_ERROR\",\n  \"level\": \"ERROR\",\n"
            "  \"message\": \"bad \\u003cinput\\u003e\",\n  \"internal\": false\n}");
  // These options give the compact form, without line breaks or blanks between the members.
  const auto list = ToJson(Errors({ERR_INTERNAL}), {0, true});
  ASSERT_TRUE(list);
  EXPECT_EQ(*list,
            "[{\"scope\":\"INTERNAL\",\"type\":\"INTERNAL_SERVER_ERROR\",\"level\":\"ERROR\","
            "\"message\":\"an internal error occured\",\"internal\":false}]");
  // An absent list is written as null, not as an empty array.
  const auto absent = ToJson(Errors());
  ASSERT_TRUE(absent);
  EXPECT_EQ(*absent, "null");
}

}  // namespace
}  // namespace corvantis::common
