/*
 * Tests how a Postman globals document is recognised and how its variables are read. The
 * recogniser goes by the scope string alone, while the reader takes whatever variables the
 * document holds and does not look at the scope. The reader returns a plain ParsedGlobals and no
 * result that can fail, so bad input shows up as an empty list.
 */
#include "parsers/postman-global-file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace corvantis::parsers {
namespace {

common::JsonValue Doc(std::string_view text) { return common::ParseJson(std::string(text)); }

TEST(IsPostmanGlobalFile, OnlyTheExactScope) {
  struct Case {
    std::string_view document;
    bool want;
    std::string_view why;
  };
  // The scope must match letter for letter and stand on the top-level object. A document with the
  // environment shape and this scope counts as globals, and the same shape without a scope does
  // not.
  const Case kCases[] = {
      {R"({"_postman_variable_scope":"globals"})", true, "the scope alone"},
      {R"({"id":"1","name":"n","values":[],"_postman_variable_scope":"globals"})", true, "environment shape"},
      {R"({"_postman_variable_scope":"Globals"})", false, "case counts"},
      {R"({"_postman_variable_scope":"environment"})", false, "an environment"},
      {R"({"id":"1","name":"n","values":[]})", false, "no shape test"},
      {R"([{"_postman_variable_scope":"globals"}])", false, "an array"},
      {"", false, "empty"},
  };
  for (const Case& c : kCases) EXPECT_EQ(IsPostmanGlobalFile(Doc(c.document)), c.want) << c.why;
  EXPECT_FALSE(IsPostmanGlobalFile(common::JsonValue()));
}

TEST(ParsePostmanGlobalFile, VariablesInFileOrder) {
  // The document has no scope and is read all the same. Of its four items the one with the empty
  // key is dropped, so "n" moves to index 2.
  const ParsedGlobals got = ParsePostmanGlobalFile(Doc(R"({"id":"g","name":"Globals","values":[
      {"key":"token","value":"abc","enabled":true},
      {"key":"base","value":"https://x","enabled":false},
      {"key":"","value":"skipped"},
      {"key":"n","value":1e3}]})"));
  ASSERT_EQ(got.Variables.size(), 3u);
  EXPECT_EQ(got.Variables[0].Name, "token");
  EXPECT_EQ(got.Variables[0].Value, "abc");
  EXPECT_TRUE(got.Variables[0].Visible);
  EXPECT_EQ(got.Variables[1].Name, "base");
  EXPECT_FALSE(got.Variables[1].Visible);
  EXPECT_EQ(got.Variables[2].Value, "1000");
  // This item has no enabled member, which counts as enabled.
  EXPECT_TRUE(got.Variables[2].Visible);
}

TEST(ParsePostmanGlobalFile, NoValuesGiveNoVariables) {
  // An empty array, a missing or null values member, a bare number and an empty text must all end
  // in an empty list.
  for (const std::string_view text : {R"({"values":[]})", R"({})", R"({"values":null})", "7", ""}) {
    EXPECT_TRUE(ParsePostmanGlobalFile(Doc(text)).Variables.empty()) << text;
  }
}

}  // namespace
}  // namespace corvantis::parsers
