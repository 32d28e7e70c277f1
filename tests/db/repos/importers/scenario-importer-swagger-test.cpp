// The Swagger 2 parse entry of the scenario importer on the real wiring: record order and type,
// folders linked by the first path, the two logged failures, and which YAML texts the facade
// hands to this entry.
#include <gtest/gtest.h>

#include <string>

#include "db/repos/importers/api-description-records.hpp"
#include "db/repos/importers/import.hpp"
#include "db/repos/importers/scenario-importer.hpp"
#include "support/importer.hpp"
#include "types/authentication.hpp"
#include "support/paths.hpp"

namespace corvantis::db::repos {
namespace {

using api_description_test::DescribeRecords;
using api_description_test::ErrorEvents;
using api_description_test::ExpectInternalFailure;

// The YAML and JSON fixtures have to give the same text, so the expected records are written once
// for both.
TEST(ScenarioImporterSwagger, UsersGivesScenariosThenFoldersLinkedByPath) {
  // One line per record. An ERRORED scenario shows its error in place of a title and folder, and
  // it does not stop the operations after it: "/labels" is still imported. The folder named after
  // the description stands at the top, with one folder per path below it.
  const std::string kWant =
      "SCENARIO IMPORTED List users in /users\n"
      "SCENARIO IMPORTED Create a user in /users\n"
      "SCENARIO IMPORTED [PUT] /users/{id} in /users/{id}\n"
      "SCENARIO ERRORED failed to parse body: provided parameters list contains more than one `body` param.\n"
      "SCENARIO ERRORED failed to parse body: max recursion depth reached\n"
      "SCENARIO ERRORED failed to parse validations: failed to parse response schema: max recursion depth reached\n"
      "SCENARIO IMPORTED [POST] /labels in /labels\n"
      "FOLDER IMPORTED Users at the top\n"
      "FOLDER IMPORTED /users under Users\n"
      "FOLDER IMPORTED /users/{id} under Users\n"
      "FOLDER IMPORTED /labels under Users\n";
  for (const char* name : {"swagger2/users.yaml", "swagger2/users.json"}) {
    // A new graph for each file keeps the log check below from seeing events of the previous one.
    auto graph = testing::NewTestGraph();
    auto result = graph.components.ScenarioImporter->ParseSwagger(testing::ReadFileBytes(testing::FixturePath(name)));
    ASSERT_TRUE(result) << name << ": " << result.error().Text();
    EXPECT_EQ((*result)->Type.String(), "SWAGGER") << name;
    EXPECT_EQ(DescribeRecords(**result), kWant) << name;
    // Operations that fail are reported in their records only; the parse itself succeeds and logs
    // no error.
    EXPECT_EQ(ErrorEvents(*graph.logs), "") << name;
  }
}

// The caller gets just the general internal error, so the logged text is where the cause can be
// told apart. The first two cases fail while the document is created, the third while its content
// is read.
TEST(ScenarioImporterSwagger, FailuresLogWhereTheyHappenAndGiveTheInternalError) {
  struct Case {
    std::string_view why;
    std::string description;
    std::string logged;
  };
  // In the third case both "info" and "paths" have the wrong type, but only "info" is reported,
  // because reading ends at the first error.
  const Case kCases[] = {
      {"empty text", "", "unable to create openapi document: the document is empty\n"},
      {"neither key at the top", "info: {}\n",
       "unable to create openapi document: the top level holds neither \"openapi\" nor \"swagger\"\n"},
      {"the first model error, unchanged", R"({"swagger": "2.0", "info": 1, "paths": 2})",
       "unable to parse the swagger file: #/info: expected a mapping, found a number\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    // Each case expects the complete error log, so the cases cannot share a graph.
    auto graph = testing::NewTestGraph();
    ExpectInternalFailure(graph.components.ScenarioImporter->ParseSwagger(c.description), *graph.logs, c.logged);
  }
}

// The second case shows how loose the recognition is: "swagger" and "2.0" are only values there,
// under the keys "kind" and "version". The facade still picks this entry, which then fails because
// neither expected key is at the top level.
TEST(ScenarioImporterSwagger, TheFacadeTakesYamlWithSwaggerAnd20AsSwagger) {
  struct Case {
    std::string_view why;
    std::string name;
    std::string text;
    std::string want;  // the records, or "fails: <error>" and the logged events
  };
  const Case kCases[] = {
      {"a Swagger 2 YAML description", "api.yaml",
       "swagger: '2.0'\ninfo:\n  title: T\npaths:\n  /a:\n    get:\n      summary: one\n",
       "SCENARIO IMPORTED one in /a\nFOLDER IMPORTED T at the top\nFOLDER IMPORTED /a under T\n"},
      {"a JSON text that no reader knows but that quotes both words", "other.json",
       R"({"kind": "swagger", "version": "2.0"})",
       "fails: INTERNAL_SERVER_ERROR: an internal error occured\n"
       "unable to create openapi document: the top level holds neither \"openapi\" nor \"swagger\"\n"},
  };
  for (const auto& c : kCases) {
    auto graph = testing::NewTestGraph();
    auto result = graph.components.Facade->Parse(c.name, c.text);
    // Success and failure are both turned into one string, so a case that ends the wrong way shows
    // its records or its error in the mismatch.
    std::string got;
    if (result) {
      EXPECT_EQ((*result)->Type.String(), "SWAGGER") << c.why;
      got = DescribeRecords(**result);
    } else {
      got = "fails: " + result.error().Text() + "\n" + ErrorEvents(*graph.logs);
    }
    EXPECT_EQ(got, c.want) << c.why;
  }
}

// An OpenAPI 3 YAML description whose text holds "swagger" and "2.0" is read by the Swagger 2
// reader: its operations, titles, URLs and parameter names come through, but what only OpenAPI 3
// writes (parameter schemas, request bodies, response content, security schemes) is not seen.
TEST(ScenarioImporterSwagger, AnOpenApi3YamlThatMentionsSwagger20IsReadAsSwagger) {
  // The words that lead to the Swagger 2 reader stand only in the description, "converted from
  // swagger 2.0"; the version key itself says 3.0.0.
  const std::string kYaml =
      "openapi: 3.0.0\ninfo:\n  title: T\n  description: converted from swagger 2.0\n"
      "components:\n  securitySchemes:\n    key: {type: apiKey, in: header, name: X-Key}\nsecurity:\n  - key: []\n"
      "paths:\n  /a:\n    post:\n      summary: one\n      parameters:\n"
      "        - {name: limit, in: query, schema: {type: integer, default: 20}}\n"
      "      requestBody:\n        content:\n          application/json:\n            schema: {type: string}\n"
      "      responses:\n        '200':\n          content:\n            application/json:\n"
      "              schema: {type: string}\n";
  auto graph = testing::NewTestGraph();
  auto result = graph.components.Facade->Parse("api.yaml", kYaml);
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ((*result)->Type.String(), "SWAGGER");
  EXPECT_EQ(DescribeRecords(**result), "SCENARIO IMPORTED one in /a\nFOLDER IMPORTED T at the top\nFOLDER IMPORTED /a under T\n");
  const auto& step = (*result)->Records->front()->Scenario->Steps->front();
  // The text declares no server or host, and the URL starts with the base_url placeholder.
  EXPECT_EQ(step->URL, "{{base_url}}/a");
  EXPECT_EQ(step->Type.String(), "NONE");  // no operation-level consumes
  ASSERT_EQ(step->Params->size(), 1u);
  // The parameter "limit" is kept, but its default of 20 does not become the value.
  EXPECT_EQ(step->Params->front()->Value, "");  // the default sits in the schema, unread
  EXPECT_EQ(step->Validations->front()->ResponseBody.value_or("<none>"), "<none>");
  EXPECT_EQ(step->Authentication->Type.String(), "NOT_SET");  // no securityDefinitions
  // The OpenAPI 3 parts are passed over silently: the import counts as a success and no error is
  // logged.
  EXPECT_EQ(ErrorEvents(*graph.logs), "");
}

}  // namespace
}  // namespace corvantis::db::repos
