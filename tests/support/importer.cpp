/*
 * Builds the converter's components around in-memory and recording parts, and holds the object
 * store those components write to. A test calls `NewTestGraph`, runs the components, then reads
 * what was stored through the graph's own pointer to the same store. One mutex guards the stored
 * objects and the failure text, so the store can be used from several threads. Operations other
 * than `Store` return a failure naming themselves.
 */
#include "support/importer.hpp"

#include <gtest/gtest.h>

#include <iterator>

#include "common/clock.hpp"

namespace corvantis::testing {
namespace {

common::Failure Unsupported(std::string_view operation) {
  return common::Failure::New(std::string("memory object store: ") + std::string(operation) + " is not supported");
}

}  // namespace

common::Failure MemoryObjectStore::Delete(const std::string&, const std::vector<std::string>&) {
  return Unsupported("Delete");
}
common::Result<std::string> MemoryObjectStore::Get(const std::string&, const std::string&) { return Unsupported("Get"); }
common::Result<std::string> MemoryObjectStore::GetPreSignedPutUrl(const std::string&, const std::string&) {
  return Unsupported("GetPreSignedPutUrl");
}
common::Result<std::string> MemoryObjectStore::GetPreSignedUrl(const std::string&, const std::string&) {
  return Unsupported("GetPreSignedUrl");
}
common::Result<std::vector<std::string>> MemoryObjectStore::List(const std::string&, const std::string&) {
  return Unsupported("List");
}
common::Result<std::unique_ptr<platform::aws::BodyStream>> MemoryObjectStore::Stream(const std::string&,
                                                                                     const std::string&) {
  return Unsupported("Stream");
}

common::Failure MemoryObjectStore::Store(const std::string& bucket, const std::string& path, std::istream& file) {
  // The stream is read to its end before the lock is taken, so a slow source does not hold up
  // other callers.
  std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::lock_guard<std::mutex> lock(mutex_);
  // The object is kept before the failure is considered, so an upload that is told to fail still
  // shows up in `Objects()`.
  objects_.push_back({bucket, path, std::move(bytes)});
  if (!fail_with_.empty()) return common::Failure::New(fail_with_);
  return {};
}

std::vector<MemoryObjectStore::Object> MemoryObjectStore::Objects() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return objects_;
}

// Affects later `Store` calls until changed; an empty text makes them succeed again.
void MemoryObjectStore::FailWith(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_with_ = std::move(text);
}

TestGraph NewTestGraph(types::Time now) {
  TestGraph graph;
  graph.store = std::make_shared<MemoryObjectStore>();
  graph.logs = std::make_shared<testing::RecordingLoggerFactory>();
  lumatrove::WiringSeams seams;
  // The wiring and the returned graph share these objects, which is how a test sees what the
  // components did.
  seams.ObjectStore = graph.store;
  seams.LoggerFactory = graph.logs;
  seams.Clock = std::make_shared<common::FixedClock>(now);
  // Every variable looks unset to the wiring, whatever the machine's real environment holds.
  seams.CloudEnvironment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  auto components = lumatrove::BuildComponents(seams);
  EXPECT_TRUE(components) << components.error().Text();
  // The expectation above does not stop the test, so after a failed wiring the caller gets a graph
  // with default components but a usable store and logs.
  if (components) graph.components = std::move(*components);
  return graph;
}

}  // namespace corvantis::testing
