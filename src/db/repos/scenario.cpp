#include "db/repos/scenario.hpp"

#include <utility>

#include "common/common.hpp"
#include "common/err.hpp"
#include "common/model/model.hpp"
#include "types/folder.hpp"
#include "types/xfolder.hpp"

namespace corvantis::db::repos {

const common::Failure ErrXScenarioRepo = common::Failure::New("XScenarioRepo");
const common::Failure ErrXScenarioRepoAdd = common::Failure::New("ErrXScenarioRepoAdd");
const common::Failure ErrXScenarioRepoUpdate = common::Failure::New("ErrXScenarioRepoUpdate");
const common::Failure ErrXScenarioRepoByParams = common::Failure::New("ErrXScenarioRepoByParams");
const common::Failure ErrXScenarioRepoDelete = common::Failure::New("ErrXScenarioRepoDelete");

namespace {

// The step's body: every part null without an input body.
std::shared_ptr<types::HTTPRequestBody> ToBody(const types::HTTPRequestBodyInput* input) {
  auto body = std::make_shared<types::HTTPRequestBody>();
  if (input == nullptr) return body;
  body->JSON = input->JSON;
  body->XML = input->XML;
  body->HTML = input->HTML;
  body->Yaml = input->Yaml;
  body->Javascript = input->Javascript;
  body->Text = input->Text;
  body->Raw = input->Raw;
  body->GraphqlQuery = input->GraphqlQuery;
  body->GraphqlVariables = input->GraphqlVariables;
  // The file's content stays behind: the record only names the file.
  body->Binary = std::make_shared<types::HTTPRequestBinaryBody>();
  if (input->Binary != nullptr) body->Binary->Filename = input->Binary->Filename;
  body->Form.emplace();
  if (input->Form) {
    for (const auto& field_input : *input->Form) {
      if (field_input == nullptr) continue;
      auto field = std::make_shared<types::HTTPRequestFormField>();
      field->Name = field_input->Name;
      field->Value = field_input->Value;
      field->Included = field_input->Included;
      field->Type = field_input->Type.value_or(types::HTTPRequestFormFieldType(types::HTTPRequestFormFieldType::TEXT));
      field->ContentType = field_input->ContentType.value_or("");
      body->Form->push_back(std::move(field));
    }
  }
  return body;
}

// The validations bound to no environment.
types::List<std::shared_ptr<types::StepValidation>> ToValidations(
    const types::List<std::shared_ptr<types::HTTPResponseValidationInput>>& inputs) {
  types::List<std::shared_ptr<types::StepValidation>> validations{std::in_place};
  if (!inputs) return validations;
  for (const auto& input : *inputs) {
    if (input == nullptr || !common::model::ToID(input->EnvironmentID).IsZero()) continue;
    auto validation = std::make_shared<types::StepValidation>();
    validation->ResponseTime = input->ResponseTime;
    validation->ResponseCodes = input->ResponseCodes;
    validation->ResponseBody = input->ResponseBody;
    validation->ResponseHeaders.emplace();
    if (input->ResponseHeaders) {
      for (const auto& header : *input->ResponseHeaders) {
        if (header == nullptr) continue;
        validation->ResponseHeaders->push_back(
            std::make_shared<types::StepResponseHeaderValidation>(types::StepResponseHeaderValidation{header->Name, header->Value}));
      }
    }
    validations->push_back(std::move(validation));
  }
  return validations;
}

// `Record{Name, Value, Included}` of each input in order; an empty list for none.
template <class Record, class Input>
types::List<std::shared_ptr<Record>> ToNameValues(const types::List<std::shared_ptr<Input>>& inputs) {
  types::List<std::shared_ptr<Record>> records{std::in_place};
  if (!inputs) return records;
  for (const auto& input : *inputs) {
    if (input != nullptr) records->push_back(std::make_shared<Record>(Record{input->Name, input->Value, input->Included}));
  }
  return records;
}

}  // namespace

PostgresScenarioRepo::PostgresScenarioRepo(db::Handle db, std::shared_ptr<XStepRepo> step_repo,
                                           std::shared_ptr<common::XValidator> validator,
                                           std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                           std::shared_ptr<XActionRepo> action_repo, std::shared_ptr<XS3Repo> s3_repo,
                                           std::shared_ptr<AuthenticationRepo> authentication_repo,
                                           std::shared_ptr<const common::XClock> clock)
    : db_(std::move(db)),
      step_repo_(std::move(step_repo)),
      action_repo_(std::move(action_repo)),
      belongs_to_repo_(std::move(belongs_to_repo)),
      validator_(std::move(validator)),
      s3_repo_(std::move(s3_repo)),
      authentication_repo_(authentication_repo != nullptr ? std::move(authentication_repo)
                                                          : std::make_shared<AuthenticationRepo>()),
      clock_(clock != nullptr ? std::move(clock) : std::make_shared<common::SystemClock>()) {}

common::Result<std::shared_ptr<types::Scenario>> PostgresScenarioRepo::ScenarioInputToScenario(
    const types::ScenarioInput* input) const {
  if (input == nullptr) return common::ErrNilPointer;
  if (input->Error) return input->Error;

  auto scenario = std::make_shared<types::Scenario>();
  scenario->Title = input->Title;
  scenario->CreatedAt = clock_->Now();
  scenario->Steps.emplace();
  if (input->Steps) {
    std::int64_t index = 0;
    for (const auto& step_input : *input->Steps) {
      // A null step has nothing to convert; it keeps no position.
      if (step_input == nullptr) continue;
      common::Result<std::shared_ptr<types::Step>> step = HTTPRequestInputToStep(*step_input, index++);
      if (!step) return step.error();
      scenario->Steps->push_back(std::move(step).value());
    }
  }
  if (input->Parent != nullptr) {
    auto folder = std::make_shared<types::Folder>();
    folder->ID = input->Parent->UniqueID();
    folder->Name = input->Parent->Name();
    scenario->Folders.emplace().push_back(std::move(folder));
  }
  scenario->Scope = types::ScenarioScope::WORKSPACE;
  scenario->SortNumber = input->SortNumber.value_or(0);
  if (scenario->Steps->empty()) {
    scenario->Method = types::ScenarioMethod::NOT_SET;
  } else if (scenario->Steps->size() > 1) {
    scenario->Method = types::ScenarioMethod::MULTI;
  } else {
    scenario->Method = common::model::ToScenarioMethod(scenario->Steps->front()->Method.String());
  }
  return scenario;
}

common::Result<std::shared_ptr<types::Step>> PostgresScenarioRepo::HTTPRequestInputToStep(
    const types::HTTPRequestInput& input, std::int64_t index) const {
  auto step = std::make_shared<types::Step>();
  step->Index = index;
  step->Title = input.Title.empty() ? common::Sprintf("Step %d", index + 1) : input.Title;
  step->URL = input.URL;
  step->Method = input.Method;
  step->Type = input.Type;
  step->Headers = ToNameValues<types::HTTPRequestHeader>(input.Headers);
  step->Params = ToNameValues<types::HTTPQueryParam>(input.Params);
  step->Body = ToBody(input.Body.get());
  step->Validations = ToValidations(input.Validations);
  step->Authentication = authentication_repo_->ToAuthentication(input.Authentication.get());
  step->SSLVerification = input.SslVerification.value_or(types::SSLVerification(types::SSLVerification::NOT_SET));
  const types::FollowRedirects follow = input.FollowRedirects.value_or(types::FollowRedirects());
  step->FollowRedirects = follow.IsValid() ? follow : types::FollowRedirects(types::FollowRedirects::NOT_SET);
  step->MaxRedirects = input.MaxRedirects.value_or(0) >= 1 ? *input.MaxRedirects : 0;
  step->History = input.History.value_or(types::HistoryBehaviour(types::HistoryBehaviour::NOT_SET));
  step->BeforeScript = input.BeforeScript.value_or("");
  step->AfterScript = input.AfterScript.value_or("");
  step->Timeout = input.Timeout.value_or(0);
  step->AllocatedMemory = input.AllocatedMemory.value_or(0);
  return step;
}

common::Result<db::Scenario> PostgresScenarioRepo::Add(const types::ID&, const types::ID&,
                                                       const types::ScenarioInput*) const {
  return common::Failure(common::E(ErrXScenarioRepo, ErrXScenarioRepoAdd)->Message("not available"));
}

common::Result<std::vector<db::Scenario>> PostgresScenarioRepo::ByParams(const ScenariosByParamsInput*) const {
  return common::Failure(common::E(ErrXScenarioRepo, ErrXScenarioRepoByParams)->Message("not available"));
}

common::Result<std::vector<db::Scenario>> PostgresScenarioRepo::ByScenarioIDs(
    const std::vector<types::ID>& scenario_ids) const {
  ScenariosByParamsInput input;
  input.ScenarioIDs = scenario_ids;
  return ByParams(&input);
}

common::Failure PostgresScenarioRepo::Delete(const types::ID&, const types::ID&) const {
  return common::E(ErrXScenarioRepo, ErrXScenarioRepoDelete)->Message("not available");
}

common::Result<std::string> PostgresScenarioRepo::SignScenarioFile(const types::ID&, const types::ID&,
                                                                   const std::string&) const {
  return common::Failure(common::E(ErrXScenarioRepo)->Message("not available"));
}

common::Result<std::shared_ptr<types::Scenario>> PostgresScenarioRepo::ToModel(const db::Scenario&) const {
  return std::make_shared<types::Scenario>();
}

common::Result<std::vector<std::shared_ptr<types::Scenario>>> PostgresScenarioRepo::ToModels(
    const std::vector<db::Scenario>& source) const {
  std::vector<std::shared_ptr<types::Scenario>> models;
  for (const auto& row : source) {
    auto model = ToModel(row);
    if (!model) return model.error();
    models.push_back(std::move(model).value());
  }
  return models;
}

common::Result<db::Scenario> PostgresScenarioRepo::Update(const types::ExecutionContext&, const types::ID&,
                                                          const types::UpdateScenarioInput*) const {
  return common::Failure(common::E(ErrXScenarioRepo, ErrXScenarioRepoUpdate)->Message("not available"));
}

common::Result<db::Scenario> PostgresScenarioRepo::patchScenario(const types::ExecutionContext&, const types::ID&,
                                                                 const types::UpdateScenarioInput*,
                                                                 platform::pg::Tx&) const {
  return common::Failure(common::E(ErrXScenarioRepo)->Message("not available"));
}

std::shared_ptr<PostgresScenarioRepo> NewScenarioRepo(db::Handle db, std::shared_ptr<XStepRepo> step_repo,
                                                      std::shared_ptr<common::XValidator> validator,
                                                      std::shared_ptr<XBelongsToRepo> belongs_to_repo,
                                                      std::shared_ptr<XActionRepo> action_repo,
                                                      std::shared_ptr<XS3Repo> s3_repo,
                                                      std::shared_ptr<AuthenticationRepo> authentication_repo,
                                                      std::shared_ptr<const common::XClock> clock) {
  return std::make_shared<PostgresScenarioRepo>(std::move(db), std::move(step_repo), std::move(validator),
                                                std::move(belongs_to_repo), std::move(action_repo), std::move(s3_repo),
                                                std::move(authentication_repo), std::move(clock));
}

}  // namespace corvantis::db::repos
