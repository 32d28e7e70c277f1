// Model steps from stored step rows: drafts rendered back into texts with placeholders, plain
// values copied, HTTP settings repaired.
#include <utility>

#include "common/err.hpp"
#include "common/is/draft-transformer.hpp"
#include "common/model/model.hpp"
#include "db/repos/step-header-checks.hpp"
#include "db/db-content.hpp"
#include "db/repos/step.hpp"
#include "types/authentication.hpp"
#include "types/environment.hpp"

namespace corvantis::db::repos {
namespace {

using common::Err;
using common::Failure;
using common::is::DraftTransformer;

// The operation's error so far, ended by `text` and the cause.
Failure Fail(const Err::Ref& err, std::string_view text, const Failure& cause) {
  return Failure(err->Message(text)->Wrap(cause));
}

// Every draft of a row is rendered by a transformer of its own, as a stored step is read.
common::Result<std::string> Render(const types::DraftState* draft) {
  // The draft must not be null. Callers pass the address of a settings member, or test the pointer
  // first.
  return common::is::NewDraftTransformer({true, nullptr}).FromDraft(draft);
}

// The error of an operation on `source`: its markers, the row's identifier under STEP (never the
// row itself, whose settings hold credentials), level UNEXPECTED_ERROR.
Err::Ref RowErr(const Failure& marker, const db::Request& source) {
  // Each operation on a row starts its error here, so a failure in a nested call such as
  // toModelBody carries the row's identifier at both levels once ToModel has wrapped it.
  return common::E(ErrXStepRepo(), marker)->SetMetadata(common::ErrMetaStep, source.ID)->UnexpectedError();
}

bool IsKnownProvider(const types::OAuth2Provider& provider) { return provider.IsValid(); }

// The step's URL, rendered, and its method.
Failure ReadURLAndMethod(const Err::Ref& err, const RequestSettings& settings, types::Step& step) {
  // The step is filled as each value succeeds, so a failure can leave it half filled. That does no
  // harm because ToModel then returns only the failure and drops the step. The empty Failure at
  // the end tests false and means success.
  auto url = Render(&settings.URL);
  if (!url) return Fail(err, "unable to transform url to string", url.error());
  step.URL = std::move(url).value();
  auto method = types::NewHTTPRequestMethod(settings.Method);
  if (!method) return Fail(err, "unable to cast method", method.error());
  step.Method = std::move(method).value();
  return {};
}

// The step's headers with their values rendered; an empty list for none.
Failure ReadHeaders(const Err::Ref& err, const RequestSettings& settings, types::Step& step) {
  // The list is made before the test, so a row without headers gives an empty list. CopyRowFields
  // treats parameters and cookies differently and leaves an absent list absent.
  auto& headers = step.Headers.emplace();
  if (!settings.Headers) return {};
  for (const auto& header : *settings.Headers) {
    auto value = Render(&header.Value);
    if (!value) return Fail(err, "unable to transform header value", value.error());
    headers.push_back(
        std::make_shared<types::HTTPRequestHeader>(types::HTTPRequestHeader{header.Name, *value, header.Included}));
  }
  return {};
}

// What the row holds as it is: identity, query parameters, cookies, actions, links and scripts.
void CopyRowFields(const db::Request& source, types::Step& step) {
  // Nothing in this method can fail, which lets ToModel run it after all the rendering and
  // casting. Each parameter and cookie is copied into an object of its own, so a later change to
  // the step's entry does not reach the stored row.
  const RequestSettings& settings = source.Settings;
  step.WorkspaceID = source.WorkspaceID;
  step.ID = source.ID;
  // The step's Index is the stored ScenarioStepID, the number ToStep receives as
  // `scenario_step_id`. It is separate from the row's identifier.
  step.Index = source.ScenarioStepID;
  step.Title = source.Caption;
  if (settings.Params) {
    auto& params = step.Params.emplace();
    for (const auto& param : *settings.Params) params.push_back(std::make_shared<types::HTTPQueryParam>(param));
  }
  if (settings.Cookies) {
    auto& cookies = step.Cookies.emplace();
    for (const auto& cookie : *settings.Cookies) cookies.push_back(std::make_shared<types::HTTPCookie>(cookie));
  }
  step.ActionIDs = source.ActionIDs;
  step.EndpointID = source.EndpointID;
  step.ScenarioID = source.ScenarioID;
  step.BeforeScript = settings.BeforeScript;
  step.AfterScript = settings.AfterScript;
  step.Timeout = settings.Timeout;
  step.AllocatedMemory = source.AllocatedMemory;
}

// The HTTP settings, each one outside its known values repaired to its neutral one.
void RepairHTTPSettings(const RequestSettings& settings, types::Step& step) {
  // The row's own record: the repair below shows in the row too.
  step.Authentication = settings.Authentication;
  // Both pointers are tested before the provider is read, since a row may have no authentication
  // and an authentication may have no Oauth2 block. In either case there is nothing to repair
  // here.
  if (step.Authentication != nullptr && step.Authentication->Oauth2 != nullptr &&
      !IsKnownProvider(step.Authentication->Oauth2->Provider)) {
    step.Authentication->Oauth2->Provider = types::OAuth2Provider::OTHER;
  }
  step.SSLVerification = settings.SSLVerification;
  // Presence is tested before validity, so an absent setting and an unknown one both end as
  // NOT_SET.
  step.FollowRedirects = settings.FollowRedirects && settings.FollowRedirects->IsValid()
                             ? *settings.FollowRedirects
                             : types::FollowRedirects(types::FollowRedirects::NOT_SET);
  // A limit of 5 stays 5 and a stored 0 stays 0, while -1 and an absent limit both become 0. The
  // step therefore can't show which of these the row held.
  step.MaxRedirects = settings.MaxRedirects && *settings.MaxRedirects >= 0 ? *settings.MaxRedirects : 0;
  step.History = settings.History && settings.History->IsValid()
                     ? *settings.History
                     : types::HistoryBehaviour(types::HistoryBehaviour::NOT_SET);
}

}  // namespace

// Builds the step in two stages. The parts that may fail are rendered or cast first, then the
// plain fields are copied and the HTTP settings repaired. A null row gives an error instead of a
// crash, and that error has no step identifier because there is no row to take it from.
common::Result<std::shared_ptr<types::Step>> PostgresStepRepo::ToModel(const db::Request* source) const {
  if (source == nullptr) {
    return Failure(common::E(ErrXStepRepo(), ErrXStepRepoToModel())->UnexpectedError()->NilPointer("source"));
  }
  const Err::Ref err = RowErr(ErrXStepRepoToModel(), *source);
  auto step = std::make_shared<types::Step>();
  // What must be rendered or cast comes first, in this order: the first failure is the one given.
  if (Failure failed = ReadURLAndMethod(err, source->Settings, *step)) return failed;
  if (Failure failed = ReadHeaders(err, source->Settings, *step)) return failed;
  // toModelBody casts the same content type again for its own use. An unknown type is reported
  // here, before the body is looked at.
  auto type = common::model::ToHTTPRequestType(source->Settings.ContentType);
  if (!type) return Fail(err, "unable to transform request type", type.error());
  step->Type = std::move(type).value();
  auto body = toModelBody(*source);
  // toModelBody has already put its own marker and message on this error. This second wrapping
  // adds the ToModel marker, so the chain reads from the whole step down to the part that failed.
  if (!body) return Fail(err, "unable to transform step body", body.error());
  step->Body = std::move(body).value();
  auto validations = toModelValidation(*source);
  if (!validations) return Fail(err, "unable to transform step validations", validations.error());
  step->Validations = std::move(validations).value();
  // These two calls come last because neither can fail. RepairHTTPSettings may write to the
  // authentication record shared with the row, so with this order a conversion that fails leaves
  // the row as it was.
  CopyRowFields(*source, *step);
  RepairHTTPSettings(source->Settings, *step);
  return step;
}

// All or nothing: the first row that fails, a null one included, ends the walk, and the steps
// already built are dropped. On success the steps stand in the order of the rows, one for each.
common::Result<std::vector<std::shared_ptr<types::Step>>> PostgresStepRepo::ToModels(
    const std::vector<std::shared_ptr<db::Request>>& source) const {
  std::vector<std::shared_ptr<types::Step>> steps;
  steps.reserve(source.size());
  for (const auto& row : source) {
    auto step = ToModel(row.get());
    if (!step) return step.error();
    steps.push_back(std::move(step).value());
  }
  return steps;
}

// Fills only the part of the body that belongs to the row's content type, although DraftBody may
// have stored texts for other types beside it. A row of type JSON that also holds an XML text
// gives a body with JSON alone. A type that no branch names gives a body with nothing set.
common::Result<std::shared_ptr<types::HTTPRequestBody>> PostgresStepRepo::toModelBody(const db::Request& source) const {
  const Err::Ref err = RowErr(ErrXStepRepotoModelBody(), source);
  const RequestSettings& settings = source.Settings;
  auto type = common::model::ToHTTPRequestType(settings.ContentType);
  if (!type) return Fail(err, "could not cast contentType", type.error());
  auto body = std::make_shared<types::HTTPRequestBody>();
  using T = types::HTTPRequestType;
  if (*type == T::BINARY) {
    // The binary part is made even when the row has none, so a reader of a BINARY body can count
    // on the pointer. Only the file name depends on the row.
    body->Binary = std::make_shared<types::HTTPRequestBinaryBody>();
    if (settings.Binary != nullptr) body->Binary->Filename = settings.Binary->Filename;
  } else if (*type == T::XML) {
    body->XML = settings.XML;
  } else if (*type == T::HTML) {
    body->HTML = settings.HTML;
  } else if (*type == T::TEXT) {
    body->Text = settings.Text;
  } else if (*type == T::JAVASCRIPT) {
    body->Javascript = settings.JavaScript;
  } else if (*type == T::YAML) {
    body->Yaml = settings.Yaml;
  } else if (*type == T::RAW) {
    body->Raw = settings.Raw;
  } else if (*type == T::JSON) {
    auto json = Render(&settings.Content);
    if (!json) return Fail(err, "could not cast JSON content", json.error());
    // An empty rendering leaves JSON unset instead of setting it to "". The GraphQL query and
    // variables below follow the same rule, whereas the plain texts above are copied whether empty
    // or not.
    if (!json->empty()) body->JSON = std::move(json).value();
  } else if (*type == T::FORMDATA || *type == T::XWWWFORMURLENCODED) {
    // Made before the test, so a form type has a form list even when the row stores no fields.
    auto& form = body->Form.emplace();
    if (settings.FormContent) {
      for (const auto& stored : *settings.FormContent) {
        auto field = std::make_shared<types::HTTPRequestFormField>();
        field->Name = stored.Name;
        // A stored field without the flag counts as included. A stored false is kept.
        field->Included = stored.Included.value_or(true);
        // TEXT is the starting point and is replaced only when the field proves to hold a file. A
        // field with neither a value nor a file stays TEXT and is still listed.
        field->Type = types::HTTPRequestFormFieldType::TEXT;
        // The kind of field is not stored. It follows from which part is filled: DraftForm sets
        // Value for text and File for a file. If a row held both, the text would win, as it is
        // tested first.
        if (stored.Value != nullptr) {
          auto value = Render(stored.Value.get());
          if (!value) return Fail(err, "could not cast header value", value.error());
          field->Value = std::move(value).value();
          field->ContentType = stored.ContentType.value_or("");
        } else if (stored.File) {
          field->Type = types::HTTPRequestFormFieldType::FILE;
          field->Value = *stored.File;
          field->ContentType = stored.ContentType.value_or("");
        }
        form.push_back(std::move(field));
      }
    }
  } else if (*type == T::GRAPHQL) {
    auto query = Render(&settings.GraphQLQuery);
    if (!query) return Fail(err, "could not cast the GraphQLQuery value", query.error());
    if (!query->empty()) body->GraphqlQuery = std::move(query).value();
    auto variables = Render(&settings.GraphQLVariables);
    // Query and variables are rendered one after the other, and a failure in either gives up the
    // whole body.
    if (!variables) return Fail(err, "could not cast the GraphQLVariables value", variables.error());
    if (!variables->empty()) body->GraphqlVariables = std::move(variables).value();
  }
  return body;
}

// Takes the validations from the row's assertion list, or from the older single fields when that
// list is absent or empty. Both ways go through toStepValidation, whose null result means there
// was nothing to check, so the list returned never holds a null entry.
common::Result<std::vector<std::shared_ptr<types::StepValidation>>> PostgresStepRepo::toModelValidation(
    const db::Request& source) const {
  const Err::Ref err = RowErr(ErrXStepRepoToModelValidation(), source);
  const RequestSettings& settings = source.Settings;
  std::vector<std::shared_ptr<types::StepValidation>> validations;
  if (!settings.Assertions || settings.Assertions->empty()) {
    // Rows written before the list of assertions keep one validation in fields of their own.
    auto legacy = toStepValidation(settings.ResponseTime, settings.ResponseStatusCode, &settings.ResponseAssertions,
                                   &settings.ResponseHeadersAssertions);
    if (!legacy) return Fail(err, "unable to transform legacy validations", legacy.error());
    if (*legacy != nullptr) validations.push_back(std::move(legacy).value());
    return validations;
  }
  // The index in the error message counts stored assertions, including any skipped earlier. It may
  // therefore be higher than the number of validations gathered so far.
  for (std::size_t idx = 0; idx < settings.Assertions->size(); ++idx) {
    const RawRequestAssertion& assertion = (*settings.Assertions)[idx];
    // An absent response time becomes 0, which toStepValidation takes as no limit. Body and header
    // drafts may be null here, and it tests them.
    auto validation = toStepValidation(assertion.ResponseTime.value_or(0), assertion.ResponseCode,
                                       assertion.ResponseBody.get(), assertion.ResponseHeaders.get());
    if (!validation) {
      return Fail(err, common::Sprintf("unable to transform validation at index %d", idx), validation.error());
    }
    // An assertion that checks nothing is dropped even if it names an environment. Testing for
    // null first also keeps the lines below from writing through a null pointer.
    if (*validation == nullptr) continue;
    // Only the environment's identifier is known from the row, so the Environment object carries
    // nothing else. A zero identifier leaves Environment unset.
    if (!assertion.EnvironmentID.IsZero()) {
      (*validation)->Environment = std::make_shared<types::Environment>();
      (*validation)->Environment->ID = assertion.EnvironmentID;
    }
    validations.push_back(std::move(validation).value());
  }
  return validations;
}

// Gathers up to four kinds of check and notes in `present` whether one was found. When none was,
// the result is a success holding a null pointer, which callers must tell apart from a failure.
// Its errors carry no row identifier, since no row is passed in; toModelValidation adds one.
common::Result<std::shared_ptr<types::StepValidation>> PostgresStepRepo::toStepValidation(
    std::int64_t response_time, const types::List<std::int64_t>& response_code, const types::DraftState* response_body,
    const types::DraftState* response_header) const {
  const Err::Ref err = common::E(ErrXStepRepo(), ErrXStepRepoToStepValidation())->UnexpectedError();
  auto validation = std::make_shared<types::StepValidation>();
  bool present = false;
  // Zero and negative times mean no limit: 250 is kept as a check, 0 is not.
  if (response_time > 0) {
    validation->ResponseTime = response_time;
    present = true;
  }
  if (response_code && !response_code->empty()) {
    validation->ResponseCodes = response_code;
    present = true;
  }
  if (response_body != nullptr) {
    // A draft may exist and still render to an empty text, as the legacy fields are passed without
    // a test. Such a text counts as no check.
    auto text = Render(response_body);
    if (!text) return Fail(err, "unable to transform common response body validation", text.error());
    if (!text->empty()) {
      validation->ResponseBody = std::move(text).value();
      present = true;
    }
  }
  if (response_header != nullptr) {
    auto text = Render(response_header);
    if (!text) return Fail(err, "unable to transform common response header validation", text.error());
    if (!text->empty()) {
      validation->ResponseHeaders = ReadHeaderChecks(*text);
      // Presence follows the text and not the number of checks read from it. The text {} gives an
      // empty ResponseHeaders list, yet the validation is still returned.
      present = true;
    }
  }
  if (!present) return std::shared_ptr<types::StepValidation>();
  return validation;
}

}  // namespace corvantis::db::repos
