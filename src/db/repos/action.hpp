// The action store: the step actions of every workspace, one item each in the DynamoDB table
// "actions", keyed by workspace ("workspaceId") and action ("id"). Every input goes through the
// action converter, every item read comes back through its `FromMap`.
//
// The converter builds it and opens its table; none of its operations runs there. Records hold
// credentials: nothing here logs them or puts a value into an error text.
#pragma once

#include <memory>
#include <vector>

#include "common/result.hpp"
#include "db/repos/action-transformer.hpp"
#include "db/repos/dynamo.hpp"
#include "types/action-input.hpp"
#include "types/action.hpp"
#include "types/id.hpp"

namespace corvantis::db::repos {

// Which actions `GetByParam` reads.
struct ActionByParamsInput {
  types::ID WorkspaceID;
  // Empty or "0" for none.
  types::ID ActionID;
  // Only actions without a step.
  bool ExcludeStepActions = false;
};

// The operations, in slot order.
class XActionRepo {
 public:
  virtual ~XActionRepo() = default;
  virtual common::Result<std::shared_ptr<types::Action>> Add(const std::shared_ptr<types::ActionInput>& input) = 0;
  virtual common::Failure DeleteByActionID(const types::ID& workspace_id, const types::ID& action_id) = 0;
  virtual common::Failure DeleteByActionIDs(const types::ID& workspace_id, const std::vector<types::ID>& action_ids) = 0;
  virtual common::Result<bool> Exist(const types::ID& workspace_id, const types::ID& action_id) = 0;
  virtual common::Result<std::vector<std::shared_ptr<types::Action>>> GetByActionIDs(
      const types::ID& workspace_id, const std::vector<types::ID>& action_ids) = 0;
  virtual common::Result<std::shared_ptr<types::Action>> GetByID(const types::ID& workspace_id,
                                                                 const types::ID& action_id) = 0;
  virtual common::Result<std::vector<std::shared_ptr<types::Action>>> GetByParam(const ActionByParamsInput& params) = 0;
  // `input` names a stored action.
  virtual common::Result<std::shared_ptr<types::Action>> Update(const std::shared_ptr<types::ActionInput>& input) = 0;
  virtual common::Failure UpsertMany(const std::vector<std::shared_ptr<types::ActionInput>>& inputs) = 0;
};

class ActionRepo final : public XActionRepo {
 public:
  // Opens the table "actions" on `dynamo_repo` (no request; it must not be null) and keeps the
  // converter.
  ActionRepo(const std::shared_ptr<XDynamoRepo>& dynamo_repo,
             std::shared_ptr<XActionTransformerRepo> action_transformer_repo);

  // XActionRepo. `Add` and `Update` check the input's step against its workspace when it names
  // one. `UpsertMany` keeps one record per (workspace, identifier), the last given, because a
  // batch may not name a key twice; it writes 25 a request and stops at the first failed batch.
  // `GetByActionIDs` and `DeleteByActionIDs` of no identifiers send nothing.
  common::Result<std::shared_ptr<types::Action>> Add(const std::shared_ptr<types::ActionInput>& input) override;
  common::Failure DeleteByActionID(const types::ID& workspace_id, const types::ID& action_id) override;
  common::Failure DeleteByActionIDs(const types::ID& workspace_id, const std::vector<types::ID>& action_ids) override;
  common::Result<bool> Exist(const types::ID& workspace_id, const types::ID& action_id) override;
  common::Result<std::vector<std::shared_ptr<types::Action>>> GetByActionIDs(
      const types::ID& workspace_id, const std::vector<types::ID>& action_ids) override;
  common::Result<std::shared_ptr<types::Action>> GetByID(const types::ID& workspace_id,
                                                         const types::ID& action_id) override;
  common::Result<std::vector<std::shared_ptr<types::Action>>> GetByParam(const ActionByParamsInput& params) override;
  common::Result<std::shared_ptr<types::Action>> Update(const std::shared_ptr<types::ActionInput>& input) override;
  common::Failure UpsertMany(const std::vector<std::shared_ptr<types::ActionInput>>& inputs) override;

  const DynamoTable& Table() const { return table_; }

 private:
  common::Failure preAdd(const types::ActionInput* input) const;
  common::Failure updateValidator(const types::ActionInput* input);
  // Converts and puts one input.
  common::Result<std::shared_ptr<types::Action>> put(const std::shared_ptr<types::ActionInput>& input) const;
  common::Failure batchWrite(const std::vector<std::vector<std::shared_ptr<types::Action>>>& chunks) const;
  common::Failure preDeleteByActionID(const types::ID& workspace_id, const types::ID& action_id);

  DynamoTable table_;
  std::shared_ptr<XActionTransformerRepo> action_transformer_repo_;
};

// An action store; no request, cannot fail.
std::shared_ptr<ActionRepo> NewActionRepo(const std::shared_ptr<XDynamoRepo>& dynamo_repo,
                                          std::shared_ptr<XActionTransformerRepo> action_transformer_repo);

}  // namespace corvantis::db::repos
