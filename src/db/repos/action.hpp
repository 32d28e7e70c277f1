// The action store: the step actions of every workspace, one item each in the DynamoDB table
// "actions", keyed by workspace ("workspaceId") and action ("id").
//
// The converter builds it and opens its table; none of its operations runs there. They come with
// the action records.
#pragma once

#include <memory>

#include "db/repos/action-transformer.hpp"
#include "db/repos/dynamo.hpp"

namespace corvantis::db::repos {

class XActionRepo {
 public:
  virtual ~XActionRepo() = default;
};

class ActionRepo final : public XActionRepo {
 public:
  // Opens the table "actions" on `dynamo_repo` (no request; it must not be null) and keeps the
  // converter.
  ActionRepo(const std::shared_ptr<XDynamoRepo>& dynamo_repo,
             std::shared_ptr<XActionTransformerRepo> action_transformer_repo);

  const DynamoTable& Table() const { return table_; }

 private:
  DynamoTable table_;
  std::shared_ptr<XActionTransformerRepo> action_transformer_repo_;
};

// An action store; no request, cannot fail.
std::shared_ptr<ActionRepo> NewActionRepo(const std::shared_ptr<XDynamoRepo>& dynamo_repo,
                                          std::shared_ptr<XActionTransformerRepo> action_transformer_repo);

}  // namespace corvantis::db::repos
