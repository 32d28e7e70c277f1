// The signal handlers that remove a partial output file and end with status 128 + the signal.

#include "lumatrove/interrupt.hpp"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <atomic>
#include <cstring>

namespace corvantis::lumatrove {
namespace {

// The handler may only read what is already in place: the path lives in a buffer made before
// any signal can come, and the flag says whether it holds a whole path. Writers clear the flag
// before they change the buffer and set it after.
char g_partial[PATH_MAX];
volatile std::sig_atomic_t g_armed = 0;

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe calls: unlink and _exit.
extern "C" void RemovePartialAndExit(int signo) {
  if (g_armed != 0) ::unlink(g_partial);
  ::_exit(128 + signo);
}

}  // namespace

void EndCleanlyOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemovePartialAndExit;
  // One handler at a time: the others wait while it runs.
  ::sigemptyset(&action.sa_mask);
  for (const int signo : kSignals) ::sigaddset(&action.sa_mask, signo);
  for (const int signo : kSignals) ::sigaction(signo, &action, nullptr);
}

void RemoveOnSignal(std::string_view path) {
  g_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path.size() >= sizeof g_partial) return;
  std::memcpy(g_partial, path.data(), path.size());
  g_partial[path.size()] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_armed = 1;
}

void KeepOnSignal() {
  g_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace corvantis::lumatrove
