// What a signal that ends the converter leaves behind: once `EndCleanlyOnSignals` has run,
// SIGTERM, SIGINT and SIGHUP remove the partial output file named by `RemoveOnSignal`, if any, and
// then end the process by the signal's default action, so that it dies of that signal. A signal
// the process was started with ignored stays ignored. An older output is never touched: only the
// new file is removed. Once `PutInPlace` has put the new output in place, the work is done and a
// signal ends the process with status 0: the status says whether the new output is there.
// SIGKILL cannot be caught, so a killed run may leave its partial file behind.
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

// Renames the partial file `partial` over `path`, the run's last step; 0, or the rename's errno.
// The signals wait while it runs, so that each one finds the rename either not begun (the
// partial file is removed and the process dies of the signal, the older output left as it was)
// or done (the process ends with status 0, and no file is removed from then on). When it fails,
// the partial file stays named for removal.
[[nodiscard]] int PutInPlace(const char* partial, const char* path);

}  // namespace corvantis::lumatrove
