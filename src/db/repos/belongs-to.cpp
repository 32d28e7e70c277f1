#include "db/repos/belongs-to.hpp"

#include <cassert>

namespace corvantis::db::repos {

PostgresBelongsToRepo::PostgresBelongsToRepo(db::Handle db, std::shared_ptr<XDynamoRepo> dynamo_repo)
    : db_(std::move(db)), dynamo_repo_(std::move(dynamo_repo)) {
  assert(dynamo_repo_ != nullptr);
  roles_table_ = dynamo_repo_->Table("roles");
  teams_table_ = dynamo_repo_->Table("teams");
}

common::Failure PostgresBelongsToRepo::FoldersBelongsToWorkspace(const types::ID& /*workspace_id*/,
                                                                 const std::vector<types::ID>& folder_ids) const {
  if (folder_ids.empty()) return {};
  // The folder query comes with the database rows; until then the handle is never used.
  return db::NoConnectionError();
}

std::shared_ptr<PostgresBelongsToRepo> NewBelongsToRepo(db::Handle db, std::shared_ptr<XDynamoRepo> dynamo_repo) {
  return std::make_shared<PostgresBelongsToRepo>(std::move(db), std::move(dynamo_repo));
}

}  // namespace corvantis::db::repos
