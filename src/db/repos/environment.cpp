#include "db/repos/environment.hpp"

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

}  // namespace corvantis::db::repos
