/*
 * Checks the conversion of XML to JSON by comparing whole output strings, so member order and
 * escaping count as much as the values. Successful cases assert the result before dereferencing
 * it, and failing ones assert the failure before reading the error text. Further tests build
 * larger input in loops to cover grouping by name and the nesting limit, and one reads the output
 * back through the JSON parser. Entity declarations are tried with a real temporary file, so that
 * an expansion would show in the output.
 */
#include "parsers/xml-to-json.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "common/json-path.hpp"
#include "support/paths.hpp"

namespace corvantis::parsers {
namespace {

TEST(ConvertXMLToJSON, FollowsTheConversionRules) {
  struct Case {
    std::string_view reason;
    std::string_view xml;
    std::string_view want;
  };
  // An element with nothing but text becomes a string; attributes or children turn it into an
  // object, with attributes under "-name" first, then children, then "#text". Text pieces are
  // joined before trimming: "x", " " and "y" around two children give "x y", so the inner blank
  // survives. A repeated child forms a list at the place of its first occurrence, which is why "b"
  // precedes "c" in the sibling case.
  const Case kCases[] = {
      {"leaf", "<a>text</a>", R"({"a":"text"})"},
      {"empty leaf", "<a/>", R"({"a":""})"},
      {"empty leaf with blanks", "<a> \n\t </a>", R"({"a":""})"},
      {"attribute", R"(<a id="7"/>)", R"({"a":{"-id":"7"}})"},
      {"attribute values are not trimmed", R"(<a id=" 7 "/>)", R"({"a":{"-id":" 7 "}})"},
      {"prefixes dropped", R"(<con:a xmlns:con="urn:x" con:id="1"><con:b>x</con:b></con:a>)",
       R"({"a":{"-con":"urn:x","-id":"1","b":"x"}})"},
      {"repeated siblings as a list", "<a><b>1</b><c/><b>2</b></a>", R"({"a":{"b":["1","2"],"c":""}})"},
      {"an attribute and a child of one name stay apart", R"(<a b="1"><b>2</b><x:b>3</x:b></a>)",
       R"({"a":{"-b":"1","b":["2","3"]}})"},
      {"a list keeps objects and strings", R"(<a><b x="1"/><b>t</b></a>)", R"({"a":{"b":[{"-x":"1"},"t"]}})"},
      {"text beside attributes", R"(<a k="v">  hi  </a>)", R"({"a":{"-k":"v","#text":"hi"}})"},
      {"text beside children, joined", "<a>x<b/> <c/>y</a>", R"({"a":{"b":"","c":"","#text":"x y"}})"},
      {"no #text without text", "<a>\n  <b/>\n</a>", R"({"a":{"b":""}})"},
      {"trimming of tabs, returns, backspaces, line feeds and blanks", "<a>\t\r\b\n x y \n\b\r\t</a>",
       R"({"a":"x y"})"},
      {"other white space is kept", "<a>\xC2\xA0x\v</a>", "{\"a\":\"\xC2\xA0x\\u000b\"}"},
      {"CDATA counts as text", "<a> <![CDATA[ {\"k\": 1} ]]> </a>", R"({"a":"{\"k\": 1}"})"},
      {"CDATA keeps markup", "<a><![CDATA[<b>&amp;</b>]]></a>", R"({"a":"<b>&amp;</b>"})"},
      {"predefined entities and character references", "<a>&lt;&amp;&gt;&quot;&apos;&#65;&#x42;</a>",
       R"({"a":"<&>\"'AB"})"},
      {"numbers and booleans stay text", R"(<a n="1"><b>2</b><c>true</c></a>)",
       R"({"a":{"-n":"1","b":"2","c":"true"}})"},
      {"declaration, comments and instructions are not values",
       "<?xml version=\"1.0\"?><!-- c --><a><!-- d --><?pi x?>v</a>", R"({"a":"v"})"},
  };
  for (const Case& c : kCases) {
    auto got = ConvertXMLToJSON(c.xml);
    // The assertion has to end the test on failure, since the next line dereferences the result.
    ASSERT_TRUE(got) << c.reason << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.reason;
  }
}

// An element with many names among its members (a project's resources, methods and the rest)
// groups them as one with few does: by name, in the order of each name's first occurrence.
TEST(ConvertXMLToJSON, ManyNamesGroupAsFewDo) {
  for (const int names : {15, 16, 17, 40}) {
    std::string xml = "<a";
    // The expected text grows in step with the input. Each attribute member can end in a comma
    // because child members always follow.
    std::string want = R"({"a":{)";
    for (int idx = 0; idx < names; ++idx) {
      xml += " n" + std::to_string(idx) + "=\"v\"";
      want += R"("-n)" + std::to_string(idx) + R"(":"v",)";
    }
    xml += ">";
    for (int idx = 0; idx < names; ++idx) {
      xml += "<n" + std::to_string(idx) + ">" + std::to_string(idx) + "</n" + std::to_string(idx) + ">";
    }
    // Later members of names met before join their lists.
    xml += "<n0>again</n0><n" + std::to_string(names - 1) + ">last</n" + std::to_string(names - 1) + "></a>";
    // With 15 names, n0 becomes ["0","again"], n14 becomes ["14","last"] and those between stay
    // plain strings such as "1". The lists keep their first positions although their second items
    // come at the very end of the element.
    for (int idx = 0; idx < names; ++idx) {
      const std::string key = "\"n" + std::to_string(idx) + "\":";
      if (idx == 0) {
        want += key + R"(["0","again"],)";
      } else if (idx == names - 1) {
        want += key + R"([")" + std::to_string(idx) + R"(","last"])";
      } else {
        want += key + R"(")" + std::to_string(idx) + R"(",)";
      }
    }
    want += "}}";
    auto got = ConvertXMLToJSON(xml);
    ASSERT_TRUE(got) << names << ": " << got.error().Text();
    EXPECT_EQ(*got, want) << names;
  }
}

TEST(ConvertXMLToJSON, QuotesBackslashesAndControlsReadBackIntact) {
  const std::string text = "say \"hi\" \\1 $1 \\u0041 </tag> \x01 \xE2\x82\xAC";
  // The attribute spells quotes, angle brackets and the control character as references, while
  // CDATA carries them raw. Both spellings must decode to the same text.
  const std::string xml = "<a v=\"" + std::string("say &quot;hi&quot; \\1 $1 \\u0041 &lt;/tag&gt; &#1; \xE2\x82\xAC") +
                          "\"><b><![CDATA[" + text + "]]></b></a>";
  auto got = ConvertXMLToJSON(xml);
  ASSERT_TRUE(got) << got.error().Text();
  const common::JsonValue doc = common::ParseJson(*got);
  // Get takes the dot as a path step, so these reach the child "b" and the attribute "v" inside
  // "a".
  EXPECT_EQ(doc.Get("a.b").Text(), text);
  EXPECT_EQ(doc.Get("a.-v").Text(), text);
}

TEST(ConvertXMLToJSON, MalformedXMLFails) {
  struct Case {
    std::string_view xml;
    std::string_view want;
  };
  // Offsets count from zero: in <a><b></a> offset 8 is the name in the closing tag, and in <a
  // x=1/> offset 5 is the unquoted value. A second root element has its own message, without an
  // offset.
  const Case kCases[] = {
      {"", "unable to parse XML: No document element found at offset 0"},
      {"just text", "unable to parse XML: No document element found at offset 9"},
      {"<a><b></a>", "unable to parse XML: Start-end tags mismatch at offset 8"},
      {"<a>", "unable to parse XML: Start-end tags mismatch at offset 2"},
      {"<a", "unable to parse XML: Error parsing start element tag at offset 1"},
      {"<a x=1/>", "unable to parse XML: Error parsing element attribute at offset 5"},
      {"<a><![CDATA[x</a>", "unable to parse XML: Error parsing CDATA section at offset 12"},
      {"<a/><b/>", "unable to parse XML: more than one root element"},
  };
  for (const Case& c : kCases) {
    auto got = ConvertXMLToJSON(c.xml);
    ASSERT_FALSE(got) << c.xml;
    EXPECT_EQ(got.error().Text(), c.want) << c.xml;
  }
}

TEST(ConvertXMLToJSON, DeclaredEntitiesAreNotExpanded) {
  // An external entity naming a file that exists, and an internal one: neither is read nor
  // replaced; the references stay as written.
  const std::string secret_path = testing::BinaryDir() + "/xml-to-json-secret.txt";
  {
    // The inner scope closes the stream, so the content is on disk before the conversion runs.
    std::ofstream secret(secret_path);
    secret << "TOP-SECRET";
  }
  // An expanded internal entity would put "expanded" into both the attribute and the text, and a
  // loaded external one would put the file's content into the text.
  const std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n  <!ENTITY ext SYSTEM \"file://" + secret_path +
                          "\">\n  <!ENTITY int \"expanded\">\n]>\n<a k=\"&int;\">&ext;|&int;</a>";
  auto got = ConvertXMLToJSON(xml);
  // The file is removed before the assertions, because a failing ASSERT_TRUE returns at once and
  // would leave it behind.
  std::remove(secret_path.c_str());
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(*got, R"({"a":{"-k":"&int;","#text":"&ext;|&int;"}})");
}

// Depth 2 gives <e x="1"><e x="1"></e></e>. The attribute makes even the innermost element an
// object; without it that element would be a string and the nesting one level shallower.
std::string Nested(int depth) {
  std::string xml;
  for (int level = 0; level < depth; ++level) xml += "<e x=\"1\">";
  for (int level = 0; level < depth; ++level) xml += "</e>";
  return xml;
}

TEST(ConvertXMLToJSON, NestingIsBounded) {
  // The root object and one object per element: 999 elements give 1000 levels.
  EXPECT_TRUE(ConvertXMLToJSON(Nested(kMaxXMLToJSONDepth - 1)));
  // The first depth is one element over the limit, 1001 levels with the root object; the second is
  // far beyond it and must end in the same ordinary error.
  for (int depth : {kMaxXMLToJSONDepth, 100000}) {
    auto got = ConvertXMLToJSON(Nested(depth));
    ASSERT_FALSE(got) << depth;
    // The limit is spelled out in this message, so a change to kMaxXMLToJSONDepth needs a change
    // here too.
    EXPECT_EQ(got.error().Text(), "unable to parse XML: nesting deeper than 1000 levels");
  }
}

}  // namespace
}  // namespace corvantis::parsers
