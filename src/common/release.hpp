// Lets go of a large value on a thread of its own while the caller goes on: freeing the tree of
// an API description takes about a tenth of its conversion, time the records can be made in.
//
//   common::ReleaseAside aside(std::move(leftover));  // freed meanwhile
//   return MakeRecords(inputs);                        // the value is gone once `aside` is
#pragma once

#include <memory>
#include <thread>

namespace corvantis::common {

class ReleaseAside {
 public:
  // Takes `value` (its last owner, or it is only one reference less) and drops it on a thread;
  // drops it at once when no thread can be started.
  explicit ReleaseAside(std::shared_ptr<const void> value);
  // Waits for the thread: the value is gone after it.
  ~ReleaseAside();
  ReleaseAside(const ReleaseAside&) = delete;
  ReleaseAside& operator=(const ReleaseAside&) = delete;

 private:
  std::thread thread_;
};

}  // namespace corvantis::common
