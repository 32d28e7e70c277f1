#include "db/repos/environment.hpp"

#include "common/record-fields.hpp"

namespace corvantis::db::repos {

std::shared_ptr<AddEnvironmentInput> PostgresEnvironmentRepo::ToAddEnvironmentInput(
    const types::AddEnvironmentInput* input) const {
  if (input == nullptr) return nullptr;
  auto converted = std::make_shared<AddEnvironmentInput>();
  converted->Name = input->Name;
  converted->Type = input->Type;
  converted->Authentication = input->Authentication;
  converted->SSLVerification = input->SslVerification;
  converted->Timeout = input->Timeout;
  converted->FollowRedirects = input->FollowRedirects;
  converted->MaxRedirects = input->MaxRedirects;
  converted->History = input->History;
  return converted;
}

std::shared_ptr<PostgresEnvironmentRepo> NewEnvironmentRepo(
    db::Handle db, std::shared_ptr<XGlobalValueRepo> global_value_repo,
    std::shared_ptr<XEnvironmentVariableRepo> environment_variable_repo,
    std::shared_ptr<XBelongsToRepo> belongs_to_repo, std::shared_ptr<AuthenticationRepo> authentication_repo) {
  return std::make_shared<PostgresEnvironmentRepo>(std::move(db), std::move(global_value_repo),
                                                   std::move(environment_variable_repo), std::move(belongs_to_repo),
                                                   std::move(authentication_repo));
}

void DescribeRecord(common::RecordFields& fields, const AddEnvironmentInput& input) {
  fields.Record("AddEnvironmentInput")
      .Field("Name", "name", "required,min=3,max=50", input.Name)
      .Field("Type", "type", "required", input.Type);
}

}  // namespace corvantis::db::repos
