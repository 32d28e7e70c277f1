/*
 * Checks JSON decoding along two paths: ParseJsonText turns a text into a tree or a failure, and
 * FromJson fills a caller's typed variable and returns a failure that is none on success. Tests
 * decode literals and compare the value or the exact failure text, so a reworded message breaks
 * them. One test reads the same text through the lazy ParseJson view as well, and the last sends
 * decoded and hand-made values through WriteCanonicalJson.
 */
#include "common/json-reader.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "common/json-path.hpp"

namespace corvantis::common {
namespace {

TEST(JsonReader, ParseFailures) {
  struct Case {
    std::string text;
    bool ok;
  };
  // The depth limit is inclusive: exactly kMaxJsonReadDepth nested arrays parse, and one level
  // more fails although its brackets balance.
  const Case kCases[] = {
      {"{}", true},
      {"", false},
      {"{", false},
      {"{} {}", false},  // trailing content
      {std::string(kMaxJsonReadDepth, '[') + std::string(kMaxJsonReadDepth, ']'), true},
      {std::string(kMaxJsonReadDepth + 1, '[') + std::string(kMaxJsonReadDepth + 1, ']'), false},
      {"\"[[[[\"", true},  // brackets inside strings are no nesting
  };
  for (const Case& c : kCases) {
    auto parsed = ParseJsonText(c.text);
    EXPECT_EQ(static_cast<bool>(parsed), c.ok) << c.text.substr(0, 20);
    if (!parsed) {
      EXPECT_EQ(parsed.error().Text().rfind("json: ", 0), 0u) << parsed.error().Text();
    }
  }
  // These brackets are never closed, yet the depth failure is the one reported, so the limit must
  // be applied while reading and not after the text has been found complete.
  EXPECT_EQ(ParseJsonText(std::string(100000, '[')).error().Text(), "json: exceeded max depth");
}

// The whole tree and the lazy view are two types, so one file reads with both.
TEST(JsonReader, SharesAFileWithThePathReader) {
  const std::string text = R"({"a":{"b":"c"}})";
  const Result<JsonTree> tree = ParseJsonText(text);
  ASSERT_TRUE(tree);
  const JsonValue view = ParseJson(text);
  EXPECT_EQ((*tree)["a"]["b"].get<std::string>(), view.Get("a.b").Text());
}

TEST(JsonReader, IntegersStayWithin64Bits) {
  struct Case {
    const char* json;
    std::int64_t want;
    const char* failure;
  };
  const Case kCases[] = {
      {"-9223372036854775808", INT64_MIN, ""},
      {"9223372036854775807", INT64_MAX, ""},
      {"9223372036854775808", 0, "json: cannot unmarshal number 9223372036854775808 into integer"},
      {"2.0", 0, "json: cannot unmarshal number 2.0 into integer"},
      {"\"2\"", 0, "json: cannot unmarshal string into integer"},
      {"null", 5, ""},  // null leaves the value
  };
  for (const Case& c : kCases) {
    // Starting from 5 instead of 0 lets the null row show that the variable was left alone; the
    // wanted 0 in the failing rows is never compared.
    std::int64_t value = 5;
    Failure failure = FromJson(c.json, value);
    EXPECT_EQ(failure.Text(), c.failure) << c.json;
    if (failure.IsNone()) {
      EXPECT_EQ(value, c.want) << c.json;
    }
  }
}

TEST(JsonReader, NullEmptiesContainersAndLeavesScalars) {
  std::optional<std::vector<std::string>> list = std::vector<std::string>{"a"};
  ASSERT_TRUE(FromJson("null", list).IsNone());
  EXPECT_FALSE(list.has_value());

  std::string text = "kept";
  ASSERT_TRUE(FromJson("null", text).IsNone());
  EXPECT_EQ(text, "kept");

  std::map<std::string, std::int64_t> map;
  ASSERT_TRUE(FromJson(R"({"b":2,"a":1})", map).IsNone());
  EXPECT_EQ(map, (std::map<std::string, std::int64_t>{{"a", 1}, {"b", 2}}));
  EXPECT_EQ(FromJson(R"({"a":"x"})", map).Text(), "json: cannot unmarshal string into integer");
}

TEST(JsonReader, AnyValueIsHeldAsDecodedAndWrittenSorted) {
  JsonAny any;
  ASSERT_TRUE(FromJson(R"({"b":[1,2.5,-1],"a":{"d":null,"c":"x"}})", any).IsNone());
  // The 1 decodes to floating point although it has no fraction, yet the canonical text below
  // still has 1 and not 1.0.
  EXPECT_TRUE(any["b"][0].is_number_float());
  JsonWriter w(JsonWriterOptions{.indent = 0, .escape_html = true});
  WriteCanonicalJson(w, any);
  EXPECT_EQ(*w.Finish(), R"({"a":{"c":"x","d":null},"b":[1,2.5,-1]})");

  // Values made in memory are written the same way, whatever their order and number kinds.
  JsonAny made = JsonAny::object();
  made["z"] = 1;
  made["a"] = std::uint64_t{7};
  JsonWriter w2(JsonWriterOptions{.indent = 0, .escape_html = true});
  WriteCanonicalJson(w2, made);
  EXPECT_EQ(*w2.Finish(), R"({"a":7,"z":1})");
}

}  // namespace
}  // namespace corvantis::common
