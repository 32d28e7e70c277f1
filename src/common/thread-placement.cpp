/*
 * Takes the processors the calling thread may use, removes the one it is running on, and applies
 * the rest to a thread, ignoring failures.
 */
#include "common/thread-placement.hpp"

#include <pthread.h>

namespace corvantis::common {

Placement Placement::OffThisProcessor() noexcept {
  Placement placement;
  const int here = sched_getcpu();
  if (here < 0 || here >= CPU_SETSIZE) return placement;
  if (sched_getaffinity(0, sizeof(placement.allowed_), &placement.allowed_) != 0) return placement;
  if (!CPU_ISSET(here, &placement.allowed_)) return placement;
  CPU_CLR(here, &placement.allowed_);
  // Allowed {0, 2} while on 2 leaves {0}; allowed {2} leaves nothing, and `Apply` then does
  // nothing.
  placement.any_ = CPU_COUNT(&placement.allowed_) > 0;
  return placement;
}

void Placement::Apply() const noexcept {
  if (any_) (void)sched_setaffinity(0, sizeof(allowed_), &allowed_);
}

void Placement::Apply(std::thread& thread) const noexcept {
  if (any_ && thread.joinable()) (void)pthread_setaffinity_np(thread.native_handle(), sizeof(allowed_), &allowed_);
}

}  // namespace corvantis::common
