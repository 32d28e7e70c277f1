#include "db/repos/global.hpp"

#include "common/record-fields.hpp"

#include "common/error.hpp"
#include "db/db-content.hpp"
#include "db/query.hpp"

namespace corvantis::db::repos {

common::Result<std::vector<db::Global>> PostgresGlobalRepo::ByParams(const GlobalsByParamsInput& params) {
  auto query = db::ToModel(db_).Of<db::Global>();
  if (!params.GlobalID.IsZero()) query.Where(Cond::Eq("id", pg::Value::ID(params.GlobalID)));
  if (!params.WorkspaceID.IsZero()) query.Where(Cond::Eq("workspace_id", pg::Value::ID(params.WorkspaceID)));
  return query.Select();
}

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
