// The environment store: the environments of every workspace (name, type, the request settings
// and authentication their steps run with, and their values of the workspace's globals), kept in
// PostgreSQL.
//
// Every row the store hands out has its stored authentication completed with the blank defaults.
// The converter builds it without a database handle and uses only `ToAddEnvironmentInput`, which
// needs none.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "common/result.hpp"
#include "db/db.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/belongs-to.hpp"
#include "db/repos/environment-variable.hpp"
#include "db/repos/global-value.hpp"
#include "types/authentication.hpp"
#include "types/enums.hpp"
#include "types/environment-input.hpp"
#include "types/id.hpp"
#include "types/list.hpp"

namespace corvantis::common {
class RecordFields;
}

// Row records (db/db-content.hpp); not included here, because its JSON reader clashes with the
// document reader some includers use.
namespace corvantis::db {
struct Environment;
}  // namespace corvantis::db

namespace corvantis::db::repos {

// An environment as the store adds it; distinct from the model input `types::AddEnvironmentInput`.
// Validation rules: `Name` required, 3 to 50 characters; `Type` required. A null member is one
// the caller left out.
struct AddEnvironmentInput {
  std::string Name;
  types::EnvironmentType Type;
  types::List<std::shared_ptr<GlobalValueInput>> GlobalValues;
  std::shared_ptr<types::AuthenticationInput> Authentication;
  std::optional<types::SSLVerification> SSLVerification;
  std::optional<types::FollowRedirects> FollowRedirects;
  std::optional<types::HistoryBehaviour> History;
  std::optional<std::int64_t> MaxRedirects;
  std::optional<double> Timeout;
};

// Name: required, 3 to 50 characters; type required.
void DescribeRecord(common::RecordFields& fields, const AddEnvironmentInput& input);

// The changes of an environment; a null member leaves the stored value.
struct UpdateEnvironmentInput {
  std::optional<std::string> Name;
  std::optional<types::EnvironmentType> Type;
  std::vector<UpdateGlobalValues> GlobalValues;
  std::shared_ptr<types::AuthenticationInput> Authentication;
  std::optional<types::SSLVerification> SSLVerification;
  std::optional<types::FollowRedirects> FollowRedirects;
  std::optional<std::int64_t> MaxRedirects;
  std::optional<types::HistoryBehaviour> History;
  std::optional<double> Timeout;
};

// Name: when given, 3 to 50 characters.
void DescribeRecord(common::RecordFields& fields, const UpdateEnvironmentInput& input);

// The query of the environment listing. A zero identifier and an empty list set no condition.
struct EnvironmentsByParamsInput {
  types::ID WorkspaceID;
  types::ID EnvironmentID;
  std::vector<types::ID> EnvironmentIDs;
  bool IncludeGlobalValues = false;
};

class XEnvironmentRepo {
 public:
  virtual ~XEnvironmentRepo() = default;

  // Validates the input (a validator of its own, default settings; its error is returned as it
  // is), checks that its global values name globals of the workspace, then in one transaction
  // inserts the environment and its values (each for the new environment). Gives the completed
  // row with an empty value list. A null input fails with "please provide the input to commence
  // the procedure for adding an environment"; any failure leaves nothing stored.
  virtual common::Result<db::Environment> Add(const types::ID& workspace_id, const AddEnvironmentInput* input) const = 0;
  // A new row, not stored: the name, the type in lower case, the timeout (0 when absent), the
  // completed authentication, the SSL verification as given (NOT_SET when absent), a
  // follow-redirects or history setting outside its values as NOT_SET, a maximum of redirects
  // below 1 as 0.
  virtual db::Environment AddEnvironmentInputToEnvironment(const types::ID& workspace_id,
                                                           const AddEnvironmentInput& input) const = 0;
  // One row and one failure per requested identifier, in input order: the completed row, or "cannot
  // find an environment with id of %s". A failed read gives no rows and its failure in every
  // position.
  virtual std::pair<std::vector<std::shared_ptr<db::Environment>>, std::vector<common::Failure>> ByEnvironmentIDs(
      const std::vector<types::ID>& environment_ids) const = 0;
  // The completed live rows meeting every condition of `params`, in the database's order; with
  // `IncludeGlobalValues` each row's live values with their globals.
  virtual common::Result<std::vector<db::Environment>> ByParams(const EnvironmentsByParamsInput& params) const = 0;
  // The completed live rows of the workspace (the condition holds even for "" and "0").
  virtual common::Result<std::vector<db::Environment>> ByWorkspaceID(const types::ID& workspace_id) const = 0;
  // Soft-deletes the environment and its values in one transaction; "couldn't delete environment
  // %s" when no live environment has that identifier, and then the values stay.
  virtual common::Failure Delete(const types::ID& environment_id) const = 0;
  // A new store input with `Name`, `Type`, `Authentication` (the same input, shared),
  // `SSLVerification` (from `SslVerification`), `Timeout`, `FollowRedirects`, `MaxRedirects` and
  // `History` of `input`, null members kept null; the global values, the external identifier and
  // the identifier are not carried over, so the result has no global-value list. Null gives null.
  // No database use, no failure.
  virtual std::shared_ptr<AddEnvironmentInput> ToAddEnvironmentInput(const types::AddEnvironmentInput* input) const = 0;
  // Checks that the environment belongs to the workspace, validates the updates, then in one
  // transaction sets the given fields (a follow-redirects or history setting outside its values,
  // and a maximum of redirects below 1, are passed over) and applies the global-value changes.
  // Gives the completed row with an empty value list.
  virtual common::Result<db::Environment> Update(const types::ID& workspace_id, const types::ID& environment_id,
                                                 const UpdateEnvironmentInput* updates) const = 0;
};

class PostgresEnvironmentRepo final : public XEnvironmentRepo {
 public:
  // Keeps the five; an empty handle is accepted.
  PostgresEnvironmentRepo(db::Handle db, std::shared_ptr<XGlobalValueRepo> global_value_repo,
                          std::shared_ptr<XEnvironmentVariableRepo> environment_variable_repo,
                          std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                          std::shared_ptr<AuthenticationRepo> authentication_repo)
      : db_(std::move(db)),
        global_value_repo_(std::move(global_value_repo)),
        environment_variable_repo_(std::move(environment_variable_repo)),
        belongs_to_repo_(std::move(belongs_to_repo)),
        authentication_repo_(std::move(authentication_repo)) {}

  // XEnvironmentRepo
  common::Result<db::Environment> Add(const types::ID& workspace_id, const AddEnvironmentInput* input) const override;
  db::Environment AddEnvironmentInputToEnvironment(const types::ID& workspace_id,
                                                   const AddEnvironmentInput& input) const override;
  std::pair<std::vector<std::shared_ptr<db::Environment>>, std::vector<common::Failure>> ByEnvironmentIDs(
      const std::vector<types::ID>& environment_ids) const override;
  common::Result<std::vector<db::Environment>> ByParams(const EnvironmentsByParamsInput& params) const override;
  common::Result<std::vector<db::Environment>> ByWorkspaceID(const types::ID& workspace_id) const override;
  common::Failure Delete(const types::ID& environment_id) const override;
  std::shared_ptr<AddEnvironmentInput> ToAddEnvironmentInput(const types::AddEnvironmentInput* input) const override;
  common::Result<db::Environment> Update(const types::ID& workspace_id, const types::ID& environment_id,
                                         const UpdateEnvironmentInput* updates) const override;

 private:
  // Completes the row's stored authentication in place and gives the row back.
  db::Environment& toEnvironment(db::Environment& row) const;
  std::vector<db::Environment>& toEnvironments(std::vector<db::Environment>& rows) const;

  db::Handle db_;
  std::shared_ptr<XGlobalValueRepo> global_value_repo_;
  std::shared_ptr<XEnvironmentVariableRepo> environment_variable_repo_;
  std::shared_ptr<XBelongsToRepo> belongs_to_repo_;
  std::shared_ptr<AuthenticationRepo> authentication_repo_;
};

// An environment store on `db`; no request, cannot fail.
std::shared_ptr<PostgresEnvironmentRepo> NewEnvironmentRepo(
    db::Handle db, std::shared_ptr<XGlobalValueRepo> global_value_repo,
    std::shared_ptr<XEnvironmentVariableRepo> environment_variable_repo,
    std::shared_ptr<XBelongsToRepo> belongs_to_repo, std::shared_ptr<AuthenticationRepo> authentication_repo);

}  // namespace corvantis::db::repos
