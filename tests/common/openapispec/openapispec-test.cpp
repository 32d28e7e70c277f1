// The OpenAPI 3 reader: snippet tables per step, the petstore fixture in YAML and JSON, and every
// real description of the shared corpus.
#include "common/openapispec/openapispec.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/apidoc/document.hpp"
#include "common/bound.hpp"
#include "common/openapispec/reader-test-helpers.hpp"
#include "common/release.hpp"
#include "support/paths.hpp"

namespace corvantis::common::openapispec {
namespace {

using apidoc::Value;
using reader_test::Describe;
using reader_test::DescribeAll;

// A description holding `operation` as `post /x`, with `schemas` as its component schemas and
// `extra` merged into the top level.
std::string Description(const std::string& operation, const std::string& schemas = "{}",
                        const std::string& extra = "{}") {
  // The title T is what shows up as "[T]" in the path lines of the expected texts.
  Value doc = {{"openapi", "3.0.3"}, {"info", {{"title", "T"}}}};
  // Indexing creates the missing levels "paths", "/x" and "post" as objects. The argument must be
  // valid JSON, since parse throws on anything else.
  doc["paths"]["/x"]["post"] = Value::parse(operation);
  doc["components"]["schemas"] = Value::parse(schemas);
  const Value more = Value::parse(extra);
  // A key of `extra` replaces the whole value under that name; nothing is merged below the top
  // level. An `extra` with "components" would therefore drop the schemas set just above.
  for (const auto& [key, value] : more.items()) doc[key] = value;
  // The text keeps the order in which keys were written. Tests of document order depend on this,
  // such as the one that lists response 204 before 200 and expects 204.
  return doc.dump();
}

// The one input the description gives.
std::string ReadOne(const std::string& description) {
  auto inputs = ParseOpenApi(description);
  // Failures come back as text and not as a test assertion, so a caller compares one string
  // whether reading worked or not. Zero inputs also count as a wrong number and give "inputs: 0".
  if (!inputs) return "failed: " + inputs.error().Text();
  if (inputs->size() != 1) return "inputs: " + std::to_string(inputs->size());
  return Describe(*inputs->front());
}

// The JSON part of the body a JSON request body of `schema` gives, or the input's error.
std::string JsonBodyOf(const std::string& schema, const std::string& schemas = "{}") {
  // The schema is pasted into the request body as raw JSON text, while `schemas` goes to the
  // components, where its references can find it.
  auto inputs = ParseOpenApi(Description(
      R"({"requestBody": {"content": {"application/json": {"schema": )" + schema + "}}}}", schemas));
  if (!inputs) return "failed: " + inputs.error().Text();
  const auto& input = *inputs->front();
  // The error is looked at before Steps, so an errored input never has its steps read. Only the
  // first input matters, because Description writes a single operation.
  if (input.Error) return "error: " + input.Error.Text();
  const auto& body = input.Steps->front()->Body;
  return body->JSON ? *body->JSON : "<none>";
}

// A description text its reader may drop is freed once its tree is read, and converts as one that
// is kept (in YAML and in JSON).
TEST(OpenApiText, ADroppableTextIsFreedOnceReadAndConvertsTheSame) {
  const std::string json = Description(R"({"parameters": [{"name": "q", "in": "query", "schema": {"type": "string"}}]})");
  const std::string yaml = "openapi: 3.0.3\ninfo:\n  title: T\npaths:\n  /x:\n    get:\n      summary: S\n";
  for (const std::string& original : {json, yaml}) {
    // The expected result comes from the plain overload, which leaves `original` alone, before the
    // droppable one is tried on a copy.
    const std::string expected = ReadOne(original);
    // rfind from position 0 is a test for a prefix. Without this check, two readings that failed
    // with the same message could look like agreement.
    ASSERT_EQ(expected.rfind("failed", 0), std::string::npos) << expected;
    // The copy is the text that may be dropped; `original` stays whole for the next comparison and
    // for the failure message.
    std::string owner = original;
    DroppableText text(owner);
    std::shared_ptr<const void> leftover;
    auto inputs = ParseOpenApi(text, leftover);
    ASSERT_TRUE(inputs) << inputs.error().Text();
    ASSERT_EQ(inputs->size(), 1u);
    EXPECT_EQ(Describe(*inputs->front()), expected);
    // An empty owner after the call is the proof that the text was released and not merely read.
    EXPECT_TRUE(owner.empty()) << original;
  }
}

// ToPath puts the base URL variable in front and adds one brace on each side of a match. A match
// is an opening brace, one byte of any kind but a line feed, and then everything up to the nearest
// closing brace. In "/users/{id}" the match "{id}" becomes "{{id}}"; in "/a/{}/b/{c}" the first
// closing brace is consumed as that one byte, so the match runs on to the brace after c.
TEST(OpenApiToPath, WrapsEveryBraceMatch) {
  struct Case {
    std::string_view path;
    std::string_view want;
  };
  const Case kCases[] = {
      {"/pets/{petId}/toys/{toyId}", "{{base_url}}/pets/{{petId}}/toys/{{toyId}}"},
      {"/users/{id}", "{{base_url}}/users/{{id}}"},
      {"/a/{}/b/{c}", "{{base_url}}/a/{{}/b/{c}}"},  // the byte after "{" is always taken
      {"/a/{{id}}", "{{base_url}}/a/{{{id}}}"},      // the match is "{{id}", the last brace stays
      {"/a/{x\ny}/{z}", "{{base_url}}/a/{x\ny}/{{z}}"},  // "." does not cross a line feed
      {"/a/{\xff}", "{{base_url}}/a/{{\xff}}"},          // any other byte, valid UTF-8 or not
      {"/a/{", "{{base_url}}/a/{"},
      {"/a/{é}", "{{base_url}}/a/{{é}}"},
      {"", "{{base_url}}"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ToPath(c.path), c.want) << c.path;
}

// Text is given without quotes and null as nothing, while lists and mappings become compact JSON.
// The result is meant for places that hold plain text, such as a header, a query parameter or a
// form field.
TEST(OpenApiToString, GivesTheValueTextForm) {
  struct Case {
    std::string_view json;
    std::string_view want;
  };
  const Case kCases[] = {
      {R"("a<b")", "a<b"},
      {"20", "20"},
      {"1.50", "1.5"},
      {"-3", "-3"},
      {"18446744073709551615", "18446744073709551615"},
      {"1e21", "1e+21"},
      {"true", "true"},
      {"false", "false"},
      {"null", ""},
      {R"(["a", 1, {"b": 2, "a": [true]}])", R"(["a",1,{"a":[true],"b":2}])"},
      {R"({"z": "<&>", "a": null})", R"({"a":null,"z":"<&>"})"},  // one line, keys sorted, unescaped
  };
  for (const auto& c : kCases) EXPECT_EQ(ToString(Value::parse(c.json)), c.want) << c.json;
  // Infinity has no JSON form, so the text is empty here and no error is raised; ExampleToJson
  // refuses the same kind of value.
  EXPECT_EQ(ToString(Value(std::numeric_limits<double>::infinity())), "");
  EXPECT_EQ(DefaultOrEnumToString(Value(""), {Value("e")}), "e");  // an empty default counts as none
  EXPECT_EQ(DefaultOrEnumToString(std::nullopt, {}), "");
}

// The value `v` of a description in each reader of its syntax, by the reader's name; a fast
// reader that gives nothing gives the failure "gave nothing".
std::vector<std::pair<std::string, Result<Value>>> ReadEveryWay(const std::string& scalar, bool yaml) {
  // Takes the document's root by value, hands an error on unchanged, and otherwise picks out the
  // one value under test.
  const auto v = [](Result<Value> root) -> Result<Value> {
    if (!root) return root.error();
    return (*root)["v"];
  };
  // The fast readers return an optional and may decline a text. Turning that into a failure makes
  // the caller's ASSERT_TRUE catch a reader that silently gave up on a number it should handle.
  const auto given = [&](std::optional<Value> root) -> Result<Value> {
    if (!root) return Failure::New("gave nothing");
    return v(std::move(*root));
  };
  std::vector<std::pair<std::string, Result<Value>>> out;
  // The number is pasted without quotes, so each reader has to recognise it as a number by itself.
  // The "openapi" key makes the text a description, since a top level with neither that key nor
  // "swagger" is refused.
  const std::string text = yaml ? "openapi: 3.0.3\nv: " + scalar + "\n" : R"({"openapi": "3.0.3", "v": )" + scalar + "}";
  auto loaded = apidoc::LoadDocument(text);
  // The value is put into a Result of its own, because the loaded document goes away when this
  // function returns.
  out.emplace_back("LoadDocument", loaded ? Result<Value>((*loaded)->Root()["v"]) : Result<Value>(loaded.error()));
  if (yaml) {
    out.emplace_back("ReadYamlBlockStyle", given(apidoc::ReadYamlBlockStyle(text)));
    out.emplace_back("ReadYamlReference", v(apidoc::ReadYamlReference(text)));
  } else {
    out.emplace_back("ReadJsonFast", given(apidoc::ReadJsonFast(text)));
    out.emplace_back("ReadJsonReference", v(apidoc::ReadJsonReference(text)));
  }
  return out;
}

// A number keeps the value the description wrote: an integer from -2^63 to 2^64 - 1 is written as
// it stands, any other number is the double its text denotes, written in its shortest digits
// (plain from 1e-6 up to 1e21, else with an exponent), so that a whole number beyond the integers
// is not shifted to the exact value of its double, and -0 keeps its sign. The same in JSON and
// YAML, in every reader, in an example's JSON and in a parameter's text.
TEST(OpenApiNumbers, KeepTheValueTheDescriptionWrote) {
  struct Case {
    std::string text;
    std::string written;
    bool json = true;  // also valid JSON
  };
  // The rows sit on the borders of the number types. 9007199254740993 is 2^53 + 1: written as an
  // integer it is kept exactly, but with ".0" it is read as a double and becomes 9007199254740992.
  // 99999999999999999999 is above 2^64 - 1, so it is rounded to the double 1e20, which is still
  // below 1e21 and is written in plain digits. The rows marked false use spellings JSON does not
  // have, such as a leading plus, hexadecimal or octal.
  const Case kCases[] = {
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      {"9007199254740993", "9007199254740993"},
      {"-9223372036854776000", "-9223372036854776000"},  // -2^63 as a double
      {"-9223372036854775809", "-9223372036854776000"},  // the same double
      {"18446744073709551616", "18446744073709552000"},  // 2^64 as a double
      {"-18446744073709551616", "-18446744073709552000"},
      {"99999999999999999999", "100000000000000000000"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {"1.2345678901234567e18", "1234567890123456800"},
      {"9007199254740993.0", "9007199254740992"},
      {"1.0e20", "100000000000000000000"},
      {"1e21", "1e+21"},
      {"0.000001", "0.000001"},
      {"1E-7", "1e-7"},
      {"-0", "-0"},
      {"-0.0", "-0"},
      {"0", "0"},
      {"-00", "-0", false},
      {"+12", "12", false},
      {"0x7fffffffffffffff", "9223372036854775807", false},
      {"0xffffffffffffffff", "18446744073709551615", false},
      {"0o17", "15", false},
      {"-.5e19", "-5000000000000000000", false},
  };
  for (const auto& c : kCases) {
    for (const bool yaml : {false, true}) {
      if (!yaml && !c.json) continue;
      // Each syntax has three readers, so a row that is valid in both is read six times, and every
      // reading must give the same text.
      for (const auto& [reader, value] : ReadEveryWay(c.text, yaml)) {
        const std::string at = c.text + (yaml ? " in YAML by " : " in JSON by ") + reader;
        ASSERT_TRUE(value) << at << ": " << value.error().Text();
        ASSERT_TRUE(value->is_number()) << at << ": " << value->dump();
        const auto example = ExampleToJson(*value, false);
        ASSERT_TRUE(example) << at;
        // The JSON writer and the plain text form are held to the same digits, so a number cannot
        // differ between a body and a parameter.
        EXPECT_EQ(*example, c.written) << at;
        EXPECT_EQ(ToString(*value), c.written) << at;
      }
    }
  }
}

// A number with no finite value refuses a JSON description as it is read; in YAML, where .inf is
// a float of the core schema, it refuses the example that holds it.
TEST(OpenApiNumbers, NumbersWithoutAFiniteValueAreRefused) {
  auto json = apidoc::LoadDocument(R"({"openapi": "3.0.3", "v": 1e400})");
  ASSERT_FALSE(json);
  // The column is that of the number's last character: 1e400 fills columns 27 to 31 of this text.
  EXPECT_EQ(json.error().Text(), "invalid json at line 1, column 31: [json.exception.out_of_range.406] number overflow parsing '1e400'");
  for (const char* text : {"1e400", "-1e400", ".inf"}) {
    auto yaml = apidoc::LoadDocument(std::string("openapi: 3.0.3\nv: ") + text + "\n");
    // Loading must succeed here, so that a description is not lost over one number; the refusal
    // comes when the value is written as an example.
    ASSERT_TRUE(yaml) << text;
    EXPECT_FALSE(ExampleToJson((*yaml)->Root()["v"], false)) << text;
  }
}

// Blanks around the name are trimmed and letter case is ignored, but a tab is not trimmed. The
// message quotes the name as it was given. A refused method does not stop the document:
// ReadsEveryOperationInDocumentOrder shows it turning into an errored input between the others.
TEST(OpenApiToHTTPRequestMethod, AcceptsOnlyTheSevenMethods) {
  EXPECT_EQ(ToHTTPRequestMethod(" get ")->String(), "GET");
  EXPECT_EQ(ToHTTPRequestMethod("Patch")->String(), "PATCH");
  EXPECT_EQ(ToHTTPRequestMethod("trace").error().Text(), "provided method 'trace' is not valid");
  EXPECT_EQ(ToHTTPRequestMethod("\tget").error().Text(), "provided method '\tget' is not valid");
}

// One plus sign and leading zeros are accepted, so "0204" is 204. Blanks, a second sign, an
// exponent and a wildcard such as "2XX" are not whole numbers here. The reader can still give
// status 200 for a "2XX" response, but only through the "default" response beside it, as the
// validation test shows.
TEST(OpenApiSuccessCode, ReadsWholeNumbersFrom200To299) {
  EXPECT_EQ(SuccessCode("200"), 200);
  EXPECT_EQ(SuccessCode("299"), 299);
  EXPECT_EQ(SuccessCode("+201"), 201);
  EXPECT_EQ(SuccessCode("0204"), 204);
  for (std::string_view code : {"199", "300", "2XX", "default", "", "+", "-200", " 200", "200 ", "++200", "1e2"}) {
    EXPECT_EQ(SuccessCode(code), std::nullopt) << code;
  }
}

TEST(OpenApiBodyKind, FollowsThePrecedenceWhateverTheOrder) {
  struct Case {
    std::vector<std::string> media;
    std::string_view want;
  };
  // The first two rows name the media types from the weakest to the strongest, so a reader that
  // took the first one would fail. The names are trimmed and compared without regard to case, yet
  // a parameter such as a charset is not cut off.
  const Case kCases[] = {
      {{"multipart/form-data", "application/x-www-form-urlencoded", " Application/JSON "}, "JSON"},
      {{"multipart/form-data", "application/x-www-form-urlencoded"}, "XWWWFORMURLENCODED"},
      {{"text/plain", "multipart/form-data"}, "FORMDATA"},
      {{"application/json; charset=utf-8"}, "NONE"},  // only the exact names count
      {{"application/xml"}, "NONE"},
      {{}, "NONE"},
  };
  for (const auto& c : kCases) {
    Value content = Value::object();
    for (const auto& name : c.media) content[name] = Value::object();  // no schema: no body parts
    // In a brace list, pairs that start with a text become the keys and values of an object; the
    // doubled braces are one object level each. An empty media list leaves "content" as an empty
    // object, which is a request body without a type.
    auto inputs = ParseOpenApi(Description(Value{{"requestBody", {{"content", content}}}}.dump()));
    ASSERT_TRUE(inputs) << inputs.error().Text();
    EXPECT_EQ(inputs->front()->Steps->front()->Type.String(), c.want) << c.want;
  }
  auto inputs = ParseOpenApi(Description("{}"));
  ASSERT_TRUE(inputs);
  EXPECT_EQ(inputs->front()->Steps->front()->Type.String(), "NONE");  // no request body at all
}

TEST(OpenApiExample, GeneratesBodiesFromSchemas) {
  struct Case {
    std::string_view why;
    std::string schema;
    std::string schemas;
    std::string want;
  };
  // Node refers to itself through "parent". As a body schema it is written out, its parent expands
  // Node once more, and the parent inside that finds an entry still being built, which is empty
  // and is written as null. So there are two levels and not an endless chain. Used as the property
  // "a" of another object, that one expansion is already spent on "a" itself, so its parent is
  // null at once.
  const std::string kNode = R"({"Node": {"type": "object", "properties": {"parent": {"$ref": "#/components/schemas/Node"}}}})";
  const Case kCases[] = {
      {"allOf members merge, later ones win, then properties",
       R"({"allOf": [{"type": "object", "properties": {"a": {"type": "string"}, "b": {"example": 1}}},
                     {"type": "object", "properties": {"b": {"example": 2}}}],
           "properties": {"c": {"type": "boolean"}}})",
       "{}", "{\n  \"a\": \"<string>\",\n  \"b\": 2,\n  \"c\": \"<boolean>\"\n}"},
      {"an allOf member without example is not an object",
       R"({"allOf": [{"type": "string", "enum": []}, {"type": "null"}]})", "{}",
       "error: failed to parse body: returned example for allOf member was not an object"},
      {"a failure inside an allOf member is wrapped once per member it passes",
       R"({"allOf": [{"type": "object", "properties": {"p": {"allOf": [{"type": "string"}]}}}]})", "{}",
       "error: failed to parse body: could not generate example for child allOf member, error was: "
       "returned example for allOf member was not an object"},
      {"an object ignores its own example; a property without example is null",
       R"({"type": "object", "example": {"x": 1}, "properties": {"n": {"type": "null"}, "m": {}}})", "{}",
       "{\n  \"m\": null,\n  \"n\": null\n}"},
      {"an object without properties is an empty map", R"({"type": "object"})", "{}", "{}"},
      {"an array takes its example first", R"({"type": "array", "example": [3], "examples": [4], "items": {"type": "string"}})", "{}", "[\n  3\n]"},
      {"then its examples", R"({"type": "array", "examples": [4, 5], "items": {"type": "string"}})", "{}", "[\n  4,\n  5\n]"},
      {"then one example of its items", R"({"type": "array", "items": {"type": "integer"}})", "{}", "[\n  \"<integer>\"\n]"},
      {"no items: an empty list", R"({"type": "array"})", "{}", "[]"},
      {"boolean items: an empty list", R"({"type": "array", "items": true})", "{}", "[]"},
      {"a scalar takes its example first", R"({"type": "string", "example": "x", "default": "d", "enum": ["e"]})", "{}", "\"x\""},
      {"then its default", R"({"type": "string", "default": "d", "enum": ["e"]})", "{}", "\"d\""},
      {"then its first enum entry", R"({"type": "string", "enum": ["e", "f"]})", "{}", "\"e\""},
      {"then its type name", R"({"type": ["String", "null"]})", "{}", "\"<string>\""},
      {"type null gives no example, and no JSON part", R"({"type": "null"})", "{}", "<none>"},
      {"no type gives none", R"({"description": "anything"})", "{}", "<none>"},
      {"a schema that does not resolve gives none", R"({"$ref": "#/components/schemas/Missing"})", "{}", "<none>"},
      {"HTML characters stay as they are", R"({"type": "string", "example": "a<b&c>"})", "{}", "\"a<b&c>\""},
      {"keys in byte order", R"({"type": "object", "properties": {"b": {}, "B": {}, "a": {}, "é": {}}})", "{}",
       "{\n  \"B\": null,\n  \"a\": null,\n  \"b\": null,\n  \"é\": null\n}"},
      {"a self-reference meets an empty value", R"({"$ref": "#/components/schemas/Node"})", kNode,
       "{\n  \"parent\": {\n    \"parent\": null\n  }\n}"},
      {"a reference is expanded once per example, later uses take the cached value",
       R"({"type": "object", "properties": {"a": {"$ref": "#/components/schemas/Node"}, "b": {"$ref": "#/components/schemas/Node"}}})",
       kNode, "{\n  \"a\": {\n    \"parent\": null\n  },\n  \"b\": {\n    \"parent\": null\n  }\n}"},
      {"array items by the same cache rule", R"({"$ref": "#/components/schemas/List"})",
       R"({"List": {"type": "array", "items": {"$ref": "#/components/schemas/List"}}})", "[\n  [\n    null\n  ]\n]"},
  };
  for (const auto& c : kCases) EXPECT_EQ(JsonBodyOf(c.schema, c.schemas), c.want) << c.why;
}

TEST(OpenApiExample, SkipsSchemaKeysTheFormatDoesNotDefine) {
  struct Case {
    std::string_view why;
    std::string schema;
    std::string want;
  };
  // A key with a shape the format does not define is passed over, and the example is built as if
  // it were absent. "examples" counts only as a list: the list [4, 5] is used in the table above,
  // whereas the named map here falls through to the items or properties.
  const Case kCases[] = {
      {"named examples beside an object",
       R"({"type": "object", "properties": {"size": {"type": "integer"}}, "examples": {"one": {"value": {"size": 0}}}})",
       "{\n  \"size\": \"<integer>\"\n}"},
      {"named examples beside an array", R"({"type": "array", "items": {"type": "integer"}, "examples": {"one": {"value": [1]}}})",
       "[\n  \"<integer>\"\n]"},
      {"examples as a text beside a property", R"({"type": "object", "properties": {"n": {"type": "string", "examples": "x"}}})",
       "{\n  \"n\": \"<string>\"\n}"},
      {"$schema, const and later keywords",
       R"({"$schema": {"a": 1}, "type": "string", "const": {"b": 2}, "prefixItems": 3, "if": true, "$defs": []})",
       "\"<string>\""},
  };
  for (const auto& c : kCases) EXPECT_EQ(JsonBodyOf(c.schema), c.want) << c.why;

  // As a response schema.
  std::string got = ReadOne(Description(R"({"responses": {"200": {"content": {"application/json": {"schema":
      {"type": "object", "properties": {"size": {"type": "integer"}}, "examples": {"one": {"value": {"size": 0}}}}}}}}})"));
  // Only the validation line is searched for, since the description also prints the title, path
  // and step.
  EXPECT_NE(got.find("validation: 200 body {\n  \"size\": \"<integer>\"\n}\n"), std::string::npos) << got;
}

// An object schema with `count` inline string properties: one call for the object and one per
// property.
std::string WideObject(int count) {
  Value properties = Value::object();
  // The properties have no reference between them, so the cache saves nothing and each costs a
  // call.
  for (int idx = 0; idx < count; ++idx) properties["p" + std::to_string(idx)] = {{"type", "string"}};
  return Value{{"type", "object"}, {"properties", properties}}.dump();
}

TEST(OpenApiExample, StopsPastTheCallLimit) {
  // 1999 properties and the object make 2000 calls, which is the last count allowed; one more
  // property makes 2001. The first 21 characters reach just past the comma after p0, enough to
  // tell an example from an error without spelling out the rest.
  EXPECT_EQ(JsonBodyOf(WideObject(1999)).substr(0, 21), "{\n  \"p0\": \"<string>\",");  // 2000 calls
  EXPECT_EQ(JsonBodyOf(WideObject(2000)), "error: failed to parse body: max recursion depth reached");

  // A chain of distinct references, each expanded once, deeper than the limit: the generator
  // recurses one level per reference and stops there (this also runs under the sanitizers).
  Value schemas = Value::object();
  // S0 to S2099 are defined, and the last one refers to S2100, which is not. From S0 the limit is
  // met about a hundred levels before the end, so the missing schema plays no part there. Starting
  // at S101 instead leaves 1999 objects, and the walk ends at the missing schema within 2000
  // calls.
  const int kChain = 2100;
  for (int idx = 0; idx < kChain; ++idx) {
    schemas["S" + std::to_string(idx)] = {
        {"type", "object"},
        {"properties", {{"next", {{"$ref", "#/components/schemas/S" + std::to_string(idx + 1)}}}}}};
  }
  EXPECT_EQ(JsonBodyOf(R"({"$ref": "#/components/schemas/S0"})", schemas.dump()),
            "error: failed to parse body: max recursion depth reached");
  // Just within the limit the example is deeper than the JSON writer goes: no JSON part.
  EXPECT_EQ(JsonBodyOf("{\"$ref\": \"#/components/schemas/S" + std::to_string(kChain - 1999) + "\"}", schemas.dump()),
            "<none>");
  // The limit counts per example: the response gets its own count.
  auto inputs = ParseOpenApi(Description(
      R"({"requestBody": {"content": {"application/json": {"schema": )" + WideObject(1500) +
          R"(}}}, "responses": {"200": {"content": {"application/json": {"schema": )" + WideObject(1500) + "}}}}}"));
  ASSERT_TRUE(inputs);
  // Each example takes 1501 calls. Added up they would be 3002, beyond the limit, so the absence
  // of an error shows that the count starts again for the response.
  EXPECT_FALSE(inputs->front()->Error) << inputs->front()->Error.Text();
}

// Component schemas L0 to L6, each level referring to the next ten times: the cache expands each
// level once, but the example of L0 would hold ten to the sixth copies of the last one.
std::string TenfoldLevels() {
  Value schemas = Value::object();
  // Levels 0 to 5 are objects with ten references each, and level 6 is added after the loop as the
  // leaf, so that every reference resolves.
  for (int level = 0; level < 6; ++level) {
    Value properties = Value::object();
    for (int idx = 0; idx < 10; ++idx) {
      properties["p" + std::to_string(idx)] = {{"$ref", "#/components/schemas/L" + std::to_string(level + 1)}};
    }
    schemas["L" + std::to_string(level)] = {{"type", "object"}, {"properties", properties}};
  }
  schemas["L6"] = {{"type", "string"}, {"example", "leaf"}};
  return schemas.dump();
}

TEST(OpenApiExample, RefusesExamplesThatCopyAReferenceTooOften) {
  // Each level is generated just once, so the limit on calls is nowhere near. What stops this is
  // that a cached value is counted again at each use: L1 alone holds 100,000 leaves, so at the
  // latest its third copy inside L0 goes past 200,000.
  EXPECT_EQ(JsonBodyOf(R"({"$ref": "#/components/schemas/L0"})", TenfoldLevels()),
            "error: failed to parse body: the example holds more than 200000 values");
}

// Component schemas "Big", a string whose example is `size` bytes, and "Obj", an object whose
// `count` properties all refer to Big: a small document whose example holds Big `count` times.
std::string AmplifiedSchemas(int count, std::size_t size) {
  // The property keys are p0, p1 and so on, so those from p10 are one byte longer; the exact size
  // checked below depends on it.
  Value properties = Value::object();
  for (int idx = 0; idx < count; ++idx) properties["p" + std::to_string(idx)] = {{"$ref", "#/components/schemas/Big"}};
  Value schemas = {{"Big", {{"type", "string"}, {"example", std::string(size, 'x')}}},
                   {"Obj", {{"type", "object"}, {"properties", properties}}}};
  return schemas.dump();
}

TEST(OpenApiExample, RefusesExamplesPastTheByteBudget) {
  // 13 copies of 300,000 bytes stay under 4 MiB (4,194,304 bytes), 14 do not.
  const std::string fits = JsonBodyOf(R"({"$ref": "#/components/schemas/Obj"})", AmplifiedSchemas(13, 300000));
  // The size adds up as follows. Thirteen values of 300,002 bytes with their quotes give
  // 3,900,026. Indent, quoted key, colon and blank take 8 bytes for each of p0 to p9 and 9 for
  // each of p10 to p12, 107 together. The braces and commas with their line feeds take 28. A
  // change to the layout of the JSON text changes this number.
  EXPECT_EQ(fits.size(), 3900161u) << fits.substr(0, 40);
  // Fourteen copies are 4,200,000 bytes of text before any quotes or keys, already above
  // 4,194,304.
  EXPECT_EQ(JsonBodyOf(R"({"$ref": "#/components/schemas/Obj"})", AmplifiedSchemas(14, 300000)),
            "error: failed to parse body: the example holds more than 4194304 bytes");
  // A written value counts in full, even once.
  EXPECT_EQ(JsonBodyOf(Value{{"type", "string"}, {"example", std::string(kMaxExampleBytes, 'x')}}.dump()),
            "error: failed to parse body: the example holds more than 4194304 bytes");
}

TEST(OpenApiExample, EachBoundKeepsALineThatNamesIt) {
  // The input's failure keeps its text; its bound line is what the converter names should the
  // failure ever stop a file.
  struct Case {
    std::string schema;
    std::string schemas;
    std::string bound;
  };
  const Case kCases[] = {
      {WideObject(2000), "{}", "an example built in more than 2000 steps"},
      {R"({"$ref": "#/components/schemas/L0"})", TenfoldLevels(), "an example of more than 200000 values"},
      {R"({"$ref": "#/components/schemas/Obj"})", AmplifiedSchemas(14, 300000), "an example larger than 4194304 bytes"},
  };
  // The rows cover the three limits that hold for a single example; the one shared by a whole
  // document is checked in the next test.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bound);
    auto inputs = ParseOpenApi(Description(
        R"({"requestBody": {"content": {"application/json": {"schema": )" + c.schema + "}}}}", c.schemas));
    // Reading the document succeeds even though its only example is refused, because the failure
    // belongs to the input and not to the document.
    ASSERT_TRUE(inputs) << inputs.error().Text();
    // A reference into `inputs`, which has to outlive the checks below.
    const Failure& error = inputs->front()->Error;
    ASSERT_TRUE(error);
    EXPECT_EQ(BoundOf(error), c.bound) << error.Text();
  }
}

TEST(OpenApiExample, ADocumentsExamplesShareOneByteBudget) {
  // Operations /p0 to /p9 each take Obj, about 3.9 MB; /q takes a small one. Eight fit in 32 MiB,
  // the next two do not, and the small one after them still does.
  Value doc = {{"openapi", "3.0.3"}, {"info", {{"title", "T"}}}};
  doc["components"]["schemas"] = Value::parse(AmplifiedSchemas(13, 300000));
  // Builds an operation whose JSON request body is just a reference to the given schema, with one
  // pair of braces for each object level.
  const auto body = [](const std::string& ref) {
    return Value{{"requestBody", {{"content", {{"application/json", {{"schema", {{"$ref", ref}}}}}}}}}};
  };
  // The paths are added in the order p0 to p9 and then q, and inputs follow document order, so an
  // input's index is also the number of its path and 10 is the small one.
  for (int idx = 0; idx < 10; ++idx) doc["paths"]["/p" + std::to_string(idx)]["post"] = body("#/components/schemas/Obj");
  doc["paths"]["/q"]["post"] = body("#/components/schemas/Big");
  auto inputs = ParseOpenApi(doc.dump());
  ASSERT_TRUE(inputs) << inputs.error().Text();
  ASSERT_EQ(inputs->size(), 11u);
  for (std::size_t idx = 0; idx < inputs->size(); ++idx) {
    const auto& input = *(*inputs)[idx];
    // Eight examples take about 31.2 million of the 33,554,432 bytes, and a ninth would bring them
    // to about 35.1 million. The two refused ones leave the budget as it was: about 2.3 million
    // bytes remain, and the last example needs only 300,002. Had they been charged, it would fail
    // as well.
    if (idx == 8 || idx == 9) {
      EXPECT_EQ(input.Error.Text(), "failed to parse body: the examples of the document hold more than 33554432 bytes")
          << idx;
      EXPECT_EQ(BoundOf(input.Error), "the examples of a document larger than 33554432 bytes") << idx;
      // An errored input is done after its two messages; its steps are not read.
      continue;
    }
    ASSERT_FALSE(input.Error) << idx << ": " << input.Error.Text();
    // The small body is the text of 300,000 bytes and its two quotes; the others have the size
    // worked out in RefusesExamplesPastTheByteBudget.
    EXPECT_EQ(input.Steps->front()->Body->JSON->size(), idx == 10 ? 300002u : 3900161u) << idx;
  }
}

// Every use of a schema named by a reference shares the reference's text, however long: each
// use builds the schema again but neither copies nor hashes that text, and its example is
// generated once. The pointers below it are still spelled out in full when asked for.
TEST(OpenApiExample, ALongReferenceTextCostsEachUseNothingMore) {
  // Builds a document with `uses` references to A, which refers in turn to a schema whose name is
  // `name_bytes` long, then resolves and generates each use. It returns how many examples were
  // really generated, so the checks at the end rest on a count and not on timing.
  const auto generated = [](std::size_t name_bytes, int uses) {
    const std::string name(name_bytes, 'k');
    Value doc = {{"openapi", "3.0.3"}, {"uses", Value::array()}};
    doc["components"]["schemas"][name] = {{"type", "object"},
                                          {"properties", {{"id", {{"type", "string"}, {"example", "e"}}}}}};
    doc["components"]["schemas"]["A"] = {{"$ref", "#/components/schemas/" + name}};
    for (int idx = 0; idx < uses; ++idx) doc["uses"].push_back({{"$ref", "#/components/schemas/A"}});
    auto document = apidoc::LoadDocument(doc.dump());
    // EXPECT with a return is used because the ASSERT macros of GoogleTest only work in functions
    // that return void, and this lambda returns a number.
    EXPECT_TRUE(document) << document.error().Text();
    if (!document) return std::size_t{0};
    // The address of the reference text inside the loaded tree. It stays valid because the
    // document is held for the whole lambda and its tree is not changed.
    const std::string* text = &(*document)->Root()["components"]["schemas"]["A"]["$ref"].get_ref<const std::string&>();
    // One object serves all uses, since it holds the examples already generated. One per use would
    // generate each example afresh, and nothing could be shared.
    DocumentExamples examples(ExampleDialect::kOpenApi3);
    for (int idx = 0; idx < uses; ++idx) {
      const std::string at = "#/uses/" + std::to_string(idx);
      // Resolving follows two references, from the use to A and from A to the long name. The
      // schema then goes by the last reference text, the one stored in A, and no longer by `at`.
      auto schema = apidoc::SchemaRef(*document, &(*document)->Root()["uses"][idx], at).Resolve();
      EXPECT_TRUE(schema) << at;
      if (!schema) continue;
      // Addresses are compared here, not contents: an equal copy of the text would fail.
      EXPECT_EQ(schema->Pointer.Identity(), text) << at;  // the document's own text, not a copy
      // A property's pointer is the long reference followed by its own path, and it must read
      // correctly even though the long part is shared.
      EXPECT_EQ(schema->Properties.at(0).second.Pointer(), "#/components/schemas/" + name + "/properties/id");
      auto example = examples.Generate(schema);
      EXPECT_TRUE(example) << at;
      if (example) {
        EXPECT_EQ(example->dump(), R"({"id":"e"})") << at;
      }
    }
    return examples.Generated();
  };
  // A single short use sets the baseline. Forty uses must still generate once, and so must forty
  // uses of a name of 65,536 bytes.
  EXPECT_EQ(generated(16, 1), 1u);
  EXPECT_EQ(generated(16, 40), 1u);
  EXPECT_EQ(generated(1 << 16, 40), 1u);
}

TEST(OpenApiBody, FillsTheJsonPartAndTheFormFields) {
  // The same schema is used for the form and the JSON media type, so differences between the two
  // parts come from how they are written and not from the example.
  const std::string schema =
      R"({"type": "object", "properties": {"n": {"type": "integer", "example": 20}, "f": {"example": 1.50},
          "o": {"type": "object", "properties": {"z": {"example": "<&>"}, "a": {}}}, "none": {"type": "null"}}})";
  auto description = Description(R"({"requestBody": {"content": {"multipart/form-data": {"schema": )" + schema +
                                 R"(}, "application/json": {"schema": )" + schema +
                                 R"(}, "text/plain": {"schema": {"type": "string"}}, "application/xml": {}}}})");
  // The JSON part sorts its keys and is indented, while the form keeps the order of the schema: n,
  // f, o, none. A nested object becomes one line of compact JSON in its field, and a null becomes
  // an empty field. The type of the step is JSON by precedence, yet the form is filled as well.
  // The two other media types add nothing.
  EXPECT_EQ(ReadOne(description),
            "title: [POST] /x\nref: [POST] /x\npath: [T] [/x]\n"
            "step: [POST] /x | POST {{base_url}}/x | JSON | ssl DO_NOT_VERIFY | redirects NOT_SET max 0 | history STORE\n"
            "json: {\n  \"f\": 1.5,\n  \"n\": 20,\n  \"none\": null,\n  \"o\": {\n    \"a\": null,\n    \"z\": \"<&>\"\n  }\n}\n"
            "form: n=20\nform: f=1.5\nform: o={\"a\":null,\"z\":\"<&>\"}\nform: none=\n"
            "auth: NOT_SET\n");
  // A form media type whose example is not a map leaves the form as it was.
  EXPECT_EQ(ReadOne(Description(
                R"({"requestBody": {"content": {"application/x-www-form-urlencoded": {"schema": {"type": "string"}}}}})")),
            "title: [POST] /x\nref: [POST] /x\npath: [T] [/x]\n"
            "step: [POST] /x | POST {{base_url}}/x | XWWWFORMURLENCODED | ssl DO_NOT_VERIFY | redirects NOT_SET max 0 | history STORE\n"
            "auth: NOT_SET\n");
}

// Past sixteen keys a mapping of the example is indexed; a key that a later allOf member sets again
// keeps the place it was first given, before the index and after it alike.
TEST(OpenApiBody, AllOfMembersKeepTheFirstPlaceOfEachFieldInWideMappings) {
  // Makes an object schema with the keys from `from` up to but not including `to`, all with the
  // same example, so a field's value tells which member set it.
  const auto object = [](int from, int to, const std::string& example) {
    Value properties = Value::object();
    for (int idx = from; idx < to; ++idx) properties["k" + std::to_string(idx)] = {{"example", example}};
    return Value{{"type", "object"}, {"properties", properties}};
  };
  // The first member gives k0..k19; the second sets k3 (placed before the index) and k18 (after
  // it) again and adds k20.
  Value second = object(18, 21, "second");
  // Added after k18, k19 and k20, so in the second member k3 comes last. If a repeated key took
  // its later place, it would follow k20 in the form.
  second["properties"]["k3"] = {{"example", "second"}};
  // The list holds two objects and no pairs of key and value, so it becomes a JSON array, as allOf
  // needs.
  const Value schema = {{"allOf", {object(0, 20, "first"), second}}};
  auto inputs = ParseOpenApi(Description(
      R"({"requestBody": {"content": {"application/x-www-form-urlencoded": {"schema": )" + schema.dump() + "}}}}"));
  ASSERT_TRUE(inputs) << inputs.error().Text();
  const auto& form = inputs->front()->Steps->front()->Body->Form;
  ASSERT_TRUE(form);
  std::string got;
  // Names and values are joined in order, so one comparison catches a wrong value as well as a
  // field in the wrong place.
  for (const auto& field : *form) got += field->Name + "=" + field->Value + " ";
  std::string want;
  for (int idx = 0; idx <= 20; ++idx) {
    // The keys from the second member are k3, k18, k19 and k20; the others keep the value of the
    // first.
    const bool again = idx == 3 || idx >= 18;
    want += "k" + std::to_string(idx) + "=" + (again ? "second" : "first") + " ";
  }
  EXPECT_EQ(got, want);
}

// The JSON text of a document's examples, written from the generated parts, is the text of the
// example value itself, whatever the corpus description and schema, failures included.
TEST(OpenApiCorpus, ExampleJsonIsTheTextOfTheExampleValue) {
  // Counts the comparisons made, so that an absent or empty corpus is reported as skipped and does
  // not pass unnoticed.
  std::size_t compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing::CorpusPath("openapi3"))) {
    if (!testing::IsCorpusInput(entry)) continue;
    // Binary mode keeps line endings and all other bytes as they are in the file.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto document = apidoc::LoadDocument(text);
    // A description that does not load has no examples to compare; EveryFileReadsOrFailsClearly
    // deals with those.
    if (!document) continue;
    const Value* schemas = (*document)->Pointer("#/components/schemas");
    if (schemas == nullptr || !schemas->is_object()) continue;
    // Apart, so that each meets the document's budget as the other does.
    DocumentExamples json_examples(ExampleDialect::kOpenApi3);
    DocumentExamples value_examples(ExampleDialect::kOpenApi3);
    for (const auto& [name, node] : schemas->items()) {
      // A schema that does not resolve is handed on without a check, so both ways of generating
      // have to treat it alike. ChildPointer builds the position from the name, which may hold
      // characters that a pointer has to escape.
      auto schema = apidoc::SchemaRef(*document, &node, apidoc::ChildPointer("#/components/schemas", name)).Resolve();
      for (const bool escape_html : {false, true}) {
        const std::string at = entry.path().filename().string() + " " + name + (escape_html ? " escaped" : "");
        auto json = json_examples.GenerateJson(schema, escape_html);
        // The value does not depend on the escaping, but it is asked for in both rounds all the
        // same. The two generators then receive the same number of requests and use up their
        // budgets in step.
        auto value = value_examples.Generate(schema);
        // There are two stages of failure. Here generating the example failed, and both sides must
        // say so with the same text; further down the example exists but cannot be written as
        // JSON, which is reported in Text.
        ASSERT_EQ(json.ok(), value.ok()) << at;
        if (!value) {
          EXPECT_EQ(json.error().Text(), value.error().Text()) << at;
          continue;
        }
        const auto want = ExampleToJson(*value, escape_html);
        EXPECT_EQ(json->Null, value->is_null()) << at;
        ASSERT_EQ(json->Text.ok(), want.ok()) << at;
        if (want) {
          EXPECT_EQ(*json->Text, *want) << at;
        } else {
          EXPECT_EQ(json->Text.error().Text(), want.error().Text()) << at;
        }
        // Reached only when an example was generated, so documents whose examples all fail do not
        // count as compared.
        ++compared;
      }
    }
  }
  if (compared == 0) GTEST_SKIP() << "no corpus description with component schemas";
}

// The place is compared without regard to case, and "path" and "cookie" parameters give no line.
// The value is the default, or else the first enum entry, so the empty default of "empty" falls
// through to 1.50, written as 1.5. A parameter without a schema, or with one that does not
// resolve, is kept with an empty value and does not fail the operation. Headers are listed apart
// from query parameters, and each list keeps the document's order.
TEST(OpenApiParameters, GiveHeadersAndQueryParametersInOrder) {
  EXPECT_EQ(ReadOne(Description(R"({"parameters": [
      {"name": "limit", "in": "Query", "schema": {"type": "integer", "default": 20}},
      {"name": "X-Id", "in": "header", "schema": {"type": "string", "enum": ["a", "b"]}},
      {"name": "both", "in": "query", "schema": {"default": "c", "enum": ["a"]}},
      {"name": "empty", "in": "query", "schema": {"default": "", "enum": [1.50]}},
      {"name": "list", "in": "header", "schema": {"default": [1, "x"]}},
      {"name": "bare", "in": "query"},
      {"name": "dangling", "in": "query", "schema": {"$ref": "#/components/schemas/Nothing"}},
      {"name": "id", "in": "path", "schema": {"default": "p"}},
      {"name": "session", "in": "cookie", "schema": {"default": "s"}}]})")),
            "title: [POST] /x\nref: [POST] /x\npath: [T] [/x]\n"
            "step: [POST] /x | POST {{base_url}}/x | NONE | ssl DO_NOT_VERIFY | redirects NOT_SET max 0 | history STORE\n"
            "header: X-Id=a\nheader: list=[1,\"x\"]\n"
            "param: limit=20\nparam: both=c\nparam: empty=1.5\nparam: bare=\nparam: dangling=\n"
            "auth: NOT_SET\n");
}

TEST(OpenApiValidation, TakesTheFirstSuccessThenTheDefault) {
  struct Case {
    std::string_view why;
    std::string responses;
    std::string want;
  };
  // The example 7 marks a body that came from this media type, as opposed to one built from
  // another response.
  const std::string kBody = R"({"application/json": {"schema": {"type": "integer", "example": 7}}})";
  // The first success is the first in the document and not the lowest code, so 204 wins over the
  // 200 behind it even without a body. If no key is a whole number from 200 to 299, the "default"
  // response is used and reported as 200. Among the media types of the chosen response, each one
  // with an example replaces the one before; a null schema or a missing one leaves it in place.
  const Case kCases[] = {
      {"201 and 400 give 201", R"({"400": {"content": )" + kBody + R"(}, "201": {"content": )" + kBody + "}}",
       "validation: 201 body 7"},
      {"the first of two successes", R"({"204": {}, "200": {"content": )" + kBody + "}}", "validation: 204 body <none>"},
      {"2XX and default give 200 from the default", R"({"2XX": {"content": )" + kBody +
                                                        R"(}, "default": {"content": {"text/plain": {"schema": {"type": "string"}}}}})",
       "validation: 200 body \"<string>\""},
      {"the last media type with an example wins",
       R"({"200": {"content": {"application/json": {"schema": {"example": 1}}, "application/xml": {"schema": {"example": 2}},
                                "text/plain": {"schema": {"type": "null"}}, "text/csv": {}}}})",
       "validation: 200 body 2"},
      {"no success and no default", R"({"400": {"content": )" + kBody + "}}", ""},
      {"an empty responses map", "{}", ""},
  };
  for (const auto& c : kCases) {
    std::string got = ReadOne(Description(R"({"summary": "s", "responses": )" + c.responses + "}"));
    std::string lines;
    std::size_t at = got.find("validation");
    // Cuts out the validation line without its line feed. This works because the bodies in the
    // table fit on one line. If there is no such line the result stays empty, which is what the
    // last two rows expect.
    if (at != std::string::npos) lines = got.substr(at, got.find('\n', at) - at);
    EXPECT_EQ(lines, c.want) << c.why << "\n" << got;
  }
  // No responses at all: an empty list of validations.
  auto inputs = ParseOpenApi(Description("{}"));
  ASSERT_TRUE(inputs);
  EXPECT_EQ(inputs->front()->Steps->front()->Validations.value().size(), 0u);
}

TEST(OpenApiValidation, FailuresGiveAnErroredInput) {
  // One property too many for the call limit, so generating this schema fails wherever it is
  // tried. That makes it a probe for whether a response is generated at all.
  const std::string kWide = WideObject(2000);
  EXPECT_EQ(ReadOne(Description(R"({"responses": {"200": {"content": {"application/json": {"schema": )" + kWide + "}}}}}")),
            "error: failed to parse validations: failed to parse response schema: max recursion depth reached");
  // YAML writes an infinite number; the writer cannot.
  EXPECT_EQ(ReadOne("openapi: 3.0.0\npaths:\n  /x:\n    post:\n      responses:\n        '200':\n          content:\n"
                    "            application/json:\n              schema:\n                default: .inf\n"),
            "error: failed to parse validations: failed to marshal response schema: json: unsupported value: inf");
  // In a request body the JSON part is only left out.
  std::string got = ReadOne("openapi: 3.0.0\npaths:\n  /x:\n    post:\n      requestBody:\n        content:\n"
                            "          application/json:\n            schema:\n              example: -.inf\n");
  // The line is missing, but the input is not errored: its text still starts with the title, as
  // the next check shows. An example that cannot be written fails a validation but not a request
  // body.
  EXPECT_EQ(got.find("json:"), std::string::npos) << got;
  EXPECT_EQ(got.substr(0, 15), "title: [POST] /") << got;
  // A response that is not a success is never generated.
  EXPECT_EQ(ReadOne(Description(R"({"summary": "s", "responses": {"500": {"content": {"application/json": {"schema": )" +
                                kWide + "}}}}}"))
                .substr(0, 8),
            "title: s");
}

TEST(OpenApiAuthentication, TakesTheRecognisedSchemes) {
  struct Case {
    std::string_view why;
    std::string operation_security;  // empty: the operation states none
    std::string want;
  };
  // The place and type of a scheme are compared without regard to case: "QUERY" gives QUERY_STRING
  // and "APIKEY" is taken like "apiKey". The document itself requires "key", so an operation that
  // states nothing gets that scheme.
  const std::string kSchemes = R"({"components": {"securitySchemes": {
      "key": {"type": "apiKey", "in": "QUERY", "name": "access"},
      "head": {"type": "APIKEY", "in": "header", "name": "X-Key"},
      "basic": {"type": "http", "scheme": "basic"},
      "bare": {"type": "basic"},
      "oauth": {"type": "oauth2"}}}, "security": [{"key": []}]})";
  // An operation's own list replaces the document's, and an empty one switches authentication off.
  // Each recognised scheme fills its own settings and sets the type, so with "head" before "bare"
  // the type is BASIC_AUTH while the key settings remain. A requirement for a scheme that is
  // unknown or not recognised is passed over without an error.
  const Case kCases[] = {
      {"the document's requirements", "", "auth: API_KEY apikey({{api_key}}, access, QUERY_STRING)"},
      {"security: [] means none", "[]", "auth: NOT_SET"},
      {"http basic is not recognised", R"([{"basic": []}])", "auth: NOT_SET"},
      {"type basic is", R"([{"oauth": [], "bare": []}])",
       "auth: BASIC_AUTH basic({{auth_username}}, {{auth_password}}, Basic, Authorization)"},
      {"the last recognised scheme sets the type, both settings stay", R"([{"head": []}, {"bare": [], "missing": []}])",
       "auth: BASIC_AUTH basic({{auth_username}}, {{auth_password}}, Basic, Authorization) apikey({{api_key}}, X-Key, HEADER)"},
  };
  for (const auto& c : kCases) {
    // An empty text must leave the key out entirely, because "security": [] has a meaning of its
    // own.
    std::string operation = c.operation_security.empty() ? "{}" : R"({"security": )" + c.operation_security + "}";
    Value doc = Value::parse(Description(operation));
    const Value schemes = Value::parse(kSchemes);
    // Replaces "components" as a whole and adds the document's "security" beside it.
    for (const auto& [key, value] : schemes.items()) doc[key] = value;
    std::string got = ReadOne(doc.dump());
    // The authentication line is the last one of the description, so comparing through to the end
    // also shows that nothing follows it.
    EXPECT_EQ(got.substr(got.find("auth:")), c.want + "\n") << c.why;
  }
  // Without any security scheme there is no authentication, whatever the requirements.
  std::string got = ReadOne(Description("{}", "{}", R"({"security": [{"key": []}]})"));
  EXPECT_EQ(got.substr(got.find("auth:")), "auth: NOT_SET\n");
}

TEST(OpenApiParse, ReadsEveryOperationInDocumentOrder) {
  // The keys of a path item that are not operations, here "parameters", give no input. A refused
  // method and a null operation each give an errored input in their own place, and the operations
  // after them are still read. Without a title, the path line holds the path alone.
  auto inputs = ParseOpenApi(R"({"openapi": "3.1.0", "paths": {
      "/users/{id}": {"get": {}, "trace": {"summary": "echo"}, "delete": null, "parameters": []},
      "/a": {"options": {"summary": "o"}}}})");
  ASSERT_TRUE(inputs) << inputs.error().Text();
  EXPECT_EQ(DescribeAll(*inputs),
            "title: [GET] /users/{id}\nref: [GET] /users/{id}\npath: [/users/{id}]\n"
            "step: [GET] /users/{id} | GET {{base_url}}/users/{{id}} | NONE | ssl DO_NOT_VERIFY | redirects NOT_SET max 0 | history STORE\n"
            "auth: NOT_SET\n"
            "--\nerror: provided method 'trace' is not valid\n"
            "--\nerror: provided op is nil or has missing method\n"
            "--\ntitle: o\nref: [OPTIONS] /a\npath: [/a]\n"
            "step: o | OPTIONS {{base_url}}/a | NONE | ssl DO_NOT_VERIFY | redirects NOT_SET max 0 | history STORE\n"
            "auth: NOT_SET\n");

  // A description without paths is valid and gives no inputs; callers must not take an empty
  // result for a failure.
  auto none = ParseOpenApi("openapi: 3.0.0\n");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(OpenApiParse, FailsOnUnreadableTextAndModelErrors) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  // The first three rows fail before the model is read and give one message. The other two come
  // from the model, which gathers its errors under one heading with the position of each. In a
  // position, "~1" stands for a slash within a key, so "#/paths/~1a/get" is the operation get of
  // "/a".
  const Case kCases[] = {
      {"", "the document is empty"},
      {"[1]", "the top level is a list, not a mapping"},
      {"title: x\n", "the top level holds neither \"openapi\" nor \"swagger\""},
      {R"({"openapi": "3.0.0", "paths": 5})", "Multiple errors occurred:\n#/paths: expected a mapping, found a number"},
      {R"({"openapi": "3.0.0", "info": [], "paths": {"/a": {"get": {"parameters": [{"$ref": "#/nope"}]}}}})",
       "Multiple errors occurred:\n#/info: expected a mapping, found a list\n"
       "#/paths/~1a/get/parameters/0: reference \"#/nope\" does not resolve"},
  };
  for (const auto& c : kCases) {
    auto inputs = ParseOpenApi(c.text);
    ASSERT_FALSE(inputs) << c.text;
    EXPECT_EQ(inputs.error().Text(), c.want) << c.text;
  }
  // A YAML alias bomb stops while the text is read.
  std::string bomb = "openapi: 3.0.0\na: &a [x, x, x, x, x, x, x, x, x, x]\n";
  // Each of the nine levels from b to j lists the previous one ten times. With the ten entries of
  // a, the last level would hold 10^10 values if written out, from a text of only a few hundred
  // bytes.
  for (char level = 'b'; level <= 'j'; ++level) {
    // The name of the level before, found by stepping back one letter; it is already defined,
    // since the levels are written in order.
    std::string prev(1, static_cast<char>(level - 1));
    bomb += std::string(1, level) + ": &" + std::string(1, level) + " [*" + prev + ", *" + prev + ", *" + prev +
            ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + "]\n";
  }
  // A steady clock is used because it does not jump when the system time is changed.
  auto start = std::chrono::steady_clock::now();
  auto inputs = ParseOpenApi(bomb);
  // The budget grows with the size of the text, so the expected message is computed from it. Only
  // its start is compared, as it goes on with the line of the error.
  ASSERT_FALSE(inputs);
  // The budget of aliases: 2,000,000 nodes and one per byte of the text.
  EXPECT_EQ(inputs.error().Text().rfind("the aliases of the document add more than " +
                                            std::to_string(2'000'000 + bomb.size()) + " nodes (at line ",
                                        0),
            0u)
      << inputs.error().Text();
  // The limit is generous, to allow for slow machines, but writing out all the values could not
  // finish within it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A description with every object a converter reads, for the extension table below.
const char kRegistry[] = R"({"openapi": "3.0.2", "info": {"title": "Registry", "version": "1"},
  "security": [{"key": []}],
  "paths": {"/groups/{id}": {
    "parameters": [{"name": "id", "in": "path", "schema": {"type": "string"}}],
    "post": {"summary": "Add",
      "parameters": [{"name": "limit", "in": "query", "schema": {"type": "integer", "default": 5}}],
      "requestBody": {"content": {"application/json": {"schema": {"type": "object", "properties": {"size": {"type": "integer"}}}}}},
      "responses": {"201": {"description": "made",
        "content": {"application/json": {"schema": {"type": "object", "properties": {"id": {"type": "string"}}}}}}}}}},
  "components": {"securitySchemes": {"key": {"type": "apiKey", "in": "header", "name": "X-Key"}}}})";

TEST(OpenApiParse, SkipsExtensionsWhateverTheirValue) {
  // A JSON Pointer to the operation, in which each slash of the path "/groups/{id}" is written as
  // "~1" so that it is not taken for a separator. The media type "application/json" is written the
  // same way below.
  const std::string kPost = "/paths/~1groups~1{id}/post";
  // The positions listed reach from the parameters through the request body and the response down
  // to a property and a security scheme, so that objects at different depths are covered. The
  // reader is handed over as a function, which lets the helper run it on texts of its own.
  reader_test::ExpectExtensionsSkipped(kRegistry, kPost,
                                       {
                                           kPost + "/parameters/0",
                                           kPost + "/parameters/0/schema",
                                           kPost + "/requestBody",
                                           kPost + "/requestBody/content/application~1json",
                                           kPost + "/requestBody/content/application~1json/schema",
                                           kPost + "/responses/201",
                                           kPost + "/responses/201/content/application~1json/schema/properties/id",
                                           "/components",
                                           "/components/securitySchemes/key",
                                       },
                                       [](const std::string& text) { return ParseOpenApi(text); });
}

TEST(OpenApiParse, APathItemReferenceGivesTheOperationsOfTheItemItNames) {
  // "/own" has operations beside its reference: its own come first and win, so "get" stays Own and
  // only "delete" is taken over. "/chain" follows two references. The entries that point to
  // another file, to nothing, to a text or to themselves, and the one that is a number, give no
  // operations and no error. The two loop entries refer to each other.
  auto inputs = ParseOpenApi(R"({"openapi": "3.0.0", "paths": {
      "/support/ip-address": {"$ref": "#/paths/~1ip-address"},
      "/ip-address": {"get": {"summary": "Get"}, "delete": {"summary": "Drop"}},
      "/own": {"get": {"summary": "Own"}, "$ref": "#/paths/~1ip-address"},
      "/chain": {"$ref": "#/paths/~1support~1ip-address"},
      "/shared": {"$ref": "#/x-shared/item"},
      "/other-file": {"$ref": "common.yaml#/paths/~1ip-address"},
      "/dangling": {"$ref": "#/paths/~1nothing"},
      "/not-an-item": {"$ref": "#/openapi"},
      "/number": {"$ref": 5},
      "/self": {"$ref": "#/paths/~1self"},
      "/loop-a": {"$ref": "#/paths/~1loop-b", "put": {"summary": "A"}},
      "/loop-b": {"$ref": "#/paths/~1loop-a", "patch": {"summary": "B"}}},
    "x-shared": {"item": {"post": {"summary": "Shared"}}}})");
  ASSERT_TRUE(inputs) << inputs.error().Text();
  // The path shown is that of the referring entry, not of the item it names. In the loop each path
  // lists its own operation first, then the other's, and stops on coming back to where it began.
  EXPECT_EQ(reader_test::RefsAndTitles(*inputs),
            "[GET] /support/ip-address Get\n[DELETE] /support/ip-address Drop\n"
            "[GET] /ip-address Get\n[DELETE] /ip-address Drop\n"
            "[GET] /own Own\n[DELETE] /own Drop\n"
            "[GET] /chain Get\n[DELETE] /chain Drop\n"
            "[POST] /shared Shared\n"
            "[PUT] /loop-a A\n[PATCH] /loop-a B\n"
            "[PATCH] /loop-b B\n[PUT] /loop-b A\n");
}

TEST(OpenApiDetection, LooksForTheOpenApiKey) {
  // Only the presence of the key at the top level counts, whatever its value: null and 3 both
  // pass. A nested key or a list entry of that name does not, nor does YAML text, which the JSON
  // parser cannot read.
  EXPECT_TRUE(IsOpenAPISpecFile(ParseJson(R"({"openapi": null})")));
  EXPECT_TRUE(IsOpenAPISpecFile(ParseJson(R"({"info": {}, "openapi": 3})")));
  EXPECT_FALSE(IsOpenAPISpecFile(ParseJson(R"({"info": {"openapi": "3.0.0"}})")));
  EXPECT_FALSE(IsOpenAPISpecFile(ParseJson(R"(["openapi"])")));
  EXPECT_FALSE(IsOpenAPISpecFile(ParseJson("openapi: 3.0.0")));
}

// The pet's parent is written out once and then null, by the same rule for self-references as in
// the Node example. JSON parts have sorted keys, while the form of the last operation keeps the
// schema's order, with the parent as one line of JSON. An operation without a summary is titled
// with its method and path. The unsupported method leaves an errored entry among the others, each
// separated by "--".
const char kPetstore[] =
    "title: [GET] /pets/{petId}\nref: [GET] /pets/{petId}\npath: [Petstore] [/pets/{petId}]\n"
    "step: [GET] /pets/{petId} | GET {{base_url}}/pets/{{petId}} | NONE | ssl DO_NOT_VERIFY | redirects NOT_SET max 0 | history STORE\n"
    "header: X-Request-Id=abc\n"
    "param: limit=1.5\n"
    "validation: 200 body {\n  \"id\": \"<integer>\",\n  \"name\": \"a<b\",\n  \"parent\": {\n    \"id\": \"<integer>\",\n"
    "    \"name\": \"a<b\",\n    \"parent\": null,\n    \"tag\": \"<string>\"\n  },\n  \"tag\": \"<string>\"\n}\n"
    "auth: API_KEY apikey({{api_key}}, access, QUERY_STRING)\n"
    "--\n"
    "title: Replace tags\nref: [PUT] /pets/{petId}\npath: [Petstore] [/pets/{petId}]\n"
    "step: Replace tags | PUT {{base_url}}/pets/{{petId}} | XWWWFORMURLENCODED | ssl DO_NOT_VERIFY | redirects NOT_SET max 0 | history STORE\n"
    "validation: 204 body <none>\n"
    "auth: NOT_SET\n"
    "--\n"
    "error: provided method 'trace' is not valid\n"
    "--\n"
    "title: Create a pet\nref: [POST] /pets\npath: [Petstore] [/pets]\n"
    "step: Create a pet | POST {{base_url}}/pets | JSON | ssl DO_NOT_VERIFY | redirects NOT_SET max 0 | history STORE\n"
    "json: {\n  \"id\": \"<integer>\",\n  \"name\": \"a<b\",\n  \"parent\": {\n    \"id\": \"<integer>\",\n"
    "    \"name\": \"a<b\",\n    \"parent\": null,\n    \"tag\": \"<string>\"\n  },\n  \"tag\": \"<string>\"\n}\n"
    "form: name=a<b\nform: id=<integer>\nform: tag=<string>\n"
    "form: parent={\"id\":\"<integer>\",\"name\":\"a<b\",\"parent\":null,\"tag\":\"<string>\"}\n"
    "validation: 201 body {\n  \"id\": 7\n}\n"
    "auth: NOT_SET\n";

TEST(OpenApiFixture, PetstoreReadsTheSameFromYamlAndJson) {
  // Both files are held to one expected text, so a difference between the YAML and JSON readers
  // shows up even if each gives a plausible result.
  for (const char* name : {"openapi3/petstore.yaml", "openapi3/petstore.json"}) {
    auto inputs = ParseOpenApi(reader_test::ReadFile(testing::FixturePath(name)));
    ASSERT_TRUE(inputs) << name << ": " << inputs.error().Text();
    EXPECT_EQ(DescribeAll(*inputs), kPetstore) << name;
  }
}

// Every OpenAPI 3 description of the corpus reads, or fails with a message; none crashes or hangs.
TEST(OpenApiCorpus, EveryFileReadsOrFailsClearly) {
  // The reader is passed as a function that is called with the text of a file; a failed result is
  // acceptable here as long as it carries a message.
  reader_test::ReadEveryFile(testing::CorpusPath("openapi3"), [](const std::string& text) { return ParseOpenApi(text); });
}

}  // namespace
}  // namespace corvantis::common::openapispec
