// The signal handlers that remove a partial output file and end with status 128 + the signal.

#include "lumatrove/interrupt.hpp"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <atomic>
#include <cstring>
#include <exception>
#include <new>

#include "common/stop.hpp"

namespace corvantis::lumatrove {
namespace {

// The handler may only read what is already in place: the path lives in a buffer made before
// any signal can come, and the flag says whether it holds a whole path. Writers clear the flag
// before they change the buffer and set it after.
char g_partial[PATH_MAX];
volatile std::sig_atomic_t g_armed = 0;

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe calls: unlink, sigaction, sigprocmask, raise and _exit. The process dies
// of the signal itself, as it would without the handler, so that a shell sees which one ended it
// (a shell loop stops only for a child that died of SIGINT).
extern "C" void RemovePartialAndDie(int signo) {
  if (g_armed != 0) ::unlink(g_partial);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signo, &fallback, nullptr);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, signo);
  // Blocked while its handler runs: let it through now, so that raising it ends the process here.
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signo);
  ::_exit(128 + signo);
}

void RemovePartialNow() {
  if (g_armed != 0) ::unlink(g_partial);
}

std::terminate_handler g_default_terminate = nullptr;

[[noreturn]] void StopUncaught() {
  if (const std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      common::Stop("runtime: out of memory");
    } catch (const std::exception& error) {
      common::Stop(error.what());
    } catch (...) {
    }
  }
  RemovePartialNow();
  g_default_terminate();
  std::abort();
}

}  // namespace

void EndCleanlyOnStop() {
  common::BeforeStop(RemovePartialNow);
  g_default_terminate = std::set_terminate(StopUncaught);
}

void EndCleanlyOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemovePartialAndDie;
  // One handler at a time: the others wait while it runs.
  ::sigemptyset(&action.sa_mask);
  for (const int signo : kSignals) ::sigaddset(&action.sa_mask, signo);
  for (const int signo : kSignals) {
    // What the parent chose to ignore stays ignored: SIGHUP under nohup, SIGINT for a background
    // job of a shell without job control.
    struct sigaction inherited {};
    if (::sigaction(signo, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    ::sigaction(signo, &action, nullptr);
  }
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
