#include "parsers/utils.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantis::parsers {
namespace {

TEST(PostmanFieldReaders, TextFormAndFlagOfAField) {
  struct Case {
    std::string_view document;
    std::string_view text;  // ToString(doc, "f", "dflt")
    bool flag;              // ToBool(doc, "f", true)
    std::string_view why;
  };
  const Case kCases[] = {
      {R"({"f":"abc"})", "abc", false, "a string gives its content"},
      {R"({"f":"true"})", "true", true, "the string true is true"},
      {R"({"f":true})", "true", true, "the JSON true"},
      {R"({"f":false})", "false", false, "the JSON false"},
      {R"({"f":1})", "1", false, "the number 1 is no flag"},
      {R"({"f":"TRUE"})", "TRUE", false, "case counts"},
      {R"({"f":7})", "7", false, "an integer as written"},
      {R"({"f":-12})", "-12", false, "a negative integer as written"},
      {R"({"f":1.50})", "1.5", false, "a fraction in shortest form"},
      {R"({"f":1e3})", "1000", false, "an exponent in plain decimal"},
      {R"({"f":{"a": 1}})", R"({"a": 1})", false, "an object gives its JSON text"},
      {R"({"f":[1,2]})", "[1,2]", false, "an array gives its JSON text"},
      {R"({"f":null})", "dflt", true, "null takes the default"},
      {R"({"g":"x"})", "dflt", true, "a missing field takes the default"},
      {R"(["f"])", "dflt", true, "an array is no object"},
      {R"("f")", "dflt", true, "a string is no object"},
      {"", "dflt", true, "no value"},
  };
  for (const Case& c : kCases) {
    const common::JsonValue doc = common::ParseJson(std::string(c.document));
    EXPECT_EQ(ToString(doc, "f", "dflt"), c.text) << c.why;
    EXPECT_EQ(ToBool(doc, "f", true), c.flag) << c.why;
  }
}

TEST(PostmanFieldReaders, DefaultsWithoutAGivenDefault) {
  const common::JsonValue doc = common::ParseJson(R"({"f":null})");
  EXPECT_EQ(ToString(doc, "f"), "");
  EXPECT_FALSE(ToBool(doc, "f"));
  EXPECT_EQ(ToString(common::JsonValue(), "f"), "");
  EXPECT_FALSE(ToBool(common::JsonValue(), "f"));
}

TEST(PostmanFieldReaders, AFieldNameIsTakenLiterally) {
  const common::JsonValue doc = common::ParseJson(R"({"a.b":"dotted","a":{"b":"nested"}})");
  EXPECT_EQ(ToString(doc, "a.b"), "dotted");
}

TEST(PostmanFieldReaders, VariablesOfTheValuesArray) {
  const common::JsonValue doc = common::ParseJson(
      R"({"values":[{"key":"a","value":"1"},{"key":"","value":"x"},{"value":"y"},"text",)"
      R"({"key":"a","value":"2","enabled":false},{"key":7,"value":null,"enabled":null}]})");
  std::vector<std::pair<std::string, std::string>> seen;
  std::vector<bool> visible;
  ForEachPostmanVariable(doc, [&](std::string name, std::string value, bool shown) {
    seen.emplace_back(std::move(name), std::move(value));
    visible.push_back(shown);
  });
  const std::vector<std::pair<std::string, std::string>> want{{"a", "1"}, {"a", "2"}, {"7", ""}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(visible, (std::vector<bool>{true, false, true}));
}

TEST(PostmanFieldReaders, NoValuesArrayVisitsNothing) {
  for (const std::string_view text : {R"({})", R"({"values":{"key":"a"}})", R"({"values":"a"})", "[]", ""}) {
    int calls = 0;
    ForEachPostmanVariable(common::ParseJson(std::string(text)), [&](std::string, std::string, bool) { ++calls; });
    EXPECT_EQ(calls, 0) << text;
  }
}

}  // namespace
}  // namespace corvantis::parsers
