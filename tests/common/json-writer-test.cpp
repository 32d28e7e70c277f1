#include "common/json-writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

namespace corvantis::common {
namespace {

TEST(JsonWriter, EscapesTexts) {
  struct Case {
    std::string text;
    std::string html;   // the output document's mode
    std::string plain;  // MarshalIndent's mode
  };
  const Case kCases[] = {
      {"a<b>&c", "\"a\\u003cb\\u003e\\u0026c\"", "\"a<b>&c\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9", "\"\\u2028|\\u2029\"", "\"\\u2028|\\u2029\""},
      {"\x01\t\n\r\b\f", "\"\\u0001\\t\\n\\r\\b\\f\"", "\"\\u0001\\t\\n\\r\\b\\f\""},
      {"q\"b\\", "\"q\\\"b\\\\\"", "\"q\\\"b\\\\\""},
      {"bad\xFFz", "\"bad\\ufffdz\"", "\"bad\\ufffdz\""},
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\"", "\"\\ufffd\\ufffd\\ufffd\""},  // an encoded surrogate is not UTF-8
      {"\xC3\xA9\x7F", "\"\xC3\xA9\x7F\"", "\"\xC3\xA9\x7F\""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(*ToJson(c.text, {2, true}), c.html) << c.text;
    EXPECT_EQ(*ToJson(c.text, {2, false}), c.plain) << c.text;
  }
}

TEST(JsonWriter, Numbers) {
  struct Case {
    double value;
    std::string want;
  };
  const Case kCases[] = {
      {30, "30"}, {0.5, "0.5"}, {0, "0"}, {1e-6, "0.000001"}, {1e-7, "1e-7"},
      {1e20, "100000000000000000000"}, {1e21, "1e+21"}, {-2.5, "-2.5"}, {123.456, "123.456"},
  };
  for (const auto& c : kCases) EXPECT_EQ(*ToJson(c.value), c.want) << c.value;
  EXPECT_FALSE(ToJson(std::nan("")));
  EXPECT_FALSE(ToJson(std::numeric_limits<double>::infinity()));
}

TEST(JsonWriter, IndentsLikeTheOutputDocument) {
  JsonWriter w({2, true});
  w.BeginObject();
  WriteField(w, "records", std::optional<std::vector<int>>());
  WriteField(w, "empty", std::vector<int>{});
  WriteField(w, "list", std::vector<int>{1, 2});
  w.Key("object");
  w.BeginObject();
  w.EndObject();
  WriteField(w, "type", std::string());
  w.EndObject();
  auto text = w.Finish();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n  \"records\": null,\n  \"empty\": [],\n  \"list\": [\n    1,\n    2\n  ],\n"
            "  \"object\": {},\n  \"type\": \"\"\n}");
  EXPECT_EQ(*ToJson(std::vector<int>{1, 2}, {0, true}), "[1,2]");
}

TEST(JsonWriter, LineBreaksWithoutIndentation) {
  const std::map<std::string, std::string> members{{"b", "1"}, {"a", "<&>\u2028"}};
  EXPECT_EQ(*ToJson(members, {0, true, true}), "{\n\"a\": \"\\u003c\\u0026\\u003e\\u2028\",\n\"b\": \"1\"\n}");
  EXPECT_EQ(*ToJson(std::vector<std::vector<int>>{{1}, {}}, {0, false, true}), "[\n[\n1\n],\n[]\n]");
  EXPECT_EQ(*ToJson(std::map<std::string, int>{}, {0, true, true}), "{}");
}

struct Node {
  std::string name;
  std::shared_ptr<Node> parent;
};
void WriteJson(JsonWriter& w, const Node& n) {
  w.BeginObject();
  WriteField(w, "name", n.name);
  WriteField(w, "parent", n.parent);
  w.EndObject();
}

TEST(JsonWriter, SharedRecordsAreWrittenInFullAndCyclesFail) {
  auto root = std::make_shared<Node>(Node{"root", nullptr});
  std::vector<std::shared_ptr<Node>> two = {root, root, nullptr};
  EXPECT_EQ(*ToJson(two, {0, true}), "[{\"name\":\"root\",\"parent\":null},{\"name\":\"root\",\"parent\":null},null]");

  auto self = std::make_shared<Node>(Node{"self", nullptr});
  self->parent = self;
  auto text = ToJson(self);
  EXPECT_FALSE(text);
  self->parent.reset();  // break the cycle so the test does not leak
}

TEST(JsonWriter, AFailureLeavesNoText) {
  JsonWriter w;
  w.BeginArray();
  w.String("kept?");
  w.Fail(Failure::New("boom"));
  w.String("ignored");
  w.EndArray();
  auto text = w.Finish();
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().Text(), "boom");
}

TEST(JsonWriter, GenericValues) {
  JsonAny any = JsonAny::parse(R"({"z":1,"a":[true,null,1.5,"x<"]})");
  EXPECT_EQ(*ToJson(any, {0, true}), R"({"z":1,"a":[true,null,1.5,"x\u003c"]})");
}

}  // namespace
}  // namespace corvantis::common
