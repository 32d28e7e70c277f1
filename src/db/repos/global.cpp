#include "db/repos/global.hpp"

#include "common/record-fields.hpp"

#include "common/error.hpp"

namespace corvantis::db::repos {

common::Failure PostgresGlobalRepo::UpdateMany(const types::ID& workspace_id,
                                               const std::vector<UpdatedGlobal>& updated_globals) {
  if (workspace_id.IsZero()) {
    return common::NewError("no workspace id was provided")
        ->Scope(common::ErrorScopeValidation)
        ->Type(common::ErrorTypeValidationInvalidInput)
        ->Exposed();
  }
  if (updated_globals.empty()) return {};
  // The update statements come with the database rows; until then the handle is never used.
  return db::NoConnectionError();
}

std::shared_ptr<PostgresGlobalRepo> NewGlobalRepo(db::Handle db, std::shared_ptr<XGlobalValueRepo> global_value_repo,
                                                  std::shared_ptr<XBelongsToRepo> belongs_to,
                                                  std::shared_ptr<XEnvironmentVariableRepo> environment_variable_repo) {
  return std::make_shared<PostgresGlobalRepo>(std::move(db), std::move(global_value_repo), std::move(belongs_to),
                                              std::move(environment_variable_repo));
}

void DescribeRecord(common::RecordFields& fields, const AddGlobalInput& input) {
  fields.Record("AddGlobalInput")
      .Field("Name", "name", "required,min=3,max=50", input.Name)
      .Field("Type", "type", "required", input.Type);
}

}  // namespace corvantis::db::repos
