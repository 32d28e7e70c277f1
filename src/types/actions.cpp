#include "types/actions.hpp"

#include "common/json-writer.hpp"

namespace corvantis::types {
namespace {

using common::WriteField;

// Basic authentication writes its failure behaviour before its execution type.
enum class HeadOrder { kExecutionFirst, kFailureFirst };

void WriteHead(common::JsonWriter& writer, const ActionBase& action, HeadOrder order) {
  writer.BeginObject();
  WriteField(writer, "workspaceId", action.WorkspaceID);
  WriteField(writer, "scenarioId", action.ScenarioID);
  WriteField(writer, "stepId", action.StepID);
  WriteField(writer, "id", action.ID);
  WriteField(writer, "name", action.Name);
  WriteField(writer, "type", action.Type);
  if (order == HeadOrder::kFailureFirst) {
    WriteField(writer, "failureBehaviour", action.FailureBehaviour);
    WriteField(writer, "executionType", action.ExecutionType);
  } else {
    WriteField(writer, "executionType", action.ExecutionType);
    WriteField(writer, "failureBehaviour", action.FailureBehaviour);
  }
}

void WriteTimes(common::JsonWriter& writer, const ActionBase& action) {
  WriteField(writer, "createdAt", action.CreatedAt);
  WriteField(writer, "deletedAt", action.DeletedAt);
}

}  // namespace

void ActionRef::WriteRecord(common::JsonWriter& writer) const {
  WriteHead(writer, *this, HeadOrder::kExecutionFirst);
  WriteField(writer, "action", Action);
  WriteTimes(writer, *this);
  writer.EndObject();
}

StoreItem ActionRef::ToStoreItem() const { return StoreItemOf(*this); }

void ActionExecuteScenario::WriteRecord(common::JsonWriter& writer) const {
  WriteHead(writer, *this, HeadOrder::kExecutionFirst);
  WriteField(writer, "targetScenarioId", TargetScenarioID);
  WriteField(writer, "scenario", TargetScenario);
  WriteTimes(writer, *this);
  writer.EndObject();
}

StoreItem ActionExecuteScenario::ToStoreItem() const { return StoreItemOf(*this); }

void ActionSetGlobalValue::WriteRecord(common::JsonWriter& writer) const {
  WriteHead(writer, *this, HeadOrder::kExecutionFirst);
  WriteField(writer, "globalId", GlobalID);
  WriteField(writer, "global", Global);
  WriteField(writer, "setDefaultValue", SetDefaultValue);
  WriteField(writer, "segment", Segment);
  WriteField(writer, "path", Path);
  WriteTimes(writer, *this);
  writer.EndObject();
}

StoreItem ActionSetGlobalValue::ToStoreItem() const { return StoreItemOf(*this); }

void ActionSetBearerToken::WriteRecord(common::JsonWriter& writer) const {
  WriteHead(writer, *this, HeadOrder::kExecutionFirst);
  WriteField(writer, "token", Token);
  WriteField(writer, "prefix", Prefix);
  WriteField(writer, "bearer", Bearer);
  WriteTimes(writer, *this);
  writer.EndObject();
}

StoreItem ActionSetBearerToken::ToStoreItem() const { return StoreItemOf(*this); }

void ActionSetAPIKey::WriteRecord(common::JsonWriter& writer) const {
  WriteHead(writer, *this, HeadOrder::kExecutionFirst);
  WriteField(writer, "apiKey", APIKey);
  WriteField(writer, "segment", Destination);
  WriteField(writer, "bearer", Bearer);
  WriteTimes(writer, *this);
  writer.EndObject();
}

StoreItem ActionSetAPIKey::ToStoreItem() const { return StoreItemOf(*this); }

void ActionSetBasicAuthentication::WriteRecord(common::JsonWriter& writer) const {
  WriteHead(writer, *this, HeadOrder::kFailureFirst);
  WriteTimes(writer, *this);
  WriteField(writer, "username", Username);
  WriteField(writer, "password", Password);
  WriteField(writer, "prefix", Prefix);
  WriteField(writer, "bearer", Bearer);
  writer.EndObject();
}

StoreItem ActionSetBasicAuthentication::ToStoreItem() const { return StoreItemOf(*this); }

}  // namespace corvantis::types
