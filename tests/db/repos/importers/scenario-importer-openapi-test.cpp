// The OpenAPI 3 parse entry of the scenario importer on the real wiring: record order and type,
// folders built from the operations' paths and linked by the first path, and what a description
// that cannot be read logs and returns.
#include <gtest/gtest.h>

#include <string>

#include "db/repos/importers/api-description-records.hpp"
#include "db/repos/importers/import.hpp"
#include "db/repos/importers/scenario-importer.hpp"
#include "support/importer.hpp"
#include "support/paths.hpp"

namespace corvantis::db::repos {
namespace {

using api_description_test::DescribeRecords;
using api_description_test::ErrorEvents;
using api_description_test::ExpectInternalFailure;

TEST(ScenarioImporterOpenApi, PetstoreGivesScenariosThenFoldersLinkedByPath) {
  // An operation without a summary is titled by its method and path, as in the first line. The
  // trace operation keeps its place among the scenarios but has no folder. Folders follow first
  // appearance and not the alphabet: /pets/{petId} precedes /pets because its operations are read
  // first.
  const std::string kWant =
      "SCENARIO IMPORTED [GET] /pets/{petId} in /pets/{petId}\n"
      "SCENARIO IMPORTED Replace tags in /pets/{petId}\n"
      "SCENARIO ERRORED provided method 'trace' is not valid\n"
      "SCENARIO IMPORTED Create a pet in /pets\n"
      "FOLDER IMPORTED Petstore at the top\n"
      "FOLDER IMPORTED /pets/{petId} under Petstore\n"
      "FOLDER IMPORTED /pets under Petstore\n";
  // Both encodings are held to the same text, so a difference between the YAML and the JSON
  // reading shows up here. A graph for each file keeps their logs apart.
  for (const char* name : {"openapi3/petstore.yaml", "openapi3/petstore.json"}) {
    auto graph = testing::NewTestGraph();
    auto result = graph.components.ScenarioImporter->ParseOpenAPISpec(
        testing::ReadFileBytes(testing::FixturePath(name)));
    ASSERT_TRUE(result) << name << ": " << result.error().Text();
    EXPECT_EQ((*result)->Type.String(), "OPEN_API") << name;
    EXPECT_EQ(DescribeRecords(**result), kWant) << name;
    // The invalid method is reported in its record only and does not count as a failure of the
    // description, so no error is logged.
    EXPECT_EQ(ErrorEvents(*graph.logs), "") << name;
  }
}

TEST(ScenarioImporterOpenApi, FoldersFollowTheTitleAndSharePathsBySlug) {
  struct Case {
    std::string_view why;
    std::string description;
    std::string want;
  };
  // In the first case three operations on two paths give two folders, as get and put share
  // /b/{id}. In the second, the post on /users keeps its own spelling in the title but lies in
  // /Users, the folder made first. In the third, even the title's folder T is missing, because
  // folders are created only for operations that were imported.
  const Case kCases[] = {
      {"without a title every path is a top folder",
       R"({"openapi": "3.0.0", "info": {"version": "1"}, "paths": {"/a": {"get": {}}, "/b/{id}": {"get": {}, "put": {}}}})",
       "SCENARIO IMPORTED [GET] /a in /a\n"
       "SCENARIO IMPORTED [GET] /b/{id} in /b/{id}\n"
       "SCENARIO IMPORTED [PUT] /b/{id} in /b/{id}\n"
       "FOLDER IMPORTED /a at the top\n"
       "FOLDER IMPORTED /b/{id} at the top\n"},
      {"paths whose slugs are equal share the folder first met",
       R"({"openapi": "3.0.0", "info": {"title": "T"}, "paths": {"/Users": {"get": {}}, "/users": {"post": {}}}})",
       "SCENARIO IMPORTED [GET] /Users in /Users\n"
       "SCENARIO IMPORTED [POST] /users in /Users\n"
       "FOLDER IMPORTED T at the top\n"
       "FOLDER IMPORTED /Users under T\n"},
      {"an errored operation adds no folder",
       R"({"openapi": "3.0.0", "info": {"title": "T"}, "paths": {"/echo": {"trace": {}}}})",
       "SCENARIO ERRORED provided method 'trace' is not valid\n"},
      {"no paths: no records", R"({"openapi": "3.0.0", "info": {"title": "T"}})", ""},
  };
  for (const auto& c : kCases) {
    auto graph = testing::NewTestGraph();
    auto result = graph.components.ScenarioImporter->ParseOpenAPISpec(c.description);
    ASSERT_TRUE(result) << c.why << ": " << result.error().Text();
    EXPECT_EQ((*result)->Type.String(), "OPEN_API") << c.why;
    EXPECT_EQ(DescribeRecords(**result), c.want) << c.why;
    ASSERT_TRUE((*result)->Records) << c.why;  // an empty list, not null
  }
}

TEST(ScenarioImporterOpenApi, UnreadableDescriptionsLogTheCauseAndGiveTheInternalError) {
  struct Case {
    std::string_view why;
    std::string description;
    std::string logged;
  };
  const Case kCases[] = {
      {"empty text", "", "unable to parse the OpenAPISpec file: the document is empty\n"},
      {"broken YAML", "openapi: 3.0.0\npaths: [\n",
       "unable to parse the OpenAPISpec file: invalid yaml at line 3, column 1: flow sequence without a closing bracket\n"},
      {"model errors, each on its line",
       R"({"openapi": "3.0.0", "info": [], "paths": {"/a": {"get": {"parameters": [{"$ref": "#/nope"}]}}}})",
       "unable to parse the OpenAPISpec file: Multiple errors occurred:\n#/info: expected a mapping, found a list\n"
       "#/paths/~1a/get/parameters/0: reference \"#/nope\" does not resolve\n"},
  };
  for (const auto& c : kCases) {
    // The expectations sit inside a shared helper, so without this trace a failure would not tell
    // which case it belongs to.
    SCOPED_TRACE(c.why);
    auto graph = testing::NewTestGraph();
    // The new graph's log holds this parse alone, which lets the helper compare the complete
    // logged text.
    ExpectInternalFailure(graph.components.ScenarioImporter->ParseOpenAPISpec(c.description), *graph.logs, c.logged);
  }
}

// A YAML file reaches this entry when its text holds "openapi" and not both "swagger" and "2.0".
TEST(ScenarioImporterOpenApi, TheFacadeHandsYamlOverByItsText) {
  const std::string kYaml = "openapi: 3.0.0\ninfo:\n  title: T\npaths:\n  /a:\n    get:\n      summary: one\n";
  auto graph = testing::NewTestGraph();
  auto result = graph.components.Facade->Parse("api.yml", kYaml);
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ((*result)->Type.String(), "OPEN_API");
  // The summary "one" replaces the method and path as the scenario's title, while the folder is
  // still named after the path.
  EXPECT_EQ(DescribeRecords(**result), "SCENARIO IMPORTED one in /a\nFOLDER IMPORTED T at the top\nFOLDER IMPORTED /a under T\n");

  // The null value shows that the presence of the key decides, not what it holds. The empty paths
  // then convert without an error.
  auto json = graph.components.Facade->Parse("api.json", R"({"openapi": null, "swagger": "2.0", "paths": {}})");
  ASSERT_TRUE(json) << json.error().Text();
  EXPECT_EQ((*json)->Type.String(), "OPEN_API");  // the "openapi" key is tested before the Swagger one
}

}  // namespace
}  // namespace corvantis::db::repos
