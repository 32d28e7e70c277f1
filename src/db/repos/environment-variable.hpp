// The environment-variable store: applies changes of the globals' values to one environment,
// inside a caller's transaction.
//
// The converter builds it without a database handle; none of its operations runs there, and they
// come with the database rows.
#pragma once

#include <memory>

#include "db/db.hpp"
#include "db/repos/belongs-to.hpp"

namespace corvantis::db::repos {

class XEnvironmentVariableRepo {
 public:
  virtual ~XEnvironmentVariableRepo() = default;
};

class PostgresEnvironmentVariableRepo final : public XEnvironmentVariableRepo {
 public:
  // Keeps both; an empty handle is accepted. The checker comes first, unlike the other stores.
  PostgresEnvironmentVariableRepo(std::shared_ptr<XBelongsToRepo> belongs_to_repo, db::Handle db)
      : belongs_to_repo_(std::move(belongs_to_repo)), db_(std::move(db)) {}

 private:
  std::shared_ptr<XBelongsToRepo> belongs_to_repo_;
  db::Handle db_;
};

// An environment-variable store on `db`; no request, cannot fail.
std::shared_ptr<PostgresEnvironmentVariableRepo> NewEnvironmentVariableRepo(
    std::shared_ptr<XBelongsToRepo> belongs_to_repo, db::Handle db);

}  // namespace corvantis::db::repos
