// The environment-variable store: the values the workspace's globals take in one environment,
// seen as that environment's variables. It sets, revives and unsets them (also by the global's
// name), and counts in how many environments each global has a value of its own. It writes the
// tables "global_values" and "globals" directly.
//
// The converter builds it without a database handle; none of its operations runs there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "db/db.hpp"
#include "db/repos/belongs-to.hpp"
#include "types/id.hpp"

namespace corvantis::db::repos {

// A change of one global's value as the environment store receives it.
struct UpdateGlobalValues {
  types::ID GlobalID;
  std::optional<std::string> Value;
  std::optional<bool> Unset;
  std::optional<bool> Visible;
};

// One change of one variable.
struct EnvironmentVariableOperation {
  types::ID GlobalID;
  // The new value.
  std::optional<std::string> Value;
  // True removes the variable from the environment.
  std::optional<bool> Unset;
  // The new visibility.
  std::optional<bool> Visible;

  // Copies the four fields of `input` into this operation and gives it back.
  EnvironmentVariableOperation& FromUpdateGlobalValues(const UpdateGlobalValues& input);
};

struct ProcessEnvironmentVariablesParams {
  types::ID WorkspaceID;
  // The environment whose variables change.
  types::ID EnvironmentID;
  // The caller's transaction, on which the writes run; the process-wide handle when null.
  platform::pg::Tx* Tx = nullptr;
  std::vector<EnvironmentVariableOperation> Operations;
};

// In how many environments one global has a value of its own.
struct GlobalStat {
  std::int64_t GlobalID = 0;
  std::int64_t EnvironmentValuesCount = 0;
};

class XEnvironmentVariableRepo {
 public:
  virtual ~XEnvironmentVariableRepo() = default;

  // Per global of `global_ids` (as numbers; one that is no number counts as 0), the number of its
  // live values, leaving out the environment `environment_id` when given. A global without any
  // counted value has no entry.
  virtual common::Result<std::vector<GlobalStat>> OverwritesByGlobalIDs(
      const std::vector<types::ID>& global_ids, const std::optional<types::ID>& environment_id) const = 0;
  // Applies the operations in order to one environment: no operation does nothing at all;
  // otherwise the environment and every named global must belong to the workspace (the checker's
  // failure is returned unchanged) before anything is written. An unset soft-deletes the value;
  // any other operation upserts it (a new value visible unless told otherwise; an existing one
  // revived, keeping what the operation leaves out). An unset global that has no value in another
  // environment and no default value is soft-deleted too, decided before the first write. Writes
  // run on `params.Tx`, or on the process-wide handle; reads on the store's handle.
  virtual common::Failure ProcessEnvironmentVariables(const ProcessEnvironmentVariablesParams& params) const = 0;
  // Soft-deletes the environment's value of the live global of the workspace named `name`; the
  // global stays. No such value is no failure.
  virtual common::Failure UnsetEnvironmentVariable(const types::ID& workspace_id, const types::ID& environment_id,
                                                   const std::string& name) const = 0;
  // Soft-deletes every live value of the environment.
  virtual common::Failure UnsetEnvironmentVariables(const types::ID& workspace_id,
                                                    const types::ID& environment_id) const = 0;
  // Sets the environment's value of the global named `name` in one transaction: a new global of
  // type "string" with `value` as its default when the workspace has none of that name; a value
  // row made, or revived and set, otherwise. A failure gives the internal "unable to fetch exising
  // global. error was :%s".
  virtual common::Failure UpsertEnvironmentVariable(const types::ID& workspace_id, const types::ID& environment_id,
                                                    const std::string& name, const std::string& value) const = 0;
};

class PostgresEnvironmentVariableRepo final : public XEnvironmentVariableRepo {
 public:
  // Keeps both; an empty handle is accepted. The checker comes first, unlike the other stores.
  PostgresEnvironmentVariableRepo(std::shared_ptr<XBelongsToRepo> belongs_to_repo, db::Handle db)
      : belongs_to_repo_(std::move(belongs_to_repo)), db_(std::move(db)) {}

  // XEnvironmentVariableRepo
  common::Result<std::vector<GlobalStat>> OverwritesByGlobalIDs(
      const std::vector<types::ID>& global_ids, const std::optional<types::ID>& environment_id) const override;
  common::Failure ProcessEnvironmentVariables(const ProcessEnvironmentVariablesParams& params) const override;
  common::Failure UnsetEnvironmentVariable(const types::ID& workspace_id, const types::ID& environment_id,
                                           const std::string& name) const override;
  common::Failure UnsetEnvironmentVariables(const types::ID& workspace_id,
                                            const types::ID& environment_id) const override;
  common::Failure UpsertEnvironmentVariable(const types::ID& workspace_id, const types::ID& environment_id,
                                            const std::string& name, const std::string& value) const override;

 private:
  // The unset globals of the workspace that go with their last value: no value in another
  // environment than `environment_id` and no default value. Read on the store's handle; none is
  // read for no unset global.
  common::Result<std::vector<types::ID>> globalsLeftWithoutValue(const types::ID& workspace_id,
                                                                 const types::ID& environment_id,
                                                                 const std::vector<types::ID>& unset) const;

  std::shared_ptr<XBelongsToRepo> belongs_to_repo_;
  db::Handle db_;
};

// An environment-variable store on `db`; no request, cannot fail.
std::shared_ptr<PostgresEnvironmentVariableRepo> NewEnvironmentVariableRepo(
    std::shared_ptr<XBelongsToRepo> belongs_to_repo, db::Handle db);

}  // namespace corvantis::db::repos
