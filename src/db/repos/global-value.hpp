// The global-value store: the values a global takes in single environments, kept in PostgreSQL.
//
// The converter builds it without a database handle; none of its operations runs there, and they
// come with the database rows.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "db/db.hpp"
#include "db/repos/belongs-to.hpp"
#include "types/id.hpp"

namespace corvantis::db::repos {

// One value of a global in one environment, as the store adds it. Distinct from the model record
// `types::GlobalValueInput`, which names the global instead of the environment.
struct GlobalValueInput {
  types::ID GlobalID;
  types::ID EnvironmentID;
  std::string Value;
  // Absent means visible.
  std::optional<bool> Visible;
};

class XGlobalValueRepo {
 public:
  virtual ~XGlobalValueRepo() = default;
};

class PostgresGlobalValueRepo final : public XGlobalValueRepo {
 public:
  // Keeps both; an empty handle is accepted.
  PostgresGlobalValueRepo(db::Handle db, std::shared_ptr<XBelongsToRepo> belongs_to)
      : db_(std::move(db)), belongs_to_(std::move(belongs_to)) {}

 private:
  db::Handle db_;
  std::shared_ptr<XBelongsToRepo> belongs_to_;
};

// A global-value store on `db`; no request, cannot fail.
std::shared_ptr<PostgresGlobalValueRepo> NewGlobalValueRepo(db::Handle db, std::shared_ptr<XBelongsToRepo> belongs_to);

}  // namespace corvantis::db::repos
