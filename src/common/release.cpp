// `ReleaseAside`: a large value freed on a thread of its own, joined when the holder goes.

#include "common/release.hpp"

#include <utility>

#include "common/helper-thread.hpp"

namespace corvantis::common {

ReleaseAside::ReleaseAside(std::shared_ptr<const void> value) {
  if (!value) return;
  // With no thread to spare, the value goes with the body that was to hold it, here and now.
  thread_ = StartHelperThread([held = std::move(value)]() mutable { held.reset(); });
}

ReleaseAside::~ReleaseAside() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace corvantis::common
