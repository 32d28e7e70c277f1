/*
 * Checks how internal errors become GraphQL error records, for a single error and for a list, with
 * only scope, type and message carried over.
 */
#include "types/errors.hpp"

#include <gtest/gtest.h>

#include "common/error.hpp"
#include "common/json-writer.hpp"

namespace corvantis::common {
namespace {

TEST(ErrorToGraphQL, CopiesScopeTypeAndMessageOnly) {
  // Code, level and the exposed flag are set as well, so a conversion that leaked one would change
  // the JSON compared below.
  auto error = NewError("bad %s", "input")
                   ->Code("E42")
                   ->Scope(ErrorScopeValidation)
                   ->Type(ErrorTypeValidationInvalidInput)
                   ->Level(ErrorLevelInfo)
                   ->Exposed();
  auto entry = types::ToGraphQLError(*error);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Scope.String(), "VALIDATION");
  EXPECT_EQ(entry->Type.String(), "VALIDATION_INVALID_INPUT");
  EXPECT_EQ(entry->Message, "bad input");
  // Only the three keys exist, so code, level and flag are gone.
  EXPECT_EQ(*ToJson(*entry, {0, true}), "{\"scope\":\"VALIDATION\",\"type\":\"VALIDATION_INVALID_INPUT\",\"message\":\"bad input\"}");
  // A new record: later changes of the error do not reach it.
  error->Scope(ErrorScopeAccess);
  EXPECT_EQ(entry->Scope.String(), "VALIDATION");
}

TEST(ErrorToGraphQL, ErrorsConvertEveryElementInOrder) {
  // An Errors without a list converts to no result, while one holding an empty list gives a result
  // with no entries.
  EXPECT_FALSE(types::ToGraphQL(Errors()));
  auto empty = types::ToGraphQL(Errors(std::vector<Error::Ref>{}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // The first error sets neither scope nor type and shows the defaults; the third replaces the
  // scope by plain text and keeps its type.
  Errors list(std::vector<Error::Ref>{NewError("first"), ERR_INTERNAL, NewInternalError("third")->Scope("INTEGRITY")});
  auto entries = types::ToGraphQL(list);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  const char* const kWant[][3] = {
      {"INTERNAL", "INTERNAL_SERVER_ERROR", "first"},
      {"INTERNAL", "INTERNAL_SERVER_ERROR", "an internal error occured"},
      {"INTEGRITY", "INTERNAL_SERVER_ERROR", "third"},
  };
  for (std::size_t idx = 0; idx < entries->size(); ++idx) {
    EXPECT_EQ((*entries)[idx]->Scope.String(), kWant[idx][0]) << idx;
    EXPECT_EQ((*entries)[idx]->Type.String(), kWant[idx][1]) << idx;
    EXPECT_EQ((*entries)[idx]->Message, kWant[idx][2]) << idx;
  }
}

}  // namespace
}  // namespace corvantis::common
