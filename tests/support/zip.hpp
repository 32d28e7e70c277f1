// Zip archives built by tests, with libzip.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvantis::testing {

// Writes the archive `path` with `entries` (name, content) in this order; a name ending in "/" is
// a directory entry (its content is ignored). Entries are stored uncompressed, so a test can find
// and change an entry's bytes in the file, or deflated when `deflate`. No entries give the
// smallest archive: an end of central directory record alone. Adds a fatal test failure when
// libzip fails.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
              bool deflate = false);

}  // namespace corvantis::testing
