/*
 * Pins down how fields are read from a parsed JSON document: the text and flag forms of one field,
 * then the walk over a "values" array and the capped count of it. The tests parse literal or
 * generated JSON with common::ParseJson, call the readers and compare plain values, so no state
 * passes between tests. The walk and the count run on the same six-entry array, because both must
 * agree on which entries are variables. Input of the wrong shape is expected to give defaults,
 * zero or no calls.
 */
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
  // The flag column is read with a default of true, so false proves that the field itself was
  // read: {"f":1} gives false, while {"f":null} falls back to true.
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
  // A default-constructed value has no field to look up, so the default applies through absence
  // here and through null above.
  EXPECT_EQ(ToString(common::JsonValue(), "f"), "");
  EXPECT_FALSE(ToBool(common::JsonValue(), "f"));
}

TEST(PostmanFieldReaders, AFieldNameIsTakenLiterally) {
  // Both readings of the dot exist with different values, so a lookup that took "a.b" as a path
  // would return "nested" and fail.
  const common::JsonValue doc = common::ParseJson(R"({"a.b":"dotted","a":{"b":"nested"}})");
  EXPECT_EQ(ToString(doc, "a.b"), "dotted");
}

TEST(PostmanFieldReaders, VariablesOfTheValuesArray) {
  // Three of the six entries are skipped: the empty key, the missing key and the bare string. The
  // repeated "a" stays, the number 7 becomes the name "7" and the null value becomes empty text.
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
  // A missing or null "enabled" counts as shown; only the explicit false hides an entry. The extra
  // parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(visible, (std::vector<bool>{true, false, true}));
}

TEST(PostmanFieldReaders, CountingVisitsWhatTheWalkVisitsAndStopsAtTheCap) {
  const common::JsonValue doc = common::ParseJson(
      R"({"values":[{"key":"a","value":"1"},{"key":"","value":"x"},{"value":"y"},"text",)"
      R"({"key":"a","value":"2","enabled":false},{"key":7,"value":null,"enabled":null}]})");
  // The length covers all array elements, including the three that the walk skips.
  EXPECT_EQ(PostmanValuesLength(doc), 6u);
  // The cap equals the number of variables, so "more" stays false: it reports a variable beyond
  // the cap, not a cap just reached. The names are "a" and "7", hence two for three items.
  const PostmanVariableCount all = CountPostmanVariables(doc, 3);
  EXPECT_EQ(all.items, 3u);
  EXPECT_EQ(all.names, 2u);
  EXPECT_FALSE(all.more);
  const PostmanVariableCount capped = CountPostmanVariables(doc, 2);
  EXPECT_EQ(capped.items, 2u);
  EXPECT_TRUE(capped.more);
  EXPECT_EQ(PostmanValuesLength(common::ParseJson(std::string(R"({"values":{"key":"a"}})"))), 0u);
}

// One key repeated or every key distinct: past the cap nothing more is counted, so a file ten or
// a thousand times the cap costs the counter the same.
TEST(PostmanFieldReaders, CountingPastTheCapDoesNoMoreWork) {
  for (const bool distinct : {false, true}) {
    for (const int size : {100, 10000}) {
      std::string text = R"({"values":[)";
      for (int idx = 0; idx < size; ++idx) {
        if (idx > 0) text += ',';
        // Keys run k0, k1, k2 and so on when distinct, otherwise each one is k0.
        text += R"({"key":"k)" + std::to_string(distinct ? idx : 0) + R"(","value":"v","enabled":true})";
      }
      text += "]}";
      const common::JsonValue doc = common::ParseJson(text);
      const PostmanVariableCount count = CountPostmanVariables(doc, 10);
      EXPECT_EQ(count.items, 10u) << size;
      EXPECT_EQ(count.names, distinct ? 10u : 1u) << size;
      EXPECT_TRUE(count.more) << size;
      // The cap does not apply to the length, which still reports the full array.
      EXPECT_EQ(PostmanValuesLength(doc), static_cast<std::uint64_t>(size));
    }
  }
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
