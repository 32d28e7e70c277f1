#include "common/json-path.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis::common {
namespace {

// One small document holding every kind of value the readers meet.
constexpr std::string_view kDocument = R"({
  "str": "q\" b\\ s\/ n\n e\u00e9",
  "pair": "\ud83d\ude00",
  "lone": "a\ud800b",
  "lone_low": "\udc00z",
  "seven": 7,
  "neg_zero": -0,
  "one_fifty": 1.50,
  "kilo": 1e3,
  "tenth": 0.1,
  "tiny": 1e-7,
  "huge": 1E400,
  "big": 12345678901234567890,
  "yes": true,
  "no": false,
  "nothing": null,
  "nested": {"a": {"b": [1, 2]}},
  "list": [10, "x", {"k": "v"}, [true]],
  "dot.key": "dotted",
  "dup": 1,
  "dup": 2
})";

TEST(JsonPath, LookupTable) {
  struct Case {
    std::string_view path;
    bool exists;
    std::string_view kind;
    std::string_view text;
    std::string_view normalised;
  };
  const Case kCases[] = {
      {"str", true, "String", "q\" b\\ s/ n\n e\xC3\xA9", "q\" b\\ s/ n\n e\xC3\xA9"},
      {"pair", true, "String", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600 from a surrogate pair
      {"lone", true, "String", "a\xEF\xBF\xBD" "b", "a\xEF\xBF\xBD" "b"},  // a lone high surrogate
      {"lone_low", true, "String", "\xEF\xBF\xBDz", "\xEF\xBF\xBDz"},
      {"seven", true, "Number", "7", "7"},
      {"neg_zero", true, "Number", "-0", "-0"},  // digits with a minus stay as written
      {"one_fifty", true, "Number", "1.50", "1.5"},
      {"kilo", true, "Number", "1e3", "1000"},
      {"tenth", true, "Number", "0.1", "0.1"},
      {"tiny", true, "Number", "1e-7", "0.0000001"},
      {"huge", true, "Number", "1E400", "1E400"},  // out of range: kept as written
      {"big", true, "Number", "12345678901234567890", "12345678901234567890"},
      {"yes", true, "True", "true", "true"},
      {"no", true, "False", "false", "false"},
      {"nothing", true, "Null", "", ""},  // a key holding null is present
      {"missing", false, "Null", "", ""},
      {"nested", true, "JSON", R"({"a": {"b": [1, 2]}})", R"({"a": {"b": [1, 2]}})"},
      {"nested.a", true, "JSON", R"({"b": [1, 2]})", R"({"b": [1, 2]})"},
      {"nested.a.b.1", true, "Number", "2", "2"},
      {"nested.a.b.#", true, "Number", "2", "2"},
      {"list", true, "JSON", R"([10, "x", {"k": "v"}, [true]])", R"([10, "x", {"k": "v"}, [true]])"},
      {"list.0", true, "Number", "10", "10"},
      {"list.1", true, "String", "x", "x"},
      {"list.2.k", true, "String", "v", "v"},
      {"list.3.0", true, "True", "true", "true"},
      {"list.#", true, "Number", "4", "4"},
      {"list.4", false, "Null", "", ""},        // index out of range
      {"list.-1", false, "Null", "", ""},       // not a decimal index
      {"list.x", false, "Null", "", ""},
      {"list.#.0", false, "Null", "", ""},      // the count is a scalar
      {"str.0", false, "Null", "", ""},         // through a string
      {"seven.x", false, "Null", "", ""},       // through a number
      {"nothing.x", false, "Null", "", ""},     // through null
      {"missing.x", false, "Null", "", ""},     // through an absent value
      {"nested.#", false, "Null", "", ""},      // an object has no count, only keys
      {R"(dot\.key)", true, "String", "dotted", "dotted"},
      {"dot.key", false, "Null", "", ""},
      {"dup", true, "Number", "1", "1"},        // the first of duplicate keys wins
  };
  const JsonValue doc = ParseJson(std::string(kDocument));
  ASSERT_TRUE(doc.IsObject());
  for (const Case& c : kCases) {
    const JsonValue value = doc.Get(c.path);
    EXPECT_EQ(value.Exists(), c.exists) << c.path;
    EXPECT_EQ(value.KindName(), c.kind) << c.path;
    EXPECT_EQ(value.Text(), c.text) << c.path;
    EXPECT_EQ(value.NormalisedText(), c.normalised) << c.path;
  }
}

TEST(JsonPath, PathEscapesAndLiteralKeys) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> text;  // empty: absent
  };
  const JsonValue doc = ParseJson(R"({"a.b": 1, "a\\b": 2, "": {"": 3}, "#": 4, "0": 5, "a": {"b": 6}, "k\u00e9\"y": 7})");
  const Case kCases[] = {
      {R"(a\.b)", "1"},
      {R"(a\\b)", "2"},  // "\\" in a path is one backslash
      {"a.b", "6"},
      {".", "3"},  // the empty key twice
      {"", R"({"": 3})"},
      {"#", "4"},  // on an object "#" is a key
      {"0", "5"},  // and so is a decimal index
      {R"(a\)", std::nullopt},  // a trailing backslash stays in the key "a\"
      {"k\xC3\xA9\"y", "7"},  // keys compare unescaped
  };
  for (const Case& c : kCases) {
    const JsonValue value = doc.Get(c.path);
    EXPECT_EQ(value.Exists(), c.text.has_value()) << c.path;
    if (c.text) {
      EXPECT_EQ(value.Text(), *c.text) << c.path;
    }
  }
  // Keys from data are taken literally.
  EXPECT_EQ(doc.GetKey("a.b").Text(), "1");
  EXPECT_EQ(doc.GetKey(R"(a\b)").Text(), "2");
  EXPECT_FALSE(doc.GetKey(R"(a\.b)").Exists());
  EXPECT_FALSE(doc.Get("a").GetKey("b.c").Exists());
  EXPECT_FALSE(ParseJson("[1]").GetKey("0").Exists());
}

TEST(JsonPath, VariableTextFormsOfAnEnvironmentFile) {
  // What a variable reader needs: a number key as its text, numbers normalised, an object value
  // as its JSON text, null present but the empty text.
  const JsonValue doc = ParseJson(R"({"values": [
    {"key": 7, "value": 1.50},
    {"key": "obj", "value": {"a": [1, true]}},
    {"key": "none", "value": null}
  ]})");
  struct Want {
    std::string_view key;
    std::string_view value;
    bool value_null;
  };
  const Want kWant[] = {{"7", "1.5", false}, {"obj", R"({"a": [1, true]})", false}, {"none", "", true}};
  const std::vector<JsonValue> values = doc.Get("values").Elements();
  ASSERT_EQ(values.size(), std::size(kWant));
  for (std::size_t idx = 0; idx < values.size(); ++idx) {
    const JsonValue value = values[idx].Get("value");
    EXPECT_EQ(values[idx].Get("key").NormalisedText(), kWant[idx].key) << idx;
    EXPECT_TRUE(value.Exists()) << idx;
    EXPECT_EQ(value.Kind() == JsonKind::kNull, kWant[idx].value_null) << idx;
    EXPECT_EQ(value.NormalisedText(), kWant[idx].value) << idx;
  }
}

TEST(JsonPath, RawIsTheExactSourceSlice) {
  const JsonValue doc = ParseJson(R"(  {"s": "a\"b" , "n": -1.5e+3 , "t": true, "o": { "x" : [ ] } }  trailing)");
  EXPECT_EQ(doc.Raw(), R"({"s": "a\"b" , "n": -1.5e+3 , "t": true, "o": { "x" : [ ] } })");
  EXPECT_EQ(doc.Get("s").Raw(), R"("a\"b")");
  EXPECT_EQ(doc.Get("n").Raw(), "-1.5e+3");
  EXPECT_EQ(doc.Get("n").NormalisedText(), "-1500");
  EXPECT_EQ(doc.Get("t").Raw(), "true");
  EXPECT_EQ(doc.Get("o").Raw(), R"({ "x" : [ ] })");
  EXPECT_EQ(doc.Get("o.x").Raw(), "[ ]");
  EXPECT_EQ(doc.Get("o.x.#").Text(), "0");
  EXPECT_EQ(doc.Get("missing").Raw(), "");
}

TEST(JsonPath, NumberViews) {
  struct Case {
    std::string_view literal;
    std::optional<double> number;
    std::optional<std::int64_t> integer;
    std::string_view normalised;
  };
  const Case kCases[] = {
      {"7", 7, 7, "7"},
      {"-0", 0, 0, "-0"},
      {"1.50", 1.5, std::nullopt, "1.5"},
      {"100.0", 100, std::nullopt, "100"},  // an integer value written as a fraction is no integer literal
      {"-0.0", -0.0, std::nullopt, "-0"},
      {"1e3", 1000, std::nullopt, "1000"},
      {"1e+2", 100, std::nullopt, "100"},
      {"123.456e-2", 1.23456, std::nullopt, "1.23456"},
      {"-1.5e-3", -0.0015, std::nullopt, "-0.0015"},
      {"1e21", 1e21, std::nullopt, "1000000000000000000000"},
      {"0.30000000000000004", 0.30000000000000004, std::nullopt, "0.30000000000000004"},
      {"0.1e1", 1, std::nullopt, "1"},
      {"-9223372036854775808", -9223372036854775808.0, INT64_MIN, "-9223372036854775808"},
      {"9223372036854775807", 9223372036854775807.0, INT64_MAX, "9223372036854775807"},
      {"9223372036854775808", 9223372036854775808.0, std::nullopt, "9223372036854775808"},
      {"12345678901234567890", 12345678901234567890.0, std::nullopt, "12345678901234567890"},
      {"1E400", std::nullopt, std::nullopt, "1E400"},    // overflows a 64-bit float
      {"-1e400", std::nullopt, std::nullopt, "-1e400"},
      {"1e-400", std::nullopt, std::nullopt, "1e-400"},  // underflows to zero: kept rather than lost
      {"01", std::nullopt, std::nullopt, "01"},          // not JSON numbers: kept as written
      {"1.5.3", std::nullopt, std::nullopt, "1.5.3"},
      {"1.", std::nullopt, std::nullopt, "1."},
      {"-", std::nullopt, std::nullopt, "-"},
      {"1e", std::nullopt, std::nullopt, "1e"},
  };
  for (const Case& c : kCases) {
    const JsonValue value = ParseJson(std::string(c.literal));
    ASSERT_EQ(value.Kind(), JsonKind::kNumber) << c.literal;
    EXPECT_EQ(value.Text(), c.literal) << c.literal;
    EXPECT_EQ(value.Double(), c.number) << c.literal;
    EXPECT_EQ(value.Int(), c.integer) << c.literal;
    EXPECT_EQ(value.NormalisedText(), c.normalised) << c.literal;
  }
  // The smallest subnormal in plain decimal: 323 zeros after the point, then its shortest digits.
  EXPECT_EQ(ParseJson("5e-324").NormalisedText(), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(ParseJson("1.7976931348623157e308").NormalisedText(), "17976931348623157" + std::string(292, '0'));
  // Other kinds have no number view.
  EXPECT_EQ(ParseJson(R"("7")").Double(), std::nullopt);
  EXPECT_EQ(ParseJson(R"("7")").Int(), std::nullopt);
  EXPECT_EQ(JsonValue().Double(), std::nullopt);
}

TEST(JsonPath, KindViews) {
  struct Case {
    std::string_view text;
    bool exists;
    JsonKind kind;
    std::string_view name;
    bool object;
    bool array;
    bool boolean;
  };
  const Case kCases[] = {
      {"{}", true, JsonKind::kJSON, "JSON", true, false, false},
      {"[]", true, JsonKind::kJSON, "JSON", false, true, false},
      {R"("s")", true, JsonKind::kString, "String", false, false, false},
      {R"("true")", true, JsonKind::kString, "String", false, false, false},
      {"-1", true, JsonKind::kNumber, "Number", false, false, false},
      {"true", true, JsonKind::kTrue, "True", false, false, true},
      {"false", true, JsonKind::kFalse, "False", false, false, false},
      {"null", true, JsonKind::kNull, "Null", false, false, false},
      {"", false, JsonKind::kNull, "Null", false, false, false},
  };
  for (const Case& c : kCases) {
    const JsonValue value = ParseJson(std::string(c.text));
    EXPECT_EQ(value.Exists(), c.exists) << c.text;
    EXPECT_EQ(value.Kind(), c.kind) << c.text;
    EXPECT_EQ(value.KindName(), c.name) << c.text;
    EXPECT_EQ(value.IsObject(), c.object) << c.text;
    EXPECT_EQ(value.IsArray(), c.array) << c.text;
    EXPECT_EQ(value.Bool(), c.boolean) << c.text;
    EXPECT_EQ(value.IsString(), c.kind == JsonKind::kString) << c.text;
  }
}

TEST(JsonPath, MembersInDocumentOrderWithDuplicates) {
  const JsonValue doc = ParseJson(R"({"a": 1, "b\u00e9": "two", "a": 3, "c\"d": {"x": [1]}, "n": null})");
  struct Want {
    std::string_view name;
    std::string_view kind;
    std::string_view text;
  };
  const Want kWant[] = {
      {"a", "Number", "1"},
      {"b\xC3\xA9", "String", "two"},
      {"a", "Number", "3"},
      {"c\"d", "JSON", R"({"x": [1]})"},
      {"n", "Null", ""},
  };
  const std::vector<JsonMember> members = doc.Members();
  ASSERT_EQ(members.size(), std::size(kWant));
  EXPECT_EQ(doc.Size(), std::size(kWant));
  for (std::size_t idx = 0; idx < members.size(); ++idx) {
    EXPECT_EQ(members[idx].name, kWant[idx].name) << idx;
    EXPECT_EQ(members[idx].value.KindName(), kWant[idx].kind) << idx;
    EXPECT_EQ(members[idx].value.Text(), kWant[idx].text) << idx;
    EXPECT_TRUE(members[idx].value.Exists()) << idx;
  }
  std::vector<std::string> seen;
  doc.ForEachMember([&](std::string_view name, const JsonValue&) {
    seen.emplace_back(name);
    return seen.size() < 2;  // stops after the second member
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b\xC3\xA9"}));
  // The members of a nested object are read from its own text.
  EXPECT_EQ(members[3].value.Members().at(0).value.Get("0").Text(), "1");
}

// Keys read through `JsonKeys` give what `GetKey` gives, on every object the readers meet: escaped
// names, duplicates, more members than it holds in place, broken text, and values that are no
// objects.
TEST(JsonPath, KeysFoundInOnePassAnswerAsGetKey) {
  std::string wide = "{";
  for (int idx = 0; idx < 20; ++idx) {
    wide += (idx > 0 ? ", \"k" : "\"k") + std::to_string(idx) + "\": " + std::to_string(idx);
  }
  wide += ", \"k3\": \"late\"}";
  const std::string_view kObjects[] = {
      R"({"a": 1, "b\u00e9": "two", "a": 3, "c\"d": {"x": [1]}, "n": null, "": "empty", "e\\": true})",
      R"({"id": "f0", "name": "n0", "folder": "f1"})",
      R"({"long name that spans more than one block of sixteen bytes": "v", "q": "a \" b"})",
      R"({"a": 1, "b": 2, "c")",  // cut short after a key
      R"({"a": 1 "b": 2})",       // broken: members up to the fault count
      wide,
      R"([1, 2])",
      R"("text")",
      "",
  };
  const std::string_view kKeys[] = {"a", "b\xC3\xA9", "c\"d", "n", "", "e\\", "id", "name", "folder", "missing",
                                    "long name that spans more than one block of sixteen bytes", "q", "b", "c",
                                    "k0", "k3", "k11", "k12", "k19", "k20", "0"};
  for (const std::string_view text : kObjects) {
    const JsonValue object = ParseJson(std::string(text));
    const JsonKeys keys(object);
    EXPECT_EQ(keys.IsObject(), object.IsObject()) << text;
    EXPECT_EQ(keys.KindName(), object.KindName()) << text;
    for (const std::string_view key : kKeys) {
      const JsonValue want = object.GetKey(key);
      const JsonValue got = keys.GetKey(key);
      EXPECT_EQ(got.Exists(), want.Exists()) << text << " / " << key;
      EXPECT_EQ(got.Raw(), want.Raw()) << text << " / " << key;
      EXPECT_EQ(got.Raw().data(), want.Raw().data()) << text << " / " << key;
      EXPECT_EQ(got.KindName(), want.KindName()) << text << " / " << key;
    }
  }
  // A nested value found through the keys reads on from its own text, as one found by `GetKey`.
  const JsonValue doc = ParseJson(R"({"x": {"y": [{"z": "deep"}]}})");
  EXPECT_EQ(JsonKeys(doc).GetKey("x").Get("y.0.z").Text(), "deep");
}

TEST(JsonPath, ElementsOfAMixedArray) {
  const JsonValue doc = ParseJson(R"json([1, "two", true, false, null, {"k": [1, 2]}, [3], -4.5e1, "])"]) )json");
  struct Want {
    std::string_view kind;
    std::string_view text;
    std::string_view normalised;
  };
  const Want kWant[] = {
      {"Number", "1", "1"},     {"String", "two", "two"},     {"True", "true", "true"},
      {"False", "false", "false"}, {"Null", "", ""},        {"JSON", R"({"k": [1, 2]})", R"({"k": [1, 2]})"},
      {"JSON", "[3]", "[3]"},   {"Number", "-4.5e1", "-45"}, {"String", "])", "])"},
  };
  const std::vector<JsonValue> elements = doc.Elements();
  ASSERT_EQ(elements.size(), std::size(kWant));
  EXPECT_EQ(doc.Size(), std::size(kWant));
  for (std::size_t idx = 0; idx < elements.size(); ++idx) {
    EXPECT_EQ(elements[idx].KindName(), kWant[idx].kind) << idx;
    EXPECT_EQ(elements[idx].Text(), kWant[idx].text) << idx;
    EXPECT_EQ(elements[idx].NormalisedText(), kWant[idx].normalised) << idx;
    EXPECT_EQ(elements[idx].Raw(), doc.At(idx).Raw()) << idx;
  }
  EXPECT_FALSE(doc.At(std::size(kWant)).Exists());
  std::size_t visited = 0;
  doc.ForEachElement([&](const JsonValue&) { return ++visited < 3; });
  EXPECT_EQ(visited, 3u);
  // Iteration of the wrong container, or of a scalar, gives nothing.
  EXPECT_TRUE(doc.Members().empty());
  EXPECT_TRUE(ParseJson(R"({"a": 1})").Elements().empty());
  EXPECT_TRUE(ParseJson(R"("[1]")").Elements().empty());
  EXPECT_EQ(JsonValue().Size(), 0u);
}

TEST(JsonPath, ValuesOutliveTheirDocument) {
  JsonValue kept;
  std::vector<JsonMember> members;
  {
    std::string bytes = R"({"a": {"b": "kept"}, "c": [1]})";
    const JsonValue doc = ParseJson(std::move(bytes));
    kept = doc.Get("a.b");
    members = doc.Members();
  }
  EXPECT_EQ(kept.Text(), "kept");
  EXPECT_EQ(kept.Raw(), R"("kept")");
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1].value.Get("0").Text(), "1");
}

TEST(JsonPath, StringEscapesAtTheEdges) {
  struct Case {
    std::string_view json;
    std::string_view text;
  };
  const Case kCases[] = {
      {R"("\b\f\r\t\/")", "\b\f\r\t/"},
      {R"("\u0041\u00e9\u20ac")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},  // upper-case hex
      {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},  // a high surrogate followed by no low one
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"("\u0000")", std::string_view("\0", 1)},
      {R"("\x\u12g")", R"(\x\u12g)"},  // escapes that are not JSON stay as written
      {"\"\xFF\xFE raw\"", "\xFF\xFE raw"},  // invalid UTF-8 is kept for the writer to deal with
      {R"("cut \u12)", R"(cut \u12)"},  // cut short inside an escape
      {R"("cut \ud83d)", "cut \xEF\xBF\xBD"},
      {R"("cut \)", R"(cut \)"},        // a trailing backslash
      {R"("cut \")", R"(cut ")"},       // the last quote is escaped: still cut short
      {R"("cut)", "cut"},
  };
  for (const Case& c : kCases) {
    const JsonValue value = ParseJson(std::string(c.json));
    ASSERT_TRUE(value.IsString()) << c.json;
    EXPECT_EQ(value.Text(), c.text) << c.json;
    EXPECT_EQ(value.Raw(), c.json) << c.json;
  }
}

// Reads every view of `value` and of its direct members and elements: none may crash or read past
// the text (the sanitizers watch).
std::size_t TouchEverything(const JsonValue& value) {
  std::size_t bytes = value.Raw().size() + value.Text().size() + value.NormalisedText().size() +
                      value.KindName().size() + value.Size();
  (void)value.Double();
  (void)value.Int();
  bytes += value.Get("a.0.b").Text().size() + value.Get("#").Text().size() + value.Get("0").Raw().size();
  for (const JsonMember& member : value.Members()) bytes += member.name.size() + member.value.Text().size();
  for (const JsonValue& element : value.Elements()) bytes += element.NormalisedText().size();
  return bytes;
}

TEST(JsonPath, TextThatIsNotJson) {
  struct Case {
    std::string text;
    bool exists;
    std::string_view raw;
    std::size_t size;  // elements or members that can be read
  };
  const Case kCases[] = {
      {"", false, "", 0},
      {" \t\r\n ", false, "", 0},
      {R"(<?xml version="1.0" encoding="UTF-8"?><project/>)", false, "", 0},
      {"swagger: '2.0'\ninfo:\n  title: x\n", false, "", 0},
      {"\x89PNG\r\n\x1a\n", false, "", 0},
      {"+1", false, "", 0},
      {R"({"a":)", true, R"({"a":)", 0},
      {R"({"a": "unterminated)", true, R"({"a": "unterminated)", 1},
      {R"({"a)", true, R"({"a)", 0},
      {"[1,2", true, "[1,2", 2},
      {"[1,,2]", true, "[1,,2]", 1},  // reading stops at the first fault
      {R"({"a": 1 "b": 2})", true, R"({"a": 1 "b": 2})", 1},
      {R"({"a" 1})", true, R"({"a" 1})", 0},
      {R"({1: 2})", true, R"({1: 2})", 0},
      {R"({"a": ?})", true, R"({"a": ?})", 0},
      {R"(["a\)", true, R"(["a\)", 1},  // a trailing backslash
      {R"({"a": [}, "b": 1})", true, R"({"a": [}, "b": 1})", 2},  // brackets are counted, not matched
      {std::string("{\"a\0b\": 1}", 10), true, std::string_view("{\"a\0b\": 1}", 10), 1},
      {"\xEF\xBB\xBF{\"a\": 1}", true, R"({"a": 1})", 1},  // a UTF-8 byte order mark is skipped
      {"{\"a\": 1} {\"b\": 2}", true, R"({"a": 1})", 1},  // text after the value is ignored
  };
  for (const Case& c : kCases) {
    const JsonValue doc = ParseJson(c.text);
    EXPECT_EQ(doc.Exists(), c.exists) << c.text;
    EXPECT_EQ(doc.Raw(), c.raw) << c.text;
    EXPECT_EQ(doc.Size(), c.size) << c.text;
    TouchEverything(doc);
  }
  // Cut short: values end at the end of the text.
  EXPECT_EQ(ParseJson(R"({"a": "unterminated)").Get("a").Text(), "unterminated");
  EXPECT_EQ(ParseJson(R"({"a": {"b": [1, {"c)").Get("a.b.1").Raw(), R"({"c)");
  EXPECT_EQ(ParseJson("[1,2").Get("1").Raw(), "2");
  EXPECT_EQ(ParseJson(std::shared_ptr<const std::string>()).Exists(), false);
}

TEST(JsonPath, RandomBytesNeverCrash) {
  std::mt19937 random(20261215);  // fixed seed: the same bytes on every run
  const std::string_view kAlphabet = R"({}[]":,\ .-+0123456789eEtruefalsn#)";
  std::size_t total = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const std::size_t length = random() % 80;
    for (std::size_t idx = 0; idx < length; ++idx) {
      // Mostly JSON punctuation, sometimes any byte at all.
      bytes += random() % 4 == 0 ? static_cast<char>(random() % 256) : kAlphabet[random() % kAlphabet.size()];
    }
    if (round % 2 == 0) bytes.insert(0, round % 4 == 0 ? "{" : "[");
    total += TouchEverything(ParseJson(bytes));
  }
  EXPECT_GT(total, 0u);
}

constexpr std::size_t kMillion = 1000000;

TEST(JsonPath, AMillionNestedArraysCostNoStack) {
  const JsonValue doc = ParseJson(std::string(kMillion, '['));
  ASSERT_TRUE(doc.IsArray());
  EXPECT_EQ(doc.Raw().size(), kMillion);  // cut short: ends at the end of the text
  const JsonValue inner = doc.Get("0.0.0");
  ASSERT_TRUE(inner.IsArray());
  EXPECT_EQ(inner.Raw().size(), kMillion - 3);
  EXPECT_EQ(doc.Get("#").Text(), "1");
  EXPECT_EQ(doc.Elements().size(), 1u);
  EXPECT_FALSE(doc.Get("1").Exists());

  std::string closed = std::string(kMillion, '[') + std::string(kMillion, ']');
  const JsonValue balanced = ParseJson(closed);
  EXPECT_EQ(balanced.Raw().size(), 2 * kMillion);
  EXPECT_EQ(balanced.Get("0.0").Raw().size(), 2 * kMillion - 4);
}

TEST(JsonPath, AMillionNestedObjectsCostNoStack) {
  std::string text;
  text.reserve(6 * kMillion + 1);
  for (std::size_t idx = 0; idx < kMillion; ++idx) text += R"({"a":)";
  text += "1";
  text.append(kMillion, '}');
  const JsonValue doc = ParseJson(text);
  ASSERT_TRUE(doc.IsObject());
  EXPECT_EQ(doc.Raw().size(), text.size());
  // Each level drops its five-byte opening and its closing brace.
  const JsonValue inner = doc.Get("a.a.a");
  ASSERT_TRUE(inner.IsObject());
  EXPECT_EQ(inner.Raw().size(), text.size() - 3 * 6);
  const std::vector<JsonMember> members = doc.Members();
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, "a");
  EXPECT_EQ(members[0].value.Raw().size(), text.size() - 6);
  // The same text cut short before the closing braces.
  const JsonValue open = ParseJson(text.substr(0, 5 * kMillion));
  EXPECT_EQ(open.Get("a.a").Raw().size(), 5 * kMillion - 10);
}

TEST(JsonPath, LargeCollectionsReadInOnePass) {
  // Quadratic reading would take minutes here; one pass takes milliseconds.
  constexpr std::size_t kItems = 200000;
  std::string text = R"({"item": [)";
  for (std::size_t idx = 0; idx < kItems; ++idx) {
    if (idx > 0) text += ',';
    text += R"({"name": "n)" + std::to_string(idx) + R"(", "request": {"url": "u"}})";
  }
  text += "]}";
  const JsonValue items = ParseJson(text).Get("item");
  std::size_t idx = 0;
  items.ForEachElement([&](const JsonValue& item) {
    EXPECT_EQ(item.Get("name").Text(), "n" + std::to_string(idx++));
    return true;
  });
  EXPECT_EQ(idx, kItems);
  EXPECT_EQ(items.Get("#").Int(), static_cast<std::int64_t>(kItems));
  EXPECT_EQ(items.Elements().size(), kItems);
}

}  // namespace
}  // namespace corvantis::common
