// The fast readers against the reference readers, for YAML (the line scanner against libfyaml) and
// JSON (the hand-written reader against nlohmann's): wherever a fast reader gives a tree, its
// reference gives the same tree; wherever the reference fails, the fast reader gives nothing (so
// the failure and its text come from the reference reader).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/apidoc/document.hpp"
#include "common/bound.hpp"
#include "support/cloud.hpp"
#include "support/corpus.hpp"
#include "support/paths.hpp"

namespace corvantis::common::apidoc {
namespace {

// Whether two trees are equal in every byte of a text and every bit of a number (NaN included).
bool SameBits(const Value& left, const Value& right) { return Value::to_cbor(left) == Value::to_cbor(right); }

std::string Shown(const Value& tree) { return tree.dump(-1, ' ', false, Value::error_handler_t::replace); }

// Compares the block-style reader with the reference reader on `text`; true when the block-style
// reader gave a tree.
bool ExpectBlockStyleSame(const std::string& text, const std::string& name) {
  const std::optional<Value> lines = ReadYamlBlockStyle(text);
  if (!lines) return false;
  const Result<Value> reference = ReadYamlReference(text);
  if (!reference || !SameBits(*lines, *reference)) {
    ADD_FAILURE() << name << ": the block-style reader gave\n" << Shown(*lines) << "\nthe reference reader "
        << (reference ? Shown(*reference) : reference.error().Text()) << "\n" << text.substr(0, 3000);
  }
  return true;
}

// Compares the two readers of a syntax on `text`; true when the fast reader gave a tree.
bool ExpectSameTree(const std::string& text, const std::string& name, bool json = false) {
  if (!json) return ExpectBlockStyleSame(text, name);
  const std::optional<Value> fast = ReadJsonFast(text);
  if (!fast) return false;
  const Result<Value> reference = ReadJsonReference(text);
  EXPECT_TRUE(reference) << name << ": the JSON scanner gave a tree where the reference reader fails with "
                         << reference.error().Text() << "\n" << text.substr(0, 2000);
  if (!reference) return true;
  // CBOR keeps every byte of a text and every bit of a number, NaN included.
  EXPECT_TRUE(SameBits(*fast, *reference)) << name << "\n" << Shown(*fast) << "\n" << Shown(*reference) << "\n"
                                           << text.substr(0, 2000);
  return true;
}

std::vector<std::filesystem::path> FilesBelow(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (testing::IsCorpusInput(entry)) files.push_back(entry.path());
  }
  return files;
}

TEST(YamlReaders, AgreeOnEveryDescriptionOfTheCorpusAndTheFixtures) {
  std::vector<std::filesystem::path> files = FilesBelow(testing::CorpusPath("openapi3"));
  for (const auto& file : FilesBelow(testing::CorpusPath("swagger2"))) files.push_back(file);
  for (const auto& file : FilesBelow(testing::FixturePath(""))) files.push_back(file);
  std::size_t read_fast = 0;
  std::size_t yaml_files = 0;
  std::size_t json_fast = 0;
  std::size_t json_files = 0;
  bool stripe_fast = false;
  bool kubernetes_fast = false;
  for (const auto& file : files) {
    const std::string text = testing::ReadFileBytes(file.string());
    const bool fast = ExpectSameTree(text, file.string());
    const bool fast_json = ExpectSameTree(text, file.string(), true);
    // JSONTestSuite's texts are compared too, but are mostly texts no fast reader takes on: they
    // say nothing of how many descriptions take the fast road.
    if (file.string().find("/json-test-suite/") != std::string::npos) continue;
    read_fast += fast ? 1 : 0;
    json_fast += fast_json ? 1 : 0;
    if (file.extension() == ".yaml" || file.extension() == ".yml") ++yaml_files;
    if (file.extension() == ".json") ++json_files;
    if (file.filename().string().find("stripe") != std::string::npos) stripe_fast = fast;
    if (file.filename().string().find("kubernetes") != std::string::npos) kubernetes_fast = fast_json;
  }
  // The comparison must have compared: most files take the fast readers, the largest ones too.
  EXPECT_GT(read_fast, yaml_files / 2);
  EXPECT_GT(json_fast, json_files / 2);
  EXPECT_TRUE(stripe_fast);
  EXPECT_TRUE(kubernetes_fast);
}

// Makes seeded YAML texts of every shape the line scanner meets in descriptions, and some that
// it must hand over.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  std::string Document() {
    out_.clear();
    crlf_ = Chance(10);
    // Half the texts leave out anchors, aliases, tags, keep chomping, quoted scalars over several
    // lines and the escapes handed over, so that many of them take the line scanner.
    certain_ = Chance(50);
    Line(0, "openapi: 3.0.0");
    Mapping(0, 1 + Below(Chance(5) ? 40 : 6));
    if (crlf_) {
      std::string converted;
      for (char c : out_) {
        if (c == '\n') converted += '\r';
        converted += c;
      }
      return converted;
    }
    return out_;
  }

 private:
  bool Chance(int percent) { return Below(100) < static_cast<std::size_t>(percent); }
  std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

  void Line(std::size_t indent, const std::string& text) { out_ += std::string(indent, ' ') + text + "\n"; }

  std::string Key() {
    static const std::vector<std::string> keys = {
        "type", "description", "x", "'quoted key'", "\"dq key\"", "null", "~", "200", "<<", "a b",
        "'<<'", "käse", "\"\\u00e9t\\u00e9\"", "/pets/{id}", "$ref", "true", "1.5", "k:v", "dup", "dup"};
    if (Chance(30)) return "k" + std::to_string(Below(3000));
    return Pick(keys);
  }

  std::string Word() {
    static const std::vector<std::string> words = {
        "word", "two words", "null", "Null", "~", "true", "False", "012", "0o17", "0x1F", "1e3", "-.5", ".inf",
        "-.Inf", ".nan", "18446744073709551616", "-9223372036854775809", "1_000", "a#b", "a #b", "x: y", "url: http://a.b",
        "日本語", "émoji 😀", "tab\there", "trailing  ", "'single ''quoted'''", "\"dq \\\" \\\\ \\/ \\t \\n\"",
        "\"\\x41\\u00e9\\U0001F600\\0\\a\\b\\e\\f\\r\\v\\N\\_\\L\\P\\ \"", "\"\\ud83d\\ude00\"", "''", "\"\"",
        "'#not comment'", "@at", "`tick", "%pct", "*star", "&anchor value", "!tag value", "!!str 12", "!!int \"12\"",
        "[a, b, {c: d}]", "{a: 1, b: [x, y], 'c': \"z\"}", "[]", "{}", "[a, [b, [c]]]", "{a: }", "[a,]", "{? a}",
        "-1", "+1", "0.", "1.0e+5", "yes", "on", "=", "- not list", "|", ">", "\"unclosed", "a: b: c",
        // Not UTF-8: a stray byte, an overlong form, a surrogate, past U+10FFFF, cut short.
        "a\xff" "b", "\xc0\xaf", "'\xed\xa0\x80'", "\"\xf4\x90\x80\x80\"", "x\xe2\x82"};
    for (;;) {
      const std::string& word = Pick(words);
      if (!certain_ || (word.find_first_of("!*&`@%") == std::string::npos && word.find("\\N") == std::string::npos)) {
        return word;
      }
    }
  }

  // Block scalar lines: plain, blank, more indented, with trailing blanks.
  void BlockScalar(std::size_t indent, const std::string& key) {
    static const std::vector<std::string> headers = {"|", ">", "|-", ">-", "|+", ">+", "|2", ">1-", "|-1"};
    std::string header = Pick(headers);
    while (certain_ && header.find('+') != std::string::npos) header = Pick(headers);
    Line(indent, key + ": " + header);
    const std::size_t inner = indent + 2;
    const std::size_t lines = 1 + Below(6);
    for (std::size_t idx = 0; idx < lines; ++idx) {
      switch (Below(6)) {
        case 0:
          out_ += "\n";
          break;
        case 1:
          Line(inner + 2, "more indented " + std::to_string(idx));
          break;
        case 2:
          Line(inner, "trailing blanks   ");
          break;
        case 3:
          Line(inner, "# not a comment: " + Word());
          break;
        default:
          Line(inner, "line " + std::to_string(idx) + " of text");
      }
    }
    if (Chance(40)) out_ += "\n\n";
  }

  void MultiLineScalar(std::size_t indent, const std::string& key) {
    static const std::vector<std::string> openers = {"", "'", "\""};
    const std::string quote = certain_ ? "" : Pick(openers);
    Line(indent, key + ": " + quote + "first part");
    Line(indent + 2, "second part");
    if (Chance(50)) out_ += "\n";
    Line(indent + 2, "third part" + quote);
  }

  void Value(std::size_t indent, const std::string& key, std::size_t depth) {
    const std::size_t roll = Below(100);
    if (depth < 5 && roll < 18) {
      Line(indent, key + ":");
      Mapping(indent + 2, 1 + Below(depth > 3 ? 2 : 5), depth + 1);
    } else if (roll < 28) {
      Line(indent, key + ":");
      const std::size_t items = 1 + Below(4);
      for (std::size_t idx = 0; idx < items; ++idx) {
        if (Chance(30)) {
          Line(indent, "- " + Key() + ": " + Word());
          Line(indent + 2, Key() + ": " + Word());
        } else {
          Line(indent, "- " + Word());
        }
      }
    } else if (roll < 36) {
      BlockScalar(indent, key);
    } else if (roll < 42) {
      MultiLineScalar(indent, key);
    } else if (roll < 45 && !certain_) {
      Line(indent, key + ": &a" + std::to_string(Below(3)) + " " + Word());
    } else if (roll < 47 && !certain_) {
      Line(indent, key + ": *a" + std::to_string(Below(3)));
    } else if (roll < 49) {
      Line(indent, key + ":   # a comment");
    } else if (roll < 50) {
      Line(indent, key + ": " + std::string(140, '[') + std::string(140, ']'));
    } else {
      Line(indent, key + ": " + Word() + (Chance(10) ? "  # comment" : ""));
    }
  }

  void Mapping(std::size_t indent, std::size_t keys, std::size_t depth = 0) {
    if (depth == 0 && Chance(3)) keys += 200;  // wide
    for (std::size_t idx = 0; idx < keys; ++idx) {
      // Deep: a chain of single-key mappings.
      if (depth == 0 && Chance(2)) {
        const std::size_t levels = 100 + Below(60);
        for (std::size_t level = 0; level < levels; ++level) Line(indent + 2 * level, "deep" + std::to_string(level) + ":");
        Line(indent + 2 * levels, "leaf: " + Word());
        continue;
      }
      Value(indent, Key(), depth);
    }
  }

  std::mt19937 random_;
  std::string out_;
  bool crlf_ = false;
  bool certain_ = false;
};

TEST(YamlReaders, AgreeOnASeededSampleOfGeneratedTexts) {
  std::size_t read_fast = 0;
  constexpr std::uint32_t kTexts = 1500;
  for (std::uint32_t seed = 1; seed <= kTexts; ++seed) {
    Generator generator(seed);
    read_fast += ExpectSameTree(generator.Document(), "seed " + std::to_string(seed)) ? 1 : 0;
  }
  EXPECT_GT(read_fast, kTexts / 5);
}

// The line scanner skips runs of plain bytes sixteen at a time. Runs of ASCII and of multi-byte
// characters of every length before a double-quoted scalar and a block scalar's header must still
// land it on their escapes and indicators: the tree is the reference reader's, and an escape left
// to the reference reader hands the text over.
TEST(YamlReaders, FindTheSourceOfAScalarAfterAnyRunOfCharacters) {
  for (const std::string unit : {"a", "\xc3\xa9", "\xe6\x97\xa5", "\xf0\x9f\x98\x80"}) {
    for (std::size_t count : {0, 1, 15, 16, 17, 31, 33, 200}) {
      std::string run;
      for (std::size_t idx = 0; idx < count; ++idx) run += unit;
      for (std::size_t ascii : {0, 5, 16, 40}) {
        const std::string prefix = "openapi: 3.0.0\nx: " + run + std::string(ascii, 'b') + "\ny: '" + run + "'\n";
        const std::string name = std::to_string(count) + " x " + std::to_string(unit.size()) + " bytes, " +
                                 std::to_string(ascii) + " ASCII";
        EXPECT_TRUE(ExpectSameTree(prefix + "z: \"tab\\there\"\n", name)) << name;
        EXPECT_FALSE(ReadYamlBlockStyle(prefix + "z: \"next\\Nline\"\n")) << name;
        EXPECT_TRUE(ExpectSameTree(prefix + "z: |-\n  kept\n", name)) << name;
        EXPECT_TRUE(ExpectSameTree(prefix + "z: |+\n  kept\n", name)) << name;
      }
    }
  }
}

// A "?" inside a plain scalar of a flow collection is text to YAML, and a key indicator to some
// readers: the line scanner hands such texts over, and the reference reader reads them.
TEST(YamlReaders, HandOverAQuestionMarkInAFlowScalarAndALoneCarriageReturn) {
  for (const std::string body : {"[a?b]", "[1, -2?3]", "[ab?]", "{a?b: 1}", "{a: b?}", "[[x, {y: a?b}]]"}) {
    const std::string text = "openapi: 3.0.0\nx: " + body + "\n";
    EXPECT_FALSE(ReadYamlBlockStyle(text)) << body;
    EXPECT_TRUE(ReadYamlReference(text)) << body;
  }
  // A carriage return alone, a line break to YAML 1.1 but not to YAML 1.2, is handed over as well.
  for (const std::string body : {"[1, 2\r 3]", "a\rb", "a\r\r"}) {
    const std::string text = "openapi: 3.0.0\nx: " + body + "\n";
    EXPECT_FALSE(ReadYamlBlockStyle(text)) << body;
  }
  // Outside flow collections the line scanner takes it as text.
  EXPECT_TRUE(ExpectSameTree("openapi: 3.0.0\nx: a?b\ny: [c]\n", "a \"?\" in a block scalar"));
}

// Scalar texts as YAML reads them: quoted scalars over several lines (each empty line a line
// break, before the closing quote too), every escape of the double-quoted style, block scalars
// with every chomping and indentation indicator, and CRLF line ends. A fast reader may hand any of
// them over, but what it reads must be this; the reference reader and the document always are.
TEST(YamlReaders, ReadScalarTextsAsYamlDoes) {
  struct Case {
    const char* why;
    std::string text;  // after a first line "openapi: 3.0.0"
    const char* want;  // the tree without that line, as JSON
  };
  const Case kCases[] = {
      {"single quotes: empty lines before the closing quote",
       "x: 'A.\n\n\n        '\n",
       R"({"x": "A.\n\n"})"},
      {"double quotes: empty lines before the closing quote",
       "x: \"A.\n\n\n        \"\n",
       R"({"x": "A.\n\n"})"},
      {"single quotes: one break folds to a space",
       "x: 'a\n  b'\n",
       R"({"x": "a b"})"},
      {"single quotes: blanks around a break",
       "x: '  a  \n   b  '\n",
       R"({"x": "  a b  "})"},
      {"single quotes: each empty line a break",
       "x: 'a\n\n  \n  b'\n",
       R"({"x": "a\n\nb"})"},
      {"single quotes: quote escapes over lines",
       "x: 'it''s\n  ''x'''\n",
       R"({"x": "it's 'x'"})"},
      {"single quotes: a break right after the quote",
       "x: '\n  a'\n",
       R"({"x": " a"})"},
      {"single quotes: one empty line before the closing quote",
       "x: 'a\n\n  '\n",
       R"({"x": "a\n"})"},
      {"double quotes: escaped break keeps blanks before it",
       "x: \"a \\\n  b\"\n",
       R"({"x": "a b"})"},
      {"double quotes: escaped break then empty lines",
       "x: \"a\\\n\n\n  b\"\n",
       R"({"x": "a\n\nb"})"},
      {"double quotes: escaped blank at a line start",
       "x: \"a\\\n  \\ b\"\n",
       R"({"x": "a b"})"},
      {"double quotes: escaped tab before a break",
       "x: \"a\\t\n  b\"\n",
       R"({"x": "a\t b"})"},
      {"double quotes: escaped blank before a break",
       "x: \"a\\ \n  b\"\n",
       R"({"x": "a  b"})"},
      {"double quotes: tab around a break",
       "x: \"a\t\n  \tb\"\n",
       R"({"x": "a b"})"},
      {"double quotes: tabs inside lines stay",
       "x: \"a\tb\n  c\t d\"\n",
       R"({"x": "a\tb c\t d"})"},
      {"double quotes: a tab before an escaped break stays",
       "x: \"a\t\\\n  b\"\n",
       R"({"x": "a\tb"})"},
      {"plain: tabs between words stay, over lines too",
       "x: a\tb\n  c \td\n",
       R"({"x": "a\tb c \td"})"},
      {"literal: tabs inside lines and at their ends stay",
       "x: |-\n  a\tb\n  c\t\n",
       R"({"x": "a\tb\nc\t"})"},
      {"folded: tabs between words stay",
       "x: >-\n  a\tb\n  c\n",
       R"({"x": "a\tb c"})"},
      {"double quotes: escaped break before the closing quote",
       "x: \"a\\\n\n  \"\n",
       R"({"x": "a\n"})"},
      {"quoted scalars over lines in a flow list",
       "x: ['a\n  b', \"c\n\n  d\n\n  \"]\n",
       R"({"x": ["a b", "c\nd\n"]})"},
      {"quoted list entry with empty lines before its quote",
       "x:\n- 'a\n\n\n  '\n- b\n",
       R"({"x": ["a\n\n", "b"]})"},
      {"single quotes, CRLF",
       "x: 'a\r\n\r\n  b\r\n\r\n  '\r\ny: \"c\\\r\n  d\"\r\n",
       R"({"x": "a\nb\n", "y": "cd"})"},
      {"escape \\0",
       "x: \"\\0\"\n",
       R"({"x": "\u0000"})"},
      {"escape \\a",
       "x: \"\\a\"\n",
       R"({"x": "\u0007"})"},
      {"escape \\b",
       "x: \"\\b\"\n",
       R"({"x": "\b"})"},
      {"escape \\t",
       "x: \"\\t\"\n",
       R"({"x": "\t"})"},
      {"escape backslash tab",
       "x: \"\\\t\"\n",
       R"({"x": "\t"})"},
      {"escape \\n",
       "x: \"\\n\"\n",
       R"({"x": "\n"})"},
      {"escape \\v",
       "x: \"\\v\"\n",
       R"({"x": "\u000b"})"},
      {"escape \\f",
       "x: \"\\f\"\n",
       R"({"x": "\f"})"},
      {"escape \\r",
       "x: \"\\r\"\n",
       R"({"x": "\r"})"},
      {"escape \\e",
       "x: \"\\e\"\n",
       R"({"x": "\u001b"})"},
      {"escape \\ blank",
       "x: \"\\ \"\n",
       R"({"x": " "})"},
      {"escape \\\"",
       "x: \"\\\"\"\n",
       R"({"x": "\""})"},
      {"escape \\/",
       "x: \"\\/\"\n",
       R"({"x": "/"})"},
      {"escape \\\\",
       "x: \"\\\\\"\n",
       R"({"x": "\\"})"},
      {"escape \\N",
       "x: \"\\N\"\n",
       R"({"x": "\u0085"})"},
      {"escape \\_",
       "x: \"\\_\"\n",
       R"({"x": "\u00a0"})"},
      {"escape \\L",
       "x: \"\\L\"\n",
       R"({"x": "\u2028"})"},
      {"escape \\P",
       "x: \"\\P\"\n",
       R"({"x": "\u2029"})"},
      {"escape \\x",
       "x: \"\\x41\\x7e\\xE9\"\n",
       R"({"x": "A~\u00e9"})"},
      {"escape \\u",
       "x: \"\\u00e9\\u4E2D\"\n",
       R"({"x": "\u00e9\u4e2d"})"},
      {"escape \\U",
       "x: \"\\U0001F600\"\n",
       R"({"x": "\ud83d\ude00"})"},
      {"escapes in a run",
       "x: \"a\\Nb\\_c\\Ld\\Pe\"\n",
       R"({"x": "a\u0085b\u00a0c\u2028d\u2029e"})"},
      {"escapes in a key and a flow list",
       "\"k\\N\": [\"\\_\"]\n",
       R"({"k\u0085": ["\u00a0"]})"},
      {"literal, clip",
       "x: |\n  a\n\n\ny: z\n",
       R"({"x": "a\n", "y": "z"})"},
      {"literal, strip",
       "x: |-\n  a\n\n\ny: z\n",
       R"({"x": "a", "y": "z"})"},
      {"literal, keep",
       "x: |+\n  a\n\n\ny: z\n",
       R"({"x": "a\n\n\n", "y": "z"})"},
      {"folded, clip",
       "x: >\n  a\n  b\n\n\ny: z\n",
       R"({"x": "a b\n", "y": "z"})"},
      {"folded, strip",
       "x: >-\n  a\n  b\n\n\ny: z\n",
       R"({"x": "a b", "y": "z"})"},
      {"folded, keep, then an empty line",
       "x: >+\n  a\n  b\n\ny: z\n",
       R"({"x": "a b\n\n", "y": "z"})"},
      {"folded, keep, no empty line",
       "x: >+\n  a\ny: z\n",
       R"({"x": "a\n", "y": "z"})"},
      {"literal, keep, at the end of the document",
       "x: |+\n  a\n\n\n",
       R"({"x": "a\n\n\n"})"},
      {"folded, keep, at the end of the document",
       "x: >+\n  a\n  b\n\n",
       R"({"x": "a b\n\n"})"},
      {"literal, keep, no final break",
       "x: |+\n  a",
       R"({"x": "a"})"},
      // The last line keeps a break as YAML reads it, as the suite's L24T shows.
      {"literal, clip, no final break",
       "x: |\n  a",
       R"({"x": "a\n"})"},
      {"literal, keep, empty lines of blanks",
       "x: |+\n  a\n \n   \n\ny: z\n",
       R"({"x": "a\n\n \n\n", "y": "z"})"},
      {"literal, keep, trailing comment",
       "x: |+\n  a\n\n# c\n\ny: z\n",
       R"({"x": "a\n\n", "y": "z"})"},
      {"literal, keep, only empty lines",
       "x: |+\n\n\ny: z\n",
       R"({"x": "\n\n", "y": "z"})"},
      {"literal, clip, only empty lines",
       "x: |\n\n\ny: z\n",
       R"({"x": "", "y": "z"})"},
      {"literal, leading empty lines",
       "x: |\n\n \n  a\n  b\n",
       R"({"x": "\n\na\nb\n"})"},
      {"literal, more-indented lines",
       "x: |\n  a\n    b\n\n  c\n",
       R"({"x": "a\n  b\n\nc\n"})"},
      {"folded, more-indented lines",
       "x: >\n  a\n  b\n\n    c\n    d\n\n  e\n  f\n",
       R"({"x": "a b\n\n  c\n  d\n\ne f\n"})"},
      {"folded, keep, more-indented last line",
       "x: >+\n  a\n    b\n\n",
       R"({"x": "a\n  b\n\n"})"},
      {"folded, strip, more-indented last line",
       "x: >-\n  a\n    b\n\n",
       R"({"x": "a\n  b"})"},
      {"literal, indentation indicator",
       "x: |2\n   a\n  b\n",
       R"({"x": " a\nb\n"})"},
      {"literal, indicator and strip",
       "x: |1-\n  a\n\n",
       R"({"x": " a"})"},
      {"literal, strip and indicator",
       "x: |-1\n  a\n\n",
       R"({"x": " a"})"},
      {"folded, indicator and keep",
       "x: >2+\n   a\n  b\n\n",
       R"({"x": " a\nb\n\n"})"},
      {"folded, keep and indicator",
       "x: >+1\n  a\n\n\n",
       R"({"x": " a\n\n\n"})"},
      {"literal, indicator, leading empty lines deeper",
       "x: |1\n   \n  a\n",
       R"({"x": "  \n a\n"})"},
      {"keep chomping in a list",
       "x:\n- |+\n  a\n\n- >+\n  b\n\n\n- c\n",
       R"({"x": ["a\n\n", "b\n\n\n", "c"]})"},
      {"keep chomping in a nested mapping",
       "x:\n  y: |+\n    a\n\n  z: >+\n    b\n\n",
       R"({"x": {"y": "a\n\n", "z": "b\n\n"}})"},
      {"keep with a comment after the header",
       "x: |+ # c\n  a\n\n",
       R"({"x": "a\n\n"})"},
      {"literal, CRLF",
       "x: |\r\n  a\r\n  b\r\n\r\ny: z\r\n",
       R"({"x": "a\nb\n", "y": "z"})"},
      {"folded, keep, CRLF",
       "x: >+\r\n  a\r\n  b\r\n\r\ny: z\r\n",
       R"({"x": "a b\n\n", "y": "z"})"},
      {"literal, keep, CRLF at the end",
       "x: |+\r\n  a\r\n\r\n",
       R"({"x": "a\n\n"})"},
      {"folded, CRLF, more-indented",
       "x: >-\r\n  a\r\n    b\r\n  c\r\n",
       R"({"x": "a\n  b\nc"})"},
      {"plain, CRLF",
       "x: a\r\n  b\r\n\r\n  c\r\n",
       R"({"x": "a b\nc"})"},
      {"double quotes: a two-byte character after an escaped backslash, a tab and a break",
       "x: \"a\\\\\t\n  \xC3\xA9\"\n",
       "{\"x\": \"a\\\\ \xC3\xA9\"}"},
      {"double quotes: two-byte characters around an escaped break",
       "x: \"\xC3\xA9\\\n  \xC3\xBC\"\n",
       "{\"x\": \"\xC3\xA9\xC3\xBC\"}"},
      {"double quotes: the closing quote alone on its line",
       "x: \"a\n  \"\n",
       R"({"x": "a "})"},
      {"double quotes: the closing quote alone on its line, CRLF",
       "x: \"a\r\n  \"\r\n",
       R"({"x": "a "})"},
      {"literal: an empty entry before a sibling entry",
       "x:\n- |\n- a\n",
       R"({"x": ["", "a"]})"},
      {"literal: an empty nested entry before its list's siblings",
       "x:\n  - |-\n\n  - a\ny: b\n",
       R"({"x": ["", "a"], "y": "b"})"},
      {"folded: an empty line before a more-indented one, then blanks ending the text",
       "x: >\n  a\n\n   b\n  ",
       R"({"x": "a\n\n b\n"})"},
      {"folded, strip: a more-indented line, then an empty line and blanks ending the text",
       "x: >-\n  a\n\n   b\n\n  ",
       R"({"x": "a\n\n b"})"},
      {"literal, keep: an empty line, then blanks ending the text",
       "x: |+\n  a\n\n  ",
       R"({"x": "a\n\n"})"},
      {"single quotes: escaped quotes in a row",
       "x: 'a''''b'\ny: 'a''''''''''''b'\n",
       R"({"x": "a''b", "y": "a''''''b"})"},
      {"single quotes: escaped quotes in a row in a flow list",
       "x: ['''''', 'c''''']\n",
       R"({"x": ["''", "c''"]})"},
      {"single quotes: escaped quotes in a row beside an anchor",
       "x: 'a''''b'\ny: &a 1\n",
       R"({"x": "a''b", "y": 1})"},
  };
  std::size_t read_by_lines = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const bool crlf = c.text.find("\r\n") != std::string::npos;
    const std::string text = (crlf ? "openapi: 3.0.0\r\n" : "openapi: 3.0.0\n") + c.text;
    const Value want = Value::parse(c.want);
    const auto expect_want = [&](Value tree, const char* reader) {
      ASSERT_TRUE(tree.is_object()) << reader;
      tree.erase("openapi");
      EXPECT_TRUE(SameBits(tree, want)) << reader << " gave " << Shown(tree) << "\nnot " << Shown(want);
    };
    const Result<Value> reference = ReadYamlReference(text);
    ASSERT_TRUE(reference) << reference.error().Text();
    expect_want(*reference, "the reference reader");
    if (const std::optional<Value> lines = ReadYamlBlockStyle(text)) {
      ++read_by_lines;
      expect_want(*lines, "the line scanner");
    }
    const Result<DocumentPtr> document = LoadDocument(text);
    ASSERT_TRUE(document) << document.error().Text();
    expect_want((*document)->Root(), "the document");
  }
  // The line scanner took part.
  EXPECT_GT(read_by_lines, 0u);
}

// Single-character edits of a description near the places where readers part: every edit the
// line scanner accepts, the reference reader accepts the same way.
TEST(YamlReaders, AgreeOnSeededEditsOfADescription) {
  const std::string base = testing::ReadFileBytes(testing::FixturePath("openapi3/petstore.yaml")) +
                           "x-more:\n"
                           "  folded: >-\n    one\n\n      two\n    three\n"
                           "  literal: |\n    a\n     b\n\n"
                           "  flow: {a: [1, 2], 'b': \"c\"}\n"
                           "  plain: several words\n    on two lines\n"
                           "  quoted: 'it''s'\n"
                           "  list:\n  - a: 1\n    b: 2\n  - [x, y]\n";
  ASSERT_FALSE(base.empty());
  static const std::string kInserts = " \t\n:-?#'\"[]{},|>&*!%@`\\~";
  std::mt19937 random(31);
  std::size_t read_fast = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int edit = 0; edit < edits; ++edit) {
      const std::size_t at = random() % text.size();
      const char c = kInserts[random() % kInserts.size()];
      switch (random() % 3) {
        case 0:
          text.insert(at, 1, c);
          break;
        case 1:
          text[at] = c;
          break;
        default:
          text.erase(at, 1);
      }
    }
    read_fast += ExpectSameTree(text, "edit round " + std::to_string(round)) ? 1 : 0;
  }
  EXPECT_GT(read_fast, 100u);
}

// ---------------------------------------------------------------------------------------------
// The block-style reader

bool IsYamlFile(const std::filesystem::path& path) {
  return path.extension() == ".yaml" || path.extension() == ".yml";
}

// Which YAML files of each corpus folder the block-style reader reads itself; every one it reads
// must give the reference reader's tree. Those it hands over hold anchors and aliases, flow
// collections over several lines or a syntax error; a file with no text at all is handed over
// too, and needs no line of its own.
TEST(YamlBlockStyleReader, ReadsTheCorpusFilesItTakesOnAsTheReferenceReaderDoes) {
  const std::map<std::string, std::map<std::string, bool>> want = {
      {"openapi3",
       {{"adyen.ManagementService-v3.yaml", true},
        {"openapi-to-postman.invalid_openapi.invalid-no-paths.yaml", true},
        {"openapi-to-postman.invalid_openapi.invalid-yaml-syntax.yaml", false},
        {"openapi-to-postman.realWorldExamples.1password.yaml", true},
        {"openapi-to-postman.realWorldExamples.github.yaml", true},
        {"openapi-to-postman.realWorldExamples.stripe.yaml", true},
        {"openapi-to-postman.valid_openapi.all-http-methods.yaml", true},
        {"openapi-to-postman.valid_openapi.nested_schemas.yaml", false},
        {"openapi-to-postman.valid_openapi.recursiveRefComponents.yaml", true},
        {"openapi-to-postman.valid_openapi.security-test-inheritance.yaml", true},
        {"twilio_api_v2010.yaml", true}}},
      {"swagger2",
       {{"openapi-to-postman.valid_swagger.yaml.instagram.yaml", true},
        {"openapi-to-postman.valid_swagger.yaml.xml_example.yaml", true},
        {"openapi-to-postman.valid_swagger.yaml.yaml_anchor.yaml", false}}},
      {"insomnia-v4", {{"kong-smoke-oauth.insomnia_v4.yaml", true}}},
  };
  std::size_t folders = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing::CorpusPath(""))) {
    if (!entry.is_directory()) continue;
    const std::string folder = entry.path().filename().string();
    static const std::map<std::string, bool> kNone;
    const auto listed = want.find(folder);
    const std::map<std::string, bool>& files = listed == want.end() ? kNone : listed->second;
    bool any_yaml = false;
    testing::CheckCorpusFolder<bool>(
        folder, files,
        [&](const std::string& name, const std::filesystem::path& path) -> std::optional<bool> {
          if (!IsYamlFile(path)) return std::nullopt;
          any_yaml = true;
          const std::string text = testing::ReadFileBytes(path.string());
          if (text.empty()) {
            EXPECT_FALSE(ExpectBlockStyleSame(text, folder + "/" + name)) << "an empty text is handed over";
            return std::nullopt;
          }
          return ExpectBlockStyleSame(text, folder + "/" + name);
        },
        [&](const std::string& name, bool got, bool expected) {
          EXPECT_EQ(got, expected) << folder << "/" << name;
        });
    if (any_yaml) ++folders;
  }
  EXPECT_EQ(folders, want.size());
}

TEST(YamlBlockStyleReader, ReadsTheYamlFixturesAsTheReferenceReaderDoes) {
  std::size_t files = 0;
  for (const auto& file : FilesBelow(testing::FixturePath(""))) {
    if (!IsYamlFile(file)) continue;
    ++files;
    ExpectBlockStyleSame(testing::ReadFileBytes(file.string()), file.string());
  }
  EXPECT_GT(files, 0u);
}

// Texts the block-style reader must hand over, with the reason for each: what it does not take
// on, and what it cannot be certain both other readers read alike.
TEST(YamlBlockStyleReader, HandsOverWhatItDoesNotTakeOn) {
  const std::string head = "openapi: 3.0.0\n";
  struct Case {
    std::string text;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"", "an empty text"},
      {"# only a comment\n", "no node at all"},
      {"- a\n- b\n", "a list at the top level"},
      {"just text\n", "a scalar at the top level"},
      {"{openapi: 3}\n", "a flow mapping at the top level"},
      {head + "x: &a 1\ny: *a\n", "an anchor and an alias"},
      {head + "x: *a\n", "an alias"},
      {head + "x: !tag 1\n", "a tag"},
      {head + "x: !!str 1\n", "a core tag"},
      {head + "&a x: 1\n", "an anchored key"},
      {"%YAML 1.2\n---\n" + head, "a directive"},
      {"---\n" + head, "a document start marker"},
      {head + "...\n", "a document end marker"},
      {head + "---\nx: 1\n", "a second document"},
      {head + "? [x]\n: 1\n", "a flow collection as a key"},
      {head + "? x\n  y\n: 1\n", "a \"?\" key over two lines"},
      {head + "?\n  x\n: 1\n", "a \"?\" key on the next line"},
      {head + "? x\n:\n- 1\n", "a list at the indentation of a \"?\" key"},
      {head + "? x\n  : 1\n", "a \":\" deeper than its \"?\""},
      {head + "? x\ny: 1\n", "a \"?\" key without a value"},
      {head + "x:\n\ty: 1\n", "a tab in the indentation"},
      {head + "x: a \t\n", "a tab after a scalar"},
      {head + "x: a\t\n", "a tab right after a scalar"},
      {head + "x:\ta\n", "a tab after a colon"},
      {head + "x: \ta\n", "a tab before a scalar"},
      {head + "x\t: a\n", "a tab between a key and its colon"},
      {head + "x: a:\tb\n", "a tab after a colon inside a plain scalar"},
      {head + "x: a\t# c\n", "a tab before a comment"},
      {head + "x: a\t#b: c\n", "the same where a colon follows"},
      {head + "x:\n- \ta\n", "a tab after a dash"},
      {head + "x:\n  -\ta\n", "a tab right after a dash"},
      {head + "? \ta\n: 1\n", "a tab after a \"?\""},
      {head + "x: a\n  \tb\n", "a tab before the text of a continuation line"},
      {head + "x: a\n  \t\n  b\n", "a line of blanks with a tab in a plain scalar"},
      {head + "x: 1\n\t\ny: 2\n", "a line of blanks with a tab between entries"},
      {head + "x: 1\n  \t# c\ny: 2\n", "a tab before a comment on a line of its own"},
      {head + "x: |\n  \ta\n", "a tab first on a block scalar line"},
      {head + "x: >\n  a\n   \tb\n", "a tab after spaces first on a folded line"},
      {head + "x: |\n  a\n  \t\n  b\n", "a line of blanks with a tab in a block scalar"},
      {head + "x: |\t\n  a\n", "a tab after a block scalar header"},
      {head + "x: 'a\t\n  b'\n", "a tab before the break of a quoted scalar"},
      {head + "x: 'a\n  \tb'\n", "a tab after the indentation of a quoted scalar's line"},
      {head + "x: \"a\\\t\n  b\"\n", "an escaped tab that ends a line"},
      {head + "x: 'a'\t\n", "a tab after a quoted scalar"},
      {head + "x: [a\tb]\n", "a tab in a plain scalar of a flow collection"},
      {head + "x: [a,\tb]\n", "a tab between flow entries"},
      {head + "x: {a:\tb}\n", "a tab after a flow key's colon"},
      {"---\t\n" + head, "a tab after a document start marker"},
      {"\xEF\xBB\xBF" + head, "a byte order mark"},
      {head + "x: a\xC2\x85" "b\n", "a NEL, a line break to YAML 1.1"},
      {head + "x: a\xE2\x80\xA8" "b\n", "a line separator"},
      {head + "x: a\xE2\x80\xA9" "b\n", "a paragraph separator"},
      {head + "x: a\xC2\x9F\n", "a C1 control"},
      {head + "x: a\x7F\n", "DEL"},
      {head + "x: a\x01\n", "a C0 control"},
      {head + "x: 'a\xFF'\n", "a byte that is not UTF-8"},
      {head + "x: \xC0\xAF\n", "an overlong form"},
      {head + "x: 1\ry: 2\n", "a carriage return without a line feed"},
      {head + "x:\n    a: 1\n  b: 2\n", "a key less indented than its mapping but deeper than the parent"},
      {head + "x:\n  a: 1\n    b: 2\n", "a key deeper than its mapping"},
      {head + "x: a: b\n", "a mapping value inside a plain scalar"},
      {head + "x: a\n  b: c\n", "a key below a plain scalar"},
      {head + "x: |#c\n  a\n", "a comment right after the header"},
      {head + "x: |\n  a", "a block scalar whose last line has no break"},
      {head + "x: |+\n  a\n\n  ", "the same with keep chomping after an empty line"},
      {head + "x: |0\n  a\n", "an indentation indicator of 0"},
      {head + "x: |22\n    a\n", "two indentation indicators"},
      {head + "x: |--\n  a\n", "two chomping indicators"},
      {head + "x: |2\n a\n", "a first line less indented than the indicator says"},
      {head + "x: |+\n\ny: 1\n", "an empty block scalar with keep chomping"},
      {head + "x: |\ny: 1\n", "an empty block scalar"},
      {head + "x: |\n\n    \n  a\n", "an empty line deeper than the first line of a block scalar"},
      {head + "'a\n  b': 1\n", "a quoted key over two lines"},
      {head + "x: 'a\nb'\n", "a quoted scalar going on at the indentation of its mapping"},
      {head + "y:\n  x: 'a\n  b'\n", "the same one level down"},
      {head + "x: \"a\\\nb\"\n", "an escaped line break going on at the indentation of its mapping"},
      {head + "x: \"a\\", "an escaped line break at the end of the text"},
      {head + "x: \"a\\ \n  b\"\n", "a line of a quoted scalar that ends in an escaped space"},
      {head + "x: \"a\\   \n  b\"\n", "the same before trailing blanks"},
      {head + "x: 'a\n  b\n", "a quoted scalar that never closes"},
      {head + "x: 'a\n  b' c\n", "text after a quoted scalar over two lines"},
      {head + "x: 'a\n  b': c\n", "a quoted key over two lines after all"},
      {head + "x: 'unclosed\n", "an unclosed quote"},
      {head + "x: \"next\\Nline\"\n", "an escape left to the reference reader"},
      {head + "x: \"\\_\"\n", "another such escape"},
      {head + "x: \"\\ud83d\"\n", "a surrogate escape"},
      {head + "x: \"\\U00110000\"\n", "an escape past U+10FFFF"},
      {head + "x: \"\\q\"\n", "an unknown escape"},
      {head + "x: 'a' b\n", "text after a quoted scalar"},
      {head + "x: 'a'# c\n", "a comment without a blank before it"},
      {head + "'x' : 1\n", "a blank between a quoted key and its colon"},
      {head + "x : 1\n", "a blank between a plain key and its colon"},
      {head + "x: [a, b\n", "an unclosed flow collection"},
      {head + "x: [a,]\n", "an empty flow entry"},
      {head + "x: [a, , b]\n", "an empty flow entry in the middle"},
      {head + "x: {a}\n", "a flow key without a value"},
      {head + "x: {a: }\n", "a flow key with an empty value"},
      {head + "x: {a:1}\n", "a flow key without a blank after its colon"},
      {head + "x: [a: 1]\n", "a flow pair in a list"},
      {head + "x: [a #b]\n", "a comment in a flow collection"},
      {head + "x: [a?b]\n", "a \"?\" inside a plain scalar of a flow collection, which the reference reader refuses"},
      {head + "x: {a?: 1}\n", "the same in a flow key"},
      {head + "x: [Link](https://a.b)\n", "text after a flow collection"},
      {head + "x: - a\n", "a list after a key on its line"},
      {head + "x:\n  - a\n  b: 1\n", "a key where the list goes on"},
      {head + "x:\n  a\n  b: 1\n", "a key below a scalar on its own line"},
      {head + std::string(1030, 'k') + ": 1\n", "an implicit key longer than 1024 characters"},
      {head + "'" + std::string(1030, 'k') + "': 1\n", "a quoted implicit key longer than 1024 characters"},
      {head + "\"" + std::string(1030, 'k') + "\": 1\n", "the same in double quotes"},
      {head + "x: {'" + std::string(1030, 'k') + "': 1}\n", "the same in a flow mapping"},
      {head + "x: {" + std::string(1030, 'k') + ": 1}\n", "a plain one there"},
      {head + "x: a #b\n  c\n", "a line below a comment after a scalar"},
      {head + "x: a\n  b #c\n", "a comment after a continuation line"},
      {head + "x: a\n  : b\n", "a \":\" and a blank starting a continuation line"},
      {head + "x: @a\n", "a reserved indicator"},
      {head + "x: `a\n", "another reserved indicator"},
      {head + "x: %a\n", "a directive indicator starting a scalar"},
      {head + "x: ,a\n", "a comma starting a scalar"},
      {head + "-x: 1\n- y\n", "a list entry in a mapping"},
      {head + ": 1\n", "an empty key"},
  };
  for (const Case& c : cases) EXPECT_FALSE(ReadYamlBlockStyle(c.text)) << c.why << "\n" << c.text;
  // Near those, texts it reads.
  const std::vector<Case> read = {
      {head + "x:", "a key at the end of the text without a line break"},
      {head + "x: 'a\\\n  b\\'\n", "a backslash at the end of a line in single quotes, where it is no escape"},
      {head + "x: \"a \\\n\n    b\"\n", "an escaped line break, an empty line after it"},
      {head + "x: 'a\n  b'\n", "a quoted scalar over two lines"},
      {head + "x:\n  - \"a\n\n\n   b \"  # c\n", "a quoted list entry over several lines"},
      {head + "x: |\n  a\n\n   b\n  c\n\n", "a literal block scalar"},
      {head + "x: |+\n  kept\n", "keep chomping"},
      {head + "x: >+\n  kept\n", "keep chomping, folded"},
      {head + "x: |2\n   a\n", "an indentation indicator"},
      {head + "x: |-1\n  a\n", "an indentation indicator after the chomping"},
      {head + "x: \"a\\t\n  b\"\n", "a line of a quoted scalar that ends in an escape"},
      {head + "x: \"a\\t  \n  b\"\n", "the same before trailing blanks"},
      {head + "x: a\tb\n", "a tab in a scalar"},
      {head + "x: a \t b\tc\n", "tabs among blanks between words"},
      {head + "x\ty: a\n", "a tab in a key"},
      {head + "x:\n  - a\tb\n  - c: d\te\n", "tabs in list entries"},
      {head + "x: a\tb\n  c\td\n\n  e\tf\ny: 1\n", "tabs between words of a plain scalar over lines"},
      {head + "x: a\tb # c\td\n# \t\n", "tabs in comments"},
      {head + "x: |\n  a\tb\n  c\t\n\n  d\n", "tabs in a literal block scalar, one ending a line"},
      {head + "x: >-\n  a\tb\n  c\n\n    d\te\n  f\n", "tabs in a folded block scalar, on a more-indented line too"},
      {head + "x: 'a\tb'\ny: \"\tc\t\"\n", "tabs in quoted scalars, at their quotes too"},
      {head + "x: \"a\tb\n  c\td \tx\"\n", "tabs in a double-quoted scalar over lines"},
      {head + "x: 'a\tb\n\n  c'\n", "a tab in a single-quoted scalar over lines"},
      {head + "x: \"a\t\\\n  b\"\n", "a tab before an escaped line break, which keeps it"},
      {head + "x: [\"a\tb\", 'c\td']\n", "tabs in quoted scalars of a flow collection"},
      {head + "x: a\n  - b\n", "a list entry where a plain scalar goes on"},
      {head + "x: a\n  ? b\n", "a complex key where a plain scalar goes on"},
      {head + "x: >-\n  a\n  b\n\n   c\n  d\n", "a folded block scalar with a more-indented line"},
      {head + "x: a\n  b\n\n  c\ny: 1\n", "a plain scalar over several lines"},
      {head + "x: 'a\n\n\n    '\n", "a closing quote after empty lines, each a line break"},
      {head + "x: \"a \\\n\n\n  \"\n", "the same after an escaped line break"},
      {head + "? a b\n: - 1\n  - 2\n? 'c'\n:\n  d: 1\n", "\"?\" keys"},
      {head + "x:\n  - ? a\n    : 1\n  -\n    ? b\n    : 2\n", "\"?\" keys in list entries"},
      {head + "'" + std::string(990, 'k') + "': 1\nx: {'" + std::string(990, 'k') + "': 1}\n",
       "quoted keys of 990 characters"},
  };
  for (const Case& c : read) EXPECT_TRUE(ExpectBlockStyleSame(c.text, c.why)) << c.why << "\n" << c.text;
  std::string deep = head;
  for (std::size_t level = 0; level < 140; ++level) deep += std::string(level, ' ') + "d:\n";
  EXPECT_FALSE(ReadYamlBlockStyle(deep)) << "nesting deeper than the line scanner takes on";
}

// Texts as PyYAML's safe_dump (its own emitter and libyaml's) and js-yaml's dump write them by
// default: long scalars folded at 80 columns, over several lines, in each quoting; block scalars
// with every chomping and an indentation indicator. The block-style reader must read each itself,
// and give the reference reader's tree.
TEST(YamlBlockStyleReader, ReadsTheFoldedStylesOfCommonWritersAsTheReferenceReaderDoes) {
  const std::string head = "openapi: 3.0.0\n";
  struct Case {
    std::string text;
    const char* why;
  };
  const std::vector<Case> cases = {
      {head + "info:\n  description: A description long enough that the writer folds it at eighty\n"
              "    columns, so that it goes on on the next line and on the line after\n    that one.\n  title: t\n",
       "a plain scalar over three lines in a mapping value"},
      {head + "tags:\n- a tag whose text is long enough to be folded by the writer at the width of\n"
              "  eighty columns\n- short\n",
       "a plain scalar over two lines in a list at its key's indentation"},
      {head + "x:\n  y:\n    z: one two\n      three\n  w: 1\n", "a plain scalar going on two levels down"},
      {head + "x: 1\n  2\ny: true\n  false\n", "plain scalars that would be a number and a boolean on one line"},
      {head + "x: It's a text with a break\n\n  and a paragraph, then two breaks\n\n\n  here\n",
       "a plain scalar with empty lines"},
      {head + "x: 'It''s a text with a break\n\n  and a paragraph after an empty line, folded at a space into the next\n"
              "  line, then two breaks\n\n\n  here'\n",
       "a single-quoted scalar with empty lines"},
      {head + "x: \"First \\u2019 line\\nthat goes on past the width of the writer and is split\\\n"
              "  \\ with an escaped line break and an escaped space\"\n",
       "a double-quoted scalar split at an escaped line break, the blank after it escaped"},
      {head + "x: \"a\\nb\\\n  \\nc\\\\\\\n  \\ d\\\n  \\t\"\n", "escaped line breaks after escapes and before them"},
      {head + "x: \"one of:\\n\\n - `checking`\\n\n  - `other`\\n\\nIf `category` is `credit`, one of:\\n\n"
              "  \\ - `mortgage`\"\n",
       "libyaml's folding: an escape that ends a line, a line that starts with a dash"},
      {head + "x: \"a\\t\n  b\\\\\n  c\\\"\n  d\\u00e9\n  e\\x41  \n  f\\0\n  g\"\n", "escapes that end lines"},
      {head + "x: a  \n  b  \ny: 'c  \n  d  '\nz: \"e  \n  f\"\n", "blanks at the ends of lines"},
      {head + "x: 'a\n  b' # a comment\ny: \"c\n  d\"  # another\nz: e\n  f\n# a comment of its own\nw: 1\n",
       "comments after scalars over several lines"},
      {head + "x: 'a\n  b: c'\ny: \"d\n  - e: f\n  ? g\"\n", "quoted continuation lines that look like a key or a list entry"},
      {head + "x: a\n  b#c\n  d\ny: 'e\n  # f'\nz: \"g\n  #h\"\n", "\"#\" inside continuation lines"},
      {head + "x: a\n  - b\n  ? c\n  -\n  d -\n  e\ny:\n- f\n  - g\n", "plain continuation lines that start with a dash or a \"?\""},
      {head + "x: >-\n  Long text folded\n  at a space.\n\n  A new paragraph.\ny: >\n  a\n    more indented\n  b\n",
       "folded block scalars"},
      {head + "x: |+\n  a\n\n\ny: |-\n  b\n  c\nz: >+\n  d\n\n# a comment\n\nw: |+\n  e\n", "keep and strip chomping"},
      {head + "x: |2-\n    starts with blanks\n  second\ny:\n  - >2-\n       a\n\n      b\n  - |1\n     c\n",
       "indentation indicators"},
      {head + "x: |-2\n    d\ny: >+1\n  e\n", "the indicators in the other order"},
      {head + "x:\n  - a\n  - >-\n    folded in\n    a list\n  - |-\n    literal\n    in a list\n",
       "block scalars in a list below its key"},
  };
  for (const Case& c : cases) EXPECT_TRUE(ExpectBlockStyleSame(c.text, c.why)) << c.why << "\n" << c.text;
}

// Writes each YAML file of the corpus, and each JSON description, again by PyYAML's yaml.safe_dump
// with its defaults, through its own emitter or, with `libyaml`, through libyaml's
// (tests/fixtures/apidoc/safe-dump.py), and with `flow_leaves` with the collections that hold no
// collection in the flow style: the block-style reader must read each itself, and give the
// reference reader's tree. A file PyYAML writes with anchors (for a value met twice) is handed over;
// those that PyYAML does not read into a mapping are not written.
void ExpectCorpusReadAsPyYamlWritesIt(bool libyaml, bool flow_leaves = false) {
  enum class Want { kRead, kHandedOver, kNotWritten };
  const std::map<std::string, Want> want = {
      {"insomnia-v4/kong-smoke-oauth.insomnia_v4.yaml", Want::kRead},
      {"openapi3/adyen.ManagementService-v3.yaml", Want::kRead},
      {"openapi3/openapi-to-postman.invalid_openapi.empty-spec.yaml", Want::kNotWritten},
      {"openapi3/openapi-to-postman.invalid_openapi.invalid-no-paths.yaml", Want::kRead},
      {"openapi3/openapi-to-postman.invalid_openapi.invalid-yaml-syntax.yaml", Want::kNotWritten},
      {"openapi3/openapi-to-postman.realWorldExamples.1password.yaml", Want::kRead},
      {"openapi3/openapi-to-postman.realWorldExamples.github.yaml", Want::kRead},
      {"openapi3/openapi-to-postman.realWorldExamples.stripe.yaml", Want::kRead},
      {"openapi3/openapi-to-postman.valid_openapi.root_url_server_with_variables.json", Want::kRead},
      {"openapi3/openapi-to-postman.valid_openapi.too-many-refs.json", Want::kRead},
      {"openapi3/openapi-to-postman.valid_openapi.xmlRequestAndResponseBody.json", Want::kRead},
      {"swagger2/kubernetes.swagger.json", Want::kRead},
      {"swagger2/openapi-to-postman.invalid_swagger.invalid_no_paths.json", Want::kRead},
      {"swagger2/openapi-to-postman.valid_swagger.json.rangeMediaType.json", Want::kRead},
      {"swagger2/openapi-to-postman.valid_swagger.json.swagger_xyz.json", Want::kRead},
      {"swagger2/openapi-to-postman.valid_swagger.json.uber.json", Want::kRead},
      {"openapi3/openapi-to-postman.valid_openapi.all-http-methods.yaml", Want::kRead},
      {"openapi3/openapi-to-postman.valid_openapi.nested_schemas.yaml", Want::kRead},
      {"openapi3/openapi-to-postman.valid_openapi.recursiveRefComponents.yaml", Want::kRead},
      {"openapi3/openapi-to-postman.valid_openapi.security-test-inheritance.yaml", Want::kRead},
      {"openapi3/twilio_api_v2010.yaml", Want::kRead},
      {"swagger2/openapi-to-postman.valid_swagger.yaml.instagram.yaml", Want::kRead},
      {"swagger2/openapi-to-postman.valid_swagger.yaml.xml_example.yaml", Want::kRead},
      {"swagger2/openapi-to-postman.valid_swagger.yaml.yaml_anchor.yaml", Want::kHandedOver},
  };
  const std::set<std::string> kTimestampsTagged = {"openapi3/openapi-to-postman.realWorldExamples.1password.yaml",
                                                   "openapi3/openapi-to-postman.realWorldExamples.github.yaml",
                                                   "openapi3/openapi-to-postman.valid_openapi.nested_schemas.yaml"};
  const std::filesystem::path corpus = testing::CorpusPath("");
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<std::string> names;
  for (const auto& folder : std::filesystem::directory_iterator(corpus)) {
    if (!folder.is_directory()) continue;
    const std::string folder_name = folder.path().filename().string();
    const bool description = folder_name == "openapi3" || folder_name == "swagger2";
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
      // A JSON description whose YAML twin stands beside it adds nothing but time.
      const bool json = description && file.path().extension() == ".json" &&
                        !std::filesystem::exists(std::filesystem::path(file.path()).replace_extension(".yaml"));
      if (testing::IsCorpusInput(file) && (IsYamlFile(file.path()) || json)) {
        names.push_back(folder.path().filename().string() + "/" + file.path().filename().string());
      }
    }
  }
  std::sort(names.begin(), names.end());
  std::string out_dir = testing::BinaryDir() + "/safe-dump-XXXXXX";
  if (mkdtemp(out_dir.data()) == nullptr) FAIL() << out_dir;
  std::string command = "'" + testing::ReferencePython() + "' '" + testing::FixturePath("apidoc/safe-dump.py") +
                        "'" + (libyaml ? " --libyaml" : "") + (flow_leaves ? " --flow-leaves" : "") + " '" + out_dir + "'";
  for (const std::string& name : names) command += " '" + (corpus / name).string() + "'";
  command += " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) FAIL() << command;
  char chunk[4096];
  std::size_t count = 0;
  while ((count = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, count);
  const int status = pclose(pipe);
  ASSERT_EQ(status, 0) << "PyYAML's safe_dump failed (" << testing::ReferencePython() << " with PyYAML is needed):\n"
                       << output;
  std::istringstream lines(output);
  std::string line;
  std::size_t seen = 0;
  for (std::size_t idx = 0; idx < names.size() && std::getline(lines, line); ++idx) {
    const std::string& name = names[idx];
    const auto expected = want.find(name);
    ASSERT_NE(expected, want.end()) << "new corpus file " << name << ": " << line;
    // In the flow style libyaml writes a text that would resolve as a timestamp with the
    // non-specific tag ("! '2019-08-10 14:59:22+00:00'"), and a tag is handed over.
    const Want wanted = flow_leaves && kTimestampsTagged.count(name) != 0 ? Want::kHandedOver : expected->second;
    ++seen;
    const bool written = line == std::to_string(idx) + " written";
    EXPECT_EQ(written, wanted != Want::kNotWritten) << name << ": " << line;
    if (!written) continue;
    const std::string path = out_dir + "/" + std::to_string(idx) + ".yaml";
    const std::string text = testing::ReadFileBytes(path);
    std::filesystem::remove(path);
    const std::string writer = std::string(libyaml ? " through libyaml" : "") + (flow_leaves ? " with flow leaves" : "");
    EXPECT_EQ(ExpectBlockStyleSame(text, name + " as PyYAML writes it" + writer), wanted == Want::kRead)
        << name << writer;
  }
  std::filesystem::remove_all(out_dir);
  EXPECT_EQ(seen, want.size()) << output;
}

TEST(YamlBlockStyleReader, ReadsTheCorpusFilesAsPyYamlWritesThemAsTheReferenceReaderDoes) {
  ExpectCorpusReadAsPyYamlWritesIt(false);
}
// libyaml's emitter folds double-quoted scalars at their blanks, so lines end in escapes.
TEST(YamlBlockStyleReader, ReadsTheCorpusFilesAsLibyamlWritesThemAsTheReferenceReaderDoes) {
  ExpectCorpusReadAsPyYamlWritesIt(true);
}
// Flow collections wrapped over lines, as writers wrap long ones: the block-style reader reads
// them itself, as YAML does; what it is not certain of, it hands over.
TEST(YamlBlockStyleReader, ReadsFlowCollectionsWrappedOverLinesItself) {
  struct Row {
    std::string text;   // after a first line "openapi: 3.0.0"
    const char* value;  // the tree without that line as JSON, or null where the text is handed over
  };
  const Row kRows[] = {
      {"x: {a: b,\n  c: d}\n", R"({"x": {"a": "b", "c": "d"}})"},
      {"x: [a,\n  b]\n", R"({"x": ["a", "b"]})"},
      {"x: ['a\n  b']\n", R"({"x": ["a b"]})"},
      {"x: {a: b\n  , c: d}\n", R"({"x": {"a": "b", "c": "d"}})"},
      {"x: [one two\n    three, four]\n", R"({"x": ["one two three", "four"]})"},
      {"x: {url: see https://a.b/c:d, http://e: f}\n", R"({"x": {"url": "see https://a.b/c:d", "http://e": "f"}})"},
      {"x: [a:]\n", nullptr},
      {"x: [<a href=\"b#c\">d</a>, e]\n", R"({"x": ["<a href=\"b#c\">d</a>", "e"]})"},
      {"x: [the account's\n    `name` (in\n    \"full\"), 'b']\n", R"j({"x": ["the account's `name` (in \"full\")", "b"]})j"},
      {"x: {description: Whether it can.,\n  type: boolean}\ny: 1\n", R"({"x": {"description": "Whether it can.", "type": "boolean"}, "y": 1})"},
      {"x:\n- {$ref: '#/a'}\n- [a,\n  b]\n", R"({"x": [{"$ref": "#/a"}, ["a", "b"]]})"},
      {"x:\n  - [a,\n   b]\n", R"({"x": [["a", "b"]]})"},
      {"x: {a: 'long\n    quoted', b: [c,\n    d], e: \"f\n\n    g\"}\n", R"({"x": {"a": "long quoted", "b": ["c", "d"], "e": "f\ng"}})"},
      {"x: {a:\n    b, c: 12\n    }\n", R"({"x": {"a": "b", "c": 12}})"},
      {"x: [1,\r\n  true, null]\r\ny: z\r\n", R"({"x": [1, true, null], "y": "z"})"},
      {"x: [a,\n  [b,\n   c]]  # a comment after it\n", R"({"x": ["a", ["b", "c"]]})"},
      // Handed over: a closing bracket at its key's column, an empty line, a comment, a line
      // not indented deeper than its key or dash, a line that starts with a dash.
      {"x: {a: b,\n}\n", nullptr},
      {"x: [a,\n\n  b]\n", nullptr},
      {"x: [a, # c\n  b]\n", nullptr},
      {"x: [a\n  # c\n  , b]\n", nullptr},
      {"x: [a,\nb]\n", nullptr},
      {"x:\n  - [a,\n  b]\n", nullptr},
      {"x: [a\n  -b]\n", R"({"x": ["a -b"]})"},
      {"x: [a\n  - b]\n", nullptr},
      {"x: {a\n  b: c}\n", nullptr},
  };
  for (const Row& row : kRows) {
    const std::string text = "openapi: 3.0.0\n" + row.text;
    const std::optional<Value> lines = ReadYamlBlockStyle(text);
    if (row.value == nullptr) {
      EXPECT_FALSE(lines) << row.text << Shown(*lines);
      continue;
    }
    const Value want = Value::parse(std::string(R"({"openapi": "3.0.0", )") + (row.value + 1));
    ASSERT_TRUE(lines) << row.text;
    EXPECT_TRUE(SameBits(*lines, want)) << row.text << Shown(*lines);
    const Result<Value> reference = ReadYamlReference(text);
    EXPECT_TRUE(reference && SameBits(*reference, want)) << row.text;
  }
}

// Before 5.1 PyYAML wrote each collection of scalars in the flow style, wrapped over lines.
TEST(YamlBlockStyleReader, ReadsTheCorpusFilesAsPyYamlWritesThemWithFlowLeavesAsTheReferenceReaderDoes) {
  ExpectCorpusReadAsPyYamlWritesIt(true, true);
}

// Seeded texts that mix what the block-style reader takes on with what it must hand over, near
// the places where readers part: indentation of every depth, continuation lines at and around
// the indentation of their parent, empty lines holding blanks, block scalars with more-indented
// and blank lines, keys that look like numbers, booleans and nulls, quotes, colons and "#" in
// every place, trailing blanks, CRLF, empty values and texts without a final line break.
class BlockStyleGenerator {
 public:
  explicit BlockStyleGenerator(std::uint32_t seed) : random_(seed) {}

  // Whether the last text may hold what the reader must hand over.
  bool hostile() const { return hostile_; }

  std::string Document() {
    out_.clear();
    // Half the texts hold only what the reader should take on, so that it reads them; the others
    // hold now and then what it must hand over.
    hostile_ = Chance(50);
    if (Chance(5)) out_ += "# leading comment\n\n";
    out_ += "openapi: 3.0.0\n";
    Mapping(0, 1 + Below(Chance(10) ? 30 : 8), 0);
    if (Odd(10)) out_ += Pick<std::string>({"---\n", "...\n", "x: &a 1\n", "y: *a\n", "? k\n: v\n", "\ttab: 1\n"});
    if (Chance(8) && !out_.empty() && out_.back() == '\n') out_.pop_back();
    if (Odd(5)) out_.insert(0, "\xEF\xBB\xBF");
    if (Chance(12)) {
      std::string converted;
      for (char c : out_) {
        if (c == '\n') converted += '\r';
        converted += c;
      }
      out_ = std::move(converted);
    }
    return out_;
  }

 private:
  bool Chance(int percent) { return Below(100) < static_cast<std::size_t>(percent); }
  // Something the reader must hand over, in the texts that hold such things.
  bool Odd(int percent) { return hostile_ && Chance(percent); }
  // An item of `fine`, or now and then of `odd` in the texts that hold such things.
  const std::string& Either(const std::vector<std::string>& fine, const std::vector<std::string>& odd) {
    return Odd(4) ? Pick(odd) : Pick(fine);
  }
  std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }
  std::string Spaces(std::size_t count) { return std::string(count, ' '); }
  // How much deeper a nested node stands: mostly two, sometimes one to four.
  std::size_t Step() { return Chance(70) ? 2 : 1 + Below(4); }
  std::string Trailing() { return Chance(8) ? Spaces(1 + Below(3)) : ""; }
  std::string Comment() { return Chance(6) ? Spaces(1 + Below(2)) + "# note: a, b" : ""; }

  std::string Key() {
    static const std::vector<std::string> keys = {
        "type", "description", "x-y", "200", "404", "1.5", "0x1F", "0o17", "1e3", "-1", "true", "False", "null",
        "Null", "~", "'<<'", "'quoted key'", "'it''s'", "\"dq key\"", "\"a\\tb\"", "''", "/pets/{id}",
        "a b", "k:v", "a#b", "$ref", "käse", "日本", "dup", "dup", "url", "-x", ".5", "a [b]", "a,b", "x?", "x!"};
    // Handed over: a comment in the key, a blank before the colon, an indicator.
    static const std::vector<std::string> odd = {"a #b", "k ", "&k", "*k", "!k", "?k", "@k", "%k",
                                                 "[k]", "{k}", "- k", "|", ">", "<<", "k\t"};
    if (Chance(25)) return "k" + std::to_string(Below(500));
    if (Chance(1)) return std::string(Odd(50) ? 1020 + Below(10) : 990 + Below(10), 'l');
    return Either(keys, odd);
  }

  std::string Word() {
    static const std::vector<std::string> words = {
        "word", "two words", "null", "NULL", "~", "true", "TRUE", "false", "012", "0o17", "0o8", "0x1F", "0xg",
        "1e3", "1E-7", "-.5", "+.5", "1.", ".inf", "-.Inf", ".nan", ".NaN", "18446744073709551615",
        "18446744073709551616", "-9223372036854775808", "-9223372036854775809", "1_000", "0", "-0", "+1", "a#b",
        "http://a.b/c?d=e#f", "a:b", "a::b", "日本語", "émoji 😀", "-x", "-1", "a [b] {c}", "a, b", "a'b", "a\"b", "=", "<<", "a  b", "a ~ b",
        "'single ''quoted'''", "'a # b'", "'a: b'", "''", "\"\"", "\"dq \\\" \\\\ \\/ \\t \\n \\r \\0 \\a \\b \\e \\f \\v \\ \"",
        "\"\\x41\\x7e\\u00e9\\u4e2d\\U0001F600\"", "\"\\x80\\xff\"", "\"a # b\"", "\"a\" # c", "[]", "{}", "[a, b]",
        "[a, 'b', \"c\", [d], {e: f}]",
        "{a: 1, 'b': [x, y], \"c\": \"z\"}", "{a: {b: {c: []}}}", "[ a , b ]", "{ a: 1 }", "[-1, 0, 1.5, true, null, ~]"};
    static const std::vector<std::string> odd = {
        "[a,]", "[a, , b]", "{a}", "{a: }", "{a:1}", "[a: 1]", "[a #b]", "[Link](https://a.b)", "[a, b", "&a x",
        "*a", "!t x", "!!str 1", "@x", "`x", "%x", "|x", ">x", ",x", "a\tb", "\"\\ud83d\\ude00\"", "\"\\N\\_\\L\\P\"",
        "\"\\q\"", "'a' b", "'unclosed", "a: b", "a:", "- x", "? x", ": x", "a\xc2\x85" "b", "--x", "?x", ":x"};
    return Either(words, odd);
  }

  // A plain scalar over several lines: continuation lines at, below and around the depth they
  // need, with empty lines (holding blanks or not) between them.
  void MultiLine(std::size_t parent, const std::string& first) {
    out_ += first + Trailing() + "\n";
    const std::size_t lines = 1 + Below(4);
    for (std::size_t idx = 0; idx < lines; ++idx) {
      if (Chance(25)) out_ += Spaces(Below(parent + 4)) + "\n";
      const std::size_t indent = Odd(15) ? Below(parent + 1) : parent + 1 + Below(4);
      static const std::vector<std::string> texts = {
          "more text", "1", "true", "-d", "'h'", "\"h\"", "[i]", "k:l", "o  p", "{q}", "`r`", "&s", "*s", "!s",
          "%s", "@s", "|s", ">s", ",s", "]s", "}s", "~", "--- s", "... s", "(t)", "v\\", "a'b", "?d", ":d"};
      static const std::vector<std::string> odd = {"b: c", "- d", "? d", ": d", "# e", "f #g", "j:", "m # n", "u: "};
      out_ += Spaces(indent) + (Chance(70) ? "line " + std::to_string(idx) : Either(texts, odd)) + Trailing() + "\n";
    }
  }

  // A quoted scalar over several lines: continuation lines around the depth they need, empty
  // lines, trailing blanks, escapes, text that would be a key, a list entry or a comment outside
  // quotes, and a closing quote alone on its line.
  void MultiQuoted(std::size_t parent) {
    const bool single = Chance(50);
    const char quote = single ? '\'' : '"';
    out_ += quote + std::string(Chance(20) ? " lead" : "first") + Trailing();
    const std::size_t lines = 1 + Below(3);
    for (std::size_t idx = 0; idx < lines; ++idx) {
      // An escaped line break (a backslash only, in single quotes), or a line ending in an escape.
      if (Chance(10)) out_ += "\\";
      if (Odd(10)) out_ += Pick<std::string>({"\\t", "\\ "});
      out_ += "\n";
      if (Chance(25)) out_ += Spaces(Below(parent + 4)) + "\n";
      const std::size_t indent = Odd(10) ? Below(parent + 1) : parent + 1 + Below(4);
      static const std::vector<std::string> both = {"more text", "b: c", "- d", "# e", "f #g", "[h]", "{i}",
                                                    "&j *k !l", "|", ">", "---", "1"};
      static const std::vector<std::string> in_single = {"it''s", "a \\ b", "\"q\""};
      static const std::vector<std::string> in_double = {"\\\"q\\\" x", "\\t tab", "a \\\\ b", "\\u00e9t", "'s'"};
      out_ += Spaces(indent) + (Chance(60) ? Pick(both) : Pick(single ? in_single : in_double)) + Trailing();
    }
    if (Chance(15)) out_ += "\n" + Spaces(parent + 1);
    out_ += quote + std::string(Odd(5) ? " tail" : "") + Comment() + "\n";
  }

  // A block scalar: more-indented lines, empty lines of any blanks, lines that look like
  // comments, keys and lists, leading and trailing empty lines.
  void BlockScalar(std::size_t parent) {
    static const std::vector<std::string> headers = {"|", ">", "|-", ">-", "|  # c", ">- # c"};
    static const std::vector<std::string> odd = {"|+", ">+", "|2", ">1-", "|#c", "|-+", "|x"};
    out_ += Either(headers, odd) + Trailing() + "\n";
    const std::size_t indent = Odd(8) ? Below(parent + 1) : parent + 1 + Below(4);
    // Leading empty lines deeper than the first line of text are an error.
    if (Chance(15)) out_ += Spaces(Odd(30) ? indent + 1 : Below(indent + 1)) + "\n";
    const std::size_t lines = 1 + Below(7);
    for (std::size_t idx = 0; idx < lines; ++idx) {
      // The first line of text sets the indentation: one deeper than it would leave the rest out.
      switch (idx == 0 && !hostile_ ? 8 : Below(9)) {
        case 0:
          out_ += "\n";
          break;
        case 1:
          out_ += Spaces(Below(indent + 4)) + "\n";
          break;
        case 2:
          out_ += Spaces(indent + 1 + Below(3)) + "more indented " + std::to_string(idx) + "\n";
          break;
        case 3:
          out_ += Spaces(indent) + "trailing blanks" + Spaces(1 + Below(3)) + "\n";
          break;
        case 4:
          out_ += Spaces(indent) + Pick<std::string>({"# not a comment", "- not a list", "a: b", "'q'", "[x]",
                                                      "|", "---", "key: |"}) +
                  "\n";
          break;
        default:
          out_ += Spaces(indent) + "line " + std::to_string(idx) + " of text\n";
      }
    }
    if (Chance(30)) out_ += Pick<std::string>({"\n", "\n\n", Spaces(indent) + "\n", Spaces(indent + 2) + "\n"});
  }

  // A list at `column`; `inline_first` when its first dash follows another dash on its line.
  void List(std::size_t column, std::size_t depth, bool inline_first = false) {
    const std::size_t items = 1 + Below(4);
    for (std::size_t idx = 0; idx < items; ++idx) {
      const bool on_line = idx == 0 && inline_first;
      const std::size_t indent = on_line ? 0 : Odd(5) ? column + 1 : column;
      const std::size_t spaces = Chance(85) ? 1 : 2 + Below(3);
      const std::string dash = Spaces(indent) + "-" + Spaces(spaces);
      // Where the entry's node starts on its line.
      const std::size_t item_column = (on_line ? column : indent) + 1 + spaces;
      const std::size_t roll = Below(100);
      if (roll < 30) {
        out_ += dash + Key() + ":";
        Value(item_column, depth + 1);
        for (std::size_t more = Below(3); more > 0; --more) {
          out_ += Spaces(Odd(8) ? item_column + 1 : item_column) + Key() + ":";
          Value(item_column, depth + 1);
        }
      } else if (roll < 40 && depth < 6) {
        out_ += Spaces(indent) + "-" + Comment() + "\n";
        Node(column, depth + 1);
      } else if (roll < 50) {
        out_ += dash;
        BlockScalar(column);
      } else if (roll < 58) {
        out_ += dash;
        MultiLine(column, Pick<std::string>({"several", "words on", "1"}));
      } else if (roll < 61) {
        out_ += dash;
        MultiQuoted(column);
      } else if (roll < 63) {
        out_ += Spaces(indent) + "-" + Comment() + "\n";  // null
      } else if (roll < 67 && depth < 6) {
        // A list in the entry, its first dash on the entry's line.
        out_ += dash;
        List(item_column, depth + 1, true);
      } else {
        out_ += dash + Word() + Trailing() + Comment() + "\n";
      }
    }
  }

  // A node on lines of its own below a key or a dash at `parent`.
  void Node(std::size_t parent, std::size_t depth) {
    const std::size_t column = Odd(5) ? parent : parent + Step();
    const std::size_t roll = Below(100);
    if (roll < 50) {
      Mapping(column, 1 + Below(4), depth);
    } else if (roll < 80) {
      List(column, depth);
    } else if (roll < 90) {
      out_ += Spaces(column);
      MultiLine(parent, "plain on its own line");
    } else if (roll < 95) {
      out_ += Spaces(column);
      MultiQuoted(parent);
    } else {
      out_ += Spaces(column) + Word() + "\n";
    }
  }

  // The value of a key at `column`; the key and its ":" are written. After a "?" key (`explicit_key`)
  // a list at the key's indentation is handed over.
  void Value(std::size_t column, std::size_t depth, bool explicit_key = false) {
    const std::size_t roll = Below(100);
    if (depth < 6 && roll < 22) {
      out_ += Trailing() + Comment() + "\n";
      if (Chance(10)) out_ += Spaces(Below(column + 3)) + "\n";
      if (Chance(5)) out_ += Spaces(Below(column + 3)) + "# between\n";
      Node(column, depth + 1);
    } else if (roll < 30 && (!explicit_key || Odd(30))) {
      // A list at the indentation of its key.
      out_ += Comment() + "\n";
      List(column, depth + 1);
    } else if (roll < 40) {
      out_ += " ";
      BlockScalar(column);
    } else if (roll < 48) {
      out_ += " ";
      MultiLine(column, Pick<std::string>({"first part", "a", "12", "true", "several words here"}));
    } else if (roll < 52) {
      out_ += " ";
      MultiQuoted(column);
    } else if (roll < 53) {
      out_ += Trailing() + Comment() + "\n";  // empty: null
    } else if (roll < 55) {
      out_ += Pick<std::string>({" {a: 1}", " [{a: 1}, {b: 2}]", " 1"}) + "\n";
    } else {
      out_ += (Chance(90) ? " " : Spaces(2 + Below(3))) + Word() + Trailing() + Comment() + "\n";
    }
  }

  void Mapping(std::size_t column, std::size_t keys, std::size_t depth) {
    for (std::size_t idx = 0; idx < keys; ++idx) {
      if (Chance(4)) out_ += Spaces(Below(column + 4)) + (Chance(50) ? "# comment\n" : "\n");
      if (Chance(5)) {
        // A "?" key, its ":" on the next line.
        out_ += Spaces(column) + "?" + Spaces(1 + Below(2)) + Key() + Comment() + "\n";
        if (Odd(10)) out_ += Spaces(column + 2) + "more\n";
        out_ += Spaces(Odd(5) ? column + 1 : column) + ":";
        Value(column, depth, true);
        continue;
      }
      out_ += Spaces(Odd(3) ? column + 1 : column) + Key() + ":";
      Value(column, depth);
    }
  }

  std::mt19937 random_;
  std::string out_;
  bool hostile_ = false;
};

TEST(YamlBlockStyleReader, AgreesWithTheReferenceReaderOnSeededTexts) {
  std::size_t read = 0;
  std::size_t clean = 0;
  std::size_t clean_read = 0;
  constexpr std::uint32_t kTexts = 6000;
  for (std::uint32_t seed = 1; seed <= kTexts; ++seed) {
    BlockStyleGenerator generator(seed);
    const bool read_it = ExpectBlockStyleSame(generator.Document(), "block-style seed " + std::to_string(seed));
    read += read_it ? 1 : 0;
    // The texts that hold only what the reader takes on are read, but for a few without a final
    // line break after a block scalar.
    if (!generator.hostile()) clean_read += read_it ? 1 : 0;
    if (!generator.hostile()) ++clean;
  }
  // Of the others, more than half hold something it must hand over.
  EXPECT_GT(clean_read, clean * 95 / 100);
  EXPECT_LT(read, clean_read + (kTexts - clean) / 2);
}

// Keys given twice keep the first key's place and take the later value, at every level; merge
// keys fill in what a mapping lacks; lists at their key's column, "?" entries, block scalars'
// final empty lines and comments at any column read as the reference reader reads them.
TEST(YamlBlockStyleReader, ReadsKeysGivenTwiceAndMergeKeysAsTheReferenceReaderDoes) {
  const std::vector<std::string> texts = {
      "a: 1\nb: 2\na: 3\n",
      "p:\n  x: 1\n  y: 2\n  x: 3\nq: 4\n",
      "p:\n  x: 1\n  <<: {y: 2, x: 5}\n  z: 3\n",
      "<<: {y: 2}\nx: 1\n",
      "a:\n- 1\n- 2\nb: 3\nc:\n  - 4\n",
      "? a\n: 1\nb: 2\n? c\n: 3\n",
      "a: |\n  t\n\n\nb: >-\n  u\n\n  v\n\nc: 1\n",
      "# top\na: 1\n# between\n\nb:\n  # inside\n  c: 2\n# after\n  d: 3\ne: 4\n",
      "a: 'one\n  two'\nb: plain\n  more\nc: 3\n",
      "a:\n  b:\n    c:\n      d:\n        e:\n          x: 1\n          y: 2\n",
  };
  for (const std::string& text : texts) EXPECT_TRUE(ExpectBlockStyleSame(text, "keys given twice")) << text;
}

// A long description that gives "paths" twice with another mapping between them, and
// "components.schemas" twice: the later value of each takes the first key's place, whatever the
// length of the text, and nothing of the later "paths" lands in the mapping between.
TEST(YamlBlockStyleReader, ReadsALongDescriptionThatGivesKeysTwiceAsTheReferenceReaderDoes) {
  constexpr std::size_t kOperations = 5000;
  std::string text =
      "openapi: 3.0.0\ninfo:\n  title: Twice\n  version: '1'\n"
      "paths:\n  /first:\n    get:\n      responses:\n        '200':\n          description: first\n"
      "x-between:\n  note: between\n"
      "components:\n  schemas:\n    Early:\n      type: string\n  responses: {}\n"
      "  schemas:\n    Late:\n      type: object\n      example: {id: 1}\n"
      "paths:\n";
  for (std::size_t idx = 0; idx < kOperations; ++idx) {
    const std::string n = std::to_string(idx);
    text += "  /p" + n + ":\n    get:\n      operationId: op" + n +
            "\n      responses:\n        '200':\n          description: ok\n          content:\n"
            "            application/json:\n              schema:\n                $ref: '#/components/schemas/Late'\n";
  }
  ASSERT_GE(text.size(), std::size_t{1} << 20);
  const std::optional<Value> lines = ReadYamlBlockStyle(text);
  ASSERT_TRUE(lines);
  const Result<Value> reference = ReadYamlReference(text);
  ASSERT_TRUE(reference) << reference.error().Text();
  EXPECT_TRUE(SameBits(*lines, *reference));
  const Value& root = *lines;
  std::vector<std::string> keys;
  for (const auto& entry : root.items()) keys.push_back(entry.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"openapi", "info", "paths", "x-between", "components"}));
  EXPECT_EQ(root["paths"].size(), kOperations);
  EXPECT_FALSE(root["paths"].contains("/first"));
  EXPECT_EQ(root["x-between"], Value::parse(R"({"note": "between"})"));
  EXPECT_EQ(root["components"]["schemas"], Value::parse(R"({"Late": {"type": "object", "example": {"id": 1}}})"));
}

// Texts of millions of nodes, more than aliases may add to a short text, are read as any other:
// the nodes written in a text never count against a bound. Each fast reader takes the kinds of
// node it places (keys, plain, quoted and block scalars, block and flow collections, empty
// values) and gives the tree the reference reader gives.
std::string ManyNodesText(bool anchored, bool empty_values) {
  std::string text = anchored ? "openapi: &v 3.0.0\n" : "openapi: 3.0.0\n";
  text += "x:\n";
  constexpr std::size_t kUnitNodes = 21;
  const std::size_t units = kAliasNodeAllowance / kUnitNodes + 10;
  for (std::size_t idx = 0; idx < units; ++idx) {
    const std::string n = std::to_string(idx);
    text += "  a" + n + ": v\n  b" + n + ": 'q'\n  c" + n + ": |\n    t\n  d" + n + ":\n    e: 1\n  f" + n +
            (empty_values ? ":\n  -\n" : ":\n  - 1\n") + "  g" + n + ": [1, 'b']\n  h" + n + ": {c: 1}\n";
  }
  return text;
}

// The reference reader takes a while on such a text: it reads one, and the fast readers' trees of
// the others are held against that tree.
TEST(YamlReaders, ReadATextOfMillionsOfNodesAsTheReferenceReaderDoes) {
  const std::string block = ManyNodesText(false, false);
  const std::optional<Value> lines = ReadYamlBlockStyle(block);
  ASSERT_TRUE(lines);
  EXPECT_GT(lines->at("x").size(), kAliasNodeAllowance / 3);
  const Result<Value> reference = ReadYamlReference(block);
  ASSERT_TRUE(reference) << reference.error().Text();
  EXPECT_TRUE(SameBits(*lines, *reference));

  // An anchor hands the text over to the reference reader; the tree is the same.
  const std::string anchored = ManyNodesText(true, false);
  EXPECT_FALSE(ReadYamlBlockStyle(anchored));
  const Result<DocumentPtr> document = LoadDocument(anchored);
  ASSERT_TRUE(document) << document.error().Text();
  EXPECT_EQ((*document)->Root().size(), 2u);
  EXPECT_TRUE(SameBits((*document)->Root(), *lines));

  // Empty values, whose place in the text no reader needs any more.
  const std::string empty_values = ManyNodesText(false, true);
  std::optional<Value> nulls = ReadYamlBlockStyle(empty_values);
  ASSERT_TRUE(nulls);
  for (auto& [key, value] : nulls->at("x").items()) {
    if (key[0] == 'f') {
      EXPECT_EQ(value, Value::parse("[null]")) << key;
      value = Value::parse("[1]");
    }
  }
  EXPECT_TRUE(SameBits(*nulls, *lines));
}

TEST(JsonReaders, ReadATextOfMillionsOfNodesAsTheReferenceReaderDoes) {
  std::string text = R"({"openapi": "3.0.0", "x": {)";
  for (std::size_t idx = 0; idx < kAliasNodeAllowance / 6 + 10; ++idx) {
    const std::string n = std::to_string(idx);
    text += (idx == 0 ? "\"a" : ", \"a") + n + "\": [1, \"s\"], \"b" + n + "\": {\"c\": true}";
  }
  text += "}}";
  Failure refusal;
  const std::optional<Value> fast = ReadJsonFast(text, &refusal);
  ASSERT_TRUE(fast) << refusal.Text();
  const Result<Value> reference = ReadJsonReference(text);
  ASSERT_TRUE(reference) << reference.error().Text();
  EXPECT_TRUE(SameBits(*fast, *reference));
  EXPECT_EQ(fast->at("x").size(), 2 * (kAliasNodeAllowance / 6 + 10));
}

// Seeded JSON texts: deep, wide, escaped, non-ASCII, numbers at the edges of their types, and a
// few that are not JSON at all.
std::string GeneratedJson(std::mt19937& random) {
  static const std::vector<std::string> scalars = {
      "0", "-0", "1", "-1", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
      "-9223372036854775809", "1.5", "-0.0", "1e3", "1E-7", "2.5e+300", "1e400", "01", "1.", ".5", "-", "+1",
      "true", "false", "null", "nul", "\"\"", "\"plain\"", "\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\"",
      "\"\\u00e9\\u4e2d\\uD83D\\uDE00\"", "\"\\ud83d\"", "\"\\uDE00x\"", "\"\\u12\"", "\"\\x41\"",
      "\"käse 日本 😀\"", "\"tab\there\"", "\"a\\u0000b\"", "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"", "\"\xe2\x82\"", "\"\xe2\x82\xac\xf0\x9f\x98\x80\"", "\"unclosed", "[1,]", "{\"a\":1,}",
      "[1 2]", "{\"a\" 1}", "{1: 2}", "// c", "NaN"};
  std::string out = "{\"swagger\": \"2.0\"";
  const std::size_t members = 1 + random() % (random() % 10 == 0 ? 400 : 12);
  for (std::size_t idx = 0; idx < members; ++idx) {
    out += random() % 4 == 0 ? ",\n  " : ", ";
    out += "\"k" + std::to_string(random() % 50) + "\": ";
    switch (random() % 6) {
      case 0: {
        const std::size_t depth = random() % 40 == 0 ? 520 : 1 + random() % 20;
        for (std::size_t level = 0; level < depth; ++level) out += level % 2 ? "[" : "{\"d\":";
        out += scalars[random() % scalars.size()];
        for (std::size_t level = depth; level-- > 0;) out += level % 2 ? "]" : "}";
        break;
      }
      case 1:
        out += "[";
        for (std::size_t item = random() % 5; item > 0; --item) {
          out += scalars[random() % scalars.size()] + (item > 1 ? ", " : "");
        }
        out += "]";
        break;
      default:
        out += scalars[random() % scalars.size()];
    }
  }
  out += random() % 20 == 0 ? "} x" : "}\n";
  return out;
}

TEST(JsonReaders, AgreeOnASeededSampleOfGeneratedTexts) {
  std::mt19937 random(47);
  std::size_t read_fast = 0;
  constexpr int kTexts = 3000;
  for (int idx = 0; idx < kTexts; ++idx) {
    read_fast += ExpectSameTree(GeneratedJson(random), "json text " + std::to_string(idx), true) ? 1 : 0;
  }
  EXPECT_GT(read_fast, static_cast<std::size_t>(kTexts / 20));
}

TEST(JsonReaders, AgreeOnSeededEditsOfADescription) {
  const std::string base = testing::ReadFileBytes(testing::FixturePath("openapi3/petstore.json"));
  ASSERT_FALSE(base.empty());
  static const std::string kInserts = " \t\n:,\"[]{}\\u0e-+.1";
  std::mt19937 random(53);
  std::size_t read_fast = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text = base;
    const std::size_t at = random() % text.size();
    const char c = kInserts[random() % kInserts.size()];
    switch (random() % 3) {
      case 0:
        text.insert(at, 1, c);
        break;
      case 1:
        text[at] = c;
        break;
      default:
        text.erase(at, 1);
    }
    read_fast += ExpectSameTree(text, "json edit " + std::to_string(round), true) ? 1 : 0;
  }
  EXPECT_GT(read_fast, 100u);
}

}  // namespace
}  // namespace corvantis::common::apidoc
