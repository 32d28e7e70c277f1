// A Postman data dump through the converter binary (its golden is in goldens-test.cpp): the stop on
// a dump without collections.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace corvantis
