// `Stop`: "panic: " and the bound's line on standard error, a backtrace, then exit status 2.

#include "common/stop.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvantis::common {
namespace {

constexpr int kMaxFrames = 32;

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void Stop(std::string_view message, std::string_view bound) {
  std::fflush(nullptr);
  std::string head = "panic: ";
  head.append(message);
  head += '\n';
  if (!bound.empty()) {
    head += "cause: ";
    head.append(bound);
    head += '\n';
  }
  head += '\n';
  WriteAll(STDERR_FILENO, head);
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
  // No destructors or exit handlers: the process may be in the middle of starting.
  std::_Exit(2);
}

}  // namespace corvantis::common
