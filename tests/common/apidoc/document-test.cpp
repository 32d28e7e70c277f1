#include "common/apidoc/document.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/apidoc/openapi3-model.hpp"
#include "common/apidoc/swagger2-model.hpp"
#include "common/bound.hpp"
#include "support/paths.hpp"

namespace corvantis::common::apidoc {
namespace {

std::string ReadFixture(const std::string& name) {
  return testing::ReadFileBytes(testing::FixturePath("apidoc/" + name));
}

DocumentPtr MustLoad(const std::string& text) {
  auto document = LoadDocument(text);
  EXPECT_TRUE(document) << document.error().Text() << "\n" << text;
  return document ? *document : nullptr;
}

// Every YAML fixture has a JSON twin holding the tree it must give, keys in the same order.
class YamlTwin : public ::testing::TestWithParam<std::string> {};

TEST_P(YamlTwin, LoadsToTheSameTreeAsItsJsonTwin) {
  const std::string name = GetParam();
  auto yaml = MustLoad(ReadFixture(name + ".yaml"));
  auto json = MustLoad(ReadFixture(name + ".json"));
  ASSERT_TRUE(yaml && json);
  EXPECT_EQ(yaml->Root(), json->Root()) << "yaml: " << yaml->Root().dump(2) << "\njson: " << json->Root().dump(2);
  // Equality of ordered values already compares key order; the dump shows it byte for byte.
  EXPECT_EQ(yaml->Root().dump(), json->Root().dump());
}

std::vector<std::string> YamlFixtures() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(testing::FixturePath("apidoc"))) {
    if (entry.path().extension() == ".yaml") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, YamlTwin, ::testing::ValuesIn(YamlFixtures()),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(LoadDocument, KeepsDocumentOrderOfKeys) {
  for (const std::string& text : {
           std::string("{\"swagger\": \"2.0\", \"zeta\": 1, \"alpha\": 2, \"mid\": 3}"),
           std::string("swagger: '2.0'\nzeta: 1\nalpha: 2\nmid: 3\n"),
       }) {
    auto document = MustLoad(text);
    ASSERT_TRUE(document);
    std::vector<std::string> keys;
    for (const auto& [key, value] : document->Root().items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"swagger", "zeta", "alpha", "mid"})) << text;
  }
}

TEST(LoadDocument, LaterDuplicateKeyWinsInTheFirstPlace) {
  struct Case {
    std::string text;
    const char* why;
  };
  const Case kCases[] = {
      {"{\"openapi\": 1, \"a\": 1, \"b\": 2, \"a\": 3}", "json"},
      {"openapi: 1\na: 1\nb: 2\na: 3\n", "yaml"},
  };
  for (const auto& c : kCases) {
    auto document = MustLoad(c.text);
    ASSERT_TRUE(document) << c.why;
    EXPECT_EQ(document->Root().dump(), "{\"openapi\":1,\"a\":3,\"b\":2}") << c.why;
  }
  // A large mapping takes the indexed path; the outcome is the same.
  std::string big = "{\"openapi\": 1";
  for (int idx = 0; idx < 100; ++idx) big += ", \"k" + std::to_string(idx) + "\": " + std::to_string(idx);
  big += ", \"k5\": \"late\"}";
  auto document = MustLoad(big);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->Root().size(), 101u);
  EXPECT_EQ(document->Root()["k5"], "late");
  EXPECT_EQ(std::next(document->Root().begin(), 6).key(), "k5");
  EXPECT_EQ(*document->Member(document->Root(), "k99"), 99);
  EXPECT_EQ(document->Member(document->Root(), "k100"), nullptr);
}

// Mappings of many thousands of keys, one closed inside a list and followed by small mappings at
// the same levels: every key keeps its place, a late duplicate its first one, and the document
// lets go of the nested tree cleanly.
TEST(LoadDocument, WideMappingsKeepEveryKeyInPlace) {
  constexpr int kWide = 10000;
  constexpr int kInner = 5000;
  const auto keys = [](int count, bool yaml, const std::string& indent) {
    std::string text;
    for (int idx = 0; idx < count; ++idx) {
      const std::string key = "k" + std::to_string(idx);
      text += yaml ? indent + key + ": " + std::to_string(idx) + "\n"
                   : std::string(idx ? "," : "") + "\"" + key + "\":" + std::to_string(idx);
    }
    return text;
  };
  const std::string json = "{\"openapi\":1,\"wide\":{" + keys(kWide, false, "") +
                           ",\"k4095\":\"late\",\"k4096\":\"later\"},\"after\":{\"a\":1,\"b\":2},"
                           "\"list\":[{\"inner\":{" + keys(kInner, false, "") + "},\"next\":{\"c\":3}},4]}";
  const std::string yaml = "openapi: 1\nwide:\n" + keys(kWide, true, "  ") +
                           "  k4095: late\n  k4096: later\nafter:\n  a: 1\n  b: 2\nlist:\n- inner:\n" +
                           keys(kInner, true, "    ") + "  next:\n    c: 3\n- 4\n";
  for (const std::string* text : {&json, &yaml}) {
    auto document = MustLoad(*text);
    ASSERT_TRUE(document);
    const Value& root = document->Root();
    const Value& wide = root["wide"];
    ASSERT_EQ(wide.size(), static_cast<std::size_t>(kWide));
    int idx = 0;
    for (const auto& [key, value] : wide.items()) {
      ASSERT_EQ(key, "k" + std::to_string(idx));
      if (idx == 4095) {
        EXPECT_EQ(value, "late");
      } else if (idx == 4096) {
        EXPECT_EQ(value, "later");
      } else {
        ASSERT_EQ(value, idx);
      }
      ++idx;
    }
    EXPECT_EQ(*document->Member(wide, "k9999"), 9999);
    EXPECT_EQ(document->Member(wide, "k10000"), nullptr);
    EXPECT_EQ(root["after"].dump(), "{\"a\":1,\"b\":2}");
    const Value& inner = root["list"][0]["inner"];
    ASSERT_EQ(inner.size(), static_cast<std::size_t>(kInner));
    EXPECT_EQ(std::next(inner.begin(), kInner - 1).key(), "k4999");
    EXPECT_EQ(*document->Member(inner, "k4321"), 4321);
    EXPECT_EQ(root["list"][0]["next"].dump(), "{\"c\":3}");
    EXPECT_EQ(root["list"][1], 4);
  }
}

TEST(LoadDocument, PicksJsonOnlyForAnOpeningBrace) {
  struct Case {
    std::string text;
    const char* why;
  };
  const Case kCases[] = {
      {"\xEF\xBB\xBF  \r\n\t{\"openapi\": \"3.0.0\"}", "byte order mark and blanks before the brace"},
      {"# comment\n{\"openapi\": \"3.0.0\"}", "a comment first: YAML, whose flow mapping reads the same"},
      {"\xEF\xBB\xBFopenapi: 3.0.0\n", "byte order mark before YAML"},
      {"---\nopenapi: 3.0.0\n...\n---\nother: document\n", "only the first YAML document"},
  };
  for (const auto& c : kCases) {
    auto document = LoadDocument(c.text);
    ASSERT_TRUE(document) << c.why << ": " << document.error().Text();
    EXPECT_TRUE((*document)->Root().contains("openapi")) << c.why;
    EXPECT_FALSE((*document)->Root().contains("other")) << c.why;
  }
}

TEST(LoadDocument, RefusesWhatIsNoDescription) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case kCases[] = {
      {"", "the document is empty"},
      {" \n\t\r\n", "the document is empty"},
      {"\xEF\xBB\xBF", "the document is empty"},
      {"# only a comment\n", "the document is empty"},
      {"{\"openapi\": \"3.0.0\",\n  \"info\": }", "invalid json at line 2, column 11: syntax error while parsing value - "
                                                 "unexpected '}'; expected '[', '{', or a literal"},
      {"{\"openapi\": \"3.0.0\"", "invalid json at line 1, column 20: syntax error while parsing object - unexpected "
                                  "end of input; expected '}'"},
      {"{\"openapi\": 1} extra", "invalid json at line 1, column 16: syntax error while parsing value - invalid "
                                 "literal; last read: '1} e'; expected end of input"},
      {"openapi: 3.0.0\ninfo:\n  title: [unclosed\n", "invalid yaml at line 4, column 1: flow sequence without a closing bracket"},
      {"openapi: 3.0.0\nservers\n  - url: x\n", "invalid yaml at line 2, column 1: invalid multiline plain key"},
      {"openapi: \"caf\xC3\n", "invalid yaml at line 1, column 14: the text is not valid utf-8"},
      {"[1, 2]", "the top level is a list, not a mapping"},
      {"just text", "the top level is a text, not a mapping"},
      {"{\"info\": {}}", "the top level holds neither \"openapi\" nor \"swagger\""},
      {"info:\n  openapi: 3.0.0\n", "the top level holds neither \"openapi\" nor \"swagger\""},
      {"openapi: 3.0.0\n? [a, b]\n: complex key\n", "invalid yaml at line 2, column 3: a mapping key must be a scalar"},
      {"openapi: 3.0.0\nlist: &l [1]\n*l : alias of a list as key\n",
       "invalid yaml at line 3, column 1: a mapping key must be a scalar"},
      {"openapi: 3.0.0\nx: *nowhere\n", "invalid yaml at line 2, column 4: an alias names an unknown anchor"},
      {"openapi: 3.0.0\nx:\n  <<: 5\n", "invalid yaml at line 3, column 7: a merge key needs a mapping or a list of mappings"},
  };
  for (const auto& c : kCases) {
    auto document = LoadDocument(c.text);
    ASSERT_FALSE(document) << c.text;
    EXPECT_EQ(document.error().Text(), c.error) << c.text;
  }
}

TEST(LoadDocument, PlainScalarsFollowTheCoreSchema) {
  struct Case {
    std::string scalar;
    std::string json;  // the value as JSON writes it
  };
  const Case kCases[] = {
      {"12", "12"},
      {"-0", "-0.0"},  // the negative zero, which keeps its sign
      {"+.5", "0.5"},
      {"1.", "1.0"},
      {"-1.5e-3", "-0.0015"},
      {"0o8", "\"0o8\""},  // not octal: text
      {"0x", "\"0x\""},
      {"0xff", "255"},
      {"1_000", "\"1_000\""},  // YAML 1.1 digit groups are text in 1.2
      {"1e", "\"1e\""},
      {".", "\".\""},
      {"99999999999999999999", "1e+20"},  // beyond 64 bits: a float, as in JSON
      {"-9223372036854775809", "-9.223372036854776e+18"},
      {"True", "true"},
      {"tRUE", "\"tRUE\""},
      {"Yes", "\"Yes\""},
      {"~", "null"},
      {"'~'", "\"~\""},
      {"!!str true", "\"true\""},
      {"!!float 1", "1.0"},
      {"!!int 7", "7"},
      {"2001-12-14", "\"2001-12-14\""},  // no timestamps
  };
  for (const auto& c : kCases) {
    auto document = MustLoad("openapi: 1\nv: " + c.scalar + "\n");
    ASSERT_TRUE(document) << c.scalar;
    EXPECT_EQ(document->Root()["v"].dump(), c.json) << c.scalar;
  }
  // Infinities and not-a-number have no JSON form; they are kept as floats.
  auto document = MustLoad("openapi: 1\nv: [.inf, -.Inf, .NaN]\n");
  ASSERT_TRUE(document);
  const Value& values = document->Root()["v"];
  EXPECT_TRUE(values[0].is_number_float() && values[0].get<double>() > 0 && std::isinf(values[0].get<double>()));
  EXPECT_TRUE(values[1].get<double>() < 0 && std::isinf(values[1].get<double>()));
  EXPECT_TRUE(std::isnan(values[2].get<double>()));
}

TEST(LoadDocument, NullKeysKeepTheirText) {
  auto document = MustLoad("openapi: 1\n~: tilde\nnull: word\nNULL: upper\nx: {Null: flow, ~: t}\n");
  ASSERT_TRUE(document);
  EXPECT_EQ(document->Root().dump(),
            "{\"openapi\":1,\"~\":\"tilde\",\"null\":\"word\",\"NULL\":\"upper\",\"x\":{\"Null\":\"flow\",\"~\":\"t\"}}");
}

// The alias budget counts the text each alias copies, as a value or as a key: up to the budget
// the document loads with every copy in place, one byte more is refused.
TEST(LoadDocument, AliasesCopyAtMostTheByteBudget) {
  const std::size_t kScalar = kMaxAliasBytes / 16;
  const std::string anchored = "openapi: 1\na: &a " + std::string(kScalar, 'x') + "\n";
  std::string sixteen = anchored + "values: [*a";
  for (int copy = 1; copy < 16; ++copy) sixteen += ", *a";
  auto loaded = LoadDocument(sixteen + "]\n");
  ASSERT_TRUE(loaded) << loaded.error().Text();
  const Value& values = (*loaded)->Root()["values"];
  ASSERT_EQ(values.size(), 16u);
  EXPECT_EQ(values[15].get_ref<const std::string&>(), std::string(kScalar, 'x'));

  auto one_more = LoadDocument(sixteen + ", *a]\n");
  ASSERT_FALSE(one_more);
  EXPECT_EQ(one_more.error().Text(),
            "invalid yaml at line 3, column " + std::to_string(10 + 16 * 4) +
                ": the aliases of the document copy more than 16777216 bytes");

  std::string keys = anchored + "keys:\n";
  for (int copy = 0; copy < 17; ++copy) keys += "  *a : " + std::to_string(copy) + "\n";
  auto as_keys = LoadDocument(keys);
  ASSERT_FALSE(as_keys);
  EXPECT_EQ(as_keys.error().Text(), "invalid yaml at line 20, column 3: the aliases of the document copy more than 16777216 bytes");
}

// The aliases of a text may add the allowance and one node per byte of the text, counted with
// every node each alias copies: up to the budget the document loads with every copy in place,
// one alias more is refused, with a text that names the bound and where it was passed. The nodes
// written in the text count for nothing, nor does an anchor.
TEST(LoadDocument, AliasesAddAtMostTheNodeBudget) {
  // A list of 999 scalars is 1000 nodes; the text grows by 5 bytes an alias. `padding` bytes of a
  // scalar written in the text raise the budget by as many nodes.
  for (const std::size_t padding : {std::size_t{0}, std::size_t{1'500'000}}) {
    std::string head = "openapi: 1\npad: " + std::string(padding, 'p') + "\na: &a [x";
    for (int idx = 1; idx < 999; ++idx) head += ",x";
    head += "]\nvalues:\n";
    const auto text = [&](std::size_t aliases) {
      std::string out = head;
      for (std::size_t idx = 0; idx < aliases; ++idx) out += "- *a\n";
      return out;
    };
    std::size_t fits = 0;
    while ((fits + 1) * 1000 <= MaxAliasNodes(head.size() + 5 * (fits + 1))) ++fits;
    ASSERT_GT(fits, (kAliasNodeAllowance + padding) / 1000 - 1) << padding;

    auto loaded = LoadDocument(text(fits));
    ASSERT_TRUE(loaded) << loaded.error().Text();
    const Value& values = (*loaded)->Root()["values"];
    ASSERT_EQ(values.size(), fits);
    EXPECT_EQ(values[fits - 1].size(), 999u);

    const std::string over = text(fits + 1);
    auto one_more = LoadDocument(over);
    ASSERT_FALSE(one_more) << padding;
    const std::string budget = std::to_string(MaxAliasNodes(over.size()));
    EXPECT_EQ(one_more.error().Text(), "the aliases of the document add more than " + budget + " nodes (at line " +
                                           std::to_string(4 + fits + 1) + ", column 3)");
    EXPECT_EQ(BoundOf(one_more.error()),
              "YAML aliases would add more than " + budget + " nodes (2000000 and one per byte of the text)");
  }
}

// Refusals of hostile text must be quick and must not exhaust the stack of the sanitizer build.
TEST(LoadDocument, RefusesHostileTextQuickly) {
  const std::size_t kDeep = 1'000'000;
  std::string json_deep = "{\"openapi\": " + std::string(kDeep, '[') + std::string(kDeep, ']') + "}";
  std::string yaml_flow = "openapi: " + std::string(kDeep, '[') + std::string(kDeep, ']') + "\n";
  std::string yaml_flow_maps = "openapi: 1\nx: ";
  for (std::size_t idx = 0; idx < kDeep; ++idx) yaml_flow_maps += "{a: ";
  std::string yaml_block = "openapi: 1\nx:\n";
  for (std::size_t idx = 0; idx < kDeep; ++idx) yaml_block += "- ";
  yaml_block += "leaf\n";
  std::string laughs = "openapi: 1\na0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (int level = 1; level < 10; ++level) {
    const std::string prev = "*a" + std::to_string(level - 1);
    laughs += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [" + prev;
    for (int copy = 1; copy < 10; ++copy) laughs += ", " + prev;
    laughs += "]\n";
  }
  // The shape of an alias bomb that stays far under the node bound: one long scalar, aliased ten
  // times per level.
  std::string alias_bytes = "openapi: 3.0.0\ninfo: {title: T, version: '1'}\npaths: {}\nx-a: &a " +
                            std::string(20000, 'x') + "\n";
  for (const std::string name : {"b", "c", "d", "e"}) {
    const std::string prev = name == "b" ? "a" : std::string(1, static_cast<char>(name[0] - 1));
    alias_bytes += "x-" + name + ": &" + name + " [*" + prev;
    for (int copy = 1; copy < 10; ++copy) alias_bytes += ",*" + prev;
    alias_bytes += "]\n";
  }
  // Anchors of legal depth nested into each other through aliases.
  std::string alias_depth = "openapi: 1\nd0: &d0 " + std::string(300, '[') + std::string(300, ']') + "\n";
  alias_depth += "d1: &d1 " + std::string(300, '[') + "*d0" + std::string(300, ']') + "\n";

  struct Case {
    const std::string& text;
    std::string error;
  };
  const Case kCases[] = {
      {json_deep, "invalid json: nesting deeper than 512 levels"},
      // The 512th bracket below the top-level mapping.
      {yaml_flow, "invalid yaml at line 1, column 521: nesting deeper than 512 levels"},
      {yaml_flow_maps, "invalid yaml at line 2, column 2048: nesting deeper than 512 levels"},
      // Block nesting meets the same bound: the 511th "- " below the top-level mapping.
      {yaml_block, "invalid yaml at line 3, column 1023: nesting deeper than 512 levels"},
      // The budget of aliases: the allowance and one node per byte of the text's 601.
      {laughs, "the aliases of the document add more than 2000601 nodes (at line 8, column 10)"},
      {alias_depth, "invalid yaml at line 3, column 309: nesting deeper than 512 levels"},
      {alias_bytes, "invalid yaml at line 7, column 31: the aliases of the document copy more than 16777216 bytes"},
  };
  for (const auto& c : kCases) {
    const auto started = std::chrono::steady_clock::now();
    auto document = LoadDocument(c.text);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(document) << c.error;
    EXPECT_EQ(document.error().Text(), c.error);
    EXPECT_LT(seconds, 1.0) << c.error;
  }
}

TEST(LoadDocument, AcceptsNestingUpToTheBound) {
  const std::size_t levels = kMaxNesting - 1;  // the top-level mapping is the first level
  auto json = MustLoad("{\"openapi\": " + std::string(levels, '[') + std::string(levels, ']') + "}");
  ASSERT_TRUE(json);
  auto deeper = LoadDocument("{\"openapi\": " + std::string(levels + 1, '[') + std::string(levels + 1, ']') + "}");
  ASSERT_FALSE(deeper);
  EXPECT_EQ(deeper.error().Text(), "invalid json: nesting deeper than 512 levels");
  // The YAML parser stops a little earlier on its own; real descriptions stay far below either.
  const std::size_t yaml_levels = 480;
  std::string block = "openapi: 1\nx:\n";
  for (std::size_t idx = 0; idx < yaml_levels; ++idx) block += "- ";
  block += "leaf\n";
  EXPECT_TRUE(MustLoad(block));
  EXPECT_TRUE(MustLoad("openapi: " + std::string(yaml_levels, '[') + std::string(yaml_levels, ']') + "\n"));
}

TEST(LoadDocument, BracketsInTextDoNotCountAsNesting) {
  // The early look for deep flow nesting must not count brackets that are not flow collections.
  std::string text = "openapi: 1\n";
  for (int idx = 0; idx < 600; ++idx) {
    text += "p" + std::to_string(idx) + ": ^[a-z]+{\n";                   // inside a plain scalar
    text += "q" + std::to_string(idx) + ": '[[' # [[ in a comment\n";  // quoted, then a comment
    text += "r" + std::to_string(idx) + ": |\n  [[[ block\n  {{{ text\n";
    text += "s" + std::to_string(idx) + ": [it's, \"]]\", '}}', x]\n";  // a quote inside a word is text
  }
  auto document = MustLoad(text);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->Root()["p599"], "^[a-z]+{");
  EXPECT_EQ(document->Root()["r599"], "[[[ block\n{{{ text\n");
  EXPECT_EQ(document->Root()["s599"], Value::parse(R"(["it's", "]]", "}}", "x"])"));
}

// The look for deep flow nesting passes over whole lines that cannot open a flow collection, a
// quoted or a block scalar; what it finds after them, or hidden in what such lines continue, is
// the same as a byte-by-byte look finds.
TEST(LoadDocument, DeepFlowNestingIsFoundWhereverTheLinesBeforeItLeaveTheLook) {
  const std::string deep(600, '[');
  std::string clean;
  for (int idx = 0; idx < 300; ++idx) clean += "k" + std::to_string(idx) + ": a plain value - with: no brackets\n";
  // The message for deep nesting whose run of brackets starts at `from` of `text`: the 512th
  // bracket is named.
  const auto too_deep = [](const std::string& text, std::size_t from) {
    const std::size_t at = from + 511;
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
    const std::size_t line_start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    return "invalid yaml at line " + std::to_string(line) + ", column " + std::to_string(at - line_start + 1) +
           ": nesting deeper than 512 levels";
  };
  struct Case {
    std::string why;
    std::string before;  // the text before the run of brackets
    std::string after;   // and after it
    bool stopped;
  };
  const Case kCases[] = {
      {"after clean lines", "openapi: 1\n" + clean + "deep: ", "\n", true},
      {"after a quote inside a word, which opens nothing", "openapi: 1\na: it's\n" + clean + "deep: ", "\n", true},
      {"after a block scalar of clean lines", "openapi: 1\nr: |\n  text\n  more text\n" + clean + "deep: ", "\n", true},
      {"after lines broken by a carriage return alone", "openapi: 1\na: b\r" + clean + "deep: ", "\n", true},
      {"on a line that goes on with a plain scalar", "openapi: 1\n" + clean + "p: word\n  ", "\n", true},
      {"after a line feed that a carriage return stands before", "openapi: 1\r\n" + clean + "deep: ", "\r\n", true},
      {"inside a quoted scalar over clean lines", "openapi: 1\nq: \"start\n" + clean + "  ", "\n  end\"\n", false},
      {"inside a block scalar", "openapi: 1\nr: >\n  text\n  ", "\n  more\n" + clean, false},
      {"inside a comment", "openapi: 1\n" + clean + "# ", "\n", false},
  };
  for (const auto& c : kCases) {
    const std::string text = c.before + deep + c.after;
    auto document = LoadDocument(text);
    if (c.stopped) {
      ASSERT_FALSE(document) << c.why;
      EXPECT_EQ(document.error().Text(), too_deep(text, c.before.size())) << c.why;
    } else if (!document) {
      EXPECT_EQ(document.error().Text().find("nesting deeper"), std::string::npos) << c.why << ": " << document.error().Text();
    }
  }
}

// Damaged copies of the fixtures load or fail cleanly, and what loads builds both models.
TEST(LoadDocument, DamagedTextFailsCleanly) {
  std::size_t loaded = 0;
  std::size_t refused = 0;
  for (const auto& name : YamlFixtures()) {
    for (const std::string extension : {".yaml", ".json"}) {
      const std::string text = ReadFixture(name + extension);
      std::vector<std::string> variants;
      for (std::size_t cut = 0; cut < text.size(); cut += 5) variants.push_back(text.substr(0, cut));
      for (std::size_t at = 0; at < text.size(); at += 3) {
        for (char replacement : {'[', '{', '&', '*', ':', '"', '\n', '-', '\xC3'}) {
          std::string damaged = text;
          damaged[at] = replacement;
          variants.push_back(std::move(damaged));
        }
      }
      for (const auto& variant : variants) {
        auto document = LoadDocument(variant);
        if (!document) {
          EXPECT_FALSE(document.error().Text().empty());
          ++refused;
          continue;
        }
        ++loaded;
        BuildV3Model(*document);
        BuildV2Model(*document);
      }
    }
  }
  EXPECT_GT(loaded, 0u);
  EXPECT_GT(refused, 0u);
}

class References : public ::testing::Test {
 protected:
  void SetUp() override {
    document_ = MustLoad(R"({
      "openapi": "3.0.0",
      "components": {
        "schemas": {
          "a/b": {"type": "slash"},
          "m~n": {"type": "tilde"},
          "with space": {"type": "space"},
          "list": [{"type": "first"}, {"type": "second"}],
          "Start": {"$ref": "#/components/schemas/Middle", "type": "ignored"},
          "Middle": {"$ref": "#/components/schemas/End"},
          "End": {"type": "end"},
          "A": {"$ref": "#/components/schemas/B"},
          "B": {"$ref": "#/components/schemas/A"},
          "Self": {"$ref": "#/components/schemas/Self"},
          "Dangling": {"$ref": "#/components/schemas/Nowhere"},
          "File": {"$ref": "other.yaml#/components/schemas/End"},
          "Url": {"$ref": "https://example.com/api.json#/components/schemas/End"},
          "Number": {"$ref": 5}
        }
      }
    })");
    ASSERT_TRUE(document_);
  }

  std::string TypeAt(const std::string& ref) const {
    const Value* node = document_->Pointer(ref);
    return node && node->is_object() && node->contains("type") ? (*node)["type"].get<std::string>() : "<none>";
  }

  DocumentPtr document_;
};

TEST_F(References, PointerDecodesEscapesAndIndexes) {
  struct Case {
    std::string ref;
    std::string type;
  };
  const Case kCases[] = {
      {"#/components/schemas/a~1b", "slash"},
      {"#/components/schemas/m~0n", "tilde"},
      {"#/components/schemas/with%20space", "space"},
      {"#/components/schemas/a%2Fb", "<none>"},  // decoded to a separator, not to a key
      {"#/components/schemas/list/1", "second"},
      {"#/components/schemas/list/01", "<none>"},  // no leading zeros
      {"#/components/schemas/list/2", "<none>"},
      {"#/components/schemas/list/-", "<none>"},
      {"#/components/schemas/End", "end"},
      {"#/components/schemas/Missing", "<none>"},
      {"#/components/schemas/End/type/x", "<none>"},  // below a scalar
      {"components/schemas/End", "<none>"},           // no fragment mark
      {"other.yaml#/components/schemas/End", "<none>"},
      {"https://example.com/api.json#/components/schemas/End", "<none>"},
  };
  for (const auto& c : kCases) EXPECT_EQ(TypeAt(c.ref), c.type) << c.ref;
  EXPECT_EQ(document_->Pointer("#"), &document_->Root());
}

TEST_F(References, FollowWalksChainsAndNamesFailures) {
  struct Case {
    std::string name;
    std::string result;  // the type reached, or the failure text
  };
  const Case kCases[] = {
      {"End", "end"},  // no reference: the node itself
      {"Start", "end"},  // a chain; keys beside "$ref" are ignored
      {"A", "reference \"#/components/schemas/B\" is circular"},
      {"Self", "reference \"#/components/schemas/Self\" is circular"},
      {"Dangling", "reference \"#/components/schemas/Nowhere\" does not resolve"},
      {"File", "reference \"other.yaml#/components/schemas/End\" does not resolve"},
      {"Url", "reference \"https://example.com/api.json#/components/schemas/End\" does not resolve"},
      {"Number", "a reference holding a number does not resolve"},
  };
  for (const auto& c : kCases) {
    const std::string pointer = "#/components/schemas/" + c.name;
    auto located = document_->Follow(*document_->Pointer(pointer), pointer);
    if (located) {
      EXPECT_EQ((*located->Node)["type"], c.result) << c.name;
    } else {
      EXPECT_EQ(located.error().Text(), c.result) << c.name;
    }
  }
  auto start = document_->Follow(*document_->Pointer("#/components/schemas/Start"), "#/components/schemas/Start");
  ASSERT_TRUE(start);
  EXPECT_EQ(start->Pointer, "#/components/schemas/End");
  EXPECT_EQ(start->Node, document_->Pointer("#/components/schemas/End"));  // no copy
}

// Each reference is resolved once per document: more uses of a long chain add one hop each, not
// the chain's length again, and a second resolution of a use adds none.
TEST(ReferenceResolution, EachReferenceOnce) {
  const auto hops = [](int chain, int uses) {
    std::string schemas;
    for (int i = 0; i < chain; ++i) {
      schemas += "\"S" + std::to_string(i) + "\":{\"$ref\":\"#/components/schemas/S" + std::to_string(i + 1) + "\"},";
    }
    schemas += "\"S" + std::to_string(chain) + "\":{\"type\":\"string\"}";
    std::string list;
    for (int i = 0; i < uses; ++i) list += std::string(i > 0 ? "," : "") + "{\"$ref\":\"#/components/schemas/S0\"}";
    auto document = LoadDocument("{\"openapi\":\"3.0.0\",\"uses\":[" + list + "],\"components\":{\"schemas\":{" +
                                 schemas + "}}}");
    EXPECT_TRUE(document) << document.error().Text();
    if (!document) return std::size_t{0};
    for (int round = 0; round < 2; ++round) {
      for (const auto& use : (*document)->Root()["uses"]) {
        auto target = (*document)->Follow(use, "#/uses");
        EXPECT_TRUE(target);
        if (target) {
          EXPECT_EQ(target->Pointer, "#/components/schemas/S" + std::to_string(chain));
        }
      }
    }
    return (*document)->HopsTaken();
  };
  EXPECT_EQ(hops(50, 1), 51u);
  EXPECT_EQ(hops(50, 40), 90u);
  EXPECT_EQ(hops(100, 40), 140u);
}

TEST(ChildPointer, EscapesTildeAndSlash) {
  EXPECT_EQ(ChildPointer("#/paths", "/pets/{id}"), "#/paths/~1pets~1{id}");
  EXPECT_EQ(ChildPointer("#", "a~b"), "#/a~0b");
}

}  // namespace
}  // namespace corvantis::common::apidoc
