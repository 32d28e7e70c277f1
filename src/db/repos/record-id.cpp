// Identifiers of GLOBAL and ENVIRONMENT import records from a unique-number range, and the records.

#include "db/repos/record-id.hpp"

#include <string>
#include <utility>

#include "common/unique-number.hpp"

namespace corvantis::db::repos {

types::ID NewRecordID(const RecordIDRange& range) {
  return types::ID(std::to_string(common::UniqueRandomNumberOrCount(range.Min, range.Max)));
}

bool RecordIDsLeftFor(const RecordIDRange& range, std::uint64_t count) {
  return common::UniqueRandomRoomOrCount(range.Min, range.Max, count);
}

std::shared_ptr<types::ImportRecord> NewImportedRecord(const types::ID& id, types::ImportType type) {
  auto record = std::make_shared<types::ImportRecord>();
  record->ID = id;
  record->Status = types::ImportStatus::IMPORTED;
  record->Type = std::move(type);
  return record;
}

}  // namespace corvantis::db::repos
