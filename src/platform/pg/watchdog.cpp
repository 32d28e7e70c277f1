// The watchdog: one thread that shuts down the socket of a connection whose wait on the server
// outlives its bound, since libpq itself would wait without end.

#include "platform/pg/watchdog.hpp"

#include <sys/socket.h>

#include <algorithm>

#include "common/helper-thread.hpp"

namespace corvantis::platform::pg {

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::uint64_t Watchdog::Arm(int socket, Clock::time_point deadline) {
  std::lock_guard lock(mutex_);
  // With no thread to spare, this wait goes without its bound, as libpq's own would; the next
  // wait asks for the thread again.
  if (!thread_.joinable()) thread_ = common::StartHelperThread([this] { Watch(); });
  const std::uint64_t id = ++last_id_;
  watches_.push_back({id, socket, deadline, false});
  // The thread wakes by itself at the earliest deadline it knows of, and a statement's bound
  // mostly ends after those of the statements before it: only an earlier one needs it now. Waking
  // it on every statement costs a switch of threads each time.
  if (deadline < wakes_at_) wake_.notify_all();
  return id;
}

bool Watchdog::Disarm(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(watches_.begin(), watches_.end(), [id](const Entry& e) { return e.id == id; });
  if (found == watches_.end()) return false;
  const bool fired = found->fired;
  watches_.erase(found);
  return fired;
}

void Watchdog::Watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    for (Entry& entry : watches_) {
      if (entry.fired) continue;
      if (entry.deadline <= now) {
        ::shutdown(entry.socket, SHUT_RDWR);
        entry.fired = true;
      } else {
        next = std::min(next, entry.deadline);
      }
    }
    wakes_at_ = next;
    if (next == Clock::time_point::max()) {
      wake_.wait(lock);
    } else {
      wake_.wait_until(lock, next);
    }
    wakes_at_ = Clock::time_point::min();
  }
}

}  // namespace corvantis::platform::pg
