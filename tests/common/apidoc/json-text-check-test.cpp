// The check of whole JSON texts that the readers of the JSON formats run takes and refuses what the
// description readers do, and words a refusal as they do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/apidoc/document.hpp"
#include "common/bound.hpp"
#include "common/json-path.hpp"
#include "support/paths.hpp"

namespace corvantis::common::apidoc {
namespace {

TEST(CheckJsonText, TakesAndRefusesEverySuiteTextAsTheReferenceReaderDoesAndWordsItsRefusal) {
  std::size_t texts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing::FixturePath("json-test-suite/test_parsing"))) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ++texts;
    const std::string text = testing::ReadFileBytes(entry.path().string());
    const Failure checked = CheckJsonText(text);
    const Result<Value> reference = ReadJsonReference(text);
    // The path reader's index pass finds out the same, so the refusal's second reading is never
    // needed for a text that is one JSON text.
    EXPECT_EQ(ParseJsonView(text).WholeText(), !checked);
    // The reference reader bounds nesting, the check does not: a text it stops at its bound is
    // checked as a whole.
    if (!reference && reference.error().Text() == "invalid json: nesting deeper than 512 levels") continue;
    // nlohmann's parser ends a text at a NUL byte; the check refuses it there.
    if (name == "n_multidigit_number_then_00.json") {
      EXPECT_EQ(checked.Text(), "invalid json at line 1, column 4: a NUL byte");
      continue;
    }
    EXPECT_EQ(static_cast<bool>(checked), !reference);
    if (name[0] == 'y') {
      EXPECT_FALSE(checked) << checked.Text();
    }
    if (name[0] == 'n') {
      EXPECT_TRUE(checked);
    }
    if (!checked || reference) continue;
    EXPECT_EQ(checked.Text(), reference.error().Text());
    // The refusal's line is what the entry point prints below its panic line.
    EXPECT_EQ(BoundOf(checked), checked.Text());
  }
  EXPECT_EQ(texts, 318u);
}

TEST(CheckJsonText, NamesWhereATextStopsBeingJson) {
  struct Case {
    std::string text;
    std::string want;  // empty: taken
  };
  const Case kCases[] = {
      {"{\"a\": [1, 2]}\n", ""},
      {"\xEF\xBB\xBF{}", ""},
      {"[1e-400, 123456789012345678901234567890, -0]", ""},
      // Nesting beyond every reader's bound is still one JSON text.
      {std::string(5000, '[') + std::string(5000, ']'), ""},
      {"{\"url\": \"https://jsonplace", "invalid json at line 1, column 27: syntax error while parsing value - invalid string: "
                                        "missing closing quote; last read: '\"https://jsonplace'"},
      {"{\"a\": 1}\n}", "invalid json at line 2, column 1: syntax error while parsing value - unexpected '}'; expected end of input"},
      {"{\"a\": 1,\n \"b\": 2\n \"c\": 3}", "invalid json at line 3, column 4: syntax error while parsing object - unexpected string "
                                          "literal; expected '}'"},
      {"[\"\\ud800\"]", "invalid json at line 1, column 9: syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF "
                        "must be followed by U+DC00..U+DFFF; last read: '\"\\ud800\"'"},
      {"[\"\xFF\"]", "invalid json at line 1, column 3: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; "
                     "last read: '\"\xFF'"},
      {"[1E400]", "invalid json at line 1, column 6: [json.exception.out_of_range.406] number overflow parsing '1E400'"},
      {"", "invalid json at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or "
           "a literal"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(CheckJsonText(c.text).Text(), c.want);
  }
}

}  // namespace
}  // namespace corvantis::common::apidoc
