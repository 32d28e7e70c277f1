// Insomnia exports through the converter binary: the hand-written export against its golden, and a
// broken export stopping the converter with the internal error.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.hpp"

namespace corvantis {
namespace {

TEST(InsomniaE2e, ExportConvertsToItsGolden) {
  testing::ExpectConvertsToGolden("insomnia/export.json", "insomnia/export.golden.json");
}

TEST(InsomniaE2e, AParentCycleStopsTheConverterAtOnce) {
  testing::ConverterSandbox sandbox;
  sandbox.Write("cycle.json", R"({"_type": "export", "__export_format": 4, "__export_date": "", "__export_source": "",
    "resources": [
      {"_id": "a", "_type": "request_group", "parentId": "b", "name": "A"},
      {"_id": "b", "_type": "request_group", "parentId": "a", "name": "B"},
      {"_id": "r", "_type": "request", "parentId": "a", "name": "R", "method": "GET"}]})");
  const testing::RunResult run = sandbox.Convert("cycle.json");
  testing::ExpectPanic(run, "unable to parse file 'cycle.json': INTERNAL_SERVER_ERROR: an internal error occured");
  EXPECT_FALSE(sandbox.Output("cycle.json").has_value());
}

}  // namespace
}  // namespace corvantis
