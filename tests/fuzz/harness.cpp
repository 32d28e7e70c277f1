/*
 * Holds what the import fuzz functions share: the wired importers, the reset before an input and
 * the check of what came back. An entry calls StartInput, runs one importer of Graph() and gives
 * the outcome to CheckImport, whose text is empty when nothing broke. The graph is one static for
 * the whole process, while the random source is reset per input. FindTarget stands apart and needs
 * neither.
 */
#include "fuzz/harness.hpp"

#include <cstdio>
#include <cstdlib>
#include <istream>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/common.hpp"
#include "common/time.hpp"
#include "db/repos/s3.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"

namespace corvantis::fuzz {
namespace {

// The facade stores a copy of every file before reading it; here the copy goes nowhere, so a
// long run holds no memory for it. Nothing else of the store is reached on the converter's road.
class DiscardingObjectStore final : public db::repos::XS3Repo {
 public:
  // XS3Repo
  common::Failure Delete(const std::string&, const std::vector<std::string>&) override { return Unused(); }
  common::Result<std::string> Get(const std::string&, const std::string&) override { return Unused(); }
  common::Result<std::string> GetPreSignedPutUrl(const std::string&, const std::string&) override {
    return Unused();
  }
  common::Result<std::string> GetPreSignedUrl(const std::string&, const std::string&) override { return Unused(); }
  common::Result<std::vector<std::string>> List(const std::string&, const std::string&) override { return Unused(); }
  // An empty Failure means success; the stream is left unread.
  common::Failure Store(const std::string&, const std::string&, std::istream&) override { return {}; }
  common::Result<std::unique_ptr<platform::aws::BodyStream>> Stream(const std::string&, const std::string&) override {
    return Unused();
  }

 private:
  // A Failure converts to the Result types above, so one text serves them all, and an unexpected
  // call surfaces as an ordinary error.
  static common::Failure Unused() { return common::Failure::New("the fuzz object store only takes copies"); }
};

lumatrove::Components BuildGraph() {
  // The scrambler's test values, as the unit tests set them.
  types::Configure(1000000007, 2068349879, 123456789);
  lumatrove::WiringSeams seams;
  seams.ObjectStore = std::make_shared<DiscardingObjectStore>();
  // A fixed time keeps results that carry a timestamp equal from run to run.
  seams.Clock = std::make_shared<common::FixedClock>(common::Time::FromUnix(1772600767, 250000000, 0));
  // No cloud credentials: nothing on this road opens a connection.
  seams.CloudEnvironment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  auto components = lumatrove::BuildComponents(seams);
  if (!components) {
    std::fprintf(stderr, "fuzz: the component graph cannot be built: %s\n", components.error().Text().c_str());
    std::abort();
  }
  // The move takes the components out of the local Result; returning the dereferenced Result alone
  // would copy them.
  return std::move(*components);
}

}  // namespace

const lumatrove::Components& Graph() {
  static const lumatrove::Components graph = BuildGraph();
  return graph;
}

// The same seed each time makes an input's random draws independent of the inputs before it, so a
// finding can be replayed alone.
void StartInput() { common::SeedRandomForTesting(20260304); }

Verdict CheckImport(const common::Result<std::shared_ptr<types::ImportResult>>& outcome) {
  if (!outcome) {
    if (outcome.error().Text().empty()) return "the entry failed with an empty text";
    return {};
  }
  const std::shared_ptr<types::ImportResult>& result = *outcome;
  if (result == nullptr) return "the entry gave a null result";
  // A result without a record list passes, and so does one with an empty list.
  if (!result->Records) return {};
  for (std::size_t record_idx = 0; record_idx < result->Records->size(); ++record_idx) {
    const std::shared_ptr<types::ImportRecord>& record = (*result->Records)[record_idx];
    if (record == nullptr) return "record " + std::to_string(record_idx) + " is null";
    if (record->Status == types::ImportStatus::ERRORED && record->Error.empty()) {
      return "record " + std::to_string(record_idx) + " is ERRORED without an error";
    }
  }
  return {};
}

// The pointer leads into kTargets, which lives as long as the program, so a caller may keep it.
// Names must match exactly.
const Target* FindTarget(std::string_view name) {
  for (const Target& target : kTargets) {
    if (target.name == name) return &target;
  }
  return nullptr;
}

}  // namespace corvantis::fuzz
