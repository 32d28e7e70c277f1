// The six step-action records behind the `Action` interface: basic, bearer-token and API-key
// authentication setters, the global-value setter, the scenario run and the reference to a
// reusable action.
//
// Each record writes its JSON keys in its own order and gives its item of the action store
// (`ToStoreItem`): identifiers in raw form, enumerations as text, every empty text left out (so a
// reusable action has no "stepId" and a nameless one no "name"), "createdAt" always, "deletedAt"
// only when set, "setDefaultValue" always. The loaded records of a reference, a scenario run and
// a global setter (`Action`, `TargetScenario`, `Global`) are never stored.
//
// The keys and attributes are listed once (types/store-item.hpp): `VisitStoreHead` and
// `VisitStoreTimes` for those every action has, `VisitStoreKind` for a kind's own, and
// `VisitStore`, which puts the three in the record's order. `WriteRecord` and `ToStoreItem` walk
// `VisitStore`; the item reader of the action converter walks the head, the times and then the
// kind.
//
// The authentication setters hold credentials (password, token, API key): never log a record.
#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <type_traits>

#include "common/type-traits.hpp"
#include "types/action.hpp"
#include "types/enums.hpp"
#include "types/global.hpp"
#include "types/id.hpp"
#include "types/scenario.hpp"
#include "types/store-item.hpp"
#include "types/time.hpp"

namespace corvantis::types {

// The members every action has, and the five operations, which behave the same in all six.
class ActionBase : public types::Action {
 public:
  types::ID WorkspaceID;  // the store's partition key
  types::ID ScenarioID;   // the scenario of the owning step
  types::ID StepID;       // zero (empty or "0") for a reusable action
  types::ID ID;           // the store's sort key
  std::string Name;
  ActionType Type;
  ActionExecutionType ExecutionType;
  ActionFailureBehaviour FailureBehaviour;
  Time CreatedAt;
  Time DeletedAt;

  // Action
  types::ID ActionID() const override { return ID; }
  void IsAction() const override {}
  bool IsDeleted() const override { return !DeletedAt.IsZero(); }
  bool IsReusable() const override { return StepID.IsZero(); }
  types::ID ParentStepID() const override { return StepID; }

 protected:
  explicit ActionBase(ActionType type) : Type(std::move(type)) {}
};

// Basic authentication writes and stores its failure behaviour before its execution type; a
// reader may walk either order.
enum class StoreHeadOrder { kExecutionFirst, kFailureFirst };

// An action record or its const form.
template <class R>
concept ActionRecord = std::derived_from<std::remove_const_t<R>, ActionBase>;

// The keys every action starts with, in JSON and in its item.
template <ActionRecord R, class V>
void VisitStoreHead(R& r, V& v, StoreHeadOrder order = StoreHeadOrder::kExecutionFirst) {
  v.OmitEmpty("workspaceId", r.WorkspaceID);
  v.OmitEmpty("scenarioId", r.ScenarioID);
  v.OmitEmpty("stepId", r.StepID);
  v.OmitEmpty("id", r.ID);
  v.OmitEmpty("name", r.Name);
  v.OmitEmpty("type", r.Type);
  if (order == StoreHeadOrder::kFailureFirst) {
    v.OmitEmpty("failureBehaviour", r.FailureBehaviour);
    v.OmitEmpty("executionType", r.ExecutionType);
  } else {
    v.OmitEmpty("executionType", r.ExecutionType);
    v.OmitEmpty("failureBehaviour", r.FailureBehaviour);
  }
}

// The times every action has, in JSON and in its item.
template <ActionRecord R, class V>
void VisitStoreTimes(R& r, V& v) {
  v.Field("createdAt", r.CreatedAt);
  v.OmitEmpty("deletedAt", r.DeletedAt);
}

// REF: a step's use of a reusable action.
class ActionRef final : public ActionBase {
 public:
  ActionRef() : ActionBase(ActionType::REF) {}

  // The referenced action; stored as "refActionId", never written to JSON.
  types::ID RefActionID;
  // The referenced action's record, when loaded; JSON "action", not stored.
  std::shared_ptr<types::Action> Action;

  void WriteRecord(common::JsonWriter& writer) const override;
  StoreItem ToStoreItem() const override;
};

template <common::MaybeConst<ActionRef> R, class V>
void VisitStoreKind(R& r, V& v) {
  v.StoreOnly("refActionId", r.RefActionID);
  v.NotStored("action", r.Action);
}

template <common::MaybeConst<ActionRef> R, class V>
void VisitStore(R& r, V& v) {
  VisitStoreHead(r, v);
  VisitStoreKind(r, v);
  VisitStoreTimes(r, v);
}

// EXECUTE_SCENARIO: runs another scenario.
class ActionExecuteScenario final : public ActionBase {
 public:
  ActionExecuteScenario() : ActionBase(ActionType::EXECUTE_SCENARIO) {}

  types::ID TargetScenarioID;
  // Its record, when loaded; JSON "scenario", not stored.
  std::shared_ptr<Scenario> TargetScenario;

  void WriteRecord(common::JsonWriter& writer) const override;
  StoreItem ToStoreItem() const override;
};

template <common::MaybeConst<ActionExecuteScenario> R, class V>
void VisitStoreKind(R& r, V& v) {
  v.OmitEmpty("targetScenarioId", r.TargetScenarioID);
  v.NotStored("scenario", r.TargetScenario);
}

template <common::MaybeConst<ActionExecuteScenario> R, class V>
void VisitStore(R& r, V& v) {
  VisitStoreHead(r, v);
  VisitStoreKind(r, v);
  VisitStoreTimes(r, v);
}

// SET_GLOBAL_VALUE: sets a global's value from a part of the exchange.
class ActionSetGlobalValue final : public ActionBase {
 public:
  ActionSetGlobalValue() : ActionBase(ActionType::SET_GLOBAL_VALUE) {}

  types::ID GlobalID;
  // Its record, when loaded; JSON "global", not stored.
  std::shared_ptr<types::Global> Global;
  bool SetDefaultValue = false;
  RequestSegment Segment;
  // The location within the segment.
  std::string Path;

  void WriteRecord(common::JsonWriter& writer) const override;
  StoreItem ToStoreItem() const override;
};

template <common::MaybeConst<ActionSetGlobalValue> R, class V>
void VisitStoreKind(R& r, V& v) {
  v.OmitEmpty("globalId", r.GlobalID);
  v.NotStored("global", r.Global);
  v.Field("setDefaultValue", r.SetDefaultValue);
  v.OmitEmpty("segment", r.Segment);
  v.OmitEmpty("path", r.Path);
}

template <common::MaybeConst<ActionSetGlobalValue> R, class V>
void VisitStore(R& r, V& v) {
  VisitStoreHead(r, v);
  VisitStoreKind(r, v);
  VisitStoreTimes(r, v);
}

// SET_BEARER_TOKEN.
class ActionSetBearerToken final : public ActionBase {
 public:
  ActionSetBearerToken() : ActionBase(ActionType::SET_BEARER_TOKEN) {}

  std::string Token;
  std::string Prefix;
  std::string Bearer;

  void WriteRecord(common::JsonWriter& writer) const override;
  StoreItem ToStoreItem() const override;
};

template <common::MaybeConst<ActionSetBearerToken> R, class V>
void VisitStoreKind(R& r, V& v) {
  v.OmitEmpty("token", r.Token);
  v.OmitEmpty("prefix", r.Prefix);
  v.OmitEmpty("bearer", r.Bearer);
}

template <common::MaybeConst<ActionSetBearerToken> R, class V>
void VisitStore(R& r, V& v) {
  VisitStoreHead(r, v);
  VisitStoreKind(r, v);
  VisitStoreTimes(r, v);
}

// SET_API_KEY.
class ActionSetAPIKey final : public ActionBase {
 public:
  ActionSetAPIKey() : ActionBase(ActionType::SET_API_KEY) {}

  std::string APIKey;
  // Written and stored under "segment".
  AuthenticationTokenSegment Destination;
  std::string Bearer;

  void WriteRecord(common::JsonWriter& writer) const override;
  StoreItem ToStoreItem() const override;
};

template <common::MaybeConst<ActionSetAPIKey> R, class V>
void VisitStoreKind(R& r, V& v) {
  v.OmitEmpty("apiKey", r.APIKey);
  v.OmitEmpty("segment", r.Destination);
  v.OmitEmpty("bearer", r.Bearer);
}

template <common::MaybeConst<ActionSetAPIKey> R, class V>
void VisitStore(R& r, V& v) {
  VisitStoreHead(r, v);
  VisitStoreKind(r, v);
  VisitStoreTimes(r, v);
}

// SET_BASIC_AUTHENTICATION. Its keys keep an order of their own: "failureBehaviour" before
// "executionType", and the times before the credentials.
class ActionSetBasicAuthentication final : public ActionBase {
 public:
  ActionSetBasicAuthentication() : ActionBase(ActionType::SET_BASIC_AUTHENTICATION) {}

  std::string Username;
  std::string Password;
  std::string Prefix;
  std::string Bearer;

  void WriteRecord(common::JsonWriter& writer) const override;
  StoreItem ToStoreItem() const override;
};

template <common::MaybeConst<ActionSetBasicAuthentication> R, class V>
void VisitStoreKind(R& r, V& v) {
  v.OmitEmpty("username", r.Username);
  v.OmitEmpty("password", r.Password);
  v.OmitEmpty("prefix", r.Prefix);
  v.OmitEmpty("bearer", r.Bearer);
}

template <common::MaybeConst<ActionSetBasicAuthentication> R, class V>
void VisitStore(R& r, V& v) {
  VisitStoreHead(r, v, StoreHeadOrder::kFailureFirst);
  VisitStoreTimes(r, v);
  VisitStoreKind(r, v);
}

}  // namespace corvantis::types
