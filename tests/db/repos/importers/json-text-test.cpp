// Every file read as a JSON format is one JSON text or is refused with the place where it stops
// being one; the texts a JSON parser may take or leave are read by one rule on every road.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/bound.hpp"
#include "common/json-writer.hpp"
#include "db/repos/importers/import.hpp"
#include "support/e2e.hpp"
#include "support/importer.hpp"
#include "support/paths.hpp"
#include "support/scrambler.hpp"

namespace corvantis::db::repos {
namespace {

// A JSON format and a real file of it; the text under test goes in as an extra member in front of
// the file's own members, on the second line of the file, where the format's reader skips it.
struct Format {
  std::string fixture;
  std::string type;
};

const Format kFormats[] = {
    {"postman/collection-v2.1.json", "POSTMAN_COLLECTION"},
    {"postman/collection-v2.0.json", "POSTMAN_COLLECTION"},
    {"postman-dump/dump.json", "POSTMAN_BACKUP"},
    {"postman-environment/environment.json", "POSTMAN_ENVIRONMENT"},
    {"postman-globals/globals.json", "POSTMAN_GLOBAL"},
    {"insomnia/export.json", "INSOMNIA_COLLECTION"},
    {"corvantis/workspace.json", "CORVANTIS"},
    {"openapi3/petstore.json", "OPEN_API"},
    {"swagger2/users.json", "SWAGGER"},
};

// The suite's texts a parser may take or leave that every road reads: numbers that round to a
// double (past 64 bits, or below the smallest double) and nesting of 500 levels, and a byte order
// mark in front of the file. Every other such text holds bytes that are not UTF-8, a "\u" surrogate
// that is not one of a pair, or a number past double range, and is refused.
const std::set<std::string> kTakenByTheRule = {
    "i_number_double_huge_neg_exp.json", "i_number_real_underflow.json",      "i_number_too_big_neg_int.json",
    "i_number_too_big_pos_int.json",     "i_number_very_big_negative_int.json", "i_structure_500_nested_arrays.json",
    "i_structure_UTF-8_BOM_empty_object.json",
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct SuiteText {
  std::string name;
  std::string bytes;
};

std::vector<SuiteText> SuiteTexts() {
  std::vector<SuiteText> texts;
  for (const auto& entry : std::filesystem::directory_iterator(testing::FixturePath("json-test-suite/test_parsing"))) {
    texts.push_back({entry.path().filename().string(), testing::ReadFileBytes(entry.path().string())});
  }
  std::sort(texts.begin(), texts.end(), [](const SuiteText& a, const SuiteText& b) { return a.name < b.name; });
  return texts;
}

bool Taken(const std::string& name) { return name[0] == 'y' || kTakenByTheRule.count(name) > 0; }

// `file` with `text` as the value of a member before its first one: a byte order mark in front of
// the text goes in front of the file, the only place where it may stand.
std::string WithMember(const std::string& file, std::string text) {
  std::string front;
  if (text.rfind(kByteOrderMark, 0) == 0) {
    front = kByteOrderMark;
    text.erase(0, kByteOrderMark.size());
  }
  const std::size_t brace = file.find('{');
  return front + file.substr(0, brace + 1) + "\"x-suite\":\n" + text + "\n," + file.substr(brace + 1);
}

// The line an "invalid json at line L, column C: ..." text names, or 0.
int LineOf(const std::string& refusal) {
  constexpr std::string_view kHead = "invalid json at line ";
  if (refusal.rfind(kHead, 0) != 0 || refusal.find(", column ") == std::string::npos) return 0;
  return std::stoi(refusal.substr(kHead.size()));
}

class JsonTextTest : public testing::WithTestScrambler {
 protected:
  testing::TestGraph graph_ = testing::NewTestGraph();
  ImportRepo& facade() { return *graph_.components.Facade; }

  std::string Masked(const std::string& name, const std::string& bytes) {
    auto result = facade().Parse(name, bytes);
    if (!result) return "failed: " + result.error().Text() + " / " + common::BoundOf(result.error());
    auto text = common::ToJson(**result, {2, true});
    return text ? testing::MaskOutput(*text) : "write failed";
  }
};

TEST_F(JsonTextTest, EverySuiteTextInEveryJsonFormatIsReadOrRefusedWithItsLine) {
  const std::vector<SuiteText> texts = SuiteTexts();
  ASSERT_EQ(texts.size(), 318u);
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.fixture);
    const std::string file = testing::ReadFileBytes(testing::FixturePath(format.fixture));
    const std::string name = std::filesystem::path(format.fixture).filename().string();
    // An environment file is told apart before the file-type look, which does not know it.
    if (format.type != "POSTMAN_ENVIRONMENT") {
      auto type = facade().toFileType(file, name);
      ASSERT_TRUE(type) << type.error().Text();
      EXPECT_EQ(type->String(), format.type);
    }
    // What the file gives without the member: a text taken gives just that.
    const std::string plain = Masked(name, file);
    ASSERT_EQ(plain.rfind("failed", 0), std::string::npos) << plain;
    for (const SuiteText& text : texts) {
      SCOPED_TRACE(text.name);
      const std::string bytes = WithMember(file, text.bytes);
      if (Taken(text.name)) {
        EXPECT_EQ(Masked(name, bytes), plain);
        continue;
      }
      auto result = facade().Parse(name, bytes);
      ASSERT_FALSE(result);
      const std::string refusal = common::BoundOf(result.error());
      // The descriptions meet their nesting bound before the end of a text that opens too many lists.
      if (refusal == "JSON nesting deeper than 512 levels") continue;
      // The file is JSON up to the member's value on line 2; the refusal names where that stops.
      EXPECT_GE(LineOf(refusal), 2) << refusal;
    }
  }
}

TEST_F(JsonTextTest, ASuiteTextAsAWholeJsonFileOfNoFormatSaysWhyWhenItIsNoJson) {
  for (const SuiteText& text : SuiteTexts()) {
    SCOPED_TRACE(text.name);
    auto result = facade().Parse("text.json", text.bytes);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Text(), "VALIDATION_INVALID_INPUT: unable to identify type of the provided file called 'text.json'");
    const std::string refusal = common::BoundOf(result.error());
    if (Taken(text.name)) {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_GE(LineOf(refusal), 1) << refusal;
    }
  }
}

// Files broken the ways files get broken, each in the format it is still recognised as.
TEST_F(JsonTextTest, ABrokenFileOfAJsonFormatIsRefusedWithTheFormatsFailureAndWhereItBreaks) {
  const std::string collection = testing::ReadFileBytes(testing::FixturePath("postman/collection-v2.0.json"));
  const std::string environment = testing::ReadFileBytes(testing::FixturePath("postman-environment/environment.json"));
  const std::string globals = testing::ReadFileBytes(testing::FixturePath("postman-globals/globals.json"));
  // A request's URL, after the schema's.
  const std::size_t in_url = collection.find("\"https://{{host}}");
  ASSERT_NE(in_url, std::string::npos);
  struct Case {
    std::string name;
    std::string bytes;
    std::string refusal;
  };
  const Case kCases[] = {
      // Cut inside a URL: the request would keep the URL up to the cut.
      {"cut.json", collection.substr(0, in_url + 12), "invalid json at line"},
      {"garbage.json", collection + "\n}", "invalid json at line"},
      {"twice.json", environment + environment, "invalid json at line"},
      {"comma.json", "{\"_postman_variable_scope\": \"globals\", \"id\": \"g\", \"values\": [] \"name\": \"G\"}",
       "invalid json at line 1, column 69: syntax error while parsing object - unexpected string literal; expected '}'"},
      {"conflict.json", globals.substr(0, globals.size() / 2) + "\n<<<<<<< HEAD\n" + globals.substr(globals.size() / 2),
       "invalid json at line"},
      {"latin1.json",
       "{\"_postman_variable_scope\": \"environment\", \"name\": \"caf\xE9\", \"values\": []}",
       "invalid json at line 1, column 57: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last "
       "read: '\"caf\xE9\"'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto result = facade().Parse(c.name, c.bytes);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Text(), "INTERNAL_SERVER_ERROR: an internal error occured");
    EXPECT_EQ(common::BoundOf(result.error()).substr(0, c.refusal.size()), c.refusal);
  }
}

}  // namespace
}  // namespace corvantis::db::repos
