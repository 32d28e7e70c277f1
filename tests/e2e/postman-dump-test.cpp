// A Postman data dump through the converter binary (its golden is in goldens-test.cpp): the stop on
// a dump without collections, and on one with more environment records than identifiers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e.hpp"

namespace corvantis {
namespace {

TEST(PostmanDumpE2e, ADumpWithoutCollectionsStops) {
  testing::ConverterSandbox sandbox;
  sandbox.Write("empty.json", R"({"version": 1, "collections": []})");
  const testing::RunResult run = sandbox.Convert("empty.json");
  testing::ExpectPanic(run, "unable to parse file 'empty.json': no collections found");
  EXPECT_FALSE(sandbox.Output("empty.json").has_value());
}

TEST(PostmanDumpE2e, ADumpWithMoreEnvironmentRecordsThanIdentifiersStops) {
  // Three environments sharing 40,000 names: 40,000 globals, 120,000 values and the three
  // environments, past the 99,999 numbers of the identifiers.
  std::string dump = R"({"version": 1, "collections": [{"id": "c", "name": "C"}], "environments": [)";
  for (int environment_idx = 0; environment_idx < 3; ++environment_idx) {
    dump += std::string(environment_idx > 0 ? "," : "") + R"({"id": "e)" + std::to_string(environment_idx) +
            R"(", "name": "E", "values": [)";
    for (int value_idx = 0; value_idx < 40000; ++value_idx) {
      dump += std::string(value_idx > 0 ? "," : "") + R"({"key": "k)" + std::to_string(value_idx) + R"(", "value": "v"})";
    }
    dump += "]}";
  }
  dump += "]}";
  testing::ConverterSandbox sandbox;
  sandbox.Write("many.json", dump);
  const testing::RunResult run = sandbox.Convert("many.json");
  testing::ExpectPanic(run, "unable to parse file 'many.json': VALIDATION_INVALID_INPUT: too many records in 'many.json' to give each a unique identifier");
  EXPECT_EQ(sandbox.List(), std::vector<std::string>{"many.json"});
}

}  // namespace
}  // namespace corvantis
