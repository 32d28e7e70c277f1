// `Team`: its JSON writer, its document-store item and its validation rules.

#include "types/team.hpp"

#include "common/json-writer.hpp"

namespace corvantis::types {

void WriteJson(common::JsonWriter& writer, const Team& team) { WriteStoredRecord(writer, team); }

StoreItem ToStoreItem(const Team& team) { return StoreItemOf(team); }

void DescribeRecord(common::RecordFields& fields, const Team& team) {
  fields.Record("Team");
  common::RuleFields rules(fields);
  VisitStore(team, rules);
}

}  // namespace corvantis::types
