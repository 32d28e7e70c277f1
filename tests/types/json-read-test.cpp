/*
 * Exercises common::FromJson on model types: identifiers, a map with integer keys, times and
 * enumerations. Each read returns a Failure and fills the object passed in, so the tests check
 * both the message and what the object holds afterwards.
 */
#include "types/json-read.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/scrambler.hpp"

namespace corvantis::types {
namespace {

class JsonRead : public testing::WithTestScrambler {};

TEST_F(JsonRead, IdentifiersReadOnlyFromTextInPublicForm) {
  struct Case {
    const char* json;
    std::string raw;
    bool ok;
  };
  // Null succeeds without touching the identifier, while a number or a text that is no public form
  // fails and also leaves it alone.
  const Case kCases[] = {
      {"\"\"", "", true},
      {"\"01HZX3V8Q4K2M5N6P7R8S9T0VW\"", "01HZX3V8Q4K2M5N6P7R8S9T0VW", true},
      {"null", "kept", true},
      {"7", "kept", false},
      {"\"seven\"", "kept", false},
  };
  for (const Case& c : kCases) {
    // A fresh "kept" for every row shows whether the read wrote anything.
    ID id("kept");
    common::Failure failure = common::FromJson(c.json, id);
    EXPECT_EQ(failure.IsNone(), c.ok) << c.json << ": " << failure.Text();
    EXPECT_EQ(id.Raw(), c.raw) << c.json;
  }
  ID id;
  ASSERT_TRUE(common::FromJson("\"" + ID("42").String() + "\"", id).IsNone());
  EXPECT_EQ(id.Raw(), "42");
  EXPECT_EQ(common::FromJson("7", id).Text(), "json: cannot unmarshal number into ID");
}

TEST_F(JsonRead, DraftEntityMapKeysMustBeIntegers) {
  DraftState draft;
  // The text keys "10" and "2" become integers, and the null entity stays in the map as a null
  // pointer, hence the size of 2.
  ASSERT_TRUE(common::FromJson(R"({"blocks":[],"entityMap":{"10":{"type":"T"},"2":null}})", draft).IsNone());
  ASSERT_TRUE(draft.EntityMap.has_value());
  EXPECT_EQ(draft.EntityMap->size(), 2u);
  EXPECT_EQ(draft.EntityMap->at(10)->Type, "T");
  EXPECT_EQ(draft.EntityMap->at(2), nullptr);

  EXPECT_EQ(common::FromJson(R"({"entityMap":{"x":{}}})", draft).Text(),
            "DraftState.entityMap: json: cannot unmarshal key \"x\" into integer");
  // For this optional map null is a value of its own: it clears the two entries read earlier.
  ASSERT_TRUE(common::FromJson(R"({"entityMap":null})", draft).IsNone());
  EXPECT_FALSE(draft.EntityMap.has_value());
}

TEST_F(JsonRead, TimesAndEnumerations) {
  HTTPCookie cookie;
  // The time keeps its fraction and its +01:00 offset instead of moving to UTC. An enumeration
  // takes any text, but it must be text, as the number for scope shows below.
  ASSERT_TRUE(common::FromJson(R"({"expires":"2026-03-04T05:06:07.25+01:00","sameSite":"ANY TEXT"})", cookie)
                  .IsNone());
  EXPECT_EQ(cookie.Expires->String(), "2026-03-04T05:06:07.25+01:00");
  EXPECT_EQ(cookie.SameSite->String(), "ANY TEXT");
  // Searching with rfind from position 0 is a prefix test, so the parser's detail after this text
  // is not pinned.
  EXPECT_EQ(common::FromJson(R"({"createdAt":"yesterday"})", cookie).Text().rfind("HTTPCookie.createdAt: parsing time", 0),
            0u);
  EXPECT_EQ(common::FromJson(R"({"scope":1})", cookie).Text(),
            "HTTPCookie.scope: json: cannot unmarshal number into HTTPCookieScope");
}

}  // namespace
}  // namespace corvantis::types
