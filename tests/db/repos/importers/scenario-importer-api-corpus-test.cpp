// The OpenAPI 3 and Swagger 2 descriptions of the shared corpus through the import facade, as the
// converter reads them: each file converts to the records pinned here, or fails with the text
// pinned here; none takes long.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "db/repos/importers/import.hpp"
#include "support/corpus.hpp"
#include "support/importer.hpp"
#include "support/paths.hpp"

namespace corvantis::db::repos {
namespace {

// Read fills an Outcome from a real conversion and the tables write one by hand, so both sides of
// a comparison have the same shape. The tables initialise it by position, which makes the field
// order part of every row: {"OPEN_API", 1, 2, 2} means 1 imported, 2 errored and 2 folders, 5
// records in all. A row that leaves out the last member gets the empty default, and Read never
// sets it.
struct Outcome {
  std::string type;  // the result's type, or "fails: <error text>"
  std::size_t imported = 0;
  std::size_t errored = 0;
  std::size_t folders = 0;
  const char* why = "";
};

std::ostream& operator<<(std::ostream& out, const Outcome& got) {
  return out << got.type << ", " << got.imported << " imported, " << got.errored << " errored, " << got.folders
             << " folders";
}

// What a new graph's facade makes of the file, counted; nothing for an empty file, which is
// checked here.
std::optional<Outcome> Read(const std::string& name, const std::filesystem::path& path) {
  auto graph = testing::NewTestGraph();
  const std::string bytes = testing::ReadFileBytes(path.string());
  // The clock starts once the graph is built and the bytes are in memory, so the limit below
  // applies to the parse alone.
  const auto start = std::chrono::steady_clock::now();
  auto result = graph.components.Facade->Parse(name, bytes);
  // An empty file holds no "openapi" and is never recognised, whatever its name.
  if (bytes.empty()) {
    // No Outcome leaves this branch, so Check cannot judge an empty file and both possible results
    // have to be tested here.
    if (result) {
      ADD_FAILURE() << name << ": an empty file was recognised";
    } else {
      EXPECT_EQ(result.error().Text(),
                "VALIDATION_INVALID_INPUT: unable to identify type of the provided file called '" + name + "'");
    }
    return std::nullopt;
  }
  // The time is taken before the records are counted, which keeps the counting loop out of it.
  const auto took = std::chrono::steady_clock::now() - start;
  Outcome got;
  if (!result) {
    // A failure goes into the type field and the counts stay at zero, which is why failing rows in
    // the tables read {kInternal, 0, 0, 0}. The prefix keeps an error text from being mistaken for
    // a result type.
    got.type = "fails: " + result.error().Text();
  } else {
    got.type = (*result)->Type.String();
    // A result without a record list counts as zero records, so a row of three zeros does not tell
    // an absent list from an empty one.
    for (const auto& record : (*result)->Records.value_or(std::vector<std::shared_ptr<types::ImportRecord>>{})) {
      // Folders are counted apart and must be IMPORTED, so the errored count of a row speaks of
      // the other records only.
      if (record->Type.String() == "FOLDER") {
        ++got.folders;
        EXPECT_EQ(record->Status.String(), "IMPORTED") << name;
      } else if (record->Status.String() == "IMPORTED") {
        ++got.imported;
      } else {
        // Any status other than IMPORTED lands here, and such a record has to say what went wrong.
        ++got.errored;
        EXPECT_FALSE(record->Error.empty()) << name;
      }
    }
  }
  // Generous for the sanitizer build on a shared machine; a release build takes a few seconds.
  EXPECT_LT(took, std::chrono::minutes(2)) << name;
  return got;
}

// The four expectations are not fatal, so one run shows every number that moved for a file. The
// reason is taken from the pinned row, as the measured side has none.
void Check(const std::string& name, const Outcome& got, const Outcome& w) {
  EXPECT_EQ(got.type, w.type) << name << " (" << w.why << ")";
  EXPECT_EQ(got.imported, w.imported) << name << " (" << w.why << ")";
  EXPECT_EQ(got.errored, w.errored) << name << " (" << w.why << ")";
  EXPECT_EQ(got.folders, w.folders) << name << " (" << w.why << ")";
}

void CheckDirectory(const std::string& directory, const std::map<std::string, Outcome>& want) {
  testing::CheckCorpusFolder(directory, want, Read, Check);
}

// This text is compared character by character, spelling included. It carries no cause, so a row
// with broken YAML and one with unresolved references pin the same value and differ only in their
// reason.
const char kInternal[] = "fails: INTERNAL_SERVER_ERROR: an internal error occured";

// A rejected operation costs one record and not the file: all-http-methods has 7 imported and 1
// errored, and is still OPEN_API. The two twilio rows must stay equal, since a difference would
// mean that the YAML and JSON readings of one description have drifted apart.
TEST(ScenarioImporterApiCorpus, OpenApi3) {
  CheckDirectory(
      "openapi3",
      {
          {"adyen.ManagementService-v3.yaml", {"OPEN_API", 134, 0, 81, "a large YAML description"}},
          {"openapi-to-postman.invalid_openapi.invalid-no-paths.yaml",
           {"OPEN_API", 0, 0, 0, "no paths: read as empty"}},
          {"openapi-to-postman.invalid_openapi.invalid-yaml-syntax.yaml",
           {kInternal, 0, 0, 0, "the YAML itself is broken"}},
          {"openapi-to-postman.realWorldExamples.1password.yaml",
           {"OPEN_API", 1, 2, 2, "allOf members with properties but no type give no object"}},
          {"openapi-to-postman.realWorldExamples.github.yaml", {"OPEN_API", 672, 0, 425, "the largest OpenAPI 3 file"}},
          {"openapi-to-postman.realWorldExamples.stripe.yaml", {"OPEN_API", 446, 0, 300, "deep, wide schemas"}},
          {"openapi-to-postman.valid_openapi.all-http-methods.yaml", {"OPEN_API", 7, 1, 2, "trace is not a valid method"}},
          {"openapi-to-postman.valid_openapi.nested_schemas.yaml",
           {"OPEN_API", 187, 8, 118, "allOf members with properties but no type give no object"}},
          {"openapi-to-postman.valid_openapi.recursiveRefComponents.yaml",
           {kInternal, 0, 0, 0, "a parameter and responses that refer only to themselves do not resolve"}},
          {"openapi-to-postman.valid_openapi.root_url_server_with_variables.json", {"OPEN_API", 1, 0, 2}},
          {"openapi-to-postman.valid_openapi.security-test-inheritance.yaml", {"OPEN_API", 2, 0, 3}},
          {"openapi-to-postman.valid_openapi.too-many-refs.json", {"OPEN_API", 2, 0, 3}},
          {"openapi-to-postman.valid_openapi.xmlRequestAndResponseBody.json", {"OPEN_API", 1, 0, 2}},
          {"twilio_api_v2010.json", {"OPEN_API", 197, 0, 117, "the same description as the YAML copy"}},
          {"twilio_api_v2010.yaml", {"OPEN_API", 197, 0, 117, "the same description as the JSON copy"}},
      });
}

// Each row here converts, even the one without paths. The instagram row shows a schema problem
// staying local: 25 records are imported beside the single errored one.
TEST(ScenarioImporterApiCorpus, Swagger2) {
  CheckDirectory("swagger2",
                 {
                     {"kubernetes.swagger.json", {"SWAGGER", 804, 0, 319, "the largest Swagger 2 file"}},
                     {"openapi-to-postman.invalid_swagger.invalid_no_paths.json",
                      {"SWAGGER", 0, 0, 0, "no paths: read as empty"}},
                     {"openapi-to-postman.valid_swagger.json.rangeMediaType.json", {"SWAGGER", 1, 0, 2}},
                     {"openapi-to-postman.valid_swagger.json.swagger_xyz.json", {"SWAGGER", 39, 0, 20}},
                     {"openapi-to-postman.valid_swagger.json.uber.json", {"SWAGGER", 5, 0, 6}},
                     {"openapi-to-postman.valid_swagger.yaml.instagram.yaml",
                      {"SWAGGER", 25, 1, 22, "an allOf member with properties but no type gives no object"}},
                     {"openapi-to-postman.valid_swagger.yaml.xml_example.yaml", {"SWAGGER", 2, 0, 2}},
                     {"openapi-to-postman.valid_swagger.yaml.yaml_anchor.yaml", {"SWAGGER", 2, 0, 2, "YAML anchors"}},
                 });
}

}  // namespace
}  // namespace corvantis::db::repos
