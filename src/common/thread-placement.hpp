// Where a helper thread runs. A thread started or woken by another is placed by the kernel on that
// thread's processor when it sees no cache shared with the others, as on many virtual machines:
// the two then take turns on one processor, and a run that hands work to a helper gains nothing.
// So a helper keeps off the processor its starter ran on when starting it; any other will do.
//
//   std::thread helper = common::StartOffThisProcessor([&] { ReadPart(); });
#pragma once

#include <sched.h>

#include <thread>
#include <utility>

namespace corvantis::common {

// The processors a helper may run on: every one the process may use but the caller's.
class Placement {
 public:
  // For a helper of the calling thread; none where that would leave no processor.
  static Placement OffThisProcessor() noexcept;
  // Moves the calling thread, or `thread`, to those processors (a hint: a failure changes
  // nothing).
  void Apply() const noexcept;
  void Apply(std::thread& thread) const noexcept;

 private:
  cpu_set_t allowed_{};
  bool any_ = false;
};

// Starts `work` on a thread kept off the processor the caller runs on now. The new thread may
// run first, ahead of the caller, or wait behind it on that processor: so it moves itself as it
// starts, and the caller moves it as soon as it goes on. Throws what `std::thread` throws when
// no thread can be started.
template <typename Work>
std::thread StartOffThisProcessor(Work&& work) {
  const Placement placement = Placement::OffThisProcessor();
  std::thread thread([placement, work = std::forward<Work>(work)]() mutable {
    placement.Apply();
    work();
  });
  placement.Apply(thread);
  return thread;
}

}  // namespace corvantis::common
