// What a signal that ends the converter leaves behind: once `EndCleanlyOnSignals` has run,
// SIGTERM, SIGINT and SIGHUP remove the partial output file named by `RemoveOnSignal`, if any, and
// then end the process by the signal's default action, so that it dies of that signal. A signal
// the process was started with ignored stays ignored. An older output is never touched: only the
// new file is removed. SIGKILL cannot be caught, so a killed run may leave its partial file behind.
#pragma once

#include <string_view>

namespace corvantis::lumatrove {

// Installs the handlers, for each of the three signals that is not ignored. Called once at start,
// before any partial file is made.
void EndCleanlyOnSignals();

// Has every stop of the process remove the partial file first: `common::Stop`, and an exception
// that nothing can catch (one leaving a thread's body or a noexcept function), which stops the run
// as the entry point does: "runtime: out of memory" for std::bad_alloc, its own text for another.
// Called once at start.
void EndCleanlyOnStop();

// Names the file a signal removes from now on (it need not exist yet); replaces any earlier one.
// A path too long for a file name of the system is not kept (no such file can be made).
void RemoveOnSignal(std::string_view path);

// A signal removes no file from now on.
void KeepOnSignal();

}  // namespace corvantis::lumatrove
