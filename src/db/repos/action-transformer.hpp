// The action converter: turns step-action inputs into action records and the items of the
// DynamoDB table "actions" back into records.
//
// The converter builds it and opens its table; none of its operations runs there. They come with
// the action records.
#pragma once

#include <memory>

#include "db/repos/belongs-to.hpp"
#include "db/repos/dynamo.hpp"

namespace corvantis::db::repos {

class XActionTransformerRepo {
 public:
  virtual ~XActionTransformerRepo() = default;
};

class ActionTransformerRepo final : public XActionTransformerRepo {
 public:
  // Keeps the checker and opens the table "actions" on `dynamo_repo` (no request; it must not be
  // null).
  ActionTransformerRepo(std::shared_ptr<XBelongsToRepo> belongs_to_repo, const std::shared_ptr<XDynamoRepo>& dynamo_repo);

  const DynamoTable& Table() const { return table_; }

 private:
  std::shared_ptr<XBelongsToRepo> belongs_to_repo_;
  DynamoTable table_;
};

// An action converter; no request, cannot fail.
std::shared_ptr<ActionTransformerRepo> NewActionTransformerRepo(std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                                                const std::shared_ptr<XDynamoRepo>& dynamo_repo);

}  // namespace corvantis::db::repos
