// Every real description of the shared corpus loads and builds into its model, within bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/apidoc/document.hpp"
#include "common/apidoc/openapi3-model.hpp"
#include "common/apidoc/schema.hpp"
#include "common/apidoc/swagger2-model.hpp"
#include "support/paths.hpp"

namespace corvantis::common::apidoc {
namespace {

// Builds every schema reachable from `roots` once per node, as a reader walking them would;
// counts them and keeps the failures of those that do not build.
std::size_t WalkSchemas(std::vector<SchemaRef> pending, std::vector<std::string>& failures) {
  // Pointers of the nodes already expanded; without them a schema that contains itself would keep
  // the loop running forever.
  std::set<std::string> seen;
  std::size_t resolved = 0;
  while (!pending.empty()) {
    SchemaRef ref = std::move(pending.back());
    pending.pop_back();
    if (ref.IsNone()) continue;
    auto built = ref.Build();
    // A failed build yields no node to remember, so a broken reference met at two places is
    // recorded twice.
    if (!built) {
      failures.push_back(built.error().Text());
      continue;
    }
    const auto& schema = *built;
    // The pointer comes from the built schema, so repeats can be dropped only after Build. A node
    // met again is neither counted nor expanded.
    if (!seen.insert(schema->Pointer.Text()).second) continue;
    ++resolved;
    for (const auto& member : schema->AllOf) pending.push_back(member);
    for (const auto& [name, property] : schema->Properties) pending.push_back(property);
    // The item schema is followed only in the kSchema form; with any other form the items add
    // nothing to the walk.
    if (schema->Items.Kind == SchemaItems::Form::kSchema) pending.push_back(schema->Items.Schema);
  }
  return resolved;
}

// Collects the starting points for WalkSchemas: parameters, request bodies and responses of each
// operation. Absent schemas and repeats may go in, since the walk skips references that are none
// and nodes it has seen.
std::vector<SchemaRef> Roots(const V3Model& model) {
  std::vector<SchemaRef> roots;
  for (const auto& [path, item] : model.Paths) {
    for (const auto& [method, operation] : item.Operations) {
      // An entry may hold no operation. It gives no roots here, yet Load counts it, because it
      // adds up the sizes of the Operations containers.
      if (!operation) continue;
      for (const auto& parameter : operation->Parameters) roots.push_back(parameter.Schema);
      if (operation->RequestBody) {
        for (const auto& [name, media] : operation->RequestBody->Content) roots.push_back(media.Schema);
      }
      if (operation->Responses) {
        for (const auto& [code, response] : operation->Responses->Codes) {
          for (const auto& [name, media] : response.Content) roots.push_back(media.Schema);
        }
        // The default response is held apart from the numbered codes, so the loop above does not
        // reach it.
        if (const auto& fallback = operation->Responses->Default) {
          for (const auto& [name, media] : fallback->Content) roots.push_back(media.Schema);
        }
      }
    }
  }
  return roots;
}

// The same for version 2, where a response carries one schema directly instead of one for each
// media type, and no request body is visited. Load picks the overload by the type of the built
// model.
std::vector<SchemaRef> Roots(const V2Model& model) {
  std::vector<SchemaRef> roots;
  for (const auto& [path, item] : model.Paths) {
    for (const auto& [method, operation] : item.Operations) {
      if (!operation) continue;
      for (const auto& parameter : operation->Parameters) roots.push_back(parameter.Schema);
      if (operation->Responses) {
        for (const auto& [code, response] : operation->Responses->Codes) roots.push_back(response.Schema);
        if (const auto& fallback = operation->Responses->Default) roots.push_back(fallback->Schema);
      }
    }
  }
  return roots;
}

// An empty load_error means the text loaded. After a load failure the other members keep their
// empty or zero defaults, so a test can compare them all the same.
struct Outcome {
  std::string load_error;
  std::vector<std::string> model_errors;
  std::vector<std::string> schema_failures;
  std::size_t operations = 0;
  std::size_t schemas = 0;
};

// `build` may be any callable that takes the loaded document and returns Errors and a Model for
// which a Roots overload exists; this lets one function serve both versions.
template <class Build>
Outcome Load(const std::string& text, Build build) {
  Outcome outcome;
  auto document = LoadDocument(text);
  if (!document) {
    outcome.load_error = document.error().Text();
    return outcome;
  }
  auto built = build(*document);
  // Model errors do not end the work: the operations are still counted and the schemas of the
  // model still walked, so one run shows both kinds of failure.
  for (const auto& error : built.Errors) outcome.model_errors.push_back(error.Text());
  for (const auto& [path, item] : built.Model.Paths) outcome.operations += item.Operations.size();
  outcome.schemas = WalkSchemas(Roots(built.Model), outcome.schema_failures);
  return outcome;
}

// What a file that does not load cleanly gives instead.
struct Expected {
  std::string load_error;
  std::vector<std::string> model_errors;
};

// A file missing from `expected_failures` must load without any error. The keys are bare file
// names, without the folder.
void CheckFolder(const std::string& folder, const std::map<std::string, Expected>& expected_failures, bool version3) {
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing::CorpusPath(folder))) {
    if (!testing::IsCorpusInput(entry)) continue;
    ++files;
    const std::string name = entry.path().filename().string();
    const std::string text = testing::ReadFileBytes(entry.path());
    // The clock starts after the file is read, so the time covers loading, building the model and
    // walking its schemas, not the disk.
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = version3 ? Load(text, BuildV3Model) : Load(text, BuildV2Model);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A guard against hangs, not a benchmark: the largest files take a few seconds in the
    // sanitizer build alone, and many times that while every other test runs beside them.
    EXPECT_LT(seconds, 180.0) << name;
    auto expected = expected_failures.find(name);
    // Named locals, because `want` below is a reference to one of them or to the map's entry and
    // must not outlive it.
    const Expected none;
    // Empty files stand in the corpus as their own case: they never load.
    const Expected empty{"the document is empty", {}};
    // Emptiness is checked first and wins over the map. A text of 0 bytes wants "the document is
    // empty", an unlisted file wants no errors, and a listed one wants its own entry.
    const Expected& want = text.empty() ? empty : expected == expected_failures.end() ? none : expected->second;
    EXPECT_EQ(outcome.load_error, want.load_error) << name;
    EXPECT_EQ(outcome.model_errors, want.model_errors) << name;
    // This holds for listed files too: whatever else is wrong with a file, each schema reached
    // must build.
    EXPECT_EQ(outcome.schema_failures, std::vector<std::string>{}) << name;
    std::cout << name << ": " << outcome.operations << " operations, " << outcome.schemas << " schemas, " << seconds
              << " s\n";
  }
  // Without this, a folder whose files are all filtered out would pass with nothing checked.
  EXPECT_GT(files, 0u) << folder;
}

// The first listed file stops at loading, so it has no model errors; the second loads, hence its
// empty first text, and its three errors must come in this order. In these pointers "~1" stands
// for "/", so "~1pets" is the path "/pets".
TEST(ApidocCorpus, OpenApi3DescriptionsLoad) {
  CheckFolder("openapi3",
              {
                  // "servers" lacks its colon.
                  {"openapi-to-postman.invalid_openapi.invalid-yaml-syntax.yaml",
                   {"invalid yaml at line 7, column 1: invalid multiline plain key", {}}},
                  // Written to show reference chains that never reach an object.
                  {"openapi-to-postman.valid_openapi.recursiveRefComponents.yaml",
                   {"",
                    {"#/paths/~1pets/get/parameters/0: reference \"#/components/parameters/rec-param\" is circular",
                     "#/paths/~1pets/get/responses/401: reference \"#/components/responses/Unauthorized\" is circular",
                     "#/paths/~1pets/get/responses/default: reference \"#/components/responses/paramA\" is circular"}}},
              },
              true);
}

// With no exceptions listed, each file here that is not empty must load, build and resolve its
// schemas without an error.
TEST(ApidocCorpus, Swagger2DescriptionsLoad) { CheckFolder("swagger2", {}, false); }

}  // namespace
}  // namespace corvantis::common::apidoc
