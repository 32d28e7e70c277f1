/*
 * Names the storage location of import copies and picks the extension out of file names. The three
 * functions work on text alone and share no state.
 */
#include "db/repos/import.hpp"

#include <fmt/format.h>

namespace corvantis::db::repos {

std::string ImportBucket(std::string_view environment) { return fmt::format("corvantis-disk.{}", environment); }

std::string ImportKey(const types::ID& workspace_id, const types::Time& now, std::string_view file_name) {
  const types::CivilTime t = now.UTC().Civil();
  std::string fraction;
  if (t.nanosecond != 0) {
    // 250000000 nanoseconds become ".250000000" and are trimmed to ".25". The check above
    // guarantees a non-zero digit for the trimming to stop at.
    fraction = fmt::format(".{:09d}", t.nanosecond);
    while (fraction.back() == '0') fraction.pop_back();
  }
  const std::string time_text = fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}{} +0000 UTC", t.year, t.month, t.day,
                                            t.hour, t.minute, t.second, fraction);
  return fmt::format("/workspaces/{}/imports/{}__{}", workspace_id.String(), time_text, file_name);
}

std::string FileExtension(std::string_view file_name) {
  // `pos` is one past the character looked at, so the unsigned counter ends at zero without
  // wrapping.
  for (std::size_t pos = file_name.size(); pos > 0; --pos) {
    const char c = file_name[pos - 1];
    if (c == '/') return {};
    if (c == '.') return std::string(file_name.substr(pos - 1));
  }
  return {};
}

}  // namespace corvantis::db::repos
