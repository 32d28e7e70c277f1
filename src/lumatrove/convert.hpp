// The road of one command-line input: read the file, or every entry of a ".zip" archive, hand each
// to the import facade, and write the result as "<path>_converted.json" beside the input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "common/failure.hpp"
#include "common/helper-thread.hpp"
#include "db/repos/importers/import.hpp"

namespace corvantis::lumatrove {

// The bounds on what a ".zip" archive may unpack: the bytes of one entry, and of all its entries
// together (the settings ZIP_MAX_ENTRY_BYTES and ZIP_MAX_ARCHIVE_BYTES); and on the bytes read
// from the input file itself, an archive or not (INPUT_MAX_BYTES).
struct ArchiveLimits {
  std::uint64_t entry_bytes = 0;
  std::uint64_t archive_bytes = 0;
  std::uint64_t input_bytes = 0;
};

// Starts a thread that runs `body`; one that is not joinable when none can be started (as
// common::StartHelperThread does).
using ThreadStart = std::function<std::thread(std::function<void()> body)>;

// Converts the file at `path` (as typed) and writes "<path>_converted.json", renamed over an older
// file of that name. An input file larger than `limits.input_bytes` stops the run before more
// than that is read: "read <path>: the file is larger than <n> bytes, the limit set by
// INPUT_MAX_BYTES" (inside "unable to read file '<path>': ..." for a single file). Returns the failure whose text the entry point stops with; archive entries
// the facade rejects are skipped silently. An archive entry larger than `limits.entry_bytes`, or
// one that takes the entries read so far past `limits.archive_bytes`, stops the run with
// "zip: entry '<name>' is larger than <n> bytes, the limit set by ZIP_MAX_ENTRY_BYTES" or "zip:
// the entries up to '<name>' are larger than <n> bytes in all, the limit set by
// ZIP_MAX_ARCHIVE_BYTES"; no entry is read past its bound. The writes of an output past 32 MiB go
// to a thread of their own, started by `start_writer`; when it cannot be started they are made on
// the caller's thread.
common::Failure ConvertFile(db::repos::XImportRepo& facade, const std::string& path, const ArchiveLimits& limits,
                            const ThreadStart& start_writer = common::StartHelperThread);

}  // namespace corvantis::lumatrove
