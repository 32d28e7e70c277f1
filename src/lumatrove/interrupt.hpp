// What a signal that ends the converter leaves behind: once `EndCleanlyOnSignals` has run,
// SIGTERM, SIGINT and SIGHUP remove the partial output file named by `RemoveOnSignal`, if any, and
// end the process with exit status 128 + the signal's number. An older output is never touched:
// only the new file is removed. SIGKILL cannot be caught, so a killed run may leave its partial
// file behind.
#pragma once

#include <string_view>

namespace corvantis::lumatrove {

// Installs the handlers. Called once at start, before any partial file is made.
void EndCleanlyOnSignals();

// Names the file a signal removes from now on (it need not exist yet); replaces any earlier one.
// A path too long for a file name of the system is not kept (no such file can be made).
void RemoveOnSignal(std::string_view path);

// A signal removes no file from now on.
void KeepOnSignal();

}  // namespace corvantis::lumatrove
