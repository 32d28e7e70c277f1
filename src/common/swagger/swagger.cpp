// The Swagger 2 reader: body kinds, parameter values and examples, on the OpenAPI 3 reader's steps.

#include "common/swagger/swagger.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/apidoc/swagger2-model.hpp"
#include "common/string.hpp"
#include "common/unicode.hpp"
#include "types/enums.hpp"
#include "types/scenario-input.hpp"

namespace corvantis::common::swagger {
namespace {

using apidoc::Schema;
using apidoc::V2Operation;
using apidoc::V2Parameter;
using apidoc::Value;
using types::HTTPRequestType;

// The example of a built schema written as JSON with <, > and & escaped ("null" for none).
Result<std::string> ExampleText(const std::shared_ptr<const Schema>& schema, openapispec::DocumentExamples& examples) {
  // Making the example and writing it as text can each fail: `Text` is a Result of its own, handed
  // on as it stands.
  auto example = examples.GenerateJson(schema, true);
  if (!example) return example.error();
  return std::move(example->Text);
}

// The fixed order of the tests, not the order of `consumes`, settles the kind: multipart/form-data
// followed by application/json gives JSON. Entries are compared whole, so "application/json;
// charset=utf-8" matches no test and, alone, gives NONE.
HTTPRequestType toHTTPRequestType(const V2Operation& operation) {
  if (ContainsStringCaseInsensitive(operation.Consumes, "application/json")) return HTTPRequestType::JSON;
  if (ContainsStringCaseInsensitive(operation.Consumes, "application/x-www-form-urlencoded")) {
    return HTTPRequestType::XWWWFORMURLENCODED;
  }
  if (ContainsStringCaseInsensitive(operation.Consumes, "multipart/form-data")) return HTTPRequestType::FORMDATA;
  return HTTPRequestType::NONE;
}

// Serves header, query and form parameters alike, so the three draw their value from the same two
// members.
std::string v2ParamToValue(const V2Parameter& parameter) {
  return openapispec::DefaultOrEnumToString(parameter.Default, parameter.Enum);
}

// The JSON text of the one body parameter's example; empty when there is no body parameter.
Result<std::string> toRequestBodyParam(const std::vector<V2Parameter>& parameters,
                                       openapispec::DocumentExamples& examples) {
  const V2Parameter* body = nullptr;
  for (const auto& parameter : parameters) {
    // The scan goes on after the first match so that a second body parameter is an error rather
    // than ignored; `In` is lower-cased first, so "Body" counts too.
    if (ToLower(parameter.In) != "body") continue;
    if (body) return Failure::New("provided parameters list contains more than one `body` param.");
    body = &parameter;
  }
  // An operation of JSON kind may lack a body parameter: the empty text tells the caller to leave
  // `JSON` alone, whereas a body parameter without schema is an error.
  if (!body) return std::string();
  if (body->Schema.IsNone()) return Failure::New("a body parameter without schema was found.");
  auto built = body->Schema.Build();
  if (!built) return Failure::Wrapping("unable to build the body schema", {built.error()});
  return ExampleText(*built, examples);
}

// Fills the member that suits `type` and leaves the other untouched. For NONE the parameters are
// not looked at, so two body parameters fail only an operation of JSON kind. On success the
// pointer is never null, even with nothing filled in.
Result<std::shared_ptr<types::HTTPRequestBodyInput>> toHTTPRequestBodyInput(const V2Operation& operation,
                                                                           const HTTPRequestType& type,
                                                                           openapispec::DocumentExamples& examples) {
  auto body = std::make_shared<types::HTTPRequestBodyInput>();
  if (type == HTTPRequestType::JSON) {
    auto text = toRequestBodyParam(operation.Parameters, examples);
    if (!text) return text.error();
    if (!text->empty()) body->JSON = std::move(*text);
  } else if (type == HTTPRequestType::FORMDATA || type == HTTPRequestType::XWWWFORMURLENCODED) {
    std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>> fields;
    for (const auto& parameter : operation.Parameters) {
      if (ToLower(parameter.In) == "formdata") fields.push_back(openapispec::FormField(parameter.Name, v2ParamToValue(parameter)));
    }
    if (!fields.empty()) body->Form = std::move(fields);
  }
  return body;
}

// The response body of one response: its schema's example as JSON; none without a schema.
Result<std::optional<std::string>> ResponseBody(const apidoc::V2Response& response,
                                                openapispec::DocumentExamples& examples) {
  if (response.Schema.IsNone()) return std::optional<std::string>();
  auto built = response.Schema.Build();
  if (!built) return Errorf("failed to parse response schema: %w", built.error());
  auto example = examples.GenerateJson(*built, true);
  if (!example) return Errorf("failed to parse response schema: %w", example.error());
  // The example can be made and still fail to be written, so `Text` is checked apart; the
  // reference lets the last line move the string out without a copy.
  Result<std::string>& text = example->Text;
  if (!text) return Errorf("failed to marshal response schema: %w", text.error());
  if (text->empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(*text));
}

// A failure of the method, body or responses comes back as an input carrying the error, so one
// unreadable operation does not stop the others. The checks run in that order and the first
// failure wins: when the body fails, the responses are not read.
std::shared_ptr<types::ScenarioInput> toScenarioInput(const apidoc::V2Model& model, const std::string& path,
                                                      const std::string& method_name, const V2Operation& operation,
                                                      openapispec::DocumentExamples& examples,
                                                      openapispec::FolderPaths& folders) {
  auto authentication =
      openapispec::ToAuthenticationInput(model.SecurityDefinitions, model.Security, operation.Security);
  const HTTPRequestType type = toHTTPRequestType(operation);
  auto method = openapispec::ToHTTPRequestMethod(method_name);
  if (!method) return openapispec::InvalidScenarioInput(method.error());
  auto body = toHTTPRequestBodyInput(operation, type, examples);
  if (!body) return openapispec::InvalidScenarioInput(Errorf("failed to parse body: %w", body.error()));
  auto validation = openapispec::ToValidation(
      operation.Responses, [&examples](const apidoc::V2Response& response) { return ResponseBody(response, examples); });
  if (!validation) {
    return openapispec::InvalidScenarioInput(Errorf("failed to parse validations: %w", validation.error()));
  }

  auto step = openapispec::NewRequestStep(types::HistoryBehaviour::DO_NOT_STORE);
  step->Title = openapispec::OperationTitle(operation.Summary, method_name, path);
  step->URL = openapispec::ToPath(path);
  step->Method = *method;
  step->Type = type;
  step->Body = std::move(*body);
  step->Headers = openapispec::ParametersIn<types::HTTPRequestHeaderInput>(operation.Parameters, "header", v2ParamToValue);
  step->Params = openapispec::ParametersIn<types::HTTPQueryParamInput>(operation.Parameters, "query", v2ParamToValue);
  // The list is made first, so it is present but empty when `ToValidation` succeeds with nothing
  // to check.
  step->Validations.emplace();
  if (*validation) step->Validations->push_back(std::move(*validation));
  step->Authentication = std::move(authentication);
  // `folders` is shared by the whole document and asked only here, once the operation has been
  // read, so a failed operation asks for no folder.
  return openapispec::ToScenarioInput(folders.Of(path), path, std::move(step));
}

}  // namespace

bool IsSwaggerFile(const JsonValue& document) {
  JsonValue version = document.GetKey("swagger");
  return version.IsString() && version.Text() == "2.0";
}

Result<apidoc::DocumentPtr> NewDocument(std::string_view bytes) { return apidoc::LoadDocument(bytes); }

Result<openapispec::ScenarioInputs> ParseSwagger(const apidoc::DocumentPtr& document) {
  // Going out of scope at the return, this frees the model and examples before the caller uses the
  // inputs.
  std::shared_ptr<const void> leftover;
  return ParseSwagger(document, leftover);
}

Result<openapispec::ScenarioInputs> ParseSwagger(const apidoc::DocumentPtr& document,
                                                 std::shared_ptr<const void>& leftover) {
  // Returns before `leftover` is assigned, so the caller's pointer keeps what it held.
  if (!document) return Failure::New("no swagger document was provided");
  struct Made {
    apidoc::V2Build build;
    openapispec::DocumentExamples examples{openapispec::ExampleDialect::kSwagger2};
  };
  // One shared object holds both parts, so `leftover` can own them together; a `shared_ptr<const
  // void>` made from it still runs the destructor of `Made`.
  auto made = std::make_shared<Made>();
  made->build = apidoc::BuildV2Model(document);
  if (!made->build.Errors.empty()) {
    // Copied out before `made` is moved away, because the errors are reached through it.
    Failure failure = made->build.Errors.front();
    leftover = std::move(made);
    return failure;
  }
  const apidoc::V2Model& model = made->build.Model;
  openapispec::DocumentExamples& examples = made->examples;
  openapispec::FolderPaths folders(model.Info.Title);
  openapispec::ScenarioInputs inputs = openapispec::ForEachOperation(
      model, [&](const std::string& path, const std::string& method, const V2Operation& operation) {
        return toScenarioInput(model, path, method, operation, examples, folders);
      });
  leftover = std::move(made);
  return inputs;
}

}  // namespace corvantis::common::swagger
