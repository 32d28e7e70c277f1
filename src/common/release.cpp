// `ReleaseAside`: a large value freed on a thread of its own, joined when the holder goes.

#include "common/release.hpp"

#include <system_error>
#include <utility>

namespace corvantis::common {

ReleaseAside::ReleaseAside(std::shared_ptr<const void> value) {
  if (!value) return;
  try {
    thread_ = std::thread([held = std::move(value)]() mutable { held.reset(); });
  } catch (const std::system_error&) {
    // No thread to spare: the value went with the lambda that was to hold it, here and now.
  }
}

ReleaseAside::~ReleaseAside() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace corvantis::common
