#include "db/repos/action-transformer.hpp"

#include <cassert>

namespace corvantis::db::repos {

ActionTransformerRepo::ActionTransformerRepo(std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                             const std::shared_ptr<XDynamoRepo>& dynamo_repo)
    : belongs_to_repo_(std::move(belongs_to_repo)) {
  assert(dynamo_repo != nullptr);
  table_ = dynamo_repo->Table("actions");
}

std::shared_ptr<ActionTransformerRepo> NewActionTransformerRepo(std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                                                const std::shared_ptr<XDynamoRepo>& dynamo_repo) {
  return std::make_shared<ActionTransformerRepo>(std::move(belongs_to_repo), dynamo_repo);
}

}  // namespace corvantis::db::repos
