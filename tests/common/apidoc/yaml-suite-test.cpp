// The public YAML test suite through the reference YAML reader and through `LoadDocument`: every
// valid case gives the suite's value (of its first document), every invalid one is refused with a
// line and a column; and the texts of real descriptions that showed where the reader did not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "common/apidoc/document.hpp"
#include "common/apidoc/yaml-suite-cases.hpp"

namespace corvantis::common::apidoc {
namespace {

// Where the value we give differs from the suite's on purpose: the node at `pointer` of the case
// is `ours`.
struct Divergence {
  std::string_view id;
  std::string_view pointer;
  std::string_view ours;  // JSON
  std::string_view why;
};
const Divergence kDivergences[] = {
    // The suite's JSON cannot tell a float from an integer of the same value; the core schema
    // reads "450.00" as a float.
    {"UGM3", "/product/0/price", "450.0", "the core schema reads 450.00 as a float"},
    {"UGM3", "/product/1/price", "2392.0", "the core schema reads 2392.00 as a float"},
};

// The suite's value of `c` with our divergences put in.
Value Wanted(const suite::Case& c) {
  Value want = *c.value;
  for (const Divergence& divergence : kDivergences) {
    if (divergence.id == c.id) want[Value::json_pointer(std::string(divergence.pointer))] = Value::parse(divergence.ours);
  }
  return want;
}

// The line and column of a refusal "invalid yaml at line L, column C: <cause>", and its cause;
// false for a text of another form.
bool PlaceOf(const std::string& failure, unsigned long& line, unsigned long& column, std::string& cause) {
  int consumed = 0;
  if (std::sscanf(failure.c_str(), "invalid yaml at line %lu, column %lu: %n", &line, &column, &consumed) != 2 ||
      consumed == 0) {
    return false;
  }
  cause = failure.substr(static_cast<std::size_t>(consumed));
  return !cause.empty();
}

// The refusals a valid case may meet, by the documented rules: a key that is a mapping or a list
// (the suite gives no value for those), and a text without any document.
bool RefusedByRule(const std::string& failure) {
  unsigned long line = 0;
  unsigned long column = 0;
  std::string cause;
  return failure == "the document is empty" ||
         (PlaceOf(failure, line, column, cause) && cause == "a mapping key must be a scalar");
}

// Whether `failure` names a place of a text of `lines` lines.
::testing::AssertionResult Placed(const std::string& failure, std::size_t lines) {
  unsigned long line = 0;
  unsigned long column = 0;
  std::string cause;
  if (!PlaceOf(failure, line, column, cause)) return ::testing::AssertionFailure() << "no place in: " << failure;
  if (line == 0 || line > lines + 1 || column == 0) {
    return ::testing::AssertionFailure() << "no such place in a text of " << lines << " lines: " << failure;
  }
  return ::testing::AssertionSuccess();
}

std::size_t LineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

TEST(YamlSuite, TheReferenceReaderGivesEveryValueAndRefusesEveryInvalidText) {
  ASSERT_GT(suite::Cases().size(), 400u);
  for (const suite::Case& c : suite::Cases()) {
    SCOPED_TRACE(c.id);
    const Result<Value> read = ReadYamlReference(c.yaml);
    if (c.fail) {
      if (read) {
        ADD_FAILURE() << "an invalid text gave " << suite::Shown(*read);
        continue;
      }
      EXPECT_TRUE(Placed(read.error().Text(), LineCount(c.yaml)));
    } else if (c.value) {
      if (!read) {
        ADD_FAILURE() << read.error().Text();
        continue;
      }
      EXPECT_EQ(suite::Shown(*read), suite::Shown(Wanted(c)));
    } else if (!read) {
      EXPECT_TRUE(RefusedByRule(read.error().Text())) << read.error().Text();
    }
  }
}

TEST(YamlSuite, LoadDocumentGivesEveryValueInADescriptionAndRefusesEveryInvalidText) {
  std::size_t placed_count = 0;
  for (const suite::Case& c : suite::Cases()) {
    SCOPED_TRACE(c.id);
    const suite::Placed placed = suite::Place(c);
    if (placed.text.empty()) {
      EXPECT_FALSE(placed.why_not.empty());
      continue;
    }
    ++placed_count;
    const Result<DocumentPtr> loaded = LoadDocument(placed.text);
    if (c.fail) {
      if (loaded) {
        ADD_FAILURE() << "an invalid text gave " << suite::Shown((*loaded)->Root()) << "\n" << placed.text;
        continue;
      }
      EXPECT_TRUE(Placed(loaded.error().Text(), LineCount(placed.text)));
    } else if (c.value) {
      if (!loaded) {
        ADD_FAILURE() << loaded.error().Text() << "\n" << placed.text;
        continue;
      }
      EXPECT_EQ(suite::Shown((*loaded)->Root()), suite::Shown(suite::PlacedValue(placed, Wanted(c)))) << placed.text;
    } else if (!loaded) {
      EXPECT_TRUE(RefusedByRule(loaded.error().Text())) << loaded.error().Text();
    }
  }
  // Only cases with directives, document markers or a byte order mark stay out.
  EXPECT_GT(placed_count, 250u);
}

TEST(YamlSuite, EveryDivergenceNamesACaseThatNeedsIt) {
  for (const Divergence& divergence : kDivergences) {
    SCOPED_TRACE(std::string(divergence.id) + std::string(divergence.pointer));
    const auto found = std::find_if(suite::Cases().begin(), suite::Cases().end(),
                                    [&](const suite::Case& c) { return c.id == divergence.id; });
    ASSERT_NE(found, suite::Cases().end());
    ASSERT_TRUE(found->value);
    EXPECT_NE(suite::Shown(found->value->at(Value::json_pointer(std::string(divergence.pointer)))),
              suite::Shown(Value::parse(divergence.ours)));
  }
}

// Texts of descriptions that a reader read wrongly or not at all, each the smallest that shows it,
// through the reference reader and through `LoadDocument` (the fast readers in front of it).
TEST(YamlSuite, DescriptionsAreReadAsYamlReadsThem) {
  struct Row {
    std::string_view why;
    std::string text;
    std::string want;  // the tree as JSON, or the refusal
  };
  const Row kRows[] = {
      // Valid YAML that refused the whole description.
      {"a ? inside a plain scalar in a flow list", "openapi: 3.0.0\nenum: [http://h/p?q=1]\n",
       R"({"enum":["http://h/p?q=1"],"openapi":"3.0.0"})"},
      {"a ? ending a plain scalar in a flow mapping", "openapi: 3.0.0\nx: {a: b?}\n",
       R"({"openapi":"3.0.0","x":{"a":"b?"}})"},
      {"a line of a tab alone between entries", "openapi: 3.0.0\na: 1\n\t\nb: 2\n",
       R"({"a":1,"b":2,"openapi":"3.0.0"})"},
      {"a line of blanks and a tab up to the indent", "openapi: 3.0.0\na: 1\n \t\nb: 2\n",
       R"({"a":1,"b":2,"openapi":"3.0.0"})"},
      {"the : of a flow mapping on the line after its key", "openapi: 3.0.0\nx: {\"a\"\n  : b}\n",
       R"({"openapi":"3.0.0","x":{"a":"b"}})"},
      {"a flow key over two lines", "openapi: 3.0.0\nx: {a\n  b: c}\n", R"({"openapi":"3.0.0","x":{"a b":"c"}})"},
      {"an anchored block scalar in a block list", "openapi: 3.0.0\nx:\n- &a |\n  text\n- *a\n",
       R"({"openapi":"3.0.0","x":["text\n","text\n"]})"},
      {"\\_ in a double-quoted summary", "openapi: 3.0.0\nsummary: \"a\\_b\"\n",
       "{\"openapi\":\"3.0.0\",\"summary\":\"a\xC2\xA0" "b\"}"},
      // A literal block last in the text, its last line blanks with no line break after them.
      {"a literal block whose last line is blanks without a break", "openapi: 3.0.0\nfoo: |\n  x\n   ",
       R"({"foo":"x\n \n","openapi":"3.0.0"})"},
      {"an empty literal block before a sibling, no final line break", "openapi: 3.0.0\nd: |\ns: t",
       R"({"d":"","openapi":"3.0.0","s":"t"})"},
      {"an empty block in a nested mapping before a sibling", "openapi: 3.0.0\nx:\n  a: >-\n\n  b: c\ny: 1\n",
       R"({"openapi":"3.0.0","x":{"a":"","b":"c"},"y":1})"},
      {"an empty block of kept line feeds in a list before the next entry", "openapi: 3.0.0\nx:\n  - |+\n\n  - c\n",
       R"({"openapi":"3.0.0","x":["\n","c"]})"},
      {"an empty folded block in a list at its key's column before the next entry", "openapi: 3.0.0\nx:\n- >\n- a",
       R"({"openapi":"3.0.0","x":["","a"]})"},
      {"a folded block with an indicator, an empty line before a more-indented one",
       "openapi: 3.0.0\nx: >2-\n  a\n\n   b\n", R"({"openapi":"3.0.0","x":"a\n\n b"})"},
      {"a literal block with an indicator in a nested mapping", "openapi: 3.0.0\nx:\n  y: |1\n    a\n   b\n",
       R"({"openapi":"3.0.0","x":{"y":" a\nb\n"}})"},
      {"an escaped backslash before a tab and a line break", "openapi: 3.0.0\nx: \"a\\\\\t\n  b\"\n",
       R"({"openapi":"3.0.0","x":"a\\ b"})"},
      {"an empty entry of a list at its key's column", "openapi: 3.0.0\nx:\n-\n- a\n",
       R"({"openapi":"3.0.0","x":[null,"a"]})"},
      {"an empty entry of blanks, ruamel.yaml's", "openapi: 3.0.0\nx:\n- \n- a\n",
       R"({"openapi":"3.0.0","x":[null,"a"]})"},
      {"an empty entry with a comment, last in the text", "openapi: 3.0.0\nx:\n- a\n- # none\n",
       R"({"openapi":"3.0.0","x":["a",null]})"},
      {"an empty entry last in a text without a final line break", "openapi: 3.0.0\nx:\n- a\n-",
       R"({"openapi":"3.0.0","x":["a",null]})"},
      {"an empty entry after an empty line, last in a nested list without a final line break",
       "openapi: 3.0.0\nx:\n  y:\n\n  -", R"({"openapi":"3.0.0","x":{"y":[null]}})"},
      {"a line of a tab alone inside an indented block", "openapi: 3.0.0\nx:\n  a: 1\n\t\n  b: 2\n",
       R"({"openapi":"3.0.0","x":{"a":1,"b":2}})"},
      {"a description in the flow style", "{openapi: 3.0.0, info: {title: t, version: '1'}, paths: {}}",
       R"({"info":{"title":"t","version":"1"},"openapi":"3.0.0","paths":{}})"},
      {"an explicit key of more than 1024 characters", "openapi: 3.0.0\n? " + std::string(1025, 'k') + "\n: v\n",
       R"({")" + std::string(1025, 'k') + R"(":"v","openapi":"3.0.0"})"},
      {"an implicit key of 1024 characters", "openapi: 3.0.0\n" + std::string(1024, 'k') + ": v\n",
       R"({")" + std::string(1024, 'k') + R"(":"v","openapi":"3.0.0"})"},
      // Invalid YAML that was read as a value.
      {"an implicit key of more than 1024 characters", "openapi: 3.0.0\n" + std::string(1025, 'k') + ": v\n",
       "invalid yaml at line 2, column 1: an implicit key is longer than 1024 characters"},
      {"an implicit quoted key of more than 1024 characters in a flow mapping",
       "openapi: 3.0.0\nx: {\"" + std::string(1023, 'k') + "\": v}\n",
       "invalid yaml at line 2, column 6: an implicit key is longer than 1024 characters"},
      {"a flow mapping closed left of its key's column", "openapi: 3.0.0\nx:\n  y: {\n    a: 1\n}\n",
       "invalid yaml at line 5, column 1: wrongly indented mapping end in flow mode"},
      {"a flow collection whose content lines are not indented", "openapi: 3.0.0\nx: {\na: 1\n}\n",
       "invalid yaml at line 3, column 1: wrongly indented flow mapping"},
      {"a bracket starting a line of a literal block stays its text, one closing at its key's column is mended",
       "openapi: 3.0.0\nx:\n  a: |\n    }\n  b: {\n    c: 1\n  }\n",
       R"({"openapi":"3.0.0","x":{"a":"}\n","b":{"c":1}}})"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.why);
    const Result<Value> read = ReadYamlReference(row.text);
    const Result<DocumentPtr> loaded = LoadDocument(row.text);
    const auto shown = [](const Result<Value>& tree) { return tree ? suite::Shown(*tree) : tree.error().Text(); };
    EXPECT_EQ(shown(read), row.want);
    EXPECT_EQ(loaded ? suite::Shown((*loaded)->Root()) : loaded.error().Text(), row.want);
  }
}

// A flow collection over several lines whose closing bracket stands back at its key's (or its
// dash's) column, as common writers and hand-written descriptions close them: read, in every
// shape, followed by a sibling or last, with LF and CRLF line breaks.
TEST(YamlSuite, FlowCollectionsClosedAtTheirKeysColumnAreRead) {
  struct Shape {
    std::string_view why;
    std::string text;     // the lines after "openapi: 3.0.0"
    std::string sibling;  // a line at the column of the collection's key or dash
    std::string value;    // of "x" without the sibling, as JSON
    std::string with_sibling;
  };
  const Shape kShapes[] = {
      {"a mapping", "x: {\n  a: 1,\n  b: 2\n}\n", "y: 1\n", R"({"a":1,"b":2})", R"({"a":1,"b":2})"},
      {"a list", "x: [\n  a,\n  b\n]\n", "y: 1\n", R"(["a","b"])", R"(["a","b"])"},
      {"nested", "x: {\n  a: [\n    1\n  ],\n  b: {c: d}\n}\n", "y: 1\n", R"({"a":[1],"b":{"c":"d"}})",
       R"({"a":[1],"b":{"c":"d"}})"},
      {"commented", "x: { # open\n  a: 1 # one\n} # closed\n", "y: 1\n", R"({"a":1})", R"({"a":1})"},
      {"a list of mappings", "x: [\n  {a: 1},\n  {b: 2}\n]\n", "y: 1\n", R"([{"a":1},{"b":2}])",
       R"([{"a":1},{"b":2}])"},
      {"a nested key's", "x:\n  k: {\n    a: 1\n  }\n", "  z: 2\n", R"({"k":{"a":1}})", R"({"k":{"a":1},"z":2})"},
      {"a mapping at its dash's column", "x:\n  - {\n    a: 1\n  }\n", "  - b\n", R"([{"a":1}])",
       R"([{"a":1},"b"])"},
      {"a list at its dash's column, the list at its key's", "x:\n- [\n  a\n]\n", "- b\n", R"([["a"]])",
       R"([["a"],"b"])"},
  };
  const auto crlf = [](std::string text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  for (const Shape& shape : kShapes) {
    for (const bool sibling : {false, true}) {
      for (const bool crlf_breaks : {false, true}) {
        std::string text = "openapi: 3.0.0\n" + shape.text + (sibling ? shape.sibling : "");
        if (crlf_breaks) text = crlf(text);
        SCOPED_TRACE(std::string(shape.why) + (sibling ? ", a sibling after it" : "") + (crlf_breaks ? ", CRLF" : ""));
        Value want = Value::parse(R"({"openapi":"3.0.0"})");
        want["x"] = Value::parse(sibling ? shape.with_sibling : shape.value);
        if (sibling && shape.sibling.rfind("y:", 0) == 0) want["y"] = 1;
        const Result<Value> read = ReadYamlReference(text);
        EXPECT_EQ(read ? suite::Shown(*read) : read.error().Text(), suite::Shown(want));
        const Result<DocumentPtr> loaded = LoadDocument(text);
        EXPECT_EQ(loaded ? suite::Shown((*loaded)->Root()) : loaded.error().Text(), suite::Shown(want));
      }
    }
  }
}

}  // namespace
}  // namespace corvantis::common::apidoc
