#include "db/repos/global-value.hpp"

namespace corvantis::db::repos {

std::shared_ptr<PostgresGlobalValueRepo> NewGlobalValueRepo(db::Handle db, std::shared_ptr<XBelongsToRepo> belongs_to) {
  return std::make_shared<PostgresGlobalValueRepo>(std::move(db), std::move(belongs_to));
}

}  // namespace corvantis::db::repos
