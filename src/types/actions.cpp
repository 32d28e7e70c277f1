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

StoreItem StoreHead(const ActionBase& action, HeadOrder order) {
  StoreItem item;
  AddIDIfSet(item, "workspaceId", action.WorkspaceID);
  AddIDIfSet(item, "scenarioId", action.ScenarioID);
  AddIDIfSet(item, "stepId", action.StepID);
  AddIDIfSet(item, "id", action.ID);
  AddTextIfSet(item, "name", action.Name);
  AddTextIfSet(item, "type", action.Type.String());
  if (order == HeadOrder::kFailureFirst) {
    AddTextIfSet(item, "failureBehaviour", action.FailureBehaviour.String());
    AddTextIfSet(item, "executionType", action.ExecutionType.String());
  } else {
    AddTextIfSet(item, "executionType", action.ExecutionType.String());
    AddTextIfSet(item, "failureBehaviour", action.FailureBehaviour.String());
  }
  return item;
}

void StoreTimes(StoreItem& item, const ActionBase& action) {
  AddTime(item, "createdAt", action.CreatedAt);
  AddTimeIfSet(item, "deletedAt", action.DeletedAt);
}

}  // namespace

void ActionRef::WriteRecord(common::JsonWriter& writer) const {
  WriteHead(writer, *this, HeadOrder::kExecutionFirst);
  WriteField(writer, "action", Action);
  WriteTimes(writer, *this);
  writer.EndObject();
}

StoreItem ActionRef::ToStoreItem() const {
  StoreItem item = StoreHead(*this, HeadOrder::kExecutionFirst);
  AddIDIfSet(item, "refActionId", RefActionID);
  StoreTimes(item, *this);
  return item;
}

void ActionExecuteScenario::WriteRecord(common::JsonWriter& writer) const {
  WriteHead(writer, *this, HeadOrder::kExecutionFirst);
  WriteField(writer, "targetScenarioId", TargetScenarioID);
  WriteField(writer, "scenario", TargetScenario);
  WriteTimes(writer, *this);
  writer.EndObject();
}

StoreItem ActionExecuteScenario::ToStoreItem() const {
  StoreItem item = StoreHead(*this, HeadOrder::kExecutionFirst);
  AddIDIfSet(item, "targetScenarioId", TargetScenarioID);
  StoreTimes(item, *this);
  return item;
}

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

StoreItem ActionSetGlobalValue::ToStoreItem() const {
  StoreItem item = StoreHead(*this, HeadOrder::kExecutionFirst);
  AddIDIfSet(item, "globalId", GlobalID);
  AddFlag(item, "setDefaultValue", SetDefaultValue);
  AddTextIfSet(item, "segment", Segment.String());
  AddTextIfSet(item, "path", Path);
  StoreTimes(item, *this);
  return item;
}

void ActionSetBearerToken::WriteRecord(common::JsonWriter& writer) const {
  WriteHead(writer, *this, HeadOrder::kExecutionFirst);
  WriteField(writer, "token", Token);
  WriteField(writer, "prefix", Prefix);
  WriteField(writer, "bearer", Bearer);
  WriteTimes(writer, *this);
  writer.EndObject();
}

StoreItem ActionSetBearerToken::ToStoreItem() const {
  StoreItem item = StoreHead(*this, HeadOrder::kExecutionFirst);
  AddTextIfSet(item, "token", Token);
  AddTextIfSet(item, "prefix", Prefix);
  AddTextIfSet(item, "bearer", Bearer);
  StoreTimes(item, *this);
  return item;
}

void ActionSetAPIKey::WriteRecord(common::JsonWriter& writer) const {
  WriteHead(writer, *this, HeadOrder::kExecutionFirst);
  WriteField(writer, "apiKey", APIKey);
  WriteField(writer, "segment", Destination);
  WriteField(writer, "bearer", Bearer);
  WriteTimes(writer, *this);
  writer.EndObject();
}

StoreItem ActionSetAPIKey::ToStoreItem() const {
  StoreItem item = StoreHead(*this, HeadOrder::kExecutionFirst);
  AddTextIfSet(item, "apiKey", APIKey);
  AddTextIfSet(item, "segment", Destination.String());
  AddTextIfSet(item, "bearer", Bearer);
  StoreTimes(item, *this);
  return item;
}

void ActionSetBasicAuthentication::WriteRecord(common::JsonWriter& writer) const {
  WriteHead(writer, *this, HeadOrder::kFailureFirst);
  WriteTimes(writer, *this);
  WriteField(writer, "username", Username);
  WriteField(writer, "password", Password);
  WriteField(writer, "prefix", Prefix);
  WriteField(writer, "bearer", Bearer);
  writer.EndObject();
}

StoreItem ActionSetBasicAuthentication::ToStoreItem() const {
  StoreItem item = StoreHead(*this, HeadOrder::kFailureFirst);
  StoreTimes(item, *this);
  AddTextIfSet(item, "username", Username);
  AddTextIfSet(item, "password", Password);
  AddTextIfSet(item, "prefix", Prefix);
  AddTextIfSet(item, "bearer", Bearer);
  return item;
}

}  // namespace corvantis::types
