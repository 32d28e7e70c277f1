// The libFuzzer entry of one target, chosen when it is built (CORVANTIS_FUZZ_TARGET names it).
// An oracle that broke aborts, which libFuzzer reports as a crash and keeps the input of.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/harness.hpp"
#include "fuzz/targets.hpp"

namespace {

const corvantis::fuzz::Target& TheTarget() {
  static const corvantis::fuzz::Target* target = [] {
    const corvantis::fuzz::Target* found = corvantis::fuzz::FindTarget(CORVANTIS_FUZZ_TARGET);
    if (found == nullptr) {
      std::fprintf(stderr, "fuzz: no target named %s\n", CORVANTIS_FUZZ_TARGET);
      std::abort();
    }
    return found;
  }();
  return *target;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The graph and the scrambler are set up once, before the first input is timed.
  (void)corvantis::fuzz::Graph();
  (void)TheTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const corvantis::fuzz::Verdict verdict =
      TheTarget().run(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!verdict.empty()) {
    std::fprintf(stderr, "fuzz: %s: %s\n", CORVANTIS_FUZZ_TARGET, verdict.c_str());
    std::abort();
  }
  return 0;
}
