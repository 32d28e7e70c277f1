// The action converter: inputs validated into the six action records, stored items decoded back.

#include "db/repos/action-transformer.hpp"

#include <cassert>
#include <string_view>
#include <utility>

#include "common/error.hpp"

namespace corvantis::db::repos {
namespace {

using ActionPtr = std::shared_ptr<types::Action>;

// A validation failure of the input (scope VALIDATION, internal).
common::Failure Invalid(std::string_view message) {
  // The message goes in as an argument, not as the format, so a percent sign in it is not read as
  // a placeholder.
  return common::NewError({.scope = common::ErrorScopeValidation}, "%s", message);
}

// An ownership failure: the checker's text with scope ACCESS.
common::Failure Denied(const common::Failure& failure) {
  // Only the text of the checker's failure is passed on; the scope is set anew here.
  return common::NewError({.scope = common::ErrorScopeAccess}, "%s", failure.Text());
}

// A named action that is missing or not the caller's to use; shown.
template <class... Args>
common::Failure IntegrityFailure(std::string_view format, const Args&... args) {
  // Unlike the two helpers above, this one takes a real format, so its placeholders must match the
  // arguments given.
  return common::NewError({.type = common::ErrorTypeValidationEntityNotFound, .exposed = true}, format, args...);
}

// The attributes every action item has, read in one order whatever the kind stores them in, so
// that the first attribute of the wrong kind is the same for every kind.
void ReadCommon(platform::aws::ItemReader& reader, types::ActionBase& action) {
  // Nothing is returned on a bad attribute: the failure stays in the reader, and the caller must
  // ask for it before using the action.
  platform::aws::StoreFieldReader fields(reader);
  types::VisitStoreHead(action, fields);
  types::VisitStoreTimes(action, fields);
}

// Builds the record of one kind from an item. The common attributes and the kind's own are read
// through the same reader, so the single failure check after both covers the whole item.
// `record_name` serves only the error text.
template <class Record>
common::Result<ActionPtr> Decode(const platform::aws::Item& item, std::string_view record_name) {
  auto action = std::make_shared<Record>();
  platform::aws::ItemReader reader(item);
  ReadCommon(reader, *action);
  platform::aws::StoreFieldReader fields(reader);
  VisitStoreKind(*action, fields);
  if (reader.Failure()) {
    return common::NewError("unable to unmarshal instance of %s. dynamodb error was: %s", record_name,
                            reader.Failure().Text());
  }
  return ActionPtr(std::move(action));
}

// Picks the record type from the stored "type" text. A new kind needs a branch here and one in
// `ToAction`, or it can be written but not read back, or the reverse.
common::Result<ActionPtr> DecodeByType(const platform::aws::Item& item) {
  std::string type;
  // An item whose "type" is no text counts as having none.
  (void)platform::aws::ItemReader(item).Text("type", type);
  if (type == types::ActionType::EXECUTE_SCENARIO.text) return Decode<types::ActionExecuteScenario>(item, "ActionExecuteScenario");
  if (type == types::ActionType::SET_GLOBAL_VALUE.text) return Decode<types::ActionSetGlobalValue>(item, "ActionSetGlobalValue");
  if (type == types::ActionType::SET_BASIC_AUTHENTICATION.text) {
    return Decode<types::ActionSetBasicAuthentication>(item, "ActionSetBasicAuthentication");
  }
  if (type == types::ActionType::SET_BEARER_TOKEN.text) return Decode<types::ActionSetBearerToken>(item, "ActionSetBearerToken");
  if (type == types::ActionType::SET_API_KEY.text) return Decode<types::ActionSetAPIKey>(item, "ActionSetAPIKey");
  if (type == types::ActionType::REF.text) return Decode<types::ActionRef>(item, "ActionRef");
  // An unknown kind is an error rather than a skipped item, so it also fails the list being
  // decoded in `FromMap`.
  return common::NewError("%s type is not supported", type);
}

}  // namespace

// A null clock is replaced by the system clock. `ids_` is built from `*clock_`, so `clock_` has to
// be declared before it in the class: members are initialised in order of declaration, not in the
// order written here.
ActionTransformerRepo::ActionTransformerRepo(std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                             const std::shared_ptr<XDynamoRepo>& dynamo_repo,
                                             std::shared_ptr<const common::XClock> clock)
    : belongs_to_repo_(std::move(belongs_to_repo)),
      clock_(clock != nullptr ? std::move(clock) : std::make_shared<common::SystemClock>()),
      ids_(*clock_, common::SystemUlidEntropy) {
  // The repo must not be null, as it is used at once. Only the table handle is kept from it;
  // whether that handle has a client is checked later, in `actionByID`.
  assert(dynamo_repo != nullptr);
  table_ = dynamo_repo->Table("actions");
}

// XActionTransformerRepo

common::Result<std::vector<ActionPtr>> ActionTransformerRepo::FromMap(const std::vector<platform::aws::Item>& items) const {
  std::vector<ActionPtr> actions;
  actions.reserve(items.size());
  for (const auto& item : items) {
    auto action = DecodeByType(item);
    // One item that cannot be decoded fails the whole call, and the actions decoded before it are
    // dropped. On success the result has the order and length of `items`.
    if (!action) return action.error();
    actions.push_back(std::move(*action));
  }
  return actions;
}

common::Result<ActionPtr> ActionTransformerRepo::ToAction(const std::shared_ptr<types::ActionInput>& input,
                                                          const std::optional<ToActionParams>& params) const {
  // This must come first: it rejects a null input and null settings, and the code below
  // dereferences `input` without a check of its own.
  if (auto failure = isValidInput(input.get(), params)) return failure;
  if (params && params->DataIntegrity) {
    // Reads the actions table, so it runs only on request and only for an input that has passed
    // the checks needing no stored actions.
    if (auto failure = validateIntegrity({input})) return failure;
  }
  const types::ActionType& type = input->Type;
  if (type == types::ActionType::REF) return toRefAction(input.get());
  if (type == types::ActionType::SET_API_KEY) return toSetAPIKeyAction(input.get());
  if (type == types::ActionType::EXECUTE_SCENARIO) return toExecuteScenarioAction(input.get());
  if (type == types::ActionType::SET_BEARER_TOKEN) return toSetBearerTokenAction(input.get());
  if (type == types::ActionType::SET_GLOBAL_VALUE) return toSetGlobalValueAction(input.get());
  if (type == types::ActionType::SET_BASIC_AUTHENTICATION) return toSetBasicAuthenticationAction(input.get());
  // Reached only by a type that passes `IsValid` but has no converter above.
  return common::NewError("%s is not supported", type.String());
}

common::Result<std::vector<ActionPtr>> ActionTransformerRepo::ToActions(
    const std::vector<std::shared_ptr<types::ActionInput>>& inputs, const std::optional<ToActionParams>&) const {
  // One check over the whole list means one batch read instead of one for each input. It runs
  // before the inputs are validated singly, so an integrity failure of a later input is reported
  // ahead of a missing field in an earlier one.
  if (auto failure = validateIntegrity(inputs)) return failure;
  std::vector<ActionPtr> actions;
  actions.reserve(inputs.size());
  for (const auto& input : inputs) {
    // No params are passed, so the integrity check is not repeated for each input; the step check
    // of `isValidInput` is left out as well. A null input, skipped by the integrity check, fails
    // here.
    auto action = ToAction(input, std::nullopt);
    if (!action) return action.error();
    actions.push_back(std::move(*action));
  }
  return actions;
}

common::Failure ActionTransformerRepo::isValidInput(const types::ActionInput* input,
                                                    const std::optional<ToActionParams>& params) const {
  if (input == nullptr) return Invalid("missing `input`");
  // Tested ahead of the other fields, so this type gets its own shown message even when more is
  // missing.
  if (input->Type == types::ActionType::NOT_FOUND) {
    return common::NewError({.type = common::ErrorTypeValidationInvalidInput, .exposed = true},
                            "an action with type '%s' cannot be added.", input->Type.String());
  }
  // The step is required only when the caller asks for this check; without it an input with no
  // step passes.
  if (params && params->StepValidation) {
    // "0" has a public form and goes on to the ownership check.
    if (input->StepID.String().empty()) return Invalid("missing `stepId`");
    if (auto failure = belongs_to_repo_->StepsBelongToWorkspace(input->WorkspaceID, {input->StepID})) {
      return Denied(failure);
    }
  }
  if (input->WorkspaceID.IsZero()) return Invalid("missing `workspaceId`");
  if (!input->ExecutionType.IsValid()) return Invalid("invalid or missing `executionType`");
  if (!input->FailureBehaviour.IsValid()) return Invalid("invalid or missing `failureBehaviour`");
  if (!input->Type.IsValid()) return Invalid("invalid or missing `type`");
  // Only the presence of the settings is checked here. Whether they hold the block that fits the
  // type is left to the converter of that type.
  if (input->Settings == nullptr) return Invalid("missing `settings`");
  return {};
}

// Checks the stored actions that the inputs rely on. An input can add two entries: its own action,
// which must be stored under the same step, and the action it refers to, which must have no step.
// For example, a REF input a1 in step s1 that points at a2 adds (a1, s1, not a reference) and (a2,
// no step, a reference).
common::Failure ActionTransformerRepo::validateIntegrity(
    const std::vector<std::shared_ptr<types::ActionInput>>& inputs) const {
  std::vector<types::ActionID> entries;
  auto add = [&entries](types::ActionID entry) {
    // Several inputs may refer to the same action; listing it once avoids asking for the same key
    // again.
    if (!entry.IncludedIn(entries)) entries.push_back(std::move(entry));
  };
  for (const auto& input : inputs) {
    if (input == nullptr) continue;
    // A new action may come with an identifier already chosen. It is not stored yet, so looking it
    // up would wrongly report it as missing.
    if (input->ID && !input->IsNewAction) add({*input->ID, input->WorkspaceID, input->StepID, false});
    // `ToActions` calls this before validating its inputs, so the settings and the block may still
    // be null; such an input is rejected later by `ToAction`.
    if (input->Type == types::ActionType::REF && input->Settings != nullptr && input->Settings->Ref != nullptr) {
      add({input->Settings->Ref->RefActionID, input->WorkspaceID, types::ID(), true});
    }
  }
  // With nothing to look up the table is not touched, so plain new actions pass even without a
  // database client.
  if (entries.empty()) return {};
  auto stored = actionByID(entries);
  if (!stored) return stored.error();
  // The entries are walked in input order, so the first bad one decides the error. The stored
  // actions are searched by identifier and workspace, which makes their order irrelevant.
  for (const auto& entry : entries) {
    const types::ActionRef* found = nullptr;
    for (const auto& action : *stored) {
      if (action->ID == entry.ID && action->WorkspaceID == entry.WorkspaceID) {
        found = action.get();
        break;
      }
    }
    if (found == nullptr) return IntegrityFailure("action with id '%s' does not exist", entry.ID);
    // A stored action that has a step belongs to that step alone; only one without a step can be
    // the target of a reference.
    if (entry.Ref && !found->StepID.IsZero()) {
      return IntegrityFailure("action with id '%s' is not reusable and cannot be referenced by other actions",
                              entry.ID);
    }
    // An existing action cannot be moved by sending it with another step: a1 stored under s1 but
    // sent with s2 fails here.
    if (entry.StepID != found->StepID) {
      return IntegrityFailure("action with id '%s' does not belong to step with id '%s'", entry.ID, entry.StepID);
    }
  }
  return {};
}

// Loads the stored actions for the integrity check. `ActionRef` is just a carrier here: whatever
// the stored kind, only the common attributes are read, and `RefActionID` is not filled. Don't
// treat the results as complete actions.
common::Result<std::vector<std::shared_ptr<types::ActionRef>>> ActionTransformerRepo::actionByID(
    const std::vector<types::ActionID>& entries) const {
  if (!table_.DB) return NoDynamoClientError();
  std::vector<platform::aws::ItemKey> keys;
  keys.reserve(entries.size());
  for (const auto& entry : entries) keys.push_back(ToItemKey({entry.WorkspaceID, entry.ID}));
  std::vector<std::shared_ptr<types::ActionRef>> actions;
  auto items = table_.DB->BatchGet(table_.Name, keys);
  if (!items) {
    // Finding nothing is no failure at this level. The empty list lets `validateIntegrity` name
    // the missing action instead of passing on a storage error.
    if (items.error().Is(platform::aws::NoItemFound())) return actions;
    return items.error();
  }
  for (const auto& item : *items) {
    auto action = std::make_shared<types::ActionRef>();
    platform::aws::ItemReader reader(item);
    ReadCommon(reader, *action);
    // One unreadable item fails the lookup; skipping it would make its action look missing.
    if (reader.Failure()) return reader.Failure();
    actions.push_back(std::move(action));
  }
  return actions;
}

types::ID ActionTransformerRepo::toActionID(const std::optional<types::ID>& id) const {
  // A given identifier is kept as it is, also for an action marked new; only an absent one is
  // generated.
  if (id) return *id;
  return types::ID(ids_.New());
}

// Fills what all six kinds share; each converter adds its own fields afterwards. It copies without
// checking, so the input must have been validated before.
void ActionTransformerRepo::fillCommon(const types::ActionInput& input, types::ActionBase& action) const {
  action.ID = toActionID(input.ID);
  action.Name = input.Name.value_or("");
  action.WorkspaceID = input.WorkspaceID;
  action.StepID = input.StepID;
  action.ScenarioID = input.ScenarioID;
  action.Type = input.Type;
  action.ExecutionType = input.ExecutionType;
  action.FailureBehaviour = input.FailureBehaviour;
  // The time is taken at every conversion, also when the input carries the identifier of an
  // existing action.
  action.CreatedAt = clock_->Now();
}

common::Result<ActionPtr> ActionTransformerRepo::toExecuteScenarioAction(const types::ActionInput* input) const {
  if (input == nullptr) return Invalid("missing input");
  if (input->Settings == nullptr || input->Settings->ExecuteScenario == nullptr) {
    return Invalid("missing `settings.executeScenario` field.");
  }
  const auto& block = *input->Settings->ExecuteScenario;
  // Ownership is checked before the record is built, so a refused input uses up no new identifier.
  if (auto failure = belongs_to_repo_->ScenariosBelongToWorkspace(input->WorkspaceID, {block.ScenarioID})) {
    return Denied(failure);
  }
  auto action = std::make_shared<types::ActionExecuteScenario>();
  fillCommon(*input, *action);
  // `ScenarioID` already holds the input's own scenario, set by `fillCommon`; the one named in the
  // block is kept apart from it.
  action->TargetScenarioID = block.ScenarioID;
  return ActionPtr(std::move(action));
}

common::Result<ActionPtr> ActionTransformerRepo::toSetGlobalValueAction(const types::ActionInput* input) const {
  if (input == nullptr) return Invalid("missing input");
  if (input->Settings == nullptr || input->Settings->SetGlobalValue == nullptr) {
    return Invalid("missing `settings.setGlobalValue` field.");
  }
  const auto& block = *input->Settings->SetGlobalValue;
  // Asked before the ownership check, so a missing identifier is reported as a VALIDATION failure
  // and not as an ACCESS one.
  if (block.GlobalID.IsZero()) return Invalid("missing `globalId`");
  if (auto failure = belongs_to_repo_->GlobalsBelongToWorkspace(input->WorkspaceID, {block.GlobalID})) {
    return Denied(failure);
  }
  auto action = std::make_shared<types::ActionSetGlobalValue>();
  fillCommon(*input, *action);
  action->GlobalID = block.GlobalID;
  // The remaining values are copied as given; only the global itself has been checked.
  action->SetDefaultValue = block.SetDefaultValue;
  action->Segment = block.Segment;
  action->Path = block.Path;
  return ActionPtr(std::move(action));
}

// Only the presence of the block is checked. The values name no other record, so there is no
// ownership check, and empty ones pass through unchanged.
common::Result<ActionPtr> ActionTransformerRepo::toSetBasicAuthenticationAction(const types::ActionInput* input) const {
  if (input == nullptr) return Invalid("missing input");
  if (input->Settings == nullptr || input->Settings->SetBasicAuthentication == nullptr) {
    return Invalid("missing `settings.setbasicAuthentication` field.");
  }
  const auto& block = *input->Settings->SetBasicAuthentication;
  auto action = std::make_shared<types::ActionSetBasicAuthentication>();
  fillCommon(*input, *action);
  action->Username = block.Username;
  action->Password = block.Password;
  action->Bearer = block.Bearer;
  action->Prefix = block.Prefix;
  return ActionPtr(std::move(action));
}

common::Result<ActionPtr> ActionTransformerRepo::toSetBearerTokenAction(const types::ActionInput* input) const {
  if (input == nullptr) return Invalid("missing input");
  if (input->Settings == nullptr || input->Settings->SetBearerToken == nullptr) {
    return Invalid("missing `settings.setBearerToken` field.");
  }
  const auto& block = *input->Settings->SetBearerToken;
  auto action = std::make_shared<types::ActionSetBearerToken>();
  fillCommon(*input, *action);
  // Copied without a check, so an empty token does not fail the conversion.
  action->Token = block.Token;
  action->Bearer = block.Bearer;
  action->Prefix = block.Prefix;
  return ActionPtr(std::move(action));
}

common::Result<ActionPtr> ActionTransformerRepo::toSetAPIKeyAction(const types::ActionInput* input) const {
  if (input == nullptr) return Invalid("missing input");
  if (input->Settings == nullptr || input->Settings->SetAPIKey == nullptr) {
    return Invalid("missing `settings.setAPIKey` field.");
  }
  const auto& block = *input->Settings->SetAPIKey;
  auto action = std::make_shared<types::ActionSetAPIKey>();
  fillCommon(*input, *action);
  action->APIKey = block.APIKey;
  action->Bearer = block.Bearer;
  // The destination is not validated here; an unsuitable value ends up in the action as it came.
  action->Destination = block.Destination;
  return ActionPtr(std::move(action));
}

common::Result<ActionPtr> ActionTransformerRepo::toRefAction(const types::ActionInput* input) const {
  if (input == nullptr) return Invalid("missing input");
  if (input->Settings == nullptr || input->Settings->Ref == nullptr) return Invalid("missing settings");
  const auto& block = *input->Settings->Ref;
  // Only a zero identifier is caught here. That the target exists and is reusable is checked by
  // `validateIntegrity`, which `ToActions` always runs and `ToAction` runs only with
  // `DataIntegrity` set.
  if (block.RefActionID.IsZero()) return Invalid("missing `refActionId`");
  auto action = std::make_shared<types::ActionRef>();
  fillCommon(*input, *action);
  action->RefActionID = block.RefActionID;
  return ActionPtr(std::move(action));
}

// `dynamo_repo` is needed only during construction and must not be null; the other two are handed
// over to the new object, and the clock may be null.
std::shared_ptr<ActionTransformerRepo> NewActionTransformerRepo(std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                                                const std::shared_ptr<XDynamoRepo>& dynamo_repo,
                                                                std::shared_ptr<const common::XClock> clock) {
  return std::make_shared<ActionTransformerRepo>(std::move(belongs_to_repo), dynamo_repo, std::move(clock));
}

}  // namespace corvantis::db::repos
