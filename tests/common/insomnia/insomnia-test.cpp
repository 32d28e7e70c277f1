/*
 * Feeds small Insomnia exports, mostly built by the testdocs helpers, through recognition and
 * ToScenarioInputs, and compares titles, folder paths and exact failure texts. The reader repeats
 * the recognition, checks that each resource has a type, resolves the folders and then turns the
 * requests into inputs; the first problem fails the whole file. The failure tables rely on that
 * order, so moving a check changes which message wins. InterpolateString and
 * ResourceFieldToString, which rewrite template references, are also tested directly. Several
 * tests use very large documents to hold the reader to linear time and bounded depth.
 */
#include "common/insomnia/insomnia.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/insomnia/documents.hpp"

namespace corvantis::common::insomnia {
namespace {

using testdocs::Export;
using testdocs::ExportInWorkspace;
using testdocs::kBaseURL;
using testdocs::Request;
using Path = std::vector<std::string>;

// The five keys are looked up first, in a fixed order, and their values are compared after that. A
// document with several faults therefore reports one predictable reason.
TEST(InsomniaRecognition, RefusesWithTheFirstReason) {
  struct Case {
    std::string_view reason;
    std::string document;
    std::string_view want;
  };
  // Text that does not parse gives an absent document and its own message, while "[1]" parses but
  // has no keys, so it lacks '_type'. The format is compared as text: the number 3 is reported as
  // '3', and 4.0 is refused because its literal is not "4". In the last row the format is the
  // string "4", which passes, so the check reaches the null resources.
  const Case kCases[] = {
      {"text that is not JSON", "_type: export\n__export_format: 4\n", "nil file was provided"},
      {"an empty object", "{}", "missing required '_type' field"},
      {"an array", "[1]", "missing required '_type' field"},
      {"no format", R"({"_type":"export","__export_date":"d","__export_source":"s","resources":[]})",
       "missing required '__export_format' field"},
      {"no date", R"({"_type":"export","__export_format":4,"__export_source":"s","resources":[]})",
       "missing required '__export_date' field"},
      {"no source", R"({"_type":"export","__export_format":4,"__export_date":"d","resources":[]})",
       "missing required '__export_source' field"},
      {"no resources", R"({"_type":"export","__export_format":4,"__export_date":"d","__export_source":"s"})",
       "missing required 'resources' field"},
      {"keys looked up in order", R"({"resources":[],"__export_format":4})", "missing required '_type' field"},
      {"another type", R"({"_type":"collection","__export_format":4,"__export_date":"d","__export_source":"s","resources":[]})",
       "field '_type' has 'collection', expected 'export'"},
      {"format 3", R"({"_type":"export","__export_format":3,"__export_date":"d","__export_source":"s","resources":[]})",
       "field '__export_format' has '3', expected '4'"},
      {"format 4.0 is not the text 4",
       R"({"_type":"export","__export_format":4.0,"__export_date":"d","__export_source":"s","resources":[]})",
       "field '__export_format' has '4.0', expected '4'"},
      {"resources an object",
       R"({"_type":"export","__export_format":4,"__export_date":"d","__export_source":"s","resources":{}})",
       "field 'resources' must be an array, but got 'JSON'"},
      {"resources null",
       R"({"_type":"export","__export_format":"4","__export_date":"d","__export_source":"s","resources":null})",
       "field 'resources' must be an array, but got 'Null'"},
  };
  for (const Case& c : kCases) {
    const JsonValue document = ParseJson(c.document);
    // Filled through the pointer passed below. The pointer is optional, and the answer must be the
    // same without it.
    Failure why;
    EXPECT_FALSE(IsInsomniaCollectionFile(document, &why)) << c.reason;
    EXPECT_EQ(why.Text(), c.want) << c.reason;
    EXPECT_FALSE(IsInsomniaCollectionFile(document)) << c.reason;
    // An absent document is left out because the reader reports it with a message of its own,
    // covered by the AbsentDocument test.
    if (!document.Exists()) continue;
    // Reading runs the recognition again and fails with its reason.
    auto inputs = ToScenarioInputs(document, kBaseURL);
    ASSERT_FALSE(inputs) << c.reason;
    EXPECT_EQ(inputs.error().Text(), c.want) << c.reason;
  }
}

TEST(InsomniaRecognition, AcceptsTheNumberOrTheTextFourAndEmptyResources) {
  // The number 4 and the string "4" have the same text form, so both pass.
  for (std::string_view format : {"4", "\"4\""}) {
    // The date is null and the source is 0 on purpose: these two keys must be present, but their
    // values are not looked at.
    const JsonValue document = ParseJson(std::string(R"({"_type":"export","__export_format":)") +
                                         std::string(format) +
                                         R"(,"__export_date":null,"__export_source":0,"resources":[]})");
    // Starts with an old failure to show that a successful call clears it. A caller may reuse the
    // same variable for several documents.
    Failure why = Failure::New("stale");
    EXPECT_TRUE(IsInsomniaCollectionFile(document, &why)) << format;
    EXPECT_FALSE(why) << format;
    auto inputs = ToScenarioInputs(document, kBaseURL);
    ASSERT_TRUE(inputs) << inputs.error().Text();
    // An export without requests is a success with nothing in it, not a failure.
    EXPECT_TRUE(inputs->empty());
  }
}

TEST(InsomniaReader, AbsentDocument) {
  auto inputs = ToScenarioInputs(JsonValue(), kBaseURL);
  ASSERT_FALSE(inputs);
  EXPECT_EQ(inputs.error().Text(), "provided 'file' input is nil");
}

TEST(InsomniaReader, FailsTheWholeFileAtItsFirstProblem) {
  // The helper puts these members first and the first of duplicate keys counts, so this request is
  // req_0 and can stand beside a default req_1.
  const std::string ok_request = Request(R"("_id":"req_0")");
  struct Case {
    std::string_view reason;
    // Already parsed when the table is built, so the loop below exercises the reader alone.
    JsonValue document;
    std::string_view want;
  };
  // The index in a message counts the whole array: with wrk_1 at 0, req_0 at 1 and env_1 at 2, the
  // resource without a type is at '3'. Types are checked over the whole array before folders, so
  // that failure wins over an unknown parent. A folder must resolve even when no request uses it.
  // In the cycle entered from outside, the walk goes fld_c, fld_a, fld_b, fld_a and names fld_a,
  // the first one met twice. A malformed method is the exception: it reads as empty and is
  // reported as missing.
  const Case kCases[] = {
      {"a lower-case method", ExportInWorkspace(Request(R"("method":"get")")),
       "resolved value for 'method' field is not value. got: get"},
      {"a method with blanks", ExportInWorkspace(Request(R"("method":" GET")")),
       "resolved value for 'method' field is not value. got:  GET"},
      {"an empty method", ExportInWorkspace(Request(R"("method":"")")), "missing 'method' field for resource 'req_1'"},
      {"no method", ExportInWorkspace(R"({"_id":"req_1","_type":"request","parentId":"wrk_1"})"),
       "missing 'method' field for resource 'req_1'"},
      {"a method whose reference is malformed reads as empty", ExportInWorkspace(Request(R"("method":"{{ _ x }}")")),
       "missing 'method' field for resource 'req_1'"},
      {"a resource without _type, after good ones",
       ExportInWorkspace(ok_request + R"(,{"_id":"env_1","_type":"environment"},{"_id":"x","name":"no kind"})"),
       "missing expected '_type' field at index '3'"},
      {"a resource without _type fails even before a bad folder",
       Export(R"({"_id":"fld_1","_type":"request_group","parentId":"nowhere"},{"_id":"x"})"),
       "missing expected '_type' field at index '1'"},
      {"a blank after the underscore", ExportInWorkspace(Request(R"("url":"http://h/{{ _ x }}")")),
       "valid input shall start with '{{ _.' or '{{ _[', the input starts with '{{ _ x'"},
      {"a malformed reference in the name", ExportInWorkspace(Request(R"("name":"{{ _-x }}")")),
       "valid input shall start with '{{ _.' or '{{ _[', the input starts with '{{ _-x'"},
      {"a folder whose parent is a request",
       ExportInWorkspace(ok_request + R"(,{"_id":"fld_1","_type":"request_group","parentId":"req_0","name":"F"})"),
       "could not find folder with id 'req_0' as parent for folder with id 'fld_1'"},
      {"a folder whose parent is missing, with no request in it",
       Export(R"({"_id":"fld_1","_type":"request_group","parentId":"fld_9","name":"F"})"),
       "could not find folder with id 'fld_9' as parent for folder with id 'fld_1'"},
      {"the failure is the ancestor's",
       Export(R"({"_id":"fld_2","_type":"request_group","parentId":"fld_1"},)"
              R"({"_id":"fld_1","_type":"request_group","parentId":"fld_9"})"),
       "could not find folder with id 'fld_9' as parent for folder with id 'fld_1'"},
      {"a two-folder cycle",
       ExportInWorkspace(R"({"_id":"fld_a","_type":"request_group","parentId":"fld_b","name":"A"},)"
                         R"({"_id":"fld_b","_type":"request_group","parentId":"fld_a","name":"B"})"),
       "circular parent reference detected for folder with id 'fld_a'"},
      {"a self-parent", ExportInWorkspace(R"({"_id":"fld_a","_type":"request_group","parentId":"fld_a","name":"A"})"),
       "circular parent reference detected for folder with id 'fld_a'"},
      {"a cycle entered from outside names the folder met twice",
       Export(R"({"_id":"fld_c","_type":"request_group","parentId":"fld_a"},)"
              R"({"_id":"fld_a","_type":"request_group","parentId":"fld_b"},)"
              R"({"_id":"fld_b","_type":"request_group","parentId":"fld_a"})"),
       "circular parent reference detected for folder with id 'fld_a'"},
      {"a short bracket reference", ExportInWorkspace(Request(R"("url":"{{ _[x }}")")),
       "bracket reference '{{ _[x }}' is too short to hold a name"},
      {"parameters null", ExportInWorkspace(Request(R"("parameters":null)")),
       "expected array as type for the 'parameters' field, but got 'Null'"},
      {"parameters an object", ExportInWorkspace(Request(R"("parameters":{})")),
       "expected array as type for the 'parameters' field, but got 'JSON'"},
      {"headers null", ExportInWorkspace(Request(R"("headers":null)")),
       "expected array as type for the 'headers' field, but got 'Null'"},
      {"headers a string", ExportInWorkspace(Request(R"("headers":"h")")),
       "expected array as type for the 'headers' field, but got 'String'"},
      {"authentication null", ExportInWorkspace(Request(R"("authentication":null)")),
       "expected an object for the 'authentication' field, but got 'Null' instead"},
      {"authentication an array", ExportInWorkspace(Request(R"("authentication":[])")),
       "expected an object for the 'authentication' field, but got 'JSON' instead"},
      {"body null", ExportInWorkspace(Request(R"("body":null)")),
       "expected 'object' as the type of 'body' field but received 'Null'"},
      {"body false", ExportInWorkspace(Request(R"("body":false)")),
       "expected 'object' as the type of 'body' field but received 'False'"},
      {"a string form field",
       ExportInWorkspace(Request(R"("body":{"mimeType":"multipart/form-data","params":[{"name":"a"},"b"]})")),
       "expected 'object' as type of form fields but got 'String'"},
      {"form params a number",
       ExportInWorkspace(Request(R"("body":{"mimeType":"application/x-www-form-urlencoded","params":1})")),
       "expected 'array' as type of the 'params' field but received 'Number'"},
      {"a request without _id", ExportInWorkspace(Request(R"("_id":"")")),
       "provided 'resource' does not have the '_id' field or it is empty"},
      {"a request in an unknown folder", ExportInWorkspace(Request(R"("parentId":"fld_x")")),
       "could not find matching path for folder with id 'fld_x'"},
      {"a request whose parent is a request", ExportInWorkspace(ok_request + "," + Request(R"("parentId":"req_0")")),
       "could not find matching path for folder with id 'req_0'"},
      {"a malformed reference in a basic username",
       ExportInWorkspace(Request(R"("authentication":{"type":"basic","username":"{{ _ u }}"})")),
       "valid input shall start with '{{ _.' or '{{ _[', the input starts with '{{ _ u'"},
      {"a malformed reference in an OAuth 2 password",
       ExportInWorkspace(Request(R"("authentication":{"type":"oauth2","password":"{{ _ p }}"})")),
       "valid input shall start with '{{ _.' or '{{ _[', the input starts with '{{ _ p'"},
      {"a malformed reference in a header value",
       ExportInWorkspace(Request(R"("headers":[{"name":"a","value":"{{ _?x }}"}])")),
       "valid input shall start with '{{ _.' or '{{ _[', the input starts with '{{ _?x'"},
      {"a malformed reference in a body text",
       ExportInWorkspace(Request(R"("body":{"mimeType":"text/plain","text":"{{ _ t }}"})")),
       "valid input shall start with '{{ _.' or '{{ _[', the input starts with '{{ _ t'"},
  };
  // Each row must fail as a whole: the good request in some of them does not yield a partial
  // result.
  for (const Case& c : kCases) {
    auto inputs = ToScenarioInputs(c.document, kBaseURL);
    ASSERT_FALSE(inputs) << c.reason;
    EXPECT_EQ(inputs.error().Text(), c.want) << c.reason;
  }
}

// A reference starts with "{{ _", holds at least one character other than a line feed, and ends at
// the first " }}". Text that does not match this is left as it stands and is no error.
TEST(InsomniaRewriting, Table) {
  struct Case {
    std::string_view reason;
    std::string_view text;
    std::string_view want;
  };
  // The dot form loses "{{ _." and " }}", so "{{ _.a.b }}" gives "{{a.b}}". The bracket form loses
  // six characters in front, "{{ _['", and five behind, "'] }}", so its shortest form has 11
  // characters and an empty name. Names are copied byte for byte: "$1" and "\\1" are not group
  // references, and bytes that are not UTF-8 pass through. In the last row the first match becomes
  // "{{{{ _.a}}"; it has no blank before the closing braces, so the second match does not hit it.
  const Case kCases[] = {
      {"dot form", "{{ _.base_url }}/users", "{{base_url}}/users"},
      {"a dotted name", "{{ _.a.b }}", "{{a.b}}"},
      {"bracket form drops the quotes and brackets", "{{ _['api key'] }}", "{{api key}}"},
      {"the shortest bracket form", "{{ _[''] }}", "{{}}"},
      {"the shortest dot form", "{{ _. }}", "{{}}"},
      {"without inner blanks: no reference", "{{_.name}}", "{{_.name}}"},
      {"one reference twice", "{{ _.a }}-{{ _.a }}", "{{a}}-{{a}}"},
      {"two references", "a{{ _.x }}b{{ _['y'] }}c", "a{{x}}b{{y}}c"},
      {"across a line feed: unmatched", "{{ _.a\n }}", "{{ _.a\n }}"},
      {"a line feed before a later reference", "{{ _.a\n{{ _.b }}", "{{ _.a\n{{b}}"},
      {"a carriage return is matched", "{{ _.a\r }}", "{{a\r}}"},
      {"lazy to the first closing", "{{ _.a }} }}", "{{a}} }}"},
      {"one character is needed before the closing", "{{ _ }}", "{{ _ }}"},
      {"a dollar group is literal", "{{ _.$1 }}", "{{$1}}"},
      {"a backslash group is literal", "{{ _.\\1 }}", "{{\\1}}"},
      {"a dollar group elsewhere in the text stays", "$1 {{ _.$0 }} $&", "$1 {{$0}} $&"},
      {"not UTF-8 inside", "{{ _.\xff }}", "{{\xff}}"},
      {"non-ASCII names", "{{ _.\xd0\xba\xd0\xbb }}", "{{\xd0\xba\xd0\xbb}}"},
      {"no reference at all", "plain", "plain"},
      {"an unclosed reference", "{{ _.a }", "{{ _.a }"},
      // Matches are replaced one after the other, each everywhere: the first one also rewrites the
      // tail of the second, which then is no longer found.
      {"a reference inside a later one", "{{ _.a }} {{ _.{{ _.a }}", "{{a}} {{ _.{{a}}"},
      {"the later one first", "{{ _.{{ _.a }} {{ _.a }}", "{{{{ _.a}} {{a}}"},
  };
  for (const Case& c : kCases) {
    auto got = InterpolateString(c.text);
    ASSERT_TRUE(got) << c.reason << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.reason;
  }
}

// Text that matches as a reference but continues with neither a dot nor a bracket after the
// underscore is an error, unlike text that does not match at all.
TEST(InsomniaRewriting, Failures) {
  struct Case {
    std::string_view reason;
    std::string_view text;
    std::string_view want;
  };
  // The message quotes the first six characters of the match: "{{ _:a }}" is reported as '{{ _:a'.
  // In the second row the blank after the underscore is taken as the one required character, so
  // the match runs on to the second closing and still starts wrongly. A bracket match needs at
  // least 11 characters for its quotes and brackets, so those with 10 and 8 are refused before
  // anything is cut from them.
  const Case kCases[] = {
      {"a blank after the underscore", "{{ _ x }}",
       "valid input shall start with '{{ _.' or '{{ _[', the input starts with '{{ _ x'"},
      {"the whole match from the first blank", "{{ _ }} }}",
       "valid input shall start with '{{ _.' or '{{ _[', the input starts with '{{ _ }'"},
      {"the first malformed match counts", "{{ _.ok }} {{ _:a }} {{ _;b }}",
       "valid input shall start with '{{ _.' or '{{ _[', the input starts with '{{ _:a'"},
      {"a bracket match of 10 characters", "{{ _['x }}", "bracket reference '{{ _['x }}' is too short to hold a name"},
      {"a bracket match of 8 characters", "{{ _[ }}", "bracket reference '{{ _[ }}' is too short to hold a name"},
  };
  for (const Case& c : kCases) {
    auto got = InterpolateString(c.text);
    ASSERT_FALSE(got) << c.reason;
    EXPECT_EQ(got.error().Text(), c.want) << c.reason;
  }
}

TEST(InsomniaRewriting, LargeTextsStayLinear) {
  // 200000 distinct references, and as many unclosed starts before a line feed.
  std::string text;
  // Built next to the input, so the whole output can be compared and not just its length.
  std::string want;
  for (int idx = 0; idx < 200000; ++idx) {
    text += "{{ _.v" + std::to_string(idx) + " }}";
    want += "{{v" + std::to_string(idx) + "}}";
  }
  std::string unclosed;
  // Each of these starts finds no closing before the line feed. Searching from every one to the
  // end of the line would take quadratic time over 1.2 million characters.
  for (int idx = 0; idx < 200000; ++idx) unclosed += "{{ _.";
  // The line feed cuts the unclosed starts off from the closings that follow; without it the last
  // start region would match the first " }}".
  text = unclosed + "\n" + text;
  want = unclosed + "\n" + want;
  const auto started = std::chrono::steady_clock::now();
  auto got = InterpolateString(text);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(*got, want);
  // A wide limit: it is meant to catch quadratic growth, not to measure speed on a slow machine.
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(InsomniaRewriting, RefusesTooManyNestedReferences) {
  // Each rewritten form starts another reference, so the replacements must run one by one.
  std::string text;
  // Each piece has 11 characters, so 20000 of them make the 220000 bytes named in the message.
  // Dropping "{{ _." and " }}" leaves " _x", which is written as "{{ _x}}" and so begins like a
  // reference again.
  for (int idx = 0; idx < 20000; ++idx) text += "{{ _. _x }}";
  auto got = InterpolateString(text);
  // The reader gives up with a clear failure here instead of spending quadratic time on one-by-one
  // replacement.
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "template references nested in a text of 220000 bytes are too many to rewrite");
  // A few of them are fine.
  auto few = InterpolateString("{{ _. _x }}{{ _. _x }}");
  // The limit depends on the amount of work, not on nesting as such, so the same pattern passes in
  // a short text.
  ASSERT_TRUE(few) << few.error().Text();
  EXPECT_EQ(*few, "{{ _x}}{{ _x}}");
}

TEST(InsomniaFields, TextFormsAndRewriting) {
  const JsonValue node = ParseJson(
      R"({"s":"{{ _.a }}","n":1.50,"t":true,"f":false,"z":null,"e":"","o":{"k":"{{ _.b }}"},"l":[1,"{{ _.c }}"]})");
  struct Case {
    std::string_view key;
    std::string_view want;
  };
  // Null, an empty string and an absent key all read as empty text, so a caller cannot tell them
  // apart here. A number keeps its literal, 1.50 and not 1.5. An object or array gives its JSON
  // text, and references inside that are rewritten too.
  const Case kCases[] = {
      {"s", "{{a}}"},
      {"n", "1.50"},  // the literal as written
      {"t", "true"},
      {"f", "false"},
      {"z", ""},
      {"e", ""},
      {"absent", ""},
      {"o", R"({"k":"{{b}}"})"},  // raw JSON, rewritten too
      {"l", R"([1,"{{c}}"])"},
  };
  for (const Case& c : kCases) {
    auto got = ResourceFieldToString(node, c.key);
    ASSERT_TRUE(got) << c.key;
    EXPECT_EQ(*got, c.want) << c.key;
  }
}

// The only path of the only scenario input read from `document`.
Path OnlyPath(const JsonValue& document) {
  auto inputs = ToScenarioInputs(document, kBaseURL);
  EXPECT_TRUE(inputs) << inputs.error().Text();
  // The conditions are in this order so that each one guards the next: the number of inputs before
  // the first input, and its paths before their count.
  if (!inputs || inputs->size() != 1 || !(*inputs)[0]->Paths || (*inputs)[0]->Paths->size() != 1) {
    ADD_FAILURE() << "not one input with one path";
    // A name that no row expects. An empty path would make the rows that want an empty path pass
    // after a failed read.
    return {"<none>"};
  }
  return (*(*inputs)[0]->Paths)[0].Names();
}

// The requests under one folder share its path: the links their paths are made of are those of
// the folders, whatever the number of requests, so memory grows with depth plus requests.
TEST(InsomniaPaths, RequestsShareTheirFolderPath) {
  // Builds `depth` nested folders with `requests` requests in the innermost one, and returns how
  // many distinct path links the inputs hold together.
  const auto links = [](int depth, int requests) {
    std::string resources;
    std::string parent = "wrk_1";
    for (int i = 0; i < depth; ++i) {
      // Each folder ends with a comma because at least one request follows it. The requests put
      // the comma in front instead, except for the first.
      resources += R"({"_id":"fld_)" + std::to_string(i) + R"(","_type":"request_group","parentId":")" + parent +
                   R"(","name":"folder )" + std::to_string(i) + R"("},)";
      parent = "fld_" + std::to_string(i);
    }
    for (int r = 0; r < requests; ++r) {
      resources += std::string(r > 0 ? "," : "") + R"({"_id":"req_)" + std::to_string(r) +
                   R"(","_type":"request","parentId":")" + parent + R"(","name":"r","method":"GET"})";
    }
    auto inputs = ToScenarioInputs(ExportInWorkspace(resources), kBaseURL);
    EXPECT_TRUE(inputs);
    std::set<const void*> seen;
    // Returns the same type as the last line, since the lambda's return type is deduced and both
    // must agree.
    if (!inputs) return seen.size();
    for (const auto& input : *inputs) {
      // One name more than the folders, for the workspace at the top.
      EXPECT_EQ((*input->Paths)[0].size(), static_cast<std::size_t>(depth) + 1);
      // Walks from the innermost folder up to the root and collects each link's identity. A link
      // shared by many requests enters the set once. The inputs stay alive during the walk, so two
      // different links cannot have the same address.
      for (types::FolderNames at = (*input->Paths)[0]; !at.empty(); at = at.Parent()) seen.insert(at.Identity());
    }
    return seen.size();
  };
  // 30 folders and the workspace make 31 links. With 50 requests it is still 31, where a separate
  // path for each would make 1550. Doubling the depth adds exactly the 30 new folders.
  EXPECT_EQ(links(30, 1), 31u);
  EXPECT_EQ(links(30, 50), 31u);
  EXPECT_EQ(links(60, 50), 61u);
}

TEST(InsomniaPaths, Table) {
  // Two nested groups, G1 in the workspace and G2 in G1. The text ends with a comma, so a further
  // resource has to follow it.
  const std::string groups =
      R"({"_id":"fld_1","_type":"request_group","parentId":"wrk_1","name":"G1"},)"
      R"({"_id":"fld_2","_type":"request_group","parentId":"fld_1","name":"G2"},)";
  struct Case {
    std::string_view reason;
    JsonValue document;
    Path want;
  };
  // Folder names go into the path unrewritten, so a malformed reference in one is no error, but a
  // request's parentId is rewritten before it is looked up: "{{ _.x }}" becomes "{{x}}" and finds
  // the folder with that _id. With duplicate ids the two lookups differ: a request under fld_1
  // lands in "Second", the last one, while fld_2 under fld_1 lands in "First". A request can
  // precede its folders, since all folders are resolved before the requests.
  const Case kCases[] = {
      {"in the workspace", ExportInWorkspace(Request("")), {"W"}},
      {"two groups deep", ExportInWorkspace(groups + Request(R"("parentId":"fld_2")")), {"W", "G1", "G2"}},
      {"one group deep", ExportInWorkspace(groups + Request(R"("parentId":"fld_1")")), {"W", "G1"}},
      {"no parentId: an empty path", Export(R"({"_id":"r","_type":"request","method":"GET"})"), {}},
      {"an empty parentId: an empty path", Export(R"({"_id":"r","_type":"request","parentId":"","method":"GET"})"), {}},
      {"a null parentId: an empty path", Export(R"({"_id":"r","_type":"request","parentId":null,"method":"GET"})"), {}},
      {"the request before its folders", Export(Request(R"("parentId":"fld_2")") + "," + groups +
                                                R"({"_id":"wrk_1","_type":"workspace","name":"W"})"),
       {"W", "G1", "G2"}},
      {"names stay unrewritten",
       ExportInWorkspace(R"({"_id":"fld_1","_type":"request_group","parentId":"wrk_1","name":"{{ _.x }}"},)" +
                         Request(R"("parentId":"fld_1")")),
       {"W", "{{ _.x }}"}},
      {"malformed references in names are no error",
       ExportInWorkspace(R"({"_id":"fld_1","_type":"request_group","parentId":"wrk_1","name":"{{ _ x }}"},)" +
                         Request(R"("parentId":"fld_1")")),
       {"W", "{{ _ x }}"}},
      {"a folder without name", ExportInWorkspace(R"({"_id":"fld_1","_type":"request_group","parentId":"wrk_1"},)" +
                                                  Request(R"("parentId":"fld_1")")),
       {"W", ""}},
      {"a workspace's own parentId is not followed",
       Export(R"({"_id":"wrk_1","_type":"workspace","parentId":"nowhere","name":"W"},)" + Request("")), {"W"}},
      {"a top folder without parentId",
       Export(R"({"_id":"fld_1","_type":"request_group","name":"Top"},)" + Request(R"("parentId":"fld_1")")), {"Top"}},
      {"a request's parentId is rewritten before the lookup",
       Export(R"({"_id":"{{x}}","_type":"request_group","name":"X"},)" + Request(R"("parentId":"{{ _.x }}")")), {"X"}},
      {"a later folder with the same _id replaces the earlier for requests",
       ExportInWorkspace(R"({"_id":"fld_1","_type":"request_group","parentId":"wrk_1","name":"First"},)"
                         R"({"_id":"fld_1","_type":"request_group","parentId":"wrk_1","name":"Second"},)" +
                         Request(R"("parentId":"fld_1")")),
       {"W", "Second"}},
      {"a folder's parent is the first with that _id",
       ExportInWorkspace(R"({"_id":"fld_1","_type":"request_group","parentId":"wrk_1","name":"First"},)"
                         R"({"_id":"fld_1","_type":"request_group","parentId":"wrk_1","name":"Second"},)"
                         R"({"_id":"fld_2","_type":"request_group","parentId":"fld_1","name":"Inner"},)" +
                         Request(R"("parentId":"fld_2")")),
       {"W", "First", "Inner"}},
      {"environments and cookie jars are skipped",
       ExportInWorkspace(R"({"_id":"env_1","_type":"environment","parentId":"nowhere"},)"
                         R"({"_id":"jar_1","_type":"cookie_jar"},)" +
                         Request("")),
       {"W"}},
  };
  // OnlyPath records its own failure when a document does not read, so the reason text here mainly
  // tells which row was compared.
  for (const Case& c : kCases) {
    EXPECT_EQ(OnlyPath(c.document), c.want) << c.reason;
  }
}

TEST(InsomniaPaths, NamesDifferingInCaseStayAsWritten) {
  // Joining them into one folder is the folder import's work (same slug); the reader keeps both.
  auto inputs = ToScenarioInputs(
      ExportInWorkspace(R"({"_id":"fld_1","_type":"request_group","parentId":"wrk_1","name":"Pets"},)"
                        R"({"_id":"fld_2","_type":"request_group","parentId":"wrk_1","name":"pets"},)" +
                        Request(R"("_id":"req_a","parentId":"fld_1")") + "," +
                        Request(R"("_id":"req_b","parentId":"fld_2")")),
      kBaseURL);
  ASSERT_TRUE(inputs) << inputs.error().Text();
  // Two requests in two folders must give two inputs; the element reads below depend on it.
  ASSERT_EQ(inputs->size(), 2u);
  EXPECT_EQ((*(*inputs)[0]->Paths)[0].Names(), (Path{"W", "Pets"}));
  EXPECT_EQ((*(*inputs)[1]->Paths)[0].Names(), (Path{"W", "pets"}));
}

// `depth` folders below the workspace "n0", listed innermost first (so every parent is found only
// further down the array), and a request in the innermost one.
JsonValue Chain(int depth) {
  // The workspace is f0, so the rule "the parent of f<n> is f<n-1>" holds for the first folder
  // too, without a special case.
  std::string resources = R"({"_id":"f0","_type":"workspace","name":"n0"})";
  // Counts down so that a folder stands before its parent in the array. A reader that knew just
  // the folders seen so far would fail on it.
  for (int idx = depth; idx >= 1; --idx) {
    resources += R"(,{"_id":"f)" + std::to_string(idx) + R"(","_type":"request_group","parentId":"f)" +
                 std::to_string(idx - 1) + R"(","name":"n)" + std::to_string(idx) + R"("})";
  }
  resources += R"(,{"_id":"r","_type":"request","parentId":"f)" + std::to_string(depth) + R"(","method":"GET"})";
  return Export(resources);
}

TEST(InsomniaPaths, DeepChainsNeedNoDeepStack) {
  // The deepest path taken: 1000 names, the workspace's included.
  const Path path = OnlyPath(Chain(999));
  // 999 folders and the workspace make 1000 names, the most that is accepted.
  ASSERT_EQ(path.size(), 1000u);
  EXPECT_EQ(path.front(), "n0");
  EXPECT_EQ(path.back(), "n999");

  // One folder more makes 1001 names. The message names f1000, the innermost folder, where the
  // walk towards the root began.
  auto too_deep = ToScenarioInputs(Chain(1000), kBaseURL);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().Text(), "folder with id 'f1000' is nested more than 1000 levels deep");

  // A long chain is walked without recursion and in linear time.
  const auto started = std::chrono::steady_clock::now();
  auto long_chain = ToScenarioInputs(Chain(50000), kBaseURL);
  // A generous limit: looking each parent up by scanning the array would take far more steps for
  // 50000 folders listed in reverse.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_FALSE(long_chain);
  EXPECT_EQ(long_chain.error().Text(), "folder with id 'f50000' is nested more than 1000 levels deep");

  // The same chain closed into a ring fails as a cycle instead of running on.
  constexpr int kRing = 20000;
  // f1 gets the last folder as its parent, which closes the ring. The loop below links f2 to f1,
  // f3 to f2 and so on.
  std::string ring = R"({"_id":"f1","_type":"request_group","parentId":"f)" + std::to_string(kRing) + R"(","name":"n1"})";
  for (int idx = 2; idx <= kRing; ++idx) {
    ring += R"(,{"_id":"f)" + std::to_string(idx) + R"(","_type":"request_group","parentId":"f)" +
            std::to_string(idx - 1) + R"("})";
  }
  auto inputs = ToScenarioInputs(Export(ring), kBaseURL);
  ASSERT_FALSE(inputs);
  // The ring is far longer than the depth limit, yet the cycle is what gets reported. The walk
  // must therefore follow the chain until a folder repeats or the root is reached before it judges
  // the depth. From f1 it goes to f20000 and down to f2, and f1 is the first folder met again.
  EXPECT_EQ(inputs.error().Text(), "circular parent reference detected for folder with id 'f1'");
}

// A title is the rewritten name if there is one, else the method and URL, else "Request " with the
// _id.
TEST(InsomniaReader, ScenarioInputFields) {
  auto inputs = ToScenarioInputs(
      ExportInWorkspace(Request(R"("_id":"req_a","name":"{{ _.token }} call")") + "," +
                        Request(R"("_id":"req_b","name":"","url":"http://h/{{ _.p }}","method":"DELETE")") + "," +
                        Request(R"("_id":"req_c","name":"","url":"")") + "," +
                        R"({"_id":7,"_type":"request","method":"GET"})"),
      kBaseURL);
  ASSERT_TRUE(inputs) << inputs.error().Text();
  // Also keeps the loop within kWant, which has four entries and is read by the same index.
  ASSERT_EQ(inputs->size(), 4u);
  struct Want {
    std::string_view title;
    std::string_view ref_id;
  };
  // The second row shows that the URL is rewritten before it goes into the title. The last request
  // has neither a name nor a parent, and its numeric _id 7 becomes the text "7".
  const Want kWant[] = {
      {"{{token}} call", "req_a"},
      {"DELETE http://h/{{p}}", "req_b"},
      {"Request req_c", "req_c"},
      {"Request 7", "7"},  // a number as _id: its literal
  };
  for (std::size_t idx = 0; idx < inputs->size(); ++idx) {
    const types::ScenarioInput& input = *(*inputs)[idx];
    EXPECT_EQ(input.Title, kWant[idx].title) << idx;
    EXPECT_EQ(input.RefID, std::string(kWant[idx].ref_id)) << idx;
    EXPECT_EQ(input.Scope, types::ScenarioScope::WORKSPACE) << idx;
    ASSERT_TRUE(input.Steps.has_value()) << idx;
    ASSERT_EQ(input.Steps->size(), 1u) << idx;
    // The step carries the same title as its input, fallback titles included.
    EXPECT_EQ((*input.Steps)[0]->Title, input.Title) << idx;
    // The reader leaves these four unset. The folder is given by the path of names instead, not by
    // ids.
    EXPECT_FALSE(input.FolderIds.has_value()) << idx;
    EXPECT_FALSE(input.Tags.has_value()) << idx;
    EXPECT_FALSE(input.SortNumber.has_value()) << idx;
    EXPECT_FALSE(input.Error) << idx;
  }
}

}  // namespace
}  // namespace corvantis::common::insomnia
