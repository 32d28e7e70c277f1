// The action converter: turns step-action inputs into the six action records after validating
// them, optionally checks them against the actions already stored, and turns the items of the
// DynamoDB table "actions" back into records.
//
// Inputs, records and items of authentication actions hold credentials: nothing here logs them,
// and no error text quotes a value of one (a decoding error names the attribute and its kind).
//
// The converter builds it and opens its table; none of its operations runs there.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "common/clock.hpp"
#include "common/result.hpp"
#include "common/ulid.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/dynamo.hpp"
#include "platform/aws/dynamodb-item.hpp"
#include "types/action-id.hpp"
#include "types/action-input.hpp"
#include "types/action.hpp"
#include "types/actions.hpp"

namespace corvantis::db::repos {

// What `ToAction` checks beyond the input itself; no options means neither.
struct ToActionParams {
  // The input's step must be a live step of its workspace.
  bool StepValidation = false;
  // The input's identifier and its reference must match the stored actions.
  bool DataIntegrity = false;
};

class XActionTransformerRepo {
 public:
  virtual ~XActionTransformerRepo() = default;
  // The records of stored items, in order, each chosen by its "type"; the first failure and no
  // list when an item has another type or does not decode.
  virtual common::Result<std::vector<std::shared_ptr<types::Action>>> FromMap(
      const std::vector<platform::aws::Item>& items) const = 0;
  // One record from a validated input (null input: a validation error).
  virtual common::Result<std::shared_ptr<types::Action>> ToAction(const std::shared_ptr<types::ActionInput>& input,
                                                                  const std::optional<ToActionParams>& params) const = 0;
  // One record per input, in order, after one integrity check of the whole list. `params` is not
  // read: steps are never validated here and integrity always is.
  virtual common::Result<std::vector<std::shared_ptr<types::Action>>> ToActions(
      const std::vector<std::shared_ptr<types::ActionInput>>& inputs,
      const std::optional<ToActionParams>& params) const = 0;
};

class ActionTransformerRepo final : public XActionTransformerRepo {
 public:
  // Keeps the checker and opens the table "actions" on `dynamo_repo` (no request; it must not be
  // null). New records take their creation time from `clock` (null: the machine's clock) and new
  // identifiers are ULIDs on that clock.
  ActionTransformerRepo(std::shared_ptr<XBelongsToRepo> belongs_to_repo, const std::shared_ptr<XDynamoRepo>& dynamo_repo,
                        std::shared_ptr<const common::XClock> clock = nullptr);

  // XActionTransformerRepo
  common::Result<std::vector<std::shared_ptr<types::Action>>> FromMap(
      const std::vector<platform::aws::Item>& items) const override;
  common::Result<std::shared_ptr<types::Action>> ToAction(const std::shared_ptr<types::ActionInput>& input,
                                                          const std::optional<ToActionParams>& params) const override;
  common::Result<std::vector<std::shared_ptr<types::Action>>> ToActions(
      const std::vector<std::shared_ptr<types::ActionInput>>& inputs,
      const std::optional<ToActionParams>& params) const override;

  const DynamoTable& Table() const { return table_; }

 private:
  common::Failure isValidInput(const types::ActionInput* input, const std::optional<ToActionParams>& params) const;
  // One batch read for every stored identifier and reference of `inputs`.
  common::Failure validateIntegrity(const std::vector<std::shared_ptr<types::ActionInput>>& inputs) const;
  // The stored actions of `entries` that exist (common attributes only), in no particular order.
  common::Result<std::vector<std::shared_ptr<types::ActionRef>>> actionByID(
      const std::vector<types::ActionID>& entries) const;

  common::Result<std::shared_ptr<types::Action>> toExecuteScenarioAction(const types::ActionInput* input) const;
  common::Result<std::shared_ptr<types::Action>> toSetGlobalValueAction(const types::ActionInput* input) const;
  common::Result<std::shared_ptr<types::Action>> toSetBasicAuthenticationAction(const types::ActionInput* input) const;
  common::Result<std::shared_ptr<types::Action>> toSetBearerTokenAction(const types::ActionInput* input) const;
  common::Result<std::shared_ptr<types::Action>> toSetAPIKeyAction(const types::ActionInput* input) const;
  common::Result<std::shared_ptr<types::Action>> toRefAction(const types::ActionInput* input) const;
  // The input's identifier when it has one (even empty), else a new ULID.
  types::ID toActionID(const std::optional<types::ID>& id) const;
  // Copies the common members of `input` into `action`, stamped now.
  void fillCommon(const types::ActionInput& input, types::ActionBase& action) const;

  std::shared_ptr<XBelongsToRepo> belongs_to_repo_;
  DynamoTable table_;
  std::shared_ptr<const common::XClock> clock_;
  common::UlidGenerator ids_;
};

// An action converter; no request, cannot fail.
std::shared_ptr<ActionTransformerRepo> NewActionTransformerRepo(std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                                                const std::shared_ptr<XDynamoRepo>& dynamo_repo,
                                                                std::shared_ptr<const common::XClock> clock = nullptr);

}  // namespace corvantis::db::repos
