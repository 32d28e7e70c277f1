// Internal to src/platform/pg: the watchdog that closes a connection whose wait on the server
// outlives its bound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace corvantis::platform::pg {

// Closes the connections whose wait on the server outlives its bound. libpq waits for an answer
// without end, and neither keepalives nor the server's statement timeout end it when the path to
// the server stays up but carries nothing (a relay or proxy that has stopped forwarding answers
// each probe itself): shutting the socket down under the waiting call is what ends it. One thread,
// started on the first wait, serves every connection of the database.
class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;

  Watchdog() = default;
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog();

  // Shuts `socket` down at `deadline` unless `Disarm` comes first; the watch's number.
  std::uint64_t Arm(int socket, Clock::time_point deadline);

  // Ends the watch; true when the socket was shut down. Once it returns, the socket is not
  // touched again, so the connection may close it.
  bool Disarm(std::uint64_t id);

 private:
  struct Entry {
    std::uint64_t id;
    int socket;
    Clock::time_point deadline;
    bool fired;
  };

  void Watch();

  std::mutex mutex_;
  std::condition_variable wake_;
  // Few at once: one per statement running on the database.
  std::vector<Entry> watches_;
  std::uint64_t last_id_ = 0;
  // When the thread wakes unless woken: the earliest deadline it waits for; the minimum while it
  // is not waiting (it looks at every watch before it waits again).
  Clock::time_point wakes_at_ = Clock::time_point::min();
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace corvantis::platform::pg
