// `StartHelperThread`: std::thread, with the stop signals held off the new thread and the
// failure to start one returned as a thread that is not joinable.

#include "common/helper-thread.hpp"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

namespace corvantis::common {

std::thread StartHelperThread(std::function<void()> body) {
  // A new thread starts with its creator's mask: block the signals for the creation, and restore
  // the creator's mask after it, so only the new thread keeps them blocked.
  sigset_t stops;
  ::sigemptyset(&stops);
  for (const int signo : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) ::sigaddset(&stops, signo);
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &stops, &before);
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    // No thread to spare; `body` went with the attempt.
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace corvantis::common
