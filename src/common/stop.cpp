// `Stop`: "panic: " and the bound's line on standard error, a backtrace, then exit status 2.

#include "common/stop.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace corvantis::common {
namespace {

constexpr int kMaxFrames = 32;

std::atomic<void (*)()> g_before_stop{nullptr};

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void BeforeStop(void (*cleanup)()) { g_before_stop.store(cleanup); }

void Stop(std::string_view message, std::string_view bound) {
  // One stop at a time: another thread that stops meanwhile (memory runs out for all of them at
  // once) waits for the first to end the process, so that one message is written whole.
  static std::atomic<bool> stopping{false};
  if (stopping.exchange(true)) {
    for (;;) ::pause();
  }
  if (void (*const cleanup)() = g_before_stop.load(); cleanup != nullptr) cleanup();
  std::fflush(nullptr);
  // Written in pieces, without allocating: a run may stop because memory ran out.
  WriteAll(STDERR_FILENO, "panic: ");
  WriteAll(STDERR_FILENO, message);
  WriteAll(STDERR_FILENO, "\n");
  if (!bound.empty()) {
    WriteAll(STDERR_FILENO, "cause: ");
    WriteAll(STDERR_FILENO, bound);
    WriteAll(STDERR_FILENO, "\n");
  }
  WriteAll(STDERR_FILENO, "\n");
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
  // No destructors or exit handlers: the process may be in the middle of starting.
  std::_Exit(2);
}

}  // namespace corvantis::common
