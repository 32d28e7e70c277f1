// The identifiers of the GLOBAL and ENVIRONMENT import records and of their value records (the
// decimal text of a number no other such record of the process took), and the records themselves.
#pragma once

#include <cstdint>
#include <memory>

#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/import.hpp"

namespace corvantis::db::repos {

// The bounds record identifiers are drawn from; tests give importers a small range.
struct RecordIDRange {
  std::int64_t Min = 1;
  std::int64_t Max = 99999;
};

// The decimal text of a number from the range that no earlier draw of the same bounds gave.
// Once the range is used up, a plain draw that may repeat one, counted by
// `common::UniqueRandomOverflows` so that the caller can reject the work; never loops.
types::ID NewRecordID(const RecordIDRange& range);

// True when `count` more `NewRecordID` draws fit in the range; otherwise the range is counted as
// used up (see `common::UniqueRandomRoomOrCount`), so that a reader can refuse records too many
// for their identifiers before it builds any.
bool RecordIDsLeftFor(const RecordIDRange& range, std::uint64_t count);

// A new IMPORTED record of `type` with identifier `id`, no error and no model record yet.
std::shared_ptr<types::ImportRecord> NewImportedRecord(const types::ID& id, types::ImportType type);

}  // namespace corvantis::db::repos
