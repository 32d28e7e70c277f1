// The global-value store: the value a global takes in one environment, one row of the PostgreSQL
// table "global_values" per pair of global and environment.
//
// The pair is a unique key that soft-deleted rows keep: an upsert of a pair revives its row, a
// plain insert of a pair that has a row, deleted or not, fails with the database's unique-key
// error. The converter builds the store without a database handle; none of its operations runs
// there.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "db/db.hpp"
#include "db/repos/belongs-to.hpp"
#include "types/id.hpp"

// Row records (db/db-content.hpp); not included here, because its JSON reader clashes with the
// document reader some includers use.
namespace corvantis::db {
struct GlobalValue;
}  // namespace corvantis::db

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

// The change of a global's value in one environment. With none of `Value`, `Unset` and `Visible`
// it is empty.
struct UpdateEnvironmentValue {
  types::ID EnvironmentID;
  std::optional<std::string> Value;
  // True removes the environment's value (a given value or visibility is then ignored).
  std::optional<bool> Unset;
  std::optional<bool> Visible;
};

class XGlobalValueRepo {
 public:
  virtual ~XGlobalValueRepo() = default;

  // Inserts one value (visible unless `Visible` is false) and gives the stored row. Fails with
  // the database's error, or "could not add globalValue" when nothing was inserted.
  virtual common::Result<db::GlobalValue> Add(const GlobalValueInput& input) const = 0;
  // Inserts the values in one statement on `tx` (the store's handle when null) and gives the rows
  // in input order. With `validate_environment` the distinct environments, each named once, must
  // belong to the workspace first (the checker's failure is returned unchanged). A pair of global
  // and environment given twice fails with "there is a duplicate global value for environment: %s
  // and global: %s" before anything is written. `inputs` must not be empty.
  virtual common::Result<std::vector<db::GlobalValue>> AddMany(const types::ID& workspace_id,
                                                                const std::vector<GlobalValueInput>& inputs,
                                                                bool validate_environment, platform::pg::Tx* tx) const = 0;
  // The live values of these environments, in the database's order.
  virtual common::Result<std::vector<db::GlobalValue>> ByEnvironmentIDs(
      const std::vector<types::ID>& environment_ids) const = 0;
  // The live values of these globals, in the database's order.
  virtual common::Result<std::vector<db::GlobalValue>> ByGlobalIDs(const std::vector<types::ID>& global_ids) const = 0;
  // Soft-delete every live value of the environment, or of the global, on `tx` (the store's
  // handle when null). No value is no failure.
  virtual common::Failure DeleteByEnvironmentID(const types::ID& environment_id, platform::pg::Tx* tx) const = 0;
  virtual common::Failure DeleteByGlobalID(const types::ID& global_id, platform::pg::Tx* tx) const = 0;
  // Sets the value of one live row, the space character trimmed at both ends (other white space
  // stays), whatever its workspace. Fails with "failed to update globalValue %s. Err was %w" when
  // the statement fails and "could not update globalValue" when no row changed.
  virtual common::Result<db::GlobalValue> Update(const types::ID& global_value_id,
                                                 const std::string& new_value) const = 0;
  // Applies one change on `tx`, or on the process-wide handle (`db::DB()`) when null: nothing for
  // an empty change; otherwise the environment must belong to the workspace (else "environment `%s`
  // not found", scope INTERNAL, type VALIDATION_ENTITY_NOT_FOUND, shown); then an unset
  // soft-deletes the environment's value, and a value or visibility is upserted, reviving a
  // deleted row and keeping what the change leaves out. A failed statement gives an internal
  // error holding the database's text.
  virtual common::Failure UpdateEnvironmentValue(const types::ID& workspace_id, const types::ID& global_id,
                                                 const repos::UpdateEnvironmentValue* update, platform::pg::Tx* tx) const = 0;
  // `UpdateEnvironmentValue` of each change in order; the first failure ends it.
  virtual common::Failure UpdateEnvironmentValues(const types::ID& workspace_id, const types::ID& global_id,
                                                  const std::vector<std::shared_ptr<repos::UpdateEnvironmentValue>>& updates,
                                                  platform::pg::Tx* tx) const = 0;
};

class PostgresGlobalValueRepo final : public XGlobalValueRepo {
 public:
  // Keeps both; an empty handle is accepted.
  PostgresGlobalValueRepo(db::Handle db, std::shared_ptr<XBelongsToRepo> belongs_to)
      : db_(std::move(db)), belongs_to_(std::move(belongs_to)) {}

  // XGlobalValueRepo
  common::Result<db::GlobalValue> Add(const GlobalValueInput& input) const override;
  common::Result<std::vector<db::GlobalValue>> AddMany(const types::ID& workspace_id,
                                                        const std::vector<GlobalValueInput>& inputs,
                                                        bool validate_environment, platform::pg::Tx* tx) const override;
  common::Result<std::vector<db::GlobalValue>> ByEnvironmentIDs(
      const std::vector<types::ID>& environment_ids) const override;
  common::Result<std::vector<db::GlobalValue>> ByGlobalIDs(const std::vector<types::ID>& global_ids) const override;
  common::Failure DeleteByEnvironmentID(const types::ID& environment_id, platform::pg::Tx* tx) const override;
  common::Failure DeleteByGlobalID(const types::ID& global_id, platform::pg::Tx* tx) const override;
  common::Result<db::GlobalValue> Update(const types::ID& global_value_id, const std::string& new_value) const override;
  common::Failure UpdateEnvironmentValue(const types::ID& workspace_id, const types::ID& global_id,
                                         const repos::UpdateEnvironmentValue* update, platform::pg::Tx* tx) const override;
  common::Failure UpdateEnvironmentValues(const types::ID& workspace_id, const types::ID& global_id,
                                          const std::vector<std::shared_ptr<repos::UpdateEnvironmentValue>>& updates,
                                          platform::pg::Tx* tx) const override;

 private:
  db::Handle db_;
  std::shared_ptr<XBelongsToRepo> belongs_to_;
};

// A global-value store on `db`; no request, cannot fail.
std::shared_ptr<PostgresGlobalValueRepo> NewGlobalValueRepo(db::Handle db, std::shared_ptr<XBelongsToRepo> belongs_to);

}  // namespace corvantis::db::repos
