// The converter's component graph for in-process tests: the real wiring with an object store
// that keeps copies in memory, loggers that record, a fixed clock, and no cloud credentials (so
// the DynamoDB table listing fails before any traffic).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/repos/s3.hpp"
#include "lumatrove/wire-gen.hpp"
#include "support/recording-logger.hpp"
#include "types/time.hpp"

namespace corvantis::testing {

// An object store that keeps every stored object in memory, in order; `Store` fails with
// `fail_with` when that is set. The other operations fail.
class MemoryObjectStore final : public db::repos::XS3Repo {
 public:
  struct Object {
    std::string bucket;
    std::string key;
    std::string bytes;
  };

  common::Failure Delete(const std::string& bucket, const std::vector<std::string>& files) override;
  common::Result<std::string> Get(const std::string& bucket, const std::string& file) override;
  common::Result<std::string> GetPreSignedPutUrl(const std::string& bucket, const std::string& key) override;
  common::Result<std::string> GetPreSignedUrl(const std::string& bucket, const std::string& key) override;
  common::Result<std::vector<std::string>> List(const std::string& bucket, const std::string& path) override;
  common::Failure Store(const std::string& bucket, const std::string& path, std::istream& file) override;
  common::Result<std::unique_ptr<platform::aws::BodyStream>> Stream(const std::string& bucket,
                                                                    const std::string& key) override;

  std::vector<Object> Objects() const;
  void FailWith(std::string text);

 private:
  mutable std::mutex mutex_;
  std::vector<Object> objects_;
  std::string fail_with_;
};

// The wired components with the test seams, and the seams' own objects for inspection.
struct TestGraph {
  lumatrove::Components components;
  std::shared_ptr<MemoryObjectStore> store;
  std::shared_ptr<testing::RecordingLoggerFactory> logs;
};

// The graph as the program builds it, with a memory object store, recording loggers and the clock
// stopped at `now`. Fails the current test when the wiring fails.
TestGraph NewTestGraph(types::Time now = types::Time::FromUnix(1772600767, 250000000, 0));

}  // namespace corvantis::testing
