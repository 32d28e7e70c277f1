// The system's own export document through the converter binary (its golden is in goldens-test.cpp):
// the stop on a document that does not decode.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.hpp"

namespace corvantis {
namespace {

TEST(CorvantisExportE2e, ADocumentThatDoesNotDecodeStopsWithTheInternalError) {
  testing::ConverterSandbox sandbox;
  sandbox.Write("bad.json", R"({"corvantis": 1})");
  const testing::RunResult run = sandbox.Convert("bad.json");
  testing::ExpectPanic(run, "unable to parse file 'bad.json': INTERNAL_SERVER_ERROR: an internal error occured");
  EXPECT_FALSE(sandbox.Output("bad.json").has_value());
}

}  // namespace
}  // namespace corvantis
