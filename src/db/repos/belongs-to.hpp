// The ownership checker: verifies, before a store writes anything that refers to them, that
// identifiers handed in by a caller name records of the workspace being written. Content records
// are looked up in PostgreSQL, roles and teams in two DynamoDB tables.
//
// The converter builds it without a database handle; a check that needs the database fails with
// the internal "no database connection" error once its own pre-checks pass.
#pragma once

#include <memory>
#include <vector>

#include "common/failure.hpp"
#include "db/db.hpp"
#include "db/repos/dynamo.hpp"
#include "types/id.hpp"

namespace corvantis::db::repos {

class XBelongsToRepo {
 public:
  virtual ~XBelongsToRepo() = default;
  // No failure when every identifier of `folder_ids` names a live folder of the workspace. An
  // empty list is no failure and reads nothing; a failed read is returned unchanged.
  virtual common::Failure FoldersBelongsToWorkspace(const types::ID& workspace_id,
                                                    const std::vector<types::ID>& folder_ids) const = 0;
};

class PostgresBelongsToRepo final : public XBelongsToRepo {
 public:
  // Keeps the handle (an empty one is accepted) and the base, and opens the tables "roles" and
  // then "teams" on it, which sends no request. `dynamo_repo` must not be null.
  PostgresBelongsToRepo(db::Handle db, std::shared_ptr<XDynamoRepo> dynamo_repo);

  // XBelongsToRepo
  common::Failure FoldersBelongsToWorkspace(const types::ID& workspace_id,
                                            const std::vector<types::ID>& folder_ids) const override;

  const DynamoTable& RolesTable() const { return roles_table_; }
  const DynamoTable& TeamsTable() const { return teams_table_; }

 private:
  db::Handle db_;
  std::shared_ptr<XDynamoRepo> dynamo_repo_;
  DynamoTable roles_table_;
  DynamoTable teams_table_;
};

// An ownership checker on `db` and the DynamoDB base; no request, cannot fail.
std::shared_ptr<PostgresBelongsToRepo> NewBelongsToRepo(db::Handle db, std::shared_ptr<XDynamoRepo> dynamo_repo);

}  // namespace corvantis::db::repos
