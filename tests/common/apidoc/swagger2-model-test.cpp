/*
 * Feeds small Swagger 2 texts, JSON in the first test and YAML in the others, through LoadDocument
 * and BuildV2Model, then checks the typed model and the error list that come back. Between them
 * the tests cover a filled-in description, absent parts, and parts of the wrong type or with
 * dangling references. Model errors are data in the build result, so a test can inspect them next
 * to the model, while a text that does not load fails the test inside the helper.
 */
#include "common/apidoc/swagger2-model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/apidoc/model-test-helpers.hpp"

namespace corvantis::common::apidoc {
namespace {

// A failed load is recorded as a test failure and yields an empty build, because the document may
// not be dereferenced then. EXPECT does not end the calling test.
V2Build Build(const std::string& text) {
  auto document = LoadDocument(text);
  EXPECT_TRUE(document) << document.error().Text();
  if (!document) return {};
  return BuildV2Model(*document);
}

using model_test::Names;
using model_test::Texts;

TEST(BuildV2Model, ReadsTheTableParts) {
  V2Build build = Build(R"({
    "swagger": "2.0",
    "info": {"title": "Nodes"},
    "consumes": ["application/xml"],
    "securityDefinitions": {"key": {"type": "apiKey", "in": "header", "name": "X-Key"}, "basic": {"type": "basic"}},
    "security": [],
    "paths": {
      "/nodes": {
        "trace": {"summary": "not a Swagger 2 method"},
        "post": {
          "summary": "Add",
          "consumes": ["multipart/form-data", "application/json"],
          "security": [{"basic": []}],
          "parameters": [
            {"$ref": "#/parameters/Kind"},
            {"name": "body", "in": "body", "schema": {"$ref": "#/definitions/Node"}},
            {"name": "file", "in": "formData", "type": "file"}
          ],
          "responses": {
            "200": {"$ref": "#/responses/Made"},
            "default": {"description": "no schema"}
          }
        },
        "options": null
      }
    },
    "parameters": {"Kind": {"name": "kind", "in": "query", "enum": ["a", "b"], "default": "c"}},
    "responses": {"Made": {"description": "ok", "schema": {"$ref": "#/definitions/Node"}}},
    "definitions": {
      "Node": {"type": "object", "properties": {"child": {"$ref": "#/definitions/Node"}}}
    }
  })");
  EXPECT_EQ(Texts(build.Errors), std::vector<std::string>{});
  const V2Model& model = build.Model;
  EXPECT_EQ(model.Swagger, "2.0");
  EXPECT_EQ(model.Info.Title, "Nodes");
  EXPECT_TRUE(model.Security.empty());
  // The expected order is that of the text: "key" stands before "basic", which sorting would
  // reverse.
  EXPECT_EQ(Names(model.SecurityDefinitions), (std::vector<std::string>{"key", "basic"}));
  EXPECT_EQ(FindByName(model.SecurityDefinitions, "key")->Name, "X-Key");
  EXPECT_EQ(FindByName(model.SecurityDefinitions, "key")->In, "header");

  const V2PathItem& nodes = model.Paths[0].second;
  // "trace" is dropped without an error, as the empty error list above shows.
  EXPECT_EQ(Names(nodes.Operations), (std::vector<std::string>{"post", "options"}));
  // A null operation keeps its entry, but the entry holds no value.
  EXPECT_FALSE(FindByName(nodes.Operations, "options")->has_value());
  // The first star follows the lookup's result, the second opens the optional operation.
  const V2Operation& post = **FindByName(nodes.Operations, "post");
  EXPECT_EQ(post.Summary, "Add");
  // The operation's own list stands alone: the top-level "application/xml" is not merged in.
  EXPECT_EQ(post.Consumes, (std::vector<std::string>{"multipart/form-data", "application/json"}));
  ASSERT_TRUE(post.Security);
  EXPECT_EQ(Names((*post.Security)[0]), std::vector<std::string>{"basic"});

  ASSERT_EQ(post.Parameters.size(), 3u);
  const V2Parameter& kind = post.Parameters[0];
  // The reference is followed: the name is "kind" from the shared parameter's body, not its key
  // "Kind".
  EXPECT_EQ(kind.Name, "kind");
  EXPECT_EQ(kind.In, "query");
  // "c" is not among the enum's values, yet it is kept and no error is reported.
  EXPECT_EQ(kind.Default, Value("c"));
  EXPECT_EQ(kind.Enum, (std::vector<Value>{"a", "b"}));
  EXPECT_TRUE(kind.Schema.IsNone());
  const V2Parameter& body = post.Parameters[1];
  EXPECT_EQ(body.In, "body");
  // Unlike parameter and response references, a schema's reference stays unexpanded until Build is
  // called, which lets Node contain itself.
  EXPECT_EQ(body.Schema.Ref(), "#/definitions/Node");
  EXPECT_FALSE(body.Default);
  EXPECT_EQ(post.Parameters[2].In, "formData");

  // A self-referencing definition is accepted and builds one level per call.
  auto node = body.Schema.Build();
  ASSERT_TRUE(node) << node.error().Text();
  auto child = FindByName((*node)->Properties, "child")->Build();
  ASSERT_TRUE(child);
  // The child reports the definition's own pointer, not the place under "properties" that refers
  // to it.
  EXPECT_EQ((*child)->Pointer, "#/definitions/Node");

  ASSERT_TRUE(post.Responses);
  // "default" is held apart from the numbered codes.
  EXPECT_EQ(Names(post.Responses->Codes), std::vector<std::string>{"200"});
  EXPECT_EQ(post.Responses->Codes[0].second.Schema.Ref(), "#/definitions/Node");
  ASSERT_TRUE(post.Responses->Default);
  EXPECT_TRUE(post.Responses->Default->Schema.IsNone());
}

TEST(BuildV2Model, AbsentPartsReadAsEmpty) {
  V2Build build = Build("swagger: '2.0'\n");
  EXPECT_TRUE(build.Errors.empty());
  EXPECT_EQ(build.Model.Info.Title, "");
  EXPECT_TRUE(build.Model.Paths.empty());
  EXPECT_TRUE(build.Model.SecurityDefinitions.empty());

  build = Build("swagger: '2.0'\npaths:\n  /a:\n    get: {}\n");
  ASSERT_EQ(build.Model.Paths.size(), 1u);
  const V2Operation& get = **FindByName(build.Model.Paths[0].second.Operations, "get");
  // Absent must differ from empty here: in Swagger 2 an operation without "security" takes the
  // top-level requirements, while an empty list removes them.
  EXPECT_FALSE(get.Security);
  EXPECT_FALSE(get.Responses);
  EXPECT_TRUE(get.Consumes.empty());
}

TEST(BuildV2Model, ReportsEveryModelError) {
  V2Build build = Build(R"(
swagger: "2.0"
paths:
  /a:
    get:
      consumes: application/json
      parameters:
        - $ref: '#/parameters/Missing'
        - {name: n, in: query, enum: 5}
      responses:
        200: {$ref: '#/responses/Missing'}
    put:
      parameters: {}
securityDefinitions: []
)");
  // The whole list is compared, so order and count matter. One bad part does not stop the rest:
  // parameter 1 is still checked after parameter 0 fails to resolve. Pointers escape a slash
  // inside a key as "~1", so the path "/a" shows as "~1a".
  EXPECT_EQ(Texts(build.Errors),
            (std::vector<std::string>{
                "#/paths/~1a/get/consumes: expected a list, found a text",
                "#/paths/~1a/get/parameters/0: reference \"#/parameters/Missing\" does not resolve",
                "#/paths/~1a/get/parameters/1/enum: expected a list, found a number",
                "#/paths/~1a/get/responses/200: reference \"#/responses/Missing\" does not resolve",
                "#/paths/~1a/put/parameters: expected a list, found a mapping",
                "#/securityDefinitions: expected a mapping, found a list",
            }));
}

}  // namespace
}  // namespace corvantis::common::apidoc
