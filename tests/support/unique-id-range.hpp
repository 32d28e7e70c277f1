// `ScopedUniqueIDRange`: narrows the unique IDs of new folder nodes for one test.
#pragma once

#include <cstdint>

#include "db/repos/folder-node.hpp"

namespace corvantis::testing {

// While an object of this class lives, new nodes draw their unique IDs from `min` to `max` instead
// of the usual bounds. Not for use from several threads.
class ScopedUniqueIDRange {
 public:
  ScopedUniqueIDRange(std::int64_t min, std::int64_t max) : previous_(db::repos::UniqueIDRangeSeam()) {
    db::repos::UniqueIDRangeSeam() = db::repos::UniqueIDRange{min, max};
  }
  ~ScopedUniqueIDRange() { db::repos::UniqueIDRangeSeam() = previous_; }
  ScopedUniqueIDRange(const ScopedUniqueIDRange&) = delete;
  ScopedUniqueIDRange& operator=(const ScopedUniqueIDRange&) = delete;

 private:
  db::repos::UniqueIDRange previous_;
};

}  // namespace corvantis::testing
