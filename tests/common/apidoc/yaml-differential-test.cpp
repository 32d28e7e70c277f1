// The fast YAML reader (the block-style line scanner) against what YAML reads: for every case of
// the public YAML test suite, every YAML file of the shared corpus and the smallest text of each
// way a fast reader once went wrong, the line scanner gives exactly the value YAML gives (the same
// tree, key order and scalar types) or gives nothing, and it gives nothing for every text that is
// not YAML at all, so that the reference reader refuses it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/apidoc/document.hpp"
#include "common/apidoc/yaml-suite-cases.hpp"
#include "support/paths.hpp"

namespace corvantis::common::apidoc {
namespace {

// What a text must give: nothing at all (it is not YAML), the given value or nothing, or the
// reference reader's value or nothing.
struct Want {
  enum class Kind { kInvalid, kValue, kReference };
  Kind kind = Kind::kReference;
  Value value;
};

// Every byte of a text and every bit of a number, NaN included, and the type of each number:
// nlohmann's == takes 1 and 1.0 for equal.
bool Same(const Value& left, const Value& right) { return Value::to_cbor(left) == Value::to_cbor(right); }

std::string Shown(const Value& tree) { return tree.dump(-1, ' ', false, Value::error_handler_t::replace); }

// Whether `tree` is the suite's JSON value `json`: their texts, with the keys of each mapping in
// one order (the suite writes some out of document order) and numbers as JSON writes them.
bool SameAsJson(const Value& tree, const Value& json) {
  const auto sorted = [](const Value& value) { return nlohmann::json::parse(value.dump()).dump(); };
  return sorted(tree) == sorted(json);
}

// Empty when the line scanner does with `text` what `want` allows, else what it did.
std::string Mismatch(const std::string& text, const Want& want) {
  const std::optional<Value> got = ReadYamlBlockStyle(text);
  if (!got) return "";
  const std::string read = "the line scanner reads " + Shown(*got);
  switch (want.kind) {
    case Want::Kind::kInvalid:
      return read + " from a text that is not YAML";
    case Want::Kind::kValue:
      break;
    case Want::Kind::kReference: {
      const Result<Value> reference = ReadYamlReference(text);
      if (!reference) return read + ", the reference reader refuses it: " + reference.error().Text();
      return Same(*got, *reference) ? "" : read + ", the reference reader reads " + Shown(*reference);
    }
  }
  if (!SameAsJson(*got, want.value)) return read + ", YAML reads " + Shown(want.value);
  // Where the reference reader reads the suite's value too, the key order and the type of each
  // number must be its own.
  const Result<Value> reference = ReadYamlReference(text);
  if (reference && SameAsJson(*reference, want.value) && !Same(*got, *reference)) {
    return read + ", the reference reader reads " + Shown(*reference);
  }
  return "";
}

void ExpectLineScanner(const std::string& name, const std::string& text, const Want& want) {
  EXPECT_EQ(Mismatch(text, want), "") << name << ": " << ::testing::PrintToString(text);
}

TEST(YamlLineScanner, ReadEveryCaseOfTheYamlTestSuiteAsYamlDoesOrHandItOver) {
  // Where the suite gives a value, YAML reads that (the first document's); a valid case without
  // one is held against the reference reader.
  const std::vector<suite::Case>& cases = suite::Cases();
  ASSERT_EQ(cases.size(), 402U);
  for (const suite::Case& c : cases) {
    Want want;
    if (c.fail) {
      want.kind = Want::Kind::kInvalid;
    } else if (c.value) {
      want = {Want::Kind::kValue, *c.value};
    }
    ExpectLineScanner(c.id, c.yaml, want);
  }
}

TEST(YamlLineScanner, ReadEveryYamlFileOfTheCorpusAsTheReferenceReaderDoesOrHandItOver) {
  const std::filesystem::path root = testing::CorpusPath("");
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (!testing::IsCorpusInput(entry) || (extension != ".yaml" && extension != ".yml")) continue;
    ++files;
    const std::string text = testing::ReadFileBytes(entry.path().string());
    EXPECT_EQ(Mismatch(text, {}), "") << entry.path();
  }
  EXPECT_GT(files, 0U);
}

// Forms where a reader of YAML 1.1 (libyaml) parts from YAML: anchors that end at a colon, "?"
// inside flow scalars, a block scalar cut off at the end of the text, comments with no blank
// before them, flow collections over lines indented too little. The line scanner gives YAML's
// value or nothing for each.
TEST(YamlLineScanner, ReadFormsWhereYaml11PartsFromYamlAsYamlDoesOrHandThemOver) {
  enum class Reads { kValue, kNotYaml, kAsTheReference };
  struct Row {
    const char* name;
    std::string text;
    Reads reads;
    const char* value = nullptr;  // with `kValue`: the value as JSON
  };
  const Row kRows[] = {
      {"an anchor that holds a colon", "x: &a:b c\n", Reads::kValue, R"({"x": "c"})"},
      {"a flow mapping's key that starts with a question mark", "{?a: b}\n", Reads::kValue, R"({"?a": "b"})"},
      {"a flow list's entry that starts with a question mark", "[?a]\n", Reads::kValue, R"(["?a"])"},
      {"a literal block ending in a line of blanks without a break", "x: |\n  a\n   ", Reads::kValue,
       R"({"x": "a\n \n"})"},
      {"a comment right after a quoted scalar", "x: \"a\"#c\n", Reads::kNotYaml},
      {"a comment right after a flow collection", "x: [a]#c\n", Reads::kNotYaml},
      {"a comment right after a comma", "x: [a,#c\n  b]\n", Reads::kNotYaml},
      {"a comment right after a block scalar's indicator", "x: >#c\n  a\n", Reads::kNotYaml},
      {"a dash alone in a flow list", "x: [-]\n", Reads::kNotYaml},
      {"a flow list's line not indented deeper than its key", "x: [a,\nb]\n", Reads::kNotYaml},
      // The reference reader takes the closing bracket there.
      {"a flow mapping's closing bracket at its key's indentation", "x: {a: b\n}\n", Reads::kAsTheReference},
      {"a flow list's line indented by a tab", "x: [a,\n\tb]\n", Reads::kNotYaml},
      {"a block scalar's empty line deeper than the line after it", "x: >\n  \n # c\n", Reads::kNotYaml},
  };
  for (const Row& row : kRows) {
    Want want;
    if (row.reads == Reads::kValue) want = {Want::Kind::kValue, Value::parse(row.value)};
    if (row.reads == Reads::kNotYaml) want.kind = Want::Kind::kInvalid;
    ExpectLineScanner(row.name, row.text, want);
  }
}

}  // namespace
}  // namespace corvantis::common::apidoc
