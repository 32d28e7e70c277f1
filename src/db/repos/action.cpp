#include "db/repos/action.hpp"

#include <cassert>

#include "common/error.hpp"

namespace corvantis::db::repos {

ActionRepo::ActionRepo(const std::shared_ptr<XDynamoRepo>& dynamo_repo,
                       std::shared_ptr<XActionTransformerRepo> action_transformer_repo)
    : action_transformer_repo_(std::move(action_transformer_repo)) {
  assert(dynamo_repo != nullptr);
  table_ = dynamo_repo->Table("actions");
}

namespace {

common::Failure NotBuilt(std::string_view operation) {
  return common::NewError("the action store cannot %s yet", operation);
}

}  // namespace

common::Result<std::shared_ptr<types::Action>> ActionRepo::Add(const std::shared_ptr<types::ActionInput>&) {
  return NotBuilt("add");
}
common::Failure ActionRepo::DeleteByActionID(const types::ID&, const types::ID&) { return NotBuilt("delete"); }
common::Failure ActionRepo::DeleteByActionIDs(const types::ID&, const std::vector<types::ID>&) {
  return NotBuilt("delete");
}
common::Result<bool> ActionRepo::Exist(const types::ID&, const types::ID&) { return NotBuilt("read"); }
common::Result<std::vector<std::shared_ptr<types::Action>>> ActionRepo::GetByActionIDs(const types::ID&,
                                                                                      const std::vector<types::ID>&) {
  return NotBuilt("read");
}
common::Result<std::shared_ptr<types::Action>> ActionRepo::GetByID(const types::ID&, const types::ID&) {
  return NotBuilt("read");
}
common::Result<std::vector<std::shared_ptr<types::Action>>> ActionRepo::GetByParam(const ActionByParamsInput&) {
  return NotBuilt("read");
}
common::Result<std::shared_ptr<types::Action>> ActionRepo::Update(const std::shared_ptr<types::ActionInput>&) {
  return NotBuilt("update");
}
common::Failure ActionRepo::UpsertMany(const std::vector<std::shared_ptr<types::ActionInput>>&) {
  return NotBuilt("write");
}

std::shared_ptr<ActionRepo> NewActionRepo(const std::shared_ptr<XDynamoRepo>& dynamo_repo,
                                          std::shared_ptr<XActionTransformerRepo> action_transformer_repo) {
  return std::make_shared<ActionRepo>(dynamo_repo, std::move(action_transformer_repo));
}

}  // namespace corvantis::db::repos
