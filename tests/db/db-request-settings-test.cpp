/*
 * Checks how request settings and their parts become the JSON text of a column and are read back.
 * ToColumnJson gives the text or an error, and FromColumnJson fills a value and returns a failure
 * that is none on success. The comparisons are of exact text, so key order and the choice between
 * dropping a member and writing null are pinned as well. The validator's rules are compared as
 * strings, without running them.
 */
#include "db/db-request-settings.hpp"

#include <string>

#include <gtest/gtest.h>

#include "db/db-content.hpp"
#include "support/scrambler.hpp"

namespace corvantis::db {
namespace {

class StepSettings : public testing::WithTestScrambler {};

std::string Compact(const auto& value) {
  auto text = ToColumnJson(value);
  EXPECT_TRUE(text) << text.error().Text();
  return text ? *text : std::string();
}

TEST_F(StepSettings, AssertionValuesWriteOnlyWhatIsSet) {
  AssertionValues none;
  EXPECT_EQ(Compact(none), "{}");

  AssertionValues empty_list;
  // emplace() makes the optional hold an empty list, and that is still left out: for this member,
  // being set is not enough.
  empty_list.ResponseStatusCode.emplace();
  EXPECT_EQ(Compact(empty_list), "{}");

  AssertionValues set;
  set.BooleanType = false;  // set, so written even though false
  set.Object = true;
  set.Array = true;
  set.String = "";
  set.Int64 = 0;
  set.ResponseStatusCode = {{200}};
  const std::string text =
      R"({"boolType":false,"int64":0,"string":"","emptyobject":true,"emptyarray":true,"responseStatusCode":[200]})";
  EXPECT_EQ(Compact(set), text);

  AssertionValues read;
  ASSERT_TRUE(FromColumnJson(text, read).IsNone());
  EXPECT_EQ(read.BooleanType, std::optional<bool>(false));
  EXPECT_EQ(read.Object, std::optional<bool>(true));
  EXPECT_EQ(read.Array, std::optional<bool>(true));
  EXPECT_FALSE(read.Any.has_value());
  EXPECT_EQ(Compact(read), text);
}

TEST_F(StepSettings, FormFieldAndRawAssertionWriteNullForAbsentMembers) {
  EXPECT_EQ(Compact(RequestFormField{"file", nullptr, "a.txt", std::nullopt, std::nullopt}),
            R"({"name":"file","value":null,"file":"a.txt","contentType":null,"included":null})");
  EXPECT_EQ(Compact(RawRequestAssertion{}),
            R"({"environmentId":"","responseBody":null,"responseHeaders":null,"responseCode":null,"responseTime":null})");
}

TEST_F(StepSettings, RuleTextsOfTheValidator) {
  // The rules are read by index, so adding or reordering one breaks these checks even when its
  // text is unchanged.
  EXPECT_EQ(std::size(RequestSettings::kRules), 4u);
  EXPECT_EQ(RequestSettings::kRules[0].Rule, "required,oneof=get post put delete options head patch");
  EXPECT_EQ(RequestSettings::kRules[3].Field, "ContentType");
  EXPECT_EQ(RequestSettings::kRules[3].Rule,
            "required,oneof=json html xml javascript text yaml form graphql raw formdata xwwwformurlencoded");
  EXPECT_EQ(RequestFormField::kRules[0].Rule, "required");
}

TEST_F(StepSettings, BadStoredTextFailsWithTheMemberPath) {
  struct Case {
    const char* json;
    const char* failure;
  };
  // A failure inside a list names the element's type and member but no index, and a wrong
  // outermost value has no member path.
  const Case kCases[] = {
      {R"({"headers":[{"name":1}]})",
       "RequestSettings.headers: HTTPHeaderSetting.name: json: cannot unmarshal number into text"},
      {R"({"responseTime":1.5})", "RequestSettings.responseTime: json: cannot unmarshal number 1.5 into integer"},
      {R"({"assertions":{}})", "RequestSettings.assertions: json: cannot unmarshal object into list"},
      {R"([])", "json: cannot unmarshal array into RequestSettings"},
  };
  for (const Case& c : kCases) {
    RequestSettings settings;
    common::Failure failure = FromColumnJson(c.json, settings);
    EXPECT_EQ(failure.Text(), c.failure) << c.json;
  }
}

}  // namespace
}  // namespace corvantis::db
