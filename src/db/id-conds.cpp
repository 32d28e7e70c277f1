// Conditions on bigint identifier columns, leaving out identifiers no bigint key can be.

#include "db/id-conds.hpp"

namespace corvantis::db {

std::vector<types::ID> KeyIDs(const std::vector<types::ID>& ids) {
  std::vector<types::ID> keys;
  keys.reserve(ids.size());
  for (const types::ID& id : ids) {
    if (pg::IsBigintKey(id)) keys.push_back(id);
  }
  return keys;
}

Cond IDIs(std::string_view column, const types::ID& id) {
  if (!pg::IsBigintKey(id)) return Cond::Or({});
  return Cond::Eq(column, pg::Value::ID(id));
}

Cond IDIn(std::string_view column, const std::vector<types::ID>& ids) {
  return Cond::In(column, pg::Value::IDArray(KeyIDs(ids)));
}

Cond IDsOverlap(std::string_view column, const std::vector<types::ID>& ids) {
  return Cond::Overlaps(column, pg::Value::IDArray(KeyIDs(ids)));
}

}  // namespace corvantis::db
