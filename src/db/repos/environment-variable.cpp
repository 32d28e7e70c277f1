#include "db/repos/environment-variable.hpp"

namespace corvantis::db::repos {

std::shared_ptr<PostgresEnvironmentVariableRepo> NewEnvironmentVariableRepo(
    std::shared_ptr<XBelongsToRepo> belongs_to_repo, db::Handle db) {
  return std::make_shared<PostgresEnvironmentVariableRepo>(std::move(belongs_to_repo), std::move(db));
}

}  // namespace corvantis::db::repos
