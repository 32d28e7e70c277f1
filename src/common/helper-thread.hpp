// How a thread that works beside the caller is started, whatever it does: one that frees a value,
// warms a cache, writes an output or watches the database's waits. Each such thread is an
// optimisation or a watch the work can go without, so a thread the system will not give is a
// value to test, not an exception, and each caller says in one place what it does instead.
//
//   std::thread writer = common::StartHelperThread([this] { Drain(); });
//   if (!writer.joinable()) WriteHere();  // no thread to spare
#pragma once

#include <functional>
#include <thread>

namespace corvantis::common {

// Runs `body` on a new thread and returns it. The signals that end a process when it is told to
// stop (SIGHUP, SIGINT, SIGQUIT, SIGTERM) are blocked on that thread, so that they are taken by a
// thread of the program's own and never by a helper in the middle of its work. When no thread can
// be started, the returned thread is not joinable, and `body` is dropped without being run (what
// it holds is let go of here, before the return). Throws nothing but std::bad_alloc.
[[nodiscard]] std::thread StartHelperThread(std::function<void()> body);

}  // namespace corvantis::common
