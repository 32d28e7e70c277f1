// The DynamoDB action store: adds, updates, batch writes, reads and deletes of the "actions" items.

#include "db/repos/action.hpp"

#include <algorithm>
#include <cassert>
#include <string_view>
#include <utility>

#include "common/error.hpp"
#include "common/model/model.hpp"

namespace corvantis::db::repos {
namespace {

using ActionPtr = std::shared_ptr<types::Action>;
using ActionList = std::vector<ActionPtr>;

// The most write requests one batch takes.
constexpr std::size_t kWriteChunk = 25;

// A refused input the caller may see.
constexpr common::ErrorClass kShownInvalidInput{.type = common::ErrorTypeValidationInvalidInput, .exposed = true};

// REF and NOT_FOUND actions are never added or changed one by one.
bool isEditableType(const types::ActionType& type) {
  // Add and Update go through this gate. UpsertMany does not call it, so on the batch path these
  // two types are left to the converter.
  return !(type == types::ActionType::NOT_FOUND) && !(type == types::ActionType::REF);
}

// Tells a missing item apart from a request that failed, so that callers can map the first to
// their own answer and pass the second on.
bool isNotFoundError(const common::Failure& failure) { return failure.Is(platform::aws::NoItemFound()); }

// Shared by GetByID and DeleteByActionID, so both report a missing action with the same exposed
// class and text.
common::Failure toNotFoundError(const types::ID& action_id) {
  return common::NewError({.type = common::ErrorTypeValidationEntityNotFound, .exposed = true},
                          "action with id `%s` not found", action_id);
}

common::Failure NotEditable(const types::ActionType& type) {
  return common::NewError(kShownInvalidInput, "%s actions cannot be added directly", type.String());
}

// One key per distinct identifier, first occurrences in order.
std::vector<platform::aws::ItemKey> toKeys(const types::ID& workspace_id, const std::vector<types::ID>& action_ids) {
  // DynamoDB refuses a batch that names one key twice, hence the deduplication. Identifiers a, b,
  // a give the two keys (workspace, a) and (workspace, b).
  std::vector<platform::aws::ItemKey> keys;
  for (const types::ID& id : common::model::DeduplicateIDs(action_ids)) keys.push_back(ToItemKey({workspace_id, id}));
  return keys;
}

// The records cut, in order, into chunks of at most 25.
std::vector<ActionList> toBatchWriteChunks(const ActionList& actions) {
  std::vector<ActionList> chunks;
  // For 60 records the bounds are 0 to 25, 25 to 50 and 50 to 60. An empty list gives no chunk at
  // all, so batchWrite then sends nothing.
  for (std::size_t first = 0; first < actions.size(); first += kWriteChunk) {
    const std::size_t last = std::min(first + kWriteChunk, actions.size());
    chunks.emplace_back(actions.begin() + static_cast<std::ptrdiff_t>(first),
                        actions.begin() + static_cast<std::ptrdiff_t>(last));
  }
  return chunks;
}

// One record per (workspace, identifier): a later record takes the place of an earlier one, since
// a batch that names one key twice is refused whole.
ActionList LastPerKey(ActionList actions) {
  // A replacement takes the slot of the record it replaces: A1, B1, A2 with the same key for both
  // A records comes out as A2, B1. The entries of `keys` and `kept` at one index belong together,
  // so both lists must grow in step.
  ActionList kept;
  std::vector<types::ActionID> keys;
  for (auto& action : actions) {
    // A record that is not an ActionBase has no workspace to read and is keyed with a default one,
    // so such records are told apart by identifier alone.
    const auto* base = dynamic_cast<const types::ActionBase*>(action.get());
    // The key is copied out before the loop below, because moving `action` into `kept` leaves the
    // pointer null.
    const types::ActionID key = types::NewActionID(action->ActionID(), base ? base->WorkspaceID : types::ID());
    bool replaced = false;
    // Keys in the list are distinct, so at most one can match and the search ends there.
    for (std::size_t kept_idx = 0; kept_idx < keys.size() && !replaced; ++kept_idx) {
      if (keys[kept_idx].ID == key.ID && keys[kept_idx].WorkspaceID == key.WorkspaceID) {
        kept[kept_idx] = std::move(action);
        replaced = true;
      }
    }
    if (!replaced) {
      keys.push_back(key);
      kept.push_back(std::move(action));
    }
  }
  return kept;
}

platform::aws::QueryInput OneAction(const DynamoTable& table, const types::ID& workspace_id, const types::ID& id) {
  // Workspace and action together are the table's full key, so the query matches one item or none.
  return {table.Name, {kHashKeyAttribute, workspace_id.Raw()}, platform::aws::KeyAttribute{kRangeKeyAttribute, id.Raw()}, ""};
}

}  // namespace

ActionRepo::ActionRepo(const std::shared_ptr<XDynamoRepo>& dynamo_repo,
                       std::shared_ptr<XActionTransformerRepo> action_transformer_repo)
    : action_transformer_repo_(std::move(action_transformer_repo)) {
  // Callers must pass a non-null repo: the check exists only in builds without NDEBUG, and the
  // next line dereferences the pointer. The table is opened here rather than in the initializer
  // list so that the assertion comes first.
  assert(dynamo_repo != nullptr);
  table_ = dynamo_repo->Table("actions");
}

common::Failure ActionRepo::preAdd(const types::ActionInput* input) const {
  // The null test must come first because the type is read from the input next. A default Failure
  // means success, in this check and in the others.
  if (input == nullptr) return common::NewError("to add an action, you must provide the input");
  if (!isEditableType(input->Type)) return NotEditable(input->Type);
  return {};
}

// The cheap checks on the input run before the lookup, which costs a request. A missing stored
// action comes back as GetByID's not-found error, so Update refuses an identifier that is not
// stored.
common::Failure ActionRepo::updateValidator(const types::ActionInput* input) {
  if (input == nullptr) return common::NewError("to update an action, you must provide the input");
  // Only presence is tested; an identifier that is present but empty goes on to the lookup.
  if (!input->ID) return common::NewError(kShownInvalidInput, "missing action id");
  auto stored = GetByID(input->WorkspaceID, *input->ID);
  if (!stored) return stored.error();
  // The stored record decides here, not the input: an action attached to a step is refused even
  // when the new input names no step.
  if (!(*stored)->IsReusable()) {
    return common::NewError(kShownInvalidInput, "action `%s` is attached to step", *input->ID);
  }
  if (!isEditableType(input->Type)) return NotEditable(input->Type);
  return {};
}

common::Result<ActionPtr> ActionRepo::put(const std::shared_ptr<types::ActionInput>& input) const {
  // A step named by the input must be one of its workspace.
  ToActionParams params;
  params.StepValidation = !input->StepID.IsZero();
  // The converter validates before anything is sent, so a refused input leaves the table
  // untouched.
  auto action = action_transformer_repo_->ToAction(input, params);
  if (!action) return action.error();
  if (!table_.DB) return NoDynamoClientError();
  auto failure = table_.DB->Put(table_.Name, TableKeySchema(), platform::aws::EncodeItem((*action)->ToStoreItem()));
  // Only the text of the store's failure is kept, not its class. It is passed as an argument
  // rather than as the format, so a percent sign in it is not interpreted.
  if (failure) return common::NewError("%s", failure.Text());
  // The caller gets the record as converted, including an identifier or creation time the
  // converter supplied, without a second read.
  return action;
}

common::Failure ActionRepo::batchWrite(const std::vector<ActionList>& chunks) const {
  // Chunks are written one after another with no rollback. With 60 records and a failure in the
  // second chunk, the first 25 stay stored and the last 10 are never sent.
  for (const auto& chunk : chunks) {
    std::vector<platform::aws::Item> items;
    items.reserve(chunk.size());
    for (const auto& action : chunk) items.push_back(platform::aws::EncodeItem(action->ToStoreItem()));
    // The missing client is tested per chunk, so with no chunks the write succeeds even without
    // one.
    common::Failure failure = table_.DB ? table_.DB->BatchPut(table_.Name, TableKeySchema(), items) : NoDynamoClientError();
    if (failure) return common::NewError("unable to upsert a batch actions. error was: %s", failure.Text());
  }
  return {};
}

// The read turns a missing action into an error and protects actions attached to a step.
// DeleteByActionIDs makes no such check.
common::Failure ActionRepo::preDeleteByActionID(const types::ID& workspace_id, const types::ID& action_id) {
  auto stored = GetByID(workspace_id, action_id);
  if (!stored) return stored.error();
  if (!(*stored)->IsReusable()) {
    return common::NewError({.type = common::ErrorTypeOperationNotAllowed, .exposed = true},
                            "action `%s` is not reusable", action_id);
  }
  return {};
}

// XActionRepo

common::Result<ActionPtr> ActionRepo::Add(const std::shared_ptr<types::ActionInput>& input) {
  // This looks only at null and the type; the rest of the input is validated by the converter
  // inside `put`.
  if (auto failure = preAdd(input.get())) return failure;
  return put(input);
}

common::Failure ActionRepo::DeleteByActionID(const types::ID& workspace_id, const types::ID& action_id) {
  if (auto failure = preDeleteByActionID(workspace_id, action_id)) return failure;
  if (!table_.DB) return NoDynamoClientError();
  auto failure = table_.DB->Delete(table_.Name, ToItemKey({workspace_id, action_id}));
  if (!failure) return {};
  // An unconditional delete reports no missing item; kept for a client that would.
  if (isNotFoundError(failure)) return toNotFoundError(action_id);
  return common::NewError("unable to delete action with id `%s`. error was: %s", action_id, failure.Text());
}

common::Failure ActionRepo::DeleteByActionIDs(const types::ID& workspace_id, const std::vector<types::ID>& action_ids) {
  const auto keys = toKeys(workspace_id, action_ids);
  // Tested before the client, so an empty list succeeds even when no client is set.
  if (keys.empty()) return {};
  common::Failure failure = table_.DB ? table_.DB->BatchDelete(table_.Name, keys) : NoDynamoClientError();
  if (!failure) return {};
  // The text is built from the identifiers as given, not from the deduplicated keys.
  return common::NewError("unable to delete actions %s, error was: %s", common::model::IDListText(action_ids),
                          failure.Text());
}

common::Result<bool> ActionRepo::Exist(const types::ID& workspace_id, const types::ID& action_id) {
  if (!table_.DB) return NoDynamoClientError();
  // Counting decodes nothing, so an item that FromMap would refuse still exists here, while
  // GetByID fails on it.
  auto count = table_.DB->QueryCount(OneAction(table_, workspace_id, action_id));
  if (!count) return count.error();
  return *count != 0;
}

common::Result<ActionList> ActionRepo::GetByActionIDs(const types::ID& workspace_id,
                                                      const std::vector<types::ID>& action_ids) {
  const auto keys = toKeys(workspace_id, action_ids);
  if (keys.empty()) return ActionList{};
  if (!table_.DB) return NoDynamoClientError();
  auto items = table_.DB->BatchGet(table_.Name, keys);
  if (!items) {
    // Finding nothing is an empty list here, whereas GetByID makes it an error.
    if (isNotFoundError(items.error())) return ActionList{};
    return items.error();
  }
  return action_transformer_repo_->FromMap(*items);
}

common::Result<ActionPtr> ActionRepo::GetByID(const types::ID& workspace_id, const types::ID& action_id) {
  if (!table_.DB) return NoDynamoClientError();
  auto item = table_.DB->QueryOne(OneAction(table_, workspace_id, action_id));
  if (!item) {
    if (isNotFoundError(item.error())) return toNotFoundError(action_id);
    return item.error();
  }
  // The single item is wrapped in a list so that one decoder, FromMap, serves every read.
  auto actions = action_transformer_repo_->FromMap({*item});
  if (!actions) return actions.error();
  // Guards the `front()` below, which is undefined on an empty list.
  if (actions->empty()) return toNotFoundError(action_id);
  return std::move(actions->front());
}

common::Result<ActionList> ActionRepo::GetByParam(const ActionByParamsInput& params) {
  if (!table_.DB) return NoDynamoClientError();
  // With the workspace key alone the query covers every action of the workspace; the two
  // conditions below narrow it independently and may be combined.
  platform::aws::QueryInput query{table_.Name, {kHashKeyAttribute, params.WorkspaceID.Raw()}, std::nullopt, ""};
  if (!params.ActionID.IsZero()) query.Range = platform::aws::KeyAttribute{kRangeKeyAttribute, params.ActionID.Raw()};
  // An empty step is never written, so reusable actions are the items without one.
  if (params.ExcludeStepActions) query.Filter = "attribute_not_exists(stepId)";
  auto items = table_.DB->QueryAll(query);
  // Each failure is wrapped alike; not-found gets no case of its own as it does in GetByID.
  if (!items) return common::NewError("unable to get actions, error was: %s", items.error().Text());
  return action_transformer_repo_->FromMap(*items);
}

common::Result<ActionPtr> ActionRepo::Update(const std::shared_ptr<types::ActionInput>& input) {
  if (auto failure = updateValidator(input.get())) return failure;
  // The validator guarantees an identifier, so the converter keeps it instead of making a new one
  // and the write addresses the same key. The record is built from the input alone: nothing is
  // merged in from the stored one.
  return put(input);
}

common::Failure ActionRepo::UpsertMany(const std::vector<std::shared_ptr<types::ActionInput>>& inputs) {
  // The whole list is converted before the first write, so one bad input means nothing is stored.
  auto actions = action_transformer_repo_->ToActions(inputs, ToActionParams{});
  if (!actions) return actions.error();
  // Duplicates must go before the cut into chunks, since two records with one key could otherwise
  // land in the same batch.
  return batchWrite(toBatchWriteChunks(LastPerKey(std::move(*actions))));
}

std::shared_ptr<ActionRepo> NewActionRepo(const std::shared_ptr<XDynamoRepo>& dynamo_repo,
                                          std::shared_ptr<XActionTransformerRepo> action_transformer_repo) {
  return std::make_shared<ActionRepo>(dynamo_repo, std::move(action_transformer_repo));
}

}  // namespace corvantis::db::repos
