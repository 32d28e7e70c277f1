// The environment store: the environments of every workspace (name, type, the request settings
// and authentication their steps run with, and their values of the workspace's globals), kept in
// PostgreSQL.
//
// The converter builds it without a database handle and uses only `ToAddEnvironmentInput`, which
// needs none; the operations that read or add rows come with the database rows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  // A new store input with `Name`, `Type`, `Authentication` (the same input, shared),
  // `SSLVerification` (from `SslVerification`), `Timeout`, `FollowRedirects`, `MaxRedirects` and
  // `History` of `input`, null members kept null; the global values, the external identifier and
  // the identifier are not carried over, so the result has no global-value list. Null gives null.
  // No database use, no failure.
  virtual std::shared_ptr<AddEnvironmentInput> ToAddEnvironmentInput(const types::AddEnvironmentInput* input) const = 0;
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
  std::shared_ptr<AddEnvironmentInput> ToAddEnvironmentInput(const types::AddEnvironmentInput* input) const override;

 private:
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
