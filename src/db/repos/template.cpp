#include "db/repos/template.hpp"

namespace corvantis::db::repos {

std::shared_ptr<PostgresTemplateRepo> NewTemplateRepo(db::Handle db) {
  return std::make_shared<PostgresTemplateRepo>(std::move(db));
}

}  // namespace corvantis::db::repos
