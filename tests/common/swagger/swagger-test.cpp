// The Swagger 2 reader: recognition, its differences from the OpenAPI 3 reader, the users fixture
// in YAML and JSON, and every real description of the shared corpus.
#include "common/swagger/swagger.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/openapispec/reader-test-helpers.hpp"
#include "support/paths.hpp"

namespace corvantis::common::swagger {
namespace {

using apidoc::Value;
using reader_test::Describe;
using reader_test::DescribeAll;

// A description holding `operation` as `post /x` and `definitions`.
std::string Description(const std::string& operation, const std::string& definitions = "{}") {
  // The operation sits at `paths`, `/x`, `post`, which fixes the pointers in the error texts
  // below: a slash inside a key is written `~1`, so a fault in it is reported under
  // `#/paths/~1x/post`. Renaming the path here breaks those expectations.
  Value doc = {{"swagger", "2.0"}, {"info", {{"title", "T"}}}};
  doc["paths"]["/x"]["post"] = Value::parse(operation);
  // Definitions stand at the top level, where `#/definitions/Name` looks for them. With the
  // default `{}` a reference finds nothing, which the cases named Missing and No rely on.
  doc["definitions"] = Value::parse(definitions);
  return doc.dump();
}

// Runs both stages of reading: the text becomes a document, then the document becomes inputs. An
// error of either stage comes back in the same Result, so a test sees broken text and a broken
// model in the same way.
Result<openapispec::ScenarioInputs> Read(std::string_view text) {
  auto document = NewDocument(text);
  if (!document) return document.error();
  return ParseSwagger(*document);
}

// Turns a failed read and an unexpected number of inputs into text as well, so a comparison shows
// what happened instead of the test calling `front()` on an empty list.
std::string ReadOne(const std::string& description) {
  auto inputs = Read(description);
  if (!inputs) return "failed: " + inputs.error().Text();
  if (inputs->size() != 1) return "inputs: " + std::to_string(inputs->size());
  return Describe(*inputs->front());
}

// The JSON part of a JSON operation whose one body parameter has `schema`, or the input's error.
std::string JsonBodyOf(const std::string& schema, const std::string& definitions = "{}") {
  // The media type has to be JSON, because a body parameter is ignored for other kinds (see the
  // text/plain case of SwaggerBody). The parameter is the first of the list, hence
  // `parameters/0/schema` in the expected pointers. `schema` is pasted in as raw JSON text and
  // must be valid by itself.
  auto inputs = Read(Description(R"({"consumes": ["application/json"], "parameters": [{"name": "b", "in": "body", "schema": )" +
                                     schema + "}]}",
                                 definitions));
  // There are two levels of failure: the Result fails when the whole description cannot be read,
  // while a fault in one operation is kept in that operation's input. The prefixes "failed: " and
  // "error: " keep the two apart in the expected texts.
  if (!inputs) return "failed: " + inputs.error().Text();
  const auto& input = *inputs->front();
  if (input.Error) return "error: " + input.Error.Text();
  const auto& body = input.Steps->front()->Body;
  return body->JSON ? *body->JSON : "<none>";
}

TEST(SwaggerDetection, TakesOnlyTheText20) {
  struct Case {
    std::string_view json;
    bool want;
  };
  const Case kCases[] = {
      {R"({"swagger": "2.0"})", true},
      {R"({"info": {}, "swagger": "2\u002e0"})", true},
      {R"({"swagger": "2.0.1"})", false},
      {R"({"swagger": 2.0})", false},
      {R"({"swagger": " 2.0"})", false},
      {R"({"swagger": null})", false},
      {R"({"openapi": "2.0"})", false},
      {R"(["swagger", "2.0"])", false},
      {"swagger: \"2.0\"", false},  // not JSON
  };
  for (const auto& c : kCases) EXPECT_EQ(IsSwaggerFile(ParseJson(std::string(c.json))), c.want) << c.json;
}

TEST(SwaggerParse, FailsWithTheReaderErrorOrTheFirstModelError) {
  EXPECT_EQ(NewDocument("").error().Text(), "the document is empty");
  // Only the first 12 characters, exactly the length of "invalid json", are compared; the parser's
  // own details after them may change freely.
  EXPECT_EQ(NewDocument("{\"swagger\": ").error().Text().substr(0, 12), "invalid json");
  EXPECT_EQ(NewDocument("info: {}\n").error().Text(), "the top level holds neither \"openapi\" nor \"swagger\"");
  // Both `info` and `paths` have the wrong type here, yet only the fault of `info` is reported:
  // the first model error ends the reading.
  EXPECT_EQ(Read(R"({"swagger": "2.0", "info": 1, "paths": 2})").error().Text(),
            "#/info: expected a mapping, found a number");
  EXPECT_EQ(ParseSwagger(nullptr).error().Text(), "no swagger document was provided");
}

TEST(SwaggerExample, DiffersFromOpenApi) {
  struct Case {
    std::string_view why;
    std::string schema;
    std::string definitions;
    std::string want;
  };
  // Node has a property of its own type and no example to stop at, so expanding it has no natural
  // end: parent holds a parent, and so on. Only the recursion limit ends it, and the result is an
  // error rather than a cut-off example.
  const std::string kNode = R"({"Node": {"type": "object", "properties": {"parent": {"$ref": "#/definitions/Node"}}}})";
  // The order of precedence is `example`, then the first `enum` value, then `default`, and `null`
  // when there is none of them. In an `allOf` the later member wins for a shared key: A gives a=1
  // and b=1, the second member gives b=2, and the result holds a=1 and b=2. A member that gives no
  // object is an error, since there are no keys to merge. The error texts differ by where the
  // fault lies: in a property, in a member, in a member's property or in array items.
  const Case kCases[] = {
      {"enum comes before default", R"({"type": "string", "default": "d", "enum": ["e"]})", "{}", "\"e\""},
      {"example comes first", R"({"type": "string", "example": "x", "default": "d", "enum": ["e"]})", "{}", "\"x\""},
      {"then default", R"({"type": "string", "default": "d"})", "{}", "\"d\""},
      {"no type-name fallback: a string body is null", R"({"type": "string"})", "{}", "null"},
      {"HTML characters are escaped", R"({"type": "object", "properties": {"n": {"example": "a<b&c>"}}})", "{}",
       "{\n  \"n\": \"a\\u003cb\\u0026c\\u003e\"\n}"},
      {"keys in byte order, a property without example is null",
       R"({"type": "object", "properties": {"b": {"type": "integer"}, "a": {"enum": [1.50]}}})", "{}",
       "{\n  \"a\": 1.5,\n  \"b\": null\n}"},
      {"allOf members merge", R"({"allOf": [{"$ref": "#/definitions/A"}, {"type": "object", "properties": {"b": {"default": 2}}}]})",
       R"({"A": {"type": "object", "properties": {"a": {"default": 1}, "b": {"default": 1}}}})",
       "{\n  \"a\": 1,\n  \"b\": 2\n}"},
      {"an allOf member that does not build", R"({"allOf": [{"$ref": "#/definitions/Missing"}]})", "{}",
       "error: failed to parse body: could not build schema, error was: #/paths/~1x/post/parameters/0/schema/allOf/0: "
       "reference \"#/definitions/Missing\" does not resolve"},
      {"an allOf member that is not an object", R"({"allOf": [{"type": "string", "default": "s"}]})", "{}",
       "error: failed to parse body: returned example for allOf member was not an object"},
      {"a property that does not build", R"({"type": "object", "properties": {"p": {"$ref": "#/definitions/Missing"}}})",
       "{}", "error: failed to parse body: could not build schema for property 'p'"},
      {"a member whose property does not build",
       R"({"allOf": [{"type": "object", "properties": {"q": {"$ref": "#/definitions/Missing"}}}]})", "{}",
       "error: failed to parse body: could not generate example for child allOf member, error was: "
       "could not build schema for property 'q'"},
      {"arrays as in OpenAPI 3", R"({"type": "array", "items": {"$ref": "#/definitions/A"}})",
       R"({"A": {"type": "integer", "default": 3}})", "[\n  3\n]"},
      {"array items that do not build", R"({"type": "array", "items": {"$ref": "#/definitions/Missing"}})", "{}",
       "error: failed to parse body: #/paths/~1x/post/parameters/0/schema/items: reference \"#/definitions/Missing\" does not resolve"},
      {"a self-reference expands until the call limit", R"({"$ref": "#/definitions/Node"})", kNode,
       "error: failed to parse body: max recursion depth reached"},
      {"so does an array of itself", R"({"$ref": "#/definitions/List"})",
       R"({"List": {"type": "array", "items": {"$ref": "#/definitions/List"}}})",
       "error: failed to parse body: max recursion depth reached"},
  };
  for (const auto& c : kCases) EXPECT_EQ(JsonBodyOf(c.schema, c.definitions), c.want) << c.why;
}

TEST(SwaggerExample, SkipsSchemaKeysTheFormatDoesNotDefine) {
  struct Case {
    std::string_view why;
    std::string schema;
    std::string want;
  };
  // The skipped keys hold values of unlikely shapes, such as a number for `examples` and a mapping
  // for `$schema`, so a reader that tried to interpret them would be likely to fail or to give
  // another example. The expected results come from `default` and `enum` alone.
  const Case kCases[] = {
      {"named examples beside an object",
       R"({"type": "object", "properties": {"size": {"type": "integer", "default": 1}}, "examples": {"one": {"value": {"size": 0}}}})",
       "{\n  \"size\": 1\n}"},
      {"named examples beside an array",
       R"({"type": "array", "items": {"type": "integer", "default": 2}, "examples": {"one": {"value": [1]}}})", "[\n  2\n]"},
      {"$schema, const and later keywords",
       R"({"$schema": {"a": 1}, "type": "string", "enum": ["e"], "const": {"b": 2}, "prefixItems": 3, "examples": 4})",
       "\"e\""},
  };
  for (const auto& c : kCases) EXPECT_EQ(JsonBodyOf(c.schema), c.want) << c.why;

  // As a response schema.
  std::string got = ReadOne(Description(R"({"responses": {"200": {"schema": {"type": "object", "examples": {"one": {}},
      "properties": {"size": {"type": "integer", "example": 3}}}}}})"));
  // The description of the input also holds its title, step and authentication, so only the
  // validation part is searched for. The size 3 comes from the property's `example`; the
  // `examples` beside it adds nothing.
  EXPECT_NE(got.find("validation: 200 body {\n  \"size\": 3\n}\n"), std::string::npos) << got;
}

TEST(SwaggerExample, RefusesExamplesPastTheByteBudget) {
  // Every reference is expanded again: "Obj" holds the 300,000-byte example of "Big" once per
  // property, 4,200,047 bytes for 14 properties, past the 4 MiB an example may hold.
  Value properties = Value::object();
  // Fourteen is the smallest number of properties that passes the limit: 13 times 300,000 is
  // 3,900,000 bytes, below 4,194,304, while 14 times is 4,200,000. A shorter example string needs
  // more properties.
  for (int idx = 0; idx < 14; ++idx) properties["p" + std::to_string(idx)] = {{"$ref", "#/definitions/Big"}};
  // The long string is written once, so the description itself stays near 300 KB; it is the
  // repeated expansion of the reference that makes the example large.
  const Value definitions = {{"Big", {{"type", "string"}, {"example", std::string(300000, 'x')}}},
                             {"Obj", {{"type", "object"}, {"properties", properties}}}};
  EXPECT_EQ(JsonBodyOf(R"({"$ref": "#/definitions/Obj"})", definitions.dump()),
            "error: failed to parse body: the example holds more than 4194304 bytes");
  // One copy of the same string is accepted, which shows that the failure above comes from the sum
  // and not from a single long value. The size is 300,000 characters and the two quotes of the
  // JSON string.
  EXPECT_EQ(JsonBodyOf(R"({"$ref": "#/definitions/Big"})", definitions.dump()).size(), 300002u);
}

TEST(SwaggerBody, ComesFromTheBodyOrFormDataParameters) {
  struct Case {
    std::string_view why;
    std::string operation;
    std::string want;  // the body lines of the input, or its error
  };
  // `in` and the media type are compared without regard to case, as `BODY`, `FormData` and
  // `APPLICATION/JSON` show. JSON is chosen even when it is listed after multipart, and then
  // formData parameters give no form lines. The text/plain case holds two body parameters without
  // schema, either of which would be an error for JSON, to prove that they are not looked at. A
  // form field takes its `default` or first `enum` value and is empty for a file; the query
  // parameter stays out of the form.
  const Case kCases[] = {
      {"two body parameters",
       R"({"consumes": ["application/json"], "parameters": [{"name": "a", "in": "body", "schema": {}}, {"name": "b", "in": "BODY", "schema": {}}]})",
       "error: failed to parse body: provided parameters list contains more than one `body` param."},
      {"a body parameter without schema", R"({"consumes": ["application/json"], "parameters": [{"name": "a", "in": "body"}]})",
       "error: failed to parse body: a body parameter without schema was found."},
      {"a body schema that does not build",
       R"({"consumes": ["application/json"], "parameters": [{"name": "a", "in": "body", "schema": {"$ref": "#/definitions/No"}}]})",
       "error: failed to parse body: unable to build the body schema"},
      {"no body parameter: no JSON part", R"({"consumes": ["APPLICATION/JSON"], "parameters": [{"name": "q", "in": "query"}]})",
       "type JSON\n"},
      {"body parameters are only read for JSON",
       R"({"consumes": ["text/plain"], "parameters": [{"name": "a", "in": "body"}, {"name": "b", "in": "body"}]})",
       "type NONE\n"},
      {"form fields from the formData parameters",
       R"({"consumes": ["application/x-www-form-urlencoded", "multipart/form-data"], "parameters": [
           {"name": "a", "in": "formData", "default": 1.50}, {"name": "b", "in": "FormData", "enum": ["x", "y"]},
           {"name": "c", "in": "formData", "type": "file"}, {"name": "q", "in": "query", "default": "v"}]})",
       "type XWWWFORMURLENCODED\nform: a=1.5\nform: b=x\nform: c=\n"},
      {"consumes decides the kind", R"({"consumes": ["multipart/form-data", "application/json"], "parameters": [
           {"name": "a", "in": "formData", "default": 1}]})",
       "type JSON\n"},
  };
  for (const auto& c : kCases) {
    auto inputs = Read(Description(c.operation));
    // A fault in a body leaves the read itself successful, so this must hold for the error cases
    // too. It ends the test at once because the next line dereferences the result.
    ASSERT_TRUE(inputs) << c.why << ": " << inputs.error().Text();
    const auto& input = *inputs->front();
    std::string got;
    if (input.Error) {
      got = "error: " + input.Error.Text();
    } else {
      const auto& step = *input.Steps->front();
      got = "type " + step.Type.String() + "\n";
      if (step.Body->JSON) got += "json: " + *step.Body->JSON + "\n";
      // An unset form is replaced by an empty list and gives no lines. `value_or` returns a list
      // of its own, which the range-for keeps alive until the loop ends.
      for (const auto& field : step.Body->Form.value_or(std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>>{})) {
        got += "form: " + field->Name + "=" + field->Value + "\n";
      }
    }
    EXPECT_EQ(got, c.want) << c.why;
  }
}

TEST(SwaggerValidation, WalksTheResponsesAsOpenApiDoes) {
  struct Case {
    std::string_view why;
    std::string responses;
    std::string want;
  };
  // One response is chosen: 201 is taken although 400 comes first in the text, and `default`
  // counts as 200. The range `2XX` is passed over, which the body 2 instead of 1 shows. With 404
  // alone there is no validation at all, unlike a response without schema, which still checks the
  // status.
  const Case kCases[] = {
      {"201 and 400 give 201", R"({"400": {"schema": {"example": 1}}, "201": {"schema": {"example": "<&>"}}})",
       "validation: 201 body \"\\u003c\\u0026\\u003e\"\n"},
      {"a response without schema has no body", R"({"200": {"description": "ok"}})", "validation: 200 body <none>\n"},
      {"a schema without example gives null", R"({"200": {"schema": {"type": "string"}}})", "validation: 200 body null\n"},
      {"2XX and default give 200", R"({"2XX": {"schema": {"example": 1}}, "default": {"schema": {"example": 2}}})",
       "validation: 200 body 2\n"},
      {"none", R"({"404": {"schema": {"example": 1}}})", ""},
      {"a schema that does not build", R"({"200": {"schema": {"$ref": "#/definitions/No"}}})",
       "error: failed to parse validations: failed to parse response schema: #/paths/~1x/post/responses/200/schema: "
       "reference \"#/definitions/No\" does not resolve"},
  };
  for (const auto& c : kCases) {
    std::string got = ReadOne(Description(R"({"responses": )" + c.responses + "}"));
    // `rfind` from position 0 asks whether the text starts with "error:". Such a text is compared
    // whole; others are cut down to their validation line.
    if (got.rfind("error:", 0) != 0) {
      std::size_t at = got.find("validation:");
      // The length includes the line break: a line starting at 100 with its break at 130 gives 31
      // characters. Only the first line is kept, so the examples in this table must be values that
      // print on one line.
      got = at == std::string::npos ? "" : got.substr(at, got.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(got, c.want) << c.why;
  }
}

TEST(SwaggerAuthentication, UsesTheSecurityDefinitions) {
  // Three levels are compared: `/x` names its own security and gets `pass`, `/y` names none and
  // inherits the document's `key`, and `/z` has an empty list, which switches authentication off
  // instead of inheriting.
  Value doc = Value::parse(Description(R"({"security": [{"pass": []}]})"));
  doc["securityDefinitions"] = {{"pass", {{"type", "basic"}}}, {"key", {{"type", "apiKey"}, {"in", "query"}, {"name", "k"}}}};
  doc["security"] = Value::parse(R"([{"key": []}])");
  doc["paths"]["/y"]["get"] = Value::object();
  doc["paths"]["/z"]["get"] = {{"security", Value::array()}};
  auto inputs = Read(doc.dump());
  ASSERT_TRUE(inputs) << inputs.error().Text();
  // The checks below index the inputs by position, in the order of the paths, so the number must
  // be right before they run.
  ASSERT_EQ(inputs->size(), 3u);
  auto auth = [](const types::ScenarioInput& input) {
    return reader_test::DescribeAuthentication(input.Steps->front()->Authentication.get());
  };
  EXPECT_EQ(auth(*(*inputs)[0]), "auth: BASIC_AUTH basic({{auth_username}}, {{auth_password}}, Basic, Authorization)");
  EXPECT_EQ(auth(*(*inputs)[1]), "auth: API_KEY apikey({{api_key}}, k, QUERY_STRING)");
  EXPECT_EQ(auth(*(*inputs)[2]), "auth: NOT_SET");
}

// A description with every object a converter reads, for the extension table below.
const char kRegistry[] = R"({"swagger": "2.0", "info": {"title": "Registry", "version": "1"},
  "securityDefinitions": {"key": {"type": "apiKey", "in": "header", "name": "X-Key"}},
  "security": [{"key": []}],
  "paths": {"/groups/{id}": {
    "parameters": [{"name": "id", "in": "path", "type": "string"}],
    "post": {"summary": "Add", "consumes": ["application/json"],
      "parameters": [{"name": "limit", "in": "query", "type": "integer", "default": 5},
                     {"name": "b", "in": "body", "schema": {"type": "object", "properties": {"size": {"type": "integer", "default": 1}}}}],
      "responses": {"201": {"description": "made",
        "schema": {"type": "object", "properties": {"id": {"type": "string", "example": "g"}}}}}}}}})";

TEST(SwaggerParse, SkipsExtensionsWhateverTheirValue) {
  // These are JSON pointers into kRegistry, where `~1` stands for a slash in the key
  // `/groups/{id}`. They go by position: `parameters/0` is the query parameter and `parameters/1`
  // the body, so a change of path or of parameter order there must be made here too.
  const std::string kPost = "/paths/~1groups~1{id}/post";
  reader_test::ExpectExtensionsSkipped(kRegistry, kPost,
                                       {
                                           kPost + "/parameters/0",
                                           kPost + "/parameters/1",
                                           kPost + "/parameters/1/schema",
                                           kPost + "/responses/201",
                                           kPost + "/responses/201/schema/properties/id",
                                           "/securityDefinitions/key",
                                       },
                                       [](const std::string& text) { return Read(text); });
}

TEST(SwaggerParse, APathItemReferenceGivesTheOperationsOfTheItemItNames) {
  // The model reader both formats share follows the references (see the OpenAPI 3 reader's tests
  // for chains and loops).
  auto inputs = Read(R"({"swagger": "2.0", "paths": {
      "/ip": {"put": {"summary": "Put"}},
      "/v1/ip": {"$ref": "#/paths/~1ip"},
      "/v0/ip": {"$ref": "paths.json#/ip", "get": {"summary": "Own"}},
      "/self": {"$ref": "#/paths/~1self"}}})");
  ASSERT_TRUE(inputs) << inputs.error().Text();
  // A referring path keeps its own address but takes the method and title of the item it names.
  // `/v0/ip` gives just its own operation, as its reference points into another document, and
  // `/self` gives nothing and no error. The inputs follow the order of the text, so `/v1/ip` comes
  // before `/v0/ip`.
  EXPECT_EQ(reader_test::RefsAndTitles(*inputs), "[PUT] /ip Put\n[PUT] /v1/ip Put\n[GET] /v0/ip Own\n");
}

// What the users fixture must give, with `--` between inputs. An operation that fails takes its
// place in the list as an error line, and those after it are still read, as `/labels` shows. A
// path parameter `{id}` stays as it is in the title and path but becomes the variable `{{id}}` in
// the URL.
const char kUsers[] =
    "title: List users\nref: [GET] /users\npath: [Users] [/users]\n"
    "step: List users | GET {{base_url}}/users | NONE | ssl DO_NOT_VERIFY | redirects NOT_SET max 0 | history DO_NOT_STORE\n"
    "header: X-Trace=1.5\n"
    "param: limit=20\nparam: sort=c\nparam: order=asc\n"
    "validation: 200 body [\n  {\n    \"name\": \"a\\u003cb\\u0026c\",\n    \"role\": \"admin\",\n    \"tags\": [\n      \"t\"\n"
    "    ]\n  }\n]\n"
    "auth: API_KEY apikey({{api_key}}, X-Token, HEADER)\n"
    "--\n"
    "title: Create a user\nref: [POST] /users\npath: [Users] [/users]\n"
    "step: Create a user | POST {{base_url}}/users | JSON | ssl DO_NOT_VERIFY | redirects NOT_SET max 0 | history DO_NOT_STORE\n"
    "json: {\n  \"name\": \"a\\u003cb\\u0026c\",\n  \"role\": \"admin\",\n  \"tags\": [\n    \"t\"\n  ]\n}\n"
    "validation: 201 body {\n  \"name\": \"a\\u003cb\\u0026c\",\n  \"role\": \"admin\",\n  \"tags\": [\n    \"t\"\n  ]\n}\n"
    "auth: BASIC_AUTH basic({{auth_username}}, {{auth_password}}, Basic, Authorization)\n"
    "--\n"
    "title: [PUT] /users/{id}\nref: [PUT] /users/{id}\npath: [Users] [/users/{id}]\n"
    "step: [PUT] /users/{id} | PUT {{base_url}}/users/{{id}} | FORMDATA | ssl DO_NOT_VERIFY | redirects NOT_SET max 0 | history DO_NOT_STORE\n"
    "form: avatar=\nform: nickname=nick\n"
    "validation: 200 body <none>\n"
    "auth: API_KEY apikey({{api_key}}, X-Token, HEADER)\n"
    "--\n"
    "error: failed to parse body: provided parameters list contains more than one `body` param.\n"
    "--\n"
    "error: failed to parse body: max recursion depth reached\n"
    "--\n"
    "error: failed to parse validations: failed to parse response schema: max recursion depth reached\n"
    "--\n"
    "title: [POST] /labels\nref: [POST] /labels\npath: [Users] [/labels]\n"
    "step: [POST] /labels | POST {{base_url}}/labels | JSON | ssl DO_NOT_VERIFY | redirects NOT_SET max 0 | history DO_NOT_STORE\n"
    "json: null\n"
    "validation: 200 body <none>\n"
    "auth: API_KEY apikey({{api_key}}, X-Token, HEADER)\n";

TEST(SwaggerFixture, UsersReadsTheSameFromYamlAndJson) {
  // Both files are held against the same text, so they must agree with each other as well as with
  // the expectation; a change to one fixture needs the same change in the other.
  for (const char* name : {"swagger2/users.yaml", "swagger2/users.json"}) {
    auto inputs = Read(reader_test::ReadFile(testing::FixturePath(name)));
    ASSERT_TRUE(inputs) << name << ": " << inputs.error().Text();
    EXPECT_EQ(DescribeAll(*inputs), kUsers) << name;
  }
}

// Every Swagger 2 description of the corpus reads, or fails with a message; none crashes or hangs.
TEST(SwaggerCorpus, EveryFileReadsOrFailsClearly) {
  reader_test::ReadEveryFile(testing::CorpusPath("swagger2"), [](const std::string& text) { return Read(text); });
}

}  // namespace
}  // namespace corvantis::common::swagger
