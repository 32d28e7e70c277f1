// The global store: the named variables of a workspace (name, type, default value, visibility),
// kept in PostgreSQL, with their values per environment in the global-value store.
//
// The converter builds it without a database handle, and none of its operations runs there.
// `ByParams` reads rows; `UpdateMany` makes its own checks and then fails with the internal "no
// database connection" error until its statements are written.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "db/db.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/environment-variable.hpp"
#include "db/repos/global-value.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"

namespace corvantis::common {
class RecordFields;
}
namespace corvantis::db {
struct Global;
}

namespace corvantis::db::repos {

// The first value of a new global in one environment.
struct EnvironmentValues {
  types::ID EnvironmentID;
  std::string Value;
  // Absent means visible.
  std::optional<bool> Visible;
};

// One new global. Validation rules: `Name` required, 3 to 50 characters; `Type` required.
struct AddGlobalInput {
  std::string Name;
  types::GlobalType Type;
  std::string DefaultValue;
  // Absent means visible.
  std::optional<bool> Visible;
  // Handed on to the returned row; never stored.
  std::string TraceId;
  std::vector<EnvironmentValues> Environments;
};

// Name: required, 3 to 50 characters; type required.
void DescribeRecord(common::RecordFields& fields, const AddGlobalInput& input);

// One entry of a bulk value change. Only `Value` and `Visible` are written; `Name` and `Type` are
// carried but never change the stored global.
struct UpdatedGlobal {
  types::ID GlobalID;
  std::string Name;
  types::GlobalType Type;
  std::string Value;
  bool Visible = false;
};

// The query of `ByParams`; a zero identifier (empty or "0") sets no condition.
struct GlobalsByParamsInput {
  types::ID WorkspaceID;
  types::ID GlobalID;
};

class XGlobalRepo {
 public:
  virtual ~XGlobalRepo() = default;
  // The live globals that match, in the order the database gives them; with both identifiers
  // zero, every live global of every workspace. A database failure is returned unchanged.
  virtual common::Result<std::vector<db::Global>> ByParams(const GlobalsByParamsInput& params) = 0;
  // Sets value and visibility of each listed global of the workspace, in list order, in one
  // transaction: all entries or none. A zero workspace (empty or "0") fails with the exposed
  // validation error "no workspace id was provided", also for an empty list; an empty list
  // otherwise does nothing. A database failure gives the internal error
  // "unable to update globals. error was: <cause>".
  virtual common::Failure UpdateMany(const types::ID& workspace_id, const std::vector<UpdatedGlobal>& updated_globals) = 0;
};

class PostgresGlobalRepo final : public XGlobalRepo {
 public:
  // Keeps the four; an empty handle is accepted. The arguments come in another order than the
  // fields.
  PostgresGlobalRepo(db::Handle db, std::shared_ptr<XGlobalValueRepo> global_value_repo,
                     std::shared_ptr<XBelongsToRepo> belongs_to,
                     std::shared_ptr<XEnvironmentVariableRepo> environment_variable_repo)
      : db_(std::move(db)),
        global_value_repo_(std::move(global_value_repo)),
        environment_variable_repo_(std::move(environment_variable_repo)),
        belongs_to_(std::move(belongs_to)) {}

  // XGlobalRepo
  common::Result<std::vector<db::Global>> ByParams(const GlobalsByParamsInput& params) override;
  common::Failure UpdateMany(const types::ID& workspace_id, const std::vector<UpdatedGlobal>& updated_globals) override;

 private:
  db::Handle db_;
  std::shared_ptr<XGlobalValueRepo> global_value_repo_;
  std::shared_ptr<XEnvironmentVariableRepo> environment_variable_repo_;
  std::shared_ptr<XBelongsToRepo> belongs_to_;
};

// A global store on `db`; no request, cannot fail.
std::shared_ptr<PostgresGlobalRepo> NewGlobalRepo(db::Handle db, std::shared_ptr<XGlobalValueRepo> global_value_repo,
                                                  std::shared_ptr<XBelongsToRepo> belongs_to,
                                                  std::shared_ptr<XEnvironmentVariableRepo> environment_variable_repo);

}  // namespace corvantis::db::repos
