/*
 * Tests how a Postman environment document is recognised and how it is read into an ID, a name and
 * a list of variables. Each text goes through Doc into a common::JsonValue; the recogniser judges
 * that value first by its scope string and then by its shape. The reader does not ask the
 * recogniser, so the two are tested apart, on documents that one refuses and the other still
 * reads. The source of new identifiers is an argument of the reader, which lets FixedUUID or a
 * failing lambda take the place of the default random one.
 */
#include "parsers/postman-environment-file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/failure.hpp"

namespace corvantis::parsers {
namespace {

// ParseJson gives back a plain value and no error, so XML, YAML and raw bytes can pass through
// here too and the tests see what the recogniser makes of the result.
common::JsonValue Doc(std::string_view text) { return common::ParseJson(std::string(text)); }

// 8-4-4-4-12 lower-case hexadecimal digits, version 4, variant 10xx.
bool IsCanonicalVersion4(const std::string& text) {
  // The length must be settled first: the loop and the fixed indexes 14 and 19 below rely on 36
  // characters.
  if (text.size() != 36) return false;
  for (std::size_t idx = 0; idx < text.size(); ++idx) {
    const char c = text[idx];
    // The hyphens follow groups of 8, 4, 4 and 4 digits: 8, then 8+1+4 = 13, 18 and 23.
    if (idx == 8 || idx == 13 || idx == 18 || idx == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  // Index 14 starts the third group and holds the version; index 19 starts the fourth and holds
  // the variant, where the leading bits 10 leave 8, 9, a or b. In
  // 11111111-2222-4333-8444-555555555555 they are 4 and 8.
  return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

// A constant source makes the drawn identifier predictable, so the expected IDs and the names
// built from them can be written out in full.
common::Result<std::string> FixedUUID() { return std::string("11111111-2222-4333-8444-555555555555"); }

TEST(IsPostmanEnvironmentFile, ScopeThenShape) {
  struct Case {
    std::string_view document;
    bool want;
    std::string_view why;
  };
  // The exact scope "environment" is enough alone and "globals" refuses even a fitting shape;
  // other scopes, a number among them, leave the decision to the shape. The shape needs id, name
  // and an array of values; null will do for id and name, and an empty array passes, but one item
  // without value or enabled spoils it. The binary row states its length because its first byte is
  // zero, which would end a plain C string at once.
  const Case kCases[] = {
      {R"({"_postman_variable_scope":"environment"})", true, "the scope alone decides"},
      {R"({"id":"1","name":"n","values":[],"_postman_variable_scope":"globals"})", false, "globals scope rejects"},
      {R"({"id":"1","name":"n","values":[{"key":"a","value":"b","enabled":true}],"_postman_variable_scope":"collection"})",
       true, "another scope leaves it to the shape"},
      {R"({"_postman_variable_scope":"Environment"})", false, "capital letter: judged by shape"},
      {R"({"_postman_variable_scope":" environment"})", false, "leading blank: judged by shape"},
      {R"({"id":"1","name":"n","values":[],"_postman_variable_scope":"Environment"})", true,
       "capital letter with the shape"},
      {R"({"id":"1","name":"n","values":[]})", true, "an empty values array"},
      {R"({"id":null,"name":null,"values":[]})", true, "null keys count as present"},
      {R"({"name":"n","values":[]})", false, "no id"},
      {R"({"id":"1","values":[]})", false, "no name"},
      {R"({"id":"1","name":"n"})", false, "no values"},
      {R"({"id":"1","name":"n","values":{}})", false, "values not an array"},
      {R"({"id":"1","name":"n","values":[{"key":"a","value":"b"}]})", false, "an item without enabled"},
      {R"({"id":"1","name":"n","values":[{"key":"a","enabled":true}]})", false, "an item without value"},
      {R"({"id":"1","name":"n","values":["a"]})", false, "a non-object item"},
      {R"({"_postman_variable_scope":7,"id":"1","name":"n","values":[]})", true, "a number scope: shape"},
      {"[1,2]", false, "an array"},
      {"<xml/>", false, "XML"},
      {"a: b", false, "YAML"},
      {"", false, "empty"},
      {std::string_view("\x00\xff\x01", 3), false, "binary"},
  };
  for (const Case& c : kCases) EXPECT_EQ(IsPostmanEnvironmentFile(Doc(c.document)), c.want) << c.why;
  EXPECT_FALSE(IsPostmanEnvironmentFile(common::JsonValue()));
}

TEST(ParsePostmanEnvironmentFile, ReadsIdentifierNameAndVariables) {
  // The globals scope does not stop the reader. Of the nine items three are dropped, those with an
  // empty key, no key or no object at all, which leaves six; the second "a" stays as a variable of
  // its own.
  const common::JsonValue doc = Doc(R"({"id":"env-1","name":"Dev","_postman_variable_scope":"globals","values":[
      {"key":"a","value":"1","enabled":"true"},
      {"key":"b","value":{"x": [1]},"enabled":1},
      {"key":"c","value":null,"enabled":"TRUE"},
      {"key":"d","value":1.50,"enabled":null},
      {"key":7,"value":1e3},
      {"key":"","value":"skipped"},
      {"value":"no key"},
      "not an object",
      {"key":"a","value":"again","enabled":false}],"extra":1})");
  common::Result<ParsedEnvironment> got = ParsePostmanEnvironmentFile(doc, FixedUUID);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->ID, "env-1");
  EXPECT_EQ(got->Name, "Dev");
  struct Want {
    std::string_view name, value;
    bool visible;
  };
  // Strings are taken as they stand, an object keeps its source text with the blank inside, null
  // becomes empty, and numbers are written anew: 1.50 as 1.5 and 1e3 as 1000. The string "true", a
  // null and a missing enabled give a visible variable; the number 1, "TRUE" and false do not.
  const Want kWant[] = {{"a", "1", true},   {"b", R"({"x": [1]})", false}, {"c", "", false},
                        {"d", "1.5", true}, {"7", "1000", true},           {"a", "again", false}};
  // Stops here on a wrong count, since the loop below indexes got->Values by the length of kWant.
  ASSERT_EQ(got->Values.size(), std::size(kWant));
  for (std::size_t idx = 0; idx < std::size(kWant); ++idx) {
    EXPECT_EQ(got->Values[idx].Name, kWant[idx].name) << idx;
    EXPECT_EQ(got->Values[idx].Value, kWant[idx].value) << idx;
    EXPECT_EQ(got->Values[idx].Visible, kWant[idx].visible) << idx;
  }
  // The document says nothing about these settings, so they must keep their unset values and not
  // look like choices made by the user.
  EXPECT_EQ(got->Type, types::EnvironmentType::INTERNET);
  EXPECT_EQ(got->SSLVerification, types::SSLVerification::NOT_SET);
  EXPECT_EQ(got->FollowRedirects, types::FollowRedirects::NOT_SET);
  EXPECT_EQ(got->History, types::HistoryBehaviour::NOT_SET);
  EXPECT_EQ(got->MaxRedirects, 0);
  EXPECT_EQ(got->Timeout, 0);
  EXPECT_EQ(got->Authentication.Type, types::AuthenticationType::NOT_SET);
  EXPECT_EQ(got->Authentication.Basic, nullptr);
  EXPECT_EQ(got->Authentication.Oauth2, nullptr);
  EXPECT_EQ(got->Authentication.AkamaiEdgeGrid, nullptr);
}

TEST(ParsePostmanEnvironmentFile, IdentifierAndName) {
  struct Case {
    std::string_view document;
    std::string_view id;
    std::string_view name;
    std::string_view why;
  };
  // The name falls back on the final ID, so the ID has to be settled first: id "x" with a null
  // name gives "Unnamed environment x". A null id is replaced here although the recogniser counts
  // it as present.
  const Case kCases[] = {
      {R"({"id":42,"name":"n"})", "42", "n", "a number id"},
      {R"({"id":null,"name":"n"})", "11111111-2222-4333-8444-555555555555", "n", "a null id is drawn"},
      {R"({"id":"","name":""})", "11111111-2222-4333-8444-555555555555",
       "Unnamed environment 11111111-2222-4333-8444-555555555555", "empty id and name"},
      {R"({"_postman_variable_scope":"environment"})", "11111111-2222-4333-8444-555555555555",
       "Unnamed environment 11111111-2222-4333-8444-555555555555", "scope only"},
      {R"("a string element")", "11111111-2222-4333-8444-555555555555",
       "Unnamed environment 11111111-2222-4333-8444-555555555555", "not an object"},
      {R"({"id":"x","name":null})", "x", "Unnamed environment x", "a null name"},
  };
  for (const Case& c : kCases) {
    common::Result<ParsedEnvironment> got = ParsePostmanEnvironmentFile(Doc(c.document), FixedUUID);
    ASSERT_TRUE(got) << c.why;
    EXPECT_EQ(got->ID, c.id) << c.why;
    EXPECT_EQ(got->Name, c.name) << c.why;
    EXPECT_TRUE(got->Values.empty()) << c.why;
  }
}

TEST(ParsePostmanEnvironmentFile, DrawsACanonicalVersion4UUID) {
  // Without a second argument the reader uses its default source; two readings of the same empty
  // object must differ, which shows a fresh draw per call.
  common::Result<ParsedEnvironment> first = ParsePostmanEnvironmentFile(Doc("{}"));
  common::Result<ParsedEnvironment> second = ParsePostmanEnvironmentFile(Doc("{}"));
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(IsCanonicalVersion4(first->ID)) << first->ID;
  // Checks the checker: this text differs from the accepted form by its version digit 3 alone.
  EXPECT_FALSE(IsCanonicalVersion4("11111111-2222-3333-8444-555555555555"));
  EXPECT_NE(first->ID, second->ID);
}

TEST(ParsePostmanEnvironmentFile, AFailingRandomSource) {
  const common::Failure cause = common::Failure::New("entropy exhausted");
  common::Result<ParsedEnvironment> got =
      ParsePostmanEnvironmentFile(Doc(R"({"name":"n"})"), [&cause]() -> common::Result<std::string> { return cause; });
  ASSERT_FALSE(got);
  // The reader puts its own text before the cause, and the cause must still be found by Is.
  EXPECT_EQ(got.error().Text(), "unable to issue a random id for the environment: entropy exhausted");
  EXPECT_TRUE(got.error().Is(cause));
  // With an identifier in the file the source is never asked.
  EXPECT_TRUE(ParsePostmanEnvironmentFile(Doc(R"({"id":"1"})"), [&cause]() -> common::Result<std::string> {
    // Runs only if the reader asks for an identifier; the error would then fail the check around
    // it.
    return cause;
  }));
}

TEST(ParsePostmanEnvironmentFile, ManyVariablesInOnePass) {
  std::string text = R"({"id":"1","name":"big","values":[)";
  constexpr int kCount = 20000;
  for (int idx = 0; idx < kCount; ++idx) {
    if (idx > 0) text += ",";
    // Index 7 adds {"key":"k7","value":"v","enabled":true}; the comma is written before every item
    // but the first, so the array has no trailing one.
    text += R"({"key":"k)" + std::to_string(idx) + R"(","value":"v","enabled":true})";
  }
  text += "]}";
  const common::JsonValue doc = Doc(text);
  EXPECT_TRUE(IsPostmanEnvironmentFile(doc));
  common::Result<ParsedEnvironment> got = ParsePostmanEnvironmentFile(doc);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->Values.size(), static_cast<std::size_t>(kCount));
  // The last index is 20000 - 1, so this name shows that the end of the list was read and its
  // order kept.
  EXPECT_EQ(got->Values.back().Name, "k19999");
}

}  // namespace
}  // namespace corvantis::parsers
