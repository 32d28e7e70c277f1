// The fast readers against the reference readers, for YAML (libyaml against yaml-cpp) and JSON
// (the hand-written reader against nlohmann's): wherever a fast reader gives a tree, its
// reference gives the same tree; wherever the reference fails, the fast reader gives nothing (so
// the failure and its text come from the reference reader).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/apidoc/document.hpp"
#include "support/paths.hpp"

namespace corvantis::common::apidoc {
namespace {

// Compares the two readers of a syntax on `text`; true when the fast reader gave a tree.
bool ExpectSameTree(const std::string& text, const std::string& name, bool json = false) {
  const std::optional<Value> fast = json ? ReadJsonFast(text) : ReadYamlFast(text);
  if (!fast) return false;
  const Result<Value> reference = json ? ReadJsonReference(text) : ReadYamlReference(text);
  EXPECT_TRUE(reference) << name << ": the event reader gave a tree where the reference reader fails with "
                         << reference.error().Text() << "\n" << text.substr(0, 2000);
  if (!reference) return true;
  // CBOR keeps every byte of a text and every bit of a number, NaN included.
  EXPECT_TRUE(Value::to_cbor(*fast) == Value::to_cbor(*reference))
      << name << "\n" << fast->dump(-1, ' ', false, Value::error_handler_t::replace) << "\n"
      << reference->dump(-1, ' ', false, Value::error_handler_t::replace) << "\n"
      << text.substr(0, 2000);
  return true;
}

std::vector<std::filesystem::path> FilesBelow(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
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

// Makes seeded YAML texts of every shape the event reader meets in descriptions, and some that
// it must hand over.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  std::string Document() {
    out_.clear();
    crlf_ = Chance(10);
    // Half the texts hold only what the event reader takes on, so that it reads them.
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
    } else if (roll < 45) {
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

// The event reader looks at the source of a double-quoted scalar and at a block scalar's header
// by byte offsets made from libyaml's character counts. Runs of ASCII and of multi-byte characters
// of every length before them must still land on the right bytes: an escape that only the
// reference reader decodes its own way, or a kept final line break, hands the text over.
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
        EXPECT_FALSE(ReadYamlFast(prefix + "z: \"next\\Nline\"\n")) << name;
        EXPECT_TRUE(ExpectSameTree(prefix + "z: |-\n  kept\n", name)) << name;
        EXPECT_FALSE(ReadYamlFast(prefix + "z: |+\n  kept\n")) << name;
      }
    }
  }
}

// Single-character edits of a description near the places where readers part: every edit the
// event reader accepts, the reference reader accepts the same way.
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
