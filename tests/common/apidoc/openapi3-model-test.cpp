/*
 * Runs small OpenAPI 3 documents through the model builder and compares both halves of its result:
 * the model, and the texts of the errors met on the way. Most documents are YAML or JSON texts
 * that Build loads first; the two large ones are made as value trees and handed straight to
 * BuildV3Model. Errors do not end a build, so the tests check that a faulty part is reported at
 * its place and that its neighbours are still read. References, document order and the difference
 * between an absent and an empty part are checked throughout.
 */
#include "common/apidoc/openapi3-model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/apidoc/model-test-helpers.hpp"
#include "common/bound.hpp"

namespace corvantis::common::apidoc {
namespace {

// A text that does not load is a non-fatal failure here, since gtest's ASSERT macros cannot be
// used in a function that returns a value. The test then goes on with an empty V3Build, so callers
// assert sizes before they index into lists that may be empty.
V3Build Build(const std::string& text) {
  auto document = LoadDocument(text);
  EXPECT_TRUE(document) << document.error().Text();
  if (!document) return {};
  return BuildV3Model(*document);
}

using model_test::Names;
using model_test::Texts;

// Each oddity below has a check in the test that follows: extension keys, a parameter list on the
// path item, a null list entry, `default` between two status codes, a method without a value, and
// a scheme that refers to one written after it.
const char* const kPetstore = R"(
openapi: 3.0.3
info: {title: Pets, version: "1"}
x-top: skipped
security: [{key: []}]
paths:
  /zebras:
    x-path-extension: 1
    parameters: [{name: ignored, in: query}]
    post:
      summary: Add
      security: []
      parameters:
        - $ref: '#/components/parameters/Limit'
        - {name: X-Trace, in: header, schema: {type: string, default: abc}}
        - null
      requestBody:
        $ref: '#/components/requestBodies/Pet'
      responses:
        "201":
          description: made
          content:
            application/json: {schema: {$ref: '#/components/schemas/Pet'}}
        default: {$ref: '#/components/responses/Error'}
        "400": {description: bad}
    get:
      operationId: list
      security: [{oauth: [read, write], key: []}]
      responses: {}
    trace: {summary: Trace}
    head:
  /apes:
    delete: {}
components:
  parameters:
    Limit: {name: limit, in: query, schema: {type: integer, enum: [10, 20]}}
  requestBodies:
    Pet:
      content:
        text/plain: {}
        application/json: {schema: {$ref: '#/components/schemas/Pet'}, example: {skipped: 1}}
  responses:
    Error:
      content:
        application/json: {schema: {type: object}}
  schemas:
    Pet: {type: object}
  securitySchemes:
    key: {type: apiKey, in: query, name: access, scheme: skipped}
    basic: {$ref: '#/components/securitySchemes/http'}
    http: {type: http, scheme: basic}
)";

TEST(BuildV3Model, ReadsTheTableParts) {
  V3Build build = Build(kPetstore);
  // Comparing the texts rather than the list's size makes a failure print the unexpected errors
  // themselves.
  EXPECT_EQ(Texts(build.Errors), std::vector<std::string>{});
  const V3Model& model = build.Model;
  EXPECT_EQ(model.OpenAPI, "3.0.3");
  EXPECT_EQ(model.Info.Title, "Pets");
  ASSERT_EQ(model.Security.size(), 1u);
  EXPECT_EQ(Names(model.Security[0]), std::vector<std::string>{"key"});

  // Paths and methods keep document order; only method keys are operations.
  EXPECT_EQ(Names(model.Paths), (std::vector<std::string>{"/zebras", "/apes"}));
  const V3PathItem& zebras = model.Paths[0].second;
  EXPECT_EQ(Names(zebras.Operations), (std::vector<std::string>{"post", "get", "trace", "head"}));
  // FindByName gives a pointer to the entry's value, and that value is itself optional. The name
  // `head` is therefore found, while the operation behind it is missing.
  EXPECT_FALSE(FindByName(zebras.Operations, "head")->has_value());  // null: a missing operation
  EXPECT_EQ((*FindByName(zebras.Operations, "trace"))->Summary, "Trace");

  // The first star follows FindByName's pointer, the second opens the optional operation; both
  // must hold something.
  const V3Operation& post = **FindByName(zebras.Operations, "post");
  EXPECT_EQ(post.Summary, "Add");
  ASSERT_TRUE(post.Security);
  EXPECT_TRUE(post.Security->empty());  // `security: []` is not the same as none
  // Three entries are written and two remain. The path item's own `ignored` parameter is not
  // merged into the operation's list, or there would be three.
  ASSERT_EQ(post.Parameters.size(), 2u);  // the null entry is dropped
  EXPECT_EQ(post.Parameters[0].Name, "limit");
  EXPECT_EQ(post.Parameters[0].In, "query");
  // This parameter is itself reached through a reference into the components, and its schema still
  // resolves from there. The enum values stay numbers, 10 and 20, not texts.
  auto limit = post.Parameters[0].Schema.Resolve();
  ASSERT_TRUE(limit);
  EXPECT_EQ(limit->Enum, (std::vector<Value>{10, 20}));
  EXPECT_EQ(post.Parameters[1].Name, "X-Trace");
  EXPECT_EQ(post.Parameters[1].Schema.Resolve()->Default, Value("abc"));

  ASSERT_TRUE(post.RequestBody);
  EXPECT_EQ(Names(post.RequestBody->Content), (std::vector<std::string>{"text/plain", "application/json"}));
  // A media type written as `{}` keeps its name in the content but has no schema, which differs
  // from a schema that is there and fails to resolve.
  EXPECT_TRUE(FindByName(post.RequestBody->Content, "text/plain")->Schema.IsNone());
  EXPECT_EQ(FindByName(post.RequestBody->Content, "application/json")->Schema.Ref(), "#/components/schemas/Pet");

  ASSERT_TRUE(post.Responses);
  // `default` stands between "201" and "400" in the text; taking it out leaves the order of the
  // codes as written.
  EXPECT_EQ(Names(post.Responses->Codes), (std::vector<std::string>{"201", "400"}));  // default apart
  EXPECT_TRUE(FindByName(post.Responses->Codes, "400")->Content.empty());
  ASSERT_TRUE(post.Responses->Default);
  auto error_schema = FindByName(post.Responses->Default->Content, "application/json")->Schema.Resolve();
  ASSERT_TRUE(error_schema);
  EXPECT_EQ(error_schema->Type, std::vector<std::string>{"object"});

  const V3Operation& get = **FindByName(zebras.Operations, "get");
  EXPECT_EQ(get.Summary, "");
  ASSERT_TRUE(get.Security);
  // One list entry naming two schemes is one requirement that asks for both, so the size is 1 and
  // the two names lie in the same map.
  ASSERT_EQ(get.Security->size(), 1u);
  EXPECT_EQ(Names((*get.Security)[0]), (std::vector<std::string>{"oauth", "key"}));
  EXPECT_EQ(*FindByName((*get.Security)[0], "oauth"), (std::vector<std::string>{"read", "write"}));
  EXPECT_FALSE(get.RequestBody);
  // `responses: {}` is present and empty, unlike the absent responses of `delete` below.
  ASSERT_TRUE(get.Responses);
  EXPECT_TRUE(get.Responses->Codes.empty());

  const V3Operation& remove = **FindByName(model.Paths[1].second.Operations, "delete");
  // The document's own requirement is not copied down: model.Security holds one entry while this
  // operation states none. Whoever reads the model has to apply the document's default.
  EXPECT_FALSE(remove.Security);  // absent: none stated
  EXPECT_FALSE(remove.Responses);
  EXPECT_TRUE(remove.Parameters.empty());

  const auto& schemes = model.Components.SecuritySchemes;
  // `basic` keeps its own name and position although its content comes from `http`, which is
  // written after it, so references forward in the document must resolve too.
  EXPECT_EQ(Names(schemes), (std::vector<std::string>{"key", "basic", "http"}));
  const SecurityScheme& key = *FindByName(schemes, "key");
  EXPECT_EQ(key.Type, "apiKey");
  EXPECT_EQ(key.In, "query");
  EXPECT_EQ(key.Name, "access");
  EXPECT_EQ(FindByName(schemes, "basic")->Type, "http");  // through its reference
}

// Two ways of leaving a part out are covered: the key is missing, or it is there with a null or an
// empty mapping. Neither counts as an error, unlike a value of the wrong kind such as `paths: 5`.
TEST(BuildV3Model, AbsentPartsReadAsEmpty) {
  V3Build build = Build("openapi: 3.0.0\n");
  EXPECT_TRUE(build.Errors.empty());
  EXPECT_EQ(build.Model.Info.Title, "");
  EXPECT_TRUE(build.Model.Paths.empty());
  EXPECT_TRUE(build.Model.Components.SecuritySchemes.empty());
  EXPECT_TRUE(build.Model.Security.empty());

  build = Build("openapi: 3.0.0\ninfo: {}\npaths:\ncomponents: {}\n");
  EXPECT_TRUE(build.Errors.empty());
  EXPECT_TRUE(build.Model.Paths.empty());
}

TEST(BuildV3Model, ReportsEveryModelError) {
  V3Build build = Build(R"(
openapi: 3.0.0
info: {title: {nested: 1}}
security: {}
paths:
  /a:
    get:
      summary: [1]
      parameters: {}
      requestBody: {$ref: '#/components/requestBodies/Missing'}
      responses:
        "200": {$ref: '#/components/responses/Loop'}
        "201": {content: []}
    put:
      parameters:
        - $ref: '#/components/parameters/Missing'
        - $ref: 'common.yaml#/parameters/Id'
        - 7
      security: [[]]
    post: text
  /b: 5
components:
  responses:
    Loop: {$ref: '#/components/responses/Loop2'}
    Loop2: {$ref: '#/components/responses/Loop'}
  securitySchemes:
    key: 5
)");
  // The order is the reader's, not the text's: the document's `security` is written before `paths`
  // but reported last, and put's `security` comes before its `parameters`. Each pointer names the
  // place of use, so the loop between Loop and Loop2 is reported at the response that refers to
  // it. In a pointer the path "/a" is spelled "~1a", because "/" separates the steps.
  EXPECT_EQ(Texts(build.Errors),
            (std::vector<std::string>{
                "#/info/title: expected a text, found a mapping",
                "#/paths/~1a/get/summary: expected a text, found a list",
                "#/paths/~1a/get/parameters: expected a list, found a mapping",
                "#/paths/~1a/get/requestBody: reference \"#/components/requestBodies/Missing\" does not resolve",
                "#/paths/~1a/get/responses/200: reference \"#/components/responses/Loop\" is circular",
                "#/paths/~1a/get/responses/201/content: expected a mapping, found a list",
                "#/paths/~1a/put/security/0: expected a mapping, found a list",
                "#/paths/~1a/put/parameters/0: reference \"#/components/parameters/Missing\" does not resolve",
                "#/paths/~1a/put/parameters/1: reference \"common.yaml#/parameters/Id\" does not resolve",
                "#/paths/~1a/put/parameters/2: expected a mapping, found a number",
                "#/paths/~1a/post: expected a mapping, found a text",
                "#/paths/~1b: expected a mapping, found a number",
                "#/components/securitySchemes/key: expected a mapping, found a number",
                "#/security: expected a list, found a mapping",
            }));
  // The model is still given, without the faulty parts.
  ASSERT_EQ(build.Model.Paths.size(), 2u);
  // `post: text` is dropped together with its name, whereas a null method, as `head` above, keeps
  // its name without a value. `get` and `put` stay despite the errors inside them.
  EXPECT_EQ(Names(build.Model.Paths[0].second.Operations), (std::vector<std::string>{"get", "put"}));
  // The path "/b" keeps its entry even though its value is a number; only its operations are
  // missing.
  EXPECT_TRUE(build.Model.Paths[1].second.Operations.empty());

  build = Build("openapi: 3.0.0\npaths: 5\n");
  EXPECT_EQ(Texts(build.Errors), std::vector<std::string>{"#/paths: expected a mapping, found a number"});
  EXPECT_TRUE(build.Model.Paths.empty());
}

TEST(BuildV3Model, PathItemsReadThroughReferencesReportTheirErrorsOnce) {
  // Four paths share two path items: "/b" reads that of "/a", and "/d" reaches "#/x-items/c" by
  // way of "/c". Each item has one faulty method, so reporting at every reading would give four
  // errors instead of two.
  V3Build build = Build(R"(
openapi: 3.0.0
paths:
  /a: {get: text, put: {}}
  /b: {$ref: '#/paths/~1a'}
  /c: {$ref: '#/x-items/c'}
  /d: {$ref: '#/paths/~1c'}
x-items:
  c: {post: 5, head: {}}
)");
  // "/a" reports its error where it is written; "#/x-items/c" is no path, so it reports its error
  // where the first path that refers to it reads it.
  EXPECT_EQ(Texts(build.Errors), (std::vector<std::string>{"#/paths/~1a/get: expected a mapping, found a text",
                                                           "#/x-items/c/post: expected a mapping, found a number"}));
  ASSERT_EQ(Names(build.Model.Paths), (std::vector<std::string>{"/a", "/b", "/c", "/d"}));
  for (const auto& [path, item] : build.Model.Paths) {
    // The faulty method is left out for the paths that refer to an item as well, so "/a" and "/b"
    // have just `put`, "/c" and "/d" just `head`.
    EXPECT_EQ(Names(item.Operations), std::vector<std::string>{path == "/a" || path == "/b" ? "put" : "head"}) << path;
  }
}

TEST(BuildV3Model, PathItemsReadThroughReferencesAreBounded) {
  // One path item of 200,003 nodes, read through a reference by eleven paths: past the 2,000,000
  // nodes a document's references may read in all at the tenth, "/9".
  Value doc = {{"openapi", "3.0.0"}};
  // The 200,003 nodes are the 200,000 nulls, their list, the `get` mapping and the path item.
  // Nulls are dropped from a parameter list but count as nodes: nine readings come to 1,800,027,
  // the tenth to 2,000,030.
  doc["paths"]["/big"]["get"]["parameters"] = Value(std::vector<Value>(200000, nullptr));
  for (int idx = 0; idx < 11; ++idx) doc["paths"]["/" + std::to_string(idx)] = {{"$ref", "#/paths/~1big"}};
  V3Build build = BuildV3Model(std::make_shared<const Document>(std::move(doc)));
  EXPECT_EQ(Texts(build.Errors),
            std::vector<std::string>{"#/paths/~19: the path items read through references hold more than 2000000 nodes"});
  ASSERT_EQ(build.Errors.size(), 1u);
  EXPECT_EQ(BoundOf(build.Errors.front()), "path items read through references of more than 2000000 nodes");
  ASSERT_EQ(build.Model.Paths.size(), 12u);  // "/big" first
  // "/big" is at index 0, so index 9 is "/8", the ninth and last reading within the bound. "/9"
  // and "/10" keep their names but get no operations, and "/10" adds no second error.
  EXPECT_EQ(build.Model.Paths[9].second.Operations.size(), 1u);
  EXPECT_EQ(build.Model.Paths[10].second.Operations.size(), 0u);
  EXPECT_EQ(build.Model.Paths[11].second.Operations.size(), 0u);

  // A chain of references through many paths ends there as well, without deep calls.
  Value chain = {{"openapi", "3.0.0"}};
  // Followed from every path to its end, the chain takes 3000 + 2999 + ... + 1 = 4,501,500 steps,
  // well past 2,000,000, although the document itself is small.
  const int kPaths = 3000;
  for (int idx = 0; idx < kPaths; ++idx) {
    chain["paths"]["/" + std::to_string(idx)] = {{"$ref", "#/paths/~1" + std::to_string(idx + 1)}};
  }
  // The last path is a real path item, so the chain neither dangles nor loops and the bound is the
  // one error left to report.
  chain["paths"]["/" + std::to_string(kPaths)]["get"] = Value::object();
  build = BuildV3Model(std::make_shared<const Document>(std::move(chain)));
  ASSERT_EQ(build.Errors.size(), 1u);
  // The path at which the bound is met is left open here; only the wording is fixed.
  EXPECT_NE(build.Errors.front().Text().find("hold more than 2000000 nodes"), std::string::npos);
}

TEST(BuildV3Model, TextFieldsTakeAScalarsText) {
  // Numbers and booleans become their text, 12.5 giving "12.5" and true giving "true", and null
  // gives the empty text. Mappings and lists are refused instead, as the errors for `title` and
  // `summary` above show.
  V3Build build = Build(R"({"openapi": 3.1, "info": {"title": 12.5},
      "paths": {"/x": {"get": {"summary": true, "parameters": [{"name": 7, "in": null}]}}}})");
  EXPECT_TRUE(build.Errors.empty());
  EXPECT_EQ(build.Model.OpenAPI, "3.1");
  EXPECT_EQ(build.Model.Info.Title, "12.5");
  const V3Operation& get = **FindByName(build.Model.Paths[0].second.Operations, "get");
  EXPECT_EQ(get.Summary, "true");
  EXPECT_EQ(get.Parameters[0].Name, "7");
  EXPECT_EQ(get.Parameters[0].In, "");
}

}  // namespace
}  // namespace corvantis::common::apidoc
