// The signal handlers that remove a partial output file and end with status 128 + the signal, or
// with status 0 once the new output is in place.

#include "lumatrove/interrupt.hpp"

#include <limits.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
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

// Where the new output stands, for a handler to decide by. `PutInPlace` moves it from kWriting to
// kRenaming and on to kInPlace (or back, when the rename fails) with the signals blocked on its
// own thread; a handler that takes kWriting to kEnding has the run die of its signal, and
// `PutInPlace` then leaves the rename undone. Only a handler on another thread can see kRenaming.
enum OutputState : int { kWriting, kRenaming, kInPlace, kEnding };
std::atomic<int> g_output{kWriting};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

sigset_t Signals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signo : kSignals) ::sigaddset(&set, signo);
  return set;
}

// Only async-signal-safe calls: unlink, sigaction, sigprocmask, nanosleep, raise and _exit. The
// process dies of the signal itself, as it would without the handler, so that a shell sees which
// one ended it (a shell loop stops only for a child that died of SIGINT).
extern "C" void RemovePartialAndDie(int signo) {
  for (int state = g_output.load(); state != kEnding;) {
    if (state == kInPlace) ::_exit(0);
    if (state == kRenaming) {
      // The rename is under way on the thread that holds the signals off: its end decides.
      const struct timespec pause {0, 100000};
      ::nanosleep(&pause, nullptr);
      state = g_output.load();
      continue;
    }
    if (g_output.compare_exchange_strong(state, kEnding)) break;
  }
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
  action.sa_mask = Signals();
  for (const int signo : kSignals) {
    // What the parent chose to ignore stays ignored: SIGHUP under nohup, SIGINT for a background
    // job of a shell without job control.
    struct sigaction inherited {};
    if (::sigaction(signo, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    ::sigaction(signo, &action, nullptr);
  }
}

void RemoveOnSignal(std::string_view path) {
  // A new output is begun: an earlier one in place no longer ends a signalled run well.
  int in_place = kInPlace;
  g_output.compare_exchange_strong(in_place, kWriting);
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

int PutInPlace(const char* partial, const char* path) {
  const sigset_t signals = Signals();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &signals, &before);
  int writing = kWriting;
  if (!g_output.compare_exchange_strong(writing, kRenaming)) {
    // A handler on another thread is ending the run by its signal and removes the partial file:
    // the older output stays, and this thread waits for the end.
    for (;;) ::pause();
  }
  const int error = ::rename(partial, path) == 0 ? 0 : errno;
  if (error == 0) KeepOnSignal();
  g_output.store(error == 0 ? kInPlace : kWriting);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return error;
}

}  // namespace corvantis::lumatrove
