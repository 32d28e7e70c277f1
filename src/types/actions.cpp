// The six step-action records' JSON writers and document-store items, each from its field list.

#include "types/actions.hpp"

#include "common/json-writer.hpp"

namespace corvantis::types {

// `*this` has the concrete type here, which selects this record's own `VisitStore`; one shared
// definition in `ActionBase` would find no overload, so each record repeats the pair.
void ActionRef::WriteRecord(common::JsonWriter& writer) const { WriteStoredRecord(writer, *this); }

StoreItem ActionRef::ToStoreItem() const { return StoreItemOf(*this); }

void ActionExecuteScenario::WriteRecord(common::JsonWriter& writer) const { WriteStoredRecord(writer, *this); }

// "scenarioId" names the owning step's scenario, "targetScenarioId" the one to run.
StoreItem ActionExecuteScenario::ToStoreItem() const { return StoreItemOf(*this); }

void ActionSetGlobalValue::WriteRecord(common::JsonWriter& writer) const { WriteStoredRecord(writer, *this); }

StoreItem ActionSetGlobalValue::ToStoreItem() const { return StoreItemOf(*this); }

void ActionSetBearerToken::WriteRecord(common::JsonWriter& writer) const { WriteStoredRecord(writer, *this); }

StoreItem ActionSetBearerToken::ToStoreItem() const { return StoreItemOf(*this); }

void ActionSetAPIKey::WriteRecord(common::JsonWriter& writer) const { WriteStoredRecord(writer, *this); }

// "segment" holds an `AuthenticationTokenSegment` here but a `RequestSegment` in a global setter's
// item, so "type" decides how to read it.
StoreItem ActionSetAPIKey::ToStoreItem() const { return StoreItemOf(*this); }

// A deleted record's credentials follow "deletedAt"; the other five kinds end with the times.
void ActionSetBasicAuthentication::WriteRecord(common::JsonWriter& writer) const { WriteStoredRecord(writer, *this); }

StoreItem ActionSetBasicAuthentication::ToStoreItem() const { return StoreItemOf(*this); }

}  // namespace corvantis::types
