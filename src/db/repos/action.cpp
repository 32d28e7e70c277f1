#include "db/repos/action.hpp"

#include <cassert>

namespace corvantis::db::repos {

ActionRepo::ActionRepo(const std::shared_ptr<XDynamoRepo>& dynamo_repo,
                       std::shared_ptr<XActionTransformerRepo> action_transformer_repo)
    : action_transformer_repo_(std::move(action_transformer_repo)) {
  assert(dynamo_repo != nullptr);
  table_ = dynamo_repo->Table("actions");
}

std::shared_ptr<ActionRepo> NewActionRepo(const std::shared_ptr<XDynamoRepo>& dynamo_repo,
                                          std::shared_ptr<XActionTransformerRepo> action_transformer_repo) {
  return std::make_shared<ActionRepo>(dynamo_repo, std::move(action_transformer_repo));
}

}  // namespace corvantis::db::repos
