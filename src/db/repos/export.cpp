/*
 * Reads an export document back into the inputs an import takes. ToScenarioInputs drives the path:
 * DecodeExported parses the bytes into Exported, then folders, scenarios, environments and globals
 * are converted in turn. Folders have to come first, because a scenario finds its parent among the
 * converted folder nodes. A decode failure ends the whole conversion, while a scenario that cannot
 * be converted is kept as an entry with its error, and a folder with an unusable parent is logged
 * and left at the top. The helpers before the class are plain conversions that hold no state
 * between calls.
 */
#include "db/repos/export.hpp"

#include <cstddef>
#include <unordered_map>
#include <utility>

#include "common/failure.hpp"
#include "common/json-fold-decoder.hpp"
#include "db/repos/folder-importer.hpp"
#include "types/folder-input.hpp"
#include "types/json-decode.hpp"

namespace corvantis::db::repos {
namespace {

using common::Failure;
using common::Sprintf;

// ---- Conversions that need nothing of the class ----

template <class T>
types::List<T> ListOrNone(std::vector<T> items) {
  // An empty vector becomes an absent list, so the inputs built through this helper have no list
  // at all where the document had no entries, rather than a present list of length 0.
  if (items.empty()) return std::nullopt;
  return items;
}

// The Included flag becomes a two-valued state, so an excluded variable is carried over as
// EXCLUDED and not dropped. The scope is WORKSPACE whatever the entry holds.
types::List<std::shared_ptr<types::VariableInput>> toVariableInputs(const std::vector<ExportedKeyValue>& variables) {
  std::vector<std::shared_ptr<types::VariableInput>> inputs;
  for (const ExportedKeyValue& variable : variables) {
    auto input = std::make_shared<types::VariableInput>();
    input->Name = variable.Key;
    input->Value = variable.Value;
    input->Scope = types::VariableScope::WORKSPACE;
    input->State = variable.Included ? types::VariableState::INCLUDED : types::VariableState::EXCLUDED;
    inputs.push_back(std::move(input));
  }
  return ListOrNone(std::move(inputs));
}

// Works like toVariableInputs, except that a header takes a Status in place of a State and is
// given no scope.
types::List<std::shared_ptr<types::HeaderInput>> toHeaderInputs(const std::vector<ExportedKeyValue>& headers) {
  std::vector<std::shared_ptr<types::HeaderInput>> inputs;
  for (const ExportedKeyValue& header : headers) {
    auto input = std::make_shared<types::HeaderInput>();
    input->Name = header.Key;
    input->Value = header.Value;
    input->Status = header.Included ? types::HeaderStatus::INCLUDED : types::HeaderStatus::EXCLUDED;
    inputs.push_back(std::move(input));
  }
  return ListOrNone(std::move(inputs));
}

// Excluded parameters are kept too, marked EXCLUDED, and document order is preserved because
// entries are appended as they are read.
types::List<std::shared_ptr<types::QueryParamInput>> toQueryParamInputs(const std::vector<ExportedKeyValue>& params) {
  std::vector<std::shared_ptr<types::QueryParamInput>> inputs;
  for (const ExportedKeyValue& param : params) {
    auto input = std::make_shared<types::QueryParamInput>();
    input->Name = param.Key;
    input->Value = param.Value;
    input->Scope = types::QueryParamScope::WORKSPACE;
    input->State = param.Included ? types::QueryParamState::INCLUDED : types::QueryParamState::EXCLUDED;
    inputs.push_back(std::move(input));
  }
  return ListOrNone(std::move(inputs));
}

// The result is never null: a folder without a proxy gets an input whose type is NOT_SET, so
// toXFolder can pass it on without a check.
std::shared_ptr<types::ProxyInput> toProxyInput(const std::optional<ExportedProxy>& proxy) {
  auto input = std::make_shared<types::ProxyInput>();
  if (!proxy) {
    input->Type = types::ProxyType::NOT_SET;
    return input;
  }
  input->Type = proxy->Type;
  // Server details are copied only for a CUSTOM proxy. With another type they are left out even if
  // the document has them, and a CUSTOM proxy without a server keeps its type with Server unset.
  if (proxy->Type == types::ProxyType::CUSTOM && proxy->Server != nullptr) {
    const types::ProxyServer& server = *proxy->Server;
    // The values are matched to the members of ProxyServerInput by position, so reordering that
    // struct means reordering this list as well.
    input->Server = std::make_shared<types::ProxyServerInput>(types::ProxyServerInput{
        server.Protocol, server.Intercepts, server.Port, server.Host, server.Username, server.Password, server.Bypass});
  }
  return input;
}

// Steps share one shape for headers and parameters.
template <class Input>
types::List<std::shared_ptr<Input>> toStepPairInputs(const std::vector<ExportedKeyValue>& pairs) {
  std::vector<std::shared_ptr<Input>> inputs;
  for (const ExportedKeyValue& pair : pairs) {
    // Input is filled by position too: a type used with this template must begin with name, value
    // and included flag, in that order. Inclusion stays a plain flag for steps, where folders use
    // an enumeration.
    inputs.push_back(std::make_shared<Input>(Input{pair.Key, pair.Value, pair.Included}));
  }
  return ListOrNone(std::move(inputs));
}

// A step without a body gives null, which keeps "no body" apart from a body whose parts are empty.
std::shared_ptr<types::HTTPRequestBodyInput> toHTTPRequestBodyInput(const types::HTTPRequestBody* body) {
  if (body == nullptr) return nullptr;
  auto input = std::make_shared<types::HTTPRequestBodyInput>();
  input->JSON = body->JSON;
  input->XML = body->XML;
  input->HTML = body->HTML;
  input->Text = body->Text;
  input->Yaml = body->Yaml;
  input->Javascript = body->Javascript;
  input->GraphqlQuery = body->GraphqlQuery;
  input->GraphqlVariables = body->GraphqlVariables;
  input->Raw = body->Raw;
  // Form does not go through ListOrNone, so a form that is present but has no fields stays present
  // and empty. Only an absent form leaves input->Form unset.
  if (body->Form) {
    std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>> fields;
    for (const auto& field : *body->Form) {
      // Null entries are skipped, so the resulting form can be shorter than the one in the
      // document.
      if (field == nullptr) continue;
      auto field_input = std::make_shared<types::HTTPRequestFormFieldInput>();
      field_input->Name = field->Name;
      field_input->Value = field->Value;
      // A field that does not say whether it is included counts as included; only an explicit
      // false excludes it.
      field_input->Included = field->Included.value_or(true);
      field_input->Type = field->Type;
      fields.push_back(std::move(field_input));
    }
    input->Form = std::move(fields);
  }
  // Binary is created for every non-null body, so code that reads it from here need not test the
  // pointer; Filename is set only when the source has a binary part.
  input->Binary = std::make_shared<types::HTTPRequestBinaryBodyInput>();
  if (body->Binary != nullptr) input->Binary->Filename = body->Binary->Filename;
  return input;
}

// In the exported form an empty string or a number of 0 or below stands for "no check". Those
// values are left unset in the input, so that they do not turn into a check for an empty body or a
// status of 0.
types::List<std::shared_ptr<types::HTTPResponseValidationInput>> toValidationInput(
    const std::vector<ExportedStepValidation>& validations) {
  std::vector<std::shared_ptr<types::HTTPResponseValidationInput>> inputs;
  for (const ExportedStepValidation& validation : validations) {
    auto input = std::make_shared<types::HTTPResponseValidationInput>();
    if (!validation.EnvironmentID.Raw().empty()) input->EnvironmentID = validation.EnvironmentID;
    if (validation.ResponseTime > 0) input->ResponseTime = validation.ResponseTime;
    // The document holds one status code but the input takes a list, so 200 becomes {200}, while 0
    // leaves ResponseCodes unset.
    if (validation.StatusCode > 0) input->ResponseCodes = std::vector<std::int64_t>{validation.StatusCode};
    if (!validation.ResponseBody.empty()) input->ResponseBody = validation.ResponseBody;
    std::vector<std::shared_ptr<types::HTTPResponseHeaderValidation>> headers;
    for (const ExportedStepValidationHeader& header : validation.ResponseHeaders) {
      headers.push_back(std::make_shared<types::HTTPResponseHeaderValidation>(
          types::HTTPResponseHeaderValidation{header.Name, header.Value}));
    }
    input->ResponseHeaders = ListOrNone(std::move(headers));
    // The input is added even if none of its checks were set, so the validations keep their number
    // and order.
    inputs.push_back(std::move(input));
  }
  return ListOrNone(std::move(inputs));
}

// Folds two cases into NOT_SET: a setting the document leaves out, and one whose text is not a
// value of the enumeration. An unknown value therefore does not fail the import.
template <class E>
E KeptOrNotSet(const std::optional<E>& value) {
  return value && value->IsValid() ? *value : E(E::NOT_SET);
}

Failure WriterNotBuilt(std::string_view operation) {
  return Failure::New(Sprintf("%s: writing the export document is not supported yet", operation));
}

}  // namespace

// Nesting is limited to kMaxExportDepth during decoding. On failure the partly filled Exported is
// discarded and only the failure is returned, so callers never see half a document.
common::Result<Exported> DecodeExported(std::string_view bytes) {
  Exported exported;
  if (Failure failure = common::DecodeFoldDocument(bytes, kMaxExportDepth, exported)) return failure;
  return exported;
}

ExportRepo::ExportRepo(std::shared_ptr<XS3Repo> s3_repo, std::shared_ptr<XFolderRepo> folder_repo,
                       std::shared_ptr<XAccessControlRepo> access_control_repo,
                       std::shared_ptr<XScenarioRepo> scenario_repo, std::shared_ptr<XStepRepo> step_repo,
                       std::shared_ptr<XEnvironmentRepo> environment_repo, std::shared_ptr<XGlobalRepo> global_repo,
                       core::logger::Logger logger)
    : s3_repo_(std::move(s3_repo)),
      folder_repo_(std::move(folder_repo)),
      access_control_repo_(std::move(access_control_repo)),
      scenario_repo_(std::move(scenario_repo)),
      step_repo_(std::move(step_repo)),
      environment_repo_(std::move(environment_repo)),
      global_repo_(std::move(global_repo)),
      logger_(std::move(logger)) {}

std::shared_ptr<ExportRepo> NewExportRepo(std::shared_ptr<XS3Repo> s3_repo, std::shared_ptr<XFolderRepo> folder_repo,
                                          std::shared_ptr<XAccessControlRepo> access_control_repo,
                                          std::shared_ptr<XScenarioRepo> scenario_repo,
                                          std::shared_ptr<XStepRepo> step_repo,
                                          std::shared_ptr<XEnvironmentRepo> environment_repo,
                                          std::shared_ptr<XGlobalRepo> global_repo,
                                          const core::logger::XLoggerFactory& logger_factory) {
  return std::make_shared<ExportRepo>(std::move(s3_repo), std::move(folder_repo), std::move(access_control_repo),
                                      std::move(scenario_repo), std::move(step_repo), std::move(environment_repo),
                                      std::move(global_repo), logger_factory.Create("ExportRepo"));
}

common::Result<ExportedEnvironment> ExportRepo::ConvertParsedEnvironment(const parsers::ParsedEnvironment&) {
  return toInternalError(WriterNotBuilt("ConvertParsedEnvironment"));
}

common::Result<std::string> ExportRepo::Export(const ExportParams&) { return toInternalError(WriterNotBuilt("Export")); }

// Tests for the marker key alone and does not look at what it holds, so a true result does not
// promise that DecodeExported will succeed. The object test comes first, so GetKey is called only
// on an object.
bool ExportRepo::IsCorvantisRequestFile(const common::JsonValue& document) const {
  return document.IsObject() && document.GetKey("corvantis").Exists();
}

common::Result<ExportedFolder> ExportRepo::ToExportedFolder(const types::Folder&, const ExportParams&) {
  return toInternalError(WriterNotBuilt("ToExportedFolder"));
}

common::Result<ExportedScenario> ExportRepo::ToExportedScenario(const types::Scenario&) {
  return toInternalError(WriterNotBuilt("ToExportedScenario"));
}

common::Result<ExportedStep> ExportRepo::ToExportedStep(const types::Step&, const ExportParams&) {
  return toInternalError(WriterNotBuilt("ToExportedStep"));
}

// Changes nothing in the repository and stores nothing; the result exists only in the returned
// value. Success means that the document could be decoded, not that each scenario was converted,
// so a caller has to look at Error in the scenario inputs.
common::Result<ExportedInputs> ExportRepo::ToScenarioInputs(std::string_view bytes) const {
  auto exported = DecodeExported(bytes);
  if (!exported) return toInternalError(exported.error());
  ExportedInputs inputs;
  inputs.Folders = toXFolders(exported->Folders);
  // Takes the nodes just built, already linked and sorted. Moved above the folder conversion, it
  // would see an empty list, and each scenario that names a parent folder would end up with an
  // error.
  inputs.Scenarios = toScenarioInputs(exported->Scenarios, inputs.Folders);
  inputs.Environments = toParsedEnvironments(exported->Environments);
  inputs.Globals = toParsedGlobals(exported->Globals.get());
  return inputs;
}

// Works in two passes, because a folder may be listed before its parent: first a node is made for
// each folder and noted by ID, then the parents are linked. Nothing is rejected here; a folder
// whose parent cannot be used stays in the result as a top folder.
std::vector<types::XFolder::Ref> ExportRepo::toXFolders(const std::vector<ExportedFolder>& folders) const {
  std::vector<types::XFolder::Ref> nodes;
  std::unordered_map<std::string, types::XFolder::Ref> by_id;
  for (const ExportedFolder& folder : folders) {
    nodes.push_back(toXFolder(folder));
    // With a repeated ID the later folder replaces the earlier one in the map, so children link to
    // the last folder that carries it. Both nodes stay in the list.
    by_id[folder.ID.Raw()] = nodes.back();
  }
  // The index pairs nodes[i] with folders[i], which holds only while the nodes are in document
  // order. That is why sorting waits until linking is done.
  for (std::size_t folder_idx = 0; folder_idx < folders.size(); ++folder_idx) {
    const ExportedFolder& folder = folders[folder_idx];
    if (!folder.ParentID) continue;
    const types::XFolder::Ref& node = nodes[folder_idx];
    const auto found = by_id.find(folder.ParentID->Raw());
    if (found == by_id.end()) {
      logger_.Warn(Sprintf("toXFolders: could not find parent (%s) for folder with id '%s'", folder.ParentID->String(),
                           folder.ID.String()));
      continue;
    }
    const types::XFolder::Ref& parent = found->second;
    // Two forms of self-reference are told apart. Usually the lookup gives the node itself. With
    // repeated IDs it can give another node: if two folders have ID "7" and the first names "7" as
    // its parent, the map holds the second, so the pointers differ and only the RefID comparison
    // catches it.
    if (parent == node) {
      logger_.Warn(Sprintf("toXFolders: folder (%s) as parent of itself which is not allowed.", node->RefID().String()));
    } else if (parent->RefID() == node->RefID()) {
      logger_.Warn(
          Sprintf("toXFolders: folder (%s) points to itself as parent which is not allowed.", node->RefID().String()));
    } else if (isDescendantOf(parent, node)) {
      // For two folders that name each other, A with parent B and B with parent A, the first pass
      // of the loop links A under B. When B is reached, its parent A already has B above it, so
      // the link is refused and B stays a top folder.
      logger_.Warn(Sprintf("toXFolders: circular reference detected. folder (%s) cannot have descendant (%s) as parent.",
                           node->RefID().String(), parent->RefID().String()));
    } else {
      // Reached only once the cycle tests have passed, so each chain of parents stays finite.
      // Walks such as Level, Path and isDescendantOf depend on that, as they stop only at a node
      // without a parent.
      node->WithParent(parent);
    }
  }
  // Siblings by sort number, otherwise lower levels first.
  XFolderByParent(nodes, [](const types::XFolder::Ref& a, const types::XFolder::Ref& b) {
    return a->SortNumber() < b->SortNumber();
  }).Sort();
  return nodes;
}

// Makes a node with no parent yet; toXFolders links it later. NewCorvantisFolder gives the node a
// generated unique ID, while the ID from the document goes into RefID, which is what parent
// lookups compare.
types::XFolder::Ref ExportRepo::toXFolder(const ExportedFolder& folder) const {
  auto node = NewCorvantisFolder(folder.Name);
  node->WithVariables(toVariableInputs(folder.Variables));
  node->WithHeaders(toHeaderInputs(folder.Headers));
  node->WithQueryParams(toQueryParamInputs(folder.Params));
  node->WithAuth(toAuthenticationInput(folder.Authentication.get()));
  node->WithProxy(toProxyInput(folder.Proxy));
  node->WithRefID(folder.ID);
  node->WithBeforeScript(folder.BeforeScript);
  node->WithAfterScript(folder.AfterScript);
  node->WithSortNumber(folder.SortNumber);
  node->WithTimeout(folder.Timeout);
  node->WithDelay(folder.Delay);
  // Set only when the document has a value, so otherwise the node keeps its own default.
  if (folder.AllocatedMemory) node->WithAllocatedMemory(*folder.AllocatedMemory);
  node->WithSSLVerification(KeptOrNotSet(folder.SSLVerification));
  node->WithFollowRedirects(KeptOrNotSet(folder.FollowRedirects));
  // A missing, zero or negative limit becomes 0: -3 gives 0 and 5 stays 5.
  node->WithMaxRedirects(folder.MaxRedirects && *folder.MaxRedirects >= 1 ? *folder.MaxRedirects : 0);
  node->WithHistory(KeptOrNotSet(folder.History));
  return node;
}

// Tells whether `ancestor` stands somewhere above `node`; the node itself is not tested, so equal
// arguments have to be handled by the caller first, as toXFolders does. The walk relies on the
// links made so far having no cycle. Null on either side gives false.
bool ExportRepo::isDescendantOf(const types::XFolder::Ref& node, const types::XFolder::Ref& ancestor) const {
  if (node == nullptr || ancestor == nullptr) return false;
  for (types::XFolder::Ref up = node->Parent(); up != nullptr; up = up->Parent()) {
    if (up == ancestor) return true;
    // Two nodes without a reference ID would compare as equal, so an empty ID is not taken as a
    // match.
    if (!up->RefID().Raw().empty() && up->RefID() == ancestor->RefID()) return true;
    // The last test compares slug paths, which also recognises a separate node that stands for the
    // same place in the tree.
    if (up->Is(ancestor)) return true;
  }
  return false;
}

// Gives one input per scenario, in document order. A failed scenario is replaced by an input with
// only its title and error, so one bad entry neither stops the others nor vanishes from the
// result.
std::vector<std::shared_ptr<types::ScenarioInput>> ExportRepo::toScenarioInputs(
    const std::vector<ExportedScenario>& scenarios, const std::vector<types::XFolder::Ref>& folders) const {
  std::vector<std::shared_ptr<types::ScenarioInput>> inputs;
  for (const ExportedScenario& scenario : scenarios) {
    auto input = toScenarioInput(scenario, folders);
    if (input) {
      inputs.push_back(std::move(*input));
      continue;
    }
    auto errored = std::make_shared<types::ScenarioInput>();
    errored->Title = scenario.Title;
    errored->Error = input.error();
    inputs.push_back(std::move(errored));
  }
  return inputs;
}

common::Result<std::shared_ptr<types::ScenarioInput>> ExportRepo::toScenarioInput(
    const ExportedScenario& scenario, const std::vector<types::XFolder::Ref>& folders) const {
  types::XFolder::Ref parent;
  if (scenario.ParentFolderID) {
    for (const types::XFolder::Ref& folder : folders) {
      // The first node with the ID wins, in the sorted order that toXFolders returned, which need
      // not be the order in the document.
      if (folder->RefID() == *scenario.ParentFolderID) {
        parent = folder;
        break;
      }
    }
    // Unlike a folder with an unknown parent, a scenario with one is not moved to the top level:
    // the failure becomes its Error in toScenarioInputs. A scenario that names no parent passes
    // with a null Parent.
    if (parent == nullptr) {
      return Failure::New(Sprintf("could not find parent folder with id '%s' for request with title '%s'",
                                  scenario.ParentFolderID->String(), scenario.Title));
    }
  }
  std::vector<std::shared_ptr<types::HTTPRequestInput>> steps;
  for (std::size_t step_idx = 0; step_idx < scenario.Steps.size(); ++step_idx) {
    steps.push_back(toHTTPRequestInput(scenario.Steps[step_idx], static_cast<std::int64_t>(step_idx)));
  }
  auto input = std::make_shared<types::ScenarioInput>();
  input->RefID = scenario.ID.String();
  input->Title = scenario.Title;
  input->Scope = types::ScenarioScope::WORKSPACE;
  input->Parent = std::move(parent);
  input->Steps = ListOrNone(std::move(steps));
  input->SortNumber = scenario.SortNumber;
  return input;
}

std::shared_ptr<types::HTTPRequestInput> ExportRepo::toHTTPRequestInput(const ExportedStep& step,
                                                                        std::int64_t index) const {
  auto input = std::make_shared<types::HTTPRequestInput>();
  input->Index = index;
  // The index counts from 0 but the title made up for an untitled step counts from 1, so the first
  // step, index 0, becomes "Step 1".
  input->Title = step.Title.empty() ? Sprintf("Step %d", index + 1) : step.Title;
  input->Type = step.Type;
  input->URL = step.URL;
  input->Method = step.Method;
  input->Authentication = toAuthenticationInput(step.Authentication.get());
  input->Headers = toStepPairInputs<types::HTTPRequestHeaderInput>(step.Headers);
  input->Params = toStepPairInputs<types::HTTPQueryParamInput>(step.Params);
  input->Body = toHTTPRequestBodyInput(step.Body.get());
  input->SslVerification = step.SSLVerification;
  input->BeforeScript = step.BeforeScript;
  input->AfterScript = step.AfterScript;
  input->Timeout = step.Timeout;
  input->AllocatedMemory = step.AllocatedMemory;
  input->FollowRedirects = step.FollowRedirects;
  input->MaxRedirects = step.MaxRedirects;
  input->History = step.History;
  input->Validations = toValidationInput(step.Validations);
  return input;
}

// Null means that no authentication was given, which differs from an input with a type and no
// settings. Settings are converted whatever the type is, so the document may hold several kinds at
// once, and a kind it leaves out reaches its converter as a null pointer.
std::shared_ptr<types::AuthenticationInput> ExportRepo::toAuthenticationInput(
    const ExportedAuthentication* authentication) const {
  if (authentication == nullptr) return nullptr;
  auto input = std::make_shared<types::AuthenticationInput>();
  input->Type = authentication->Type;
  input->Basic = authentication_repo_.ToBasicAuthenticationSettingsInput(authentication->Basic.get());
  input->BearerToken = authentication_repo_.ToBearerTokenAuthenticationSettingsInput(authentication->BearerToken.get());
  input->APIKey = authentication_repo_.ToAPIKeyAuthenticationSettingsInput(authentication->APIKey.get());
  input->Oauth2 = authentication_repo_.ToOAuth2SettingsInput(authentication->Oauth2.get());
  input->Oauth1 = authentication_repo_.ToOAuth1SettingsInput(authentication->Oauth1.get());
  input->Ntlm = authentication_repo_.ToNTLMSettingsInput(authentication->Ntlm.get());
  input->AkamaiEdgeGrid =
      authentication_repo_.ToAkamaiEdgeGridAuthenticationSettingsInput(authentication->AkamaiEdgeGrid.get());
  input->AwsSignature = authentication_repo_.ToAWSSignatureAuthenticationSettingsInput(authentication->AwsSignature.get());
  return input;
}

std::vector<parsers::ParsedEnvironment> ExportRepo::toParsedEnvironments(
    const std::vector<ExportedEnvironment>& environments) const {
  std::vector<parsers::ParsedEnvironment> parsed;
  for (const ExportedEnvironment& environment : environments) parsed.push_back(toParsedEnvironment(environment));
  return parsed;
}

// Builds the form that the parsers produce, so variables keep a plain included flag and
// authentication settings are assigned as they stand, without the conversions of
// toAuthenticationInput.
parsers::ParsedEnvironment ExportRepo::toParsedEnvironment(const ExportedEnvironment& environment) const {
  parsers::ParsedEnvironment parsed;
  parsed.ID = environment.ID.String();
  parsed.Name = environment.Name;
  for (const ExportedKeyValue& variable : environment.Variables) {
    parsed.Values.push_back(parsers::ParsedEnvironmentVariable{variable.Key, variable.Value, variable.Included});
  }
  parsed.Type = environment.Type;
  parsed.SSLVerification = environment.SSLVerification;
  parsed.Timeout = environment.Timeout;
  const ExportedAuthentication& authentication = environment.Authentication;
  parsed.Authentication.Type = authentication.Type;
  parsed.Authentication.Basic = authentication.Basic;
  parsed.Authentication.BearerToken = authentication.BearerToken;
  parsed.Authentication.APIKey = authentication.APIKey;
  parsed.Authentication.Oauth2 = authentication.Oauth2;
  parsed.Authentication.Oauth1 = authentication.Oauth1;
  parsed.Authentication.Ntlm = authentication.Ntlm;
  parsed.Authentication.AwsSignature = authentication.AwsSignature;
  parsed.Authentication.AkamaiEdgeGrid = authentication.AkamaiEdgeGrid;
  parsed.FollowRedirects = KeptOrNotSet(environment.FollowRedirects);
  // Follows the folder rule: a missing limit, or one of 0 or below, is stored as 0.
  parsed.MaxRedirects = environment.MaxRedirects && *environment.MaxRedirects > 0 ? *environment.MaxRedirects : 0;
  parsed.History = KeptOrNotSet(environment.History);
  return parsed;
}

// A document without globals gives nullopt, whereas globals with no variables give a present but
// empty result, so the two can be told apart.
std::optional<parsers::ParsedGlobals> ExportRepo::toParsedGlobals(const ExportedGlobals* globals) const {
  if (globals == nullptr) return std::nullopt;
  parsers::ParsedGlobals parsed;
  for (const ExportedKeyValue& variable : globals->Variables) {
    parsed.Variables.push_back(parsers::ParsedGlobalVariable{variable.Key, variable.Value, variable.Included});
  }
  return parsed;
}

// Wraps a plain Failure in the error type that the public methods return; the text of the cause is
// passed on unchanged.
common::Error::Ref ExportRepo::toInternalError(const Failure& cause) const {
  return common::Error::Make(cause.Text(), true);
}

}  // namespace corvantis::db::repos
