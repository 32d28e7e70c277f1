// The system's own export: a workspace written as the document, and read back into inputs.

#include "db/repos/importers/export.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/common.hpp"
#include "common/failure.hpp"
#include "common/record-json.hpp"
#include "common/ulid.hpp"
#include "db/db-content.hpp"
#include "types/environment.hpp"
#include "common/json-fold-decoder.hpp"
#include "db/repos/folder-node.hpp"
#include "types/folder-input.hpp"
#include "types/json-decode.hpp"

namespace corvantis::db::repos {
namespace {

using common::Failure;
using common::Sprintf;

// ---- Conversions that need nothing of the class ----

template <class T>
types::List<T> ListOrNone(std::vector<T> items) {
  // An empty vector turns into an absent list, so the inputs built from this document say "nothing
  // given" rather than "an empty list given".
  if (items.empty()) return std::nullopt;
  return items;
}

// Maps document pairs to inputs one for one, in order and with duplicate keys kept. The document
// does not record a scope, so each variable gets WORKSPACE. No variables at all gives an absent
// list.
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

types::List<std::shared_ptr<types::HeaderInput>> toHeaderInputs(const std::vector<ExportedKeyValue>& headers) {
  std::vector<std::shared_ptr<types::HeaderInput>> inputs;
  for (const ExportedKeyValue& header : headers) {
    auto input = std::make_shared<types::HeaderInput>();
    input->Name = header.Key;
    input->Value = header.Value;
    // The document holds one Included flag per pair. Headers spread it to a Status, variables and
    // query parameters to a State, and ToExportedFolder folds them back by comparing with
    // INCLUDED, so any other stored state reads back as EXCLUDED.
    input->Status = header.Included ? types::HeaderStatus::INCLUDED : types::HeaderStatus::EXCLUDED;
    inputs.push_back(std::move(input));
  }
  return ListOrNone(std::move(inputs));
}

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

// Returns an input in every case: a proxy absent from the document becomes an explicit NOT_SET,
// not a null pointer.
std::shared_ptr<types::ProxyInput> toProxyInput(const std::optional<ExportedProxy>& proxy) {
  auto input = std::make_shared<types::ProxyInput>();
  if (!proxy) {
    input->Type = types::ProxyType::NOT_SET;
    return input;
  }
  input->Type = proxy->Type;
  // The server is carried over only for a CUSTOM proxy that has one. toExportedProxy writes a
  // stored server under any type, so a server next to another type is dropped here on reading.
  if (proxy->Type == types::ProxyType::CUSTOM && proxy->Server != nullptr) {
    const types::ProxyServer& server = *proxy->Server;
    // The server input is filled by position, so these values must stay in the order in which
    // ProxyServerInput declares its fields.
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
    // Filled by position: Input has to be an aggregate whose fields are name, value and included
    // flag, in that order.
    inputs.push_back(std::make_shared<Input>(Input{pair.Key, pair.Value, pair.Included}));
  }
  return ListOrNone(std::move(inputs));
}

// Builds a fresh input from the body record, field by field. A step without a body gives null,
// which leaves the request input without one.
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
  // Form skips ListOrNone on purpose of shape: an absent form stays absent, while a form that is
  // present but has no fields stays a present, empty list.
  if (body->Form) {
    std::vector<std::shared_ptr<types::HTTPRequestFormFieldInput>> fields;
    for (const auto& field : *body->Form) {
      // Null entries are dropped, so the input form can be shorter than the one in the document.
      if (field == nullptr) continue;
      auto field_input = std::make_shared<types::HTTPRequestFormFieldInput>();
      field_input->Name = field->Name;
      field_input->Value = field->Value;
      // A field that does not say whether it is included counts as included.
      field_input->Included = field->Included.value_or(true);
      field_input->Type = field->Type;
      fields.push_back(std::move(field_input));
    }
    input->Form = std::move(fields);
  }
  // Binary is set even when the body has none. Code that takes this input finds an object there,
  // with its file name left at the default, instead of a null pointer.
  input->Binary = std::make_shared<types::HTTPRequestBinaryBodyInput>();
  if (body->Binary != nullptr) input->Binary->Filename = body->Binary->Filename;
  return input;
}

// Turns the document's plain values back into optional checks. ToExportedStep writes a missing
// response time as 0 and a missing body as "", so zero and empty are read here as "no such check"
// and the field stays unset.
types::List<std::shared_ptr<types::HTTPResponseValidationInput>> toValidationInput(
    const std::vector<ExportedStepValidation>& validations) {
  std::vector<std::shared_ptr<types::HTTPResponseValidationInput>> inputs;
  for (const ExportedStepValidation& validation : validations) {
    auto input = std::make_shared<types::HTTPResponseValidationInput>();
    if (!validation.EnvironmentID.Raw().empty()) input->EnvironmentID = validation.EnvironmentID;
    if (validation.ResponseTime > 0) input->ResponseTime = validation.ResponseTime;
    // The document holds a single status code while the input takes a list, so 204 becomes a list
    // with the one entry 204. Zero or a negative number leaves the list unset.
    if (validation.StatusCode > 0) input->ResponseCodes = std::vector<std::int64_t>{validation.StatusCode};
    if (!validation.ResponseBody.empty()) input->ResponseBody = validation.ResponseBody;
    std::vector<std::shared_ptr<types::HTTPResponseHeaderValidation>> headers;
    for (const ExportedStepValidationHeader& header : validation.ResponseHeaders) {
      headers.push_back(std::make_shared<types::HTTPResponseHeaderValidation>(
          types::HTTPResponseHeaderValidation{header.Name, header.Value}));
    }
    input->ResponseHeaders = ListOrNone(std::move(headers));
    inputs.push_back(std::move(input));
  }
  return ListOrNone(std::move(inputs));
}

template <class E>
E KeptOrNotSet(const std::optional<E>& value) {
  // Both an absent value and one outside the enum's valid set fall back to NOT_SET, so a document
  // with an unknown setting is still read instead of being refused.
  return value && value->IsValid() ? *value : E(E::NOT_SET);
}

// ---- Writer helpers ----

constexpr std::string_view kExportVersion = "1.20.0";
// Used when a requested file name is blank, or when nothing usable is left of it after cleaning.
constexpr std::string_view kDefaultExportFilename = "corvantis_export.json";

// Both kinds of slash count, whatever platform the name came from, so "a\b" is split just as "a/b"
// is.
bool IsNameSeparator(char c) { return c == '/' || c == '\\'; }

bool IsUnsafeNameChar(char c) {
  // The cast matters where char is signed: byte 0xC3, the start of many accented letters in UTF-8,
  // would be -61 there and pass as a control character. As unsigned it is 195, and the letter
  // stays in the name.
  if (static_cast<unsigned char>(c) < 0x20) return true;
  return std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
}

// Returns a view into the caller's text, so that text has to outlive the result. For "  a b " the
// first kept position is 2 and the last is 4, which gives 3 characters, "a b". Text made of blanks
// alone gives an empty view.
std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Returns a copy by value. A range-for over the call keeps that temporary vector alive until the
// loop ends, and an absent list simply runs the loop zero times.
template <class T>
std::vector<T> OrEmpty(const types::List<T>& list) {
  return list ? *list : std::vector<T>{};
}

// A folder the caller may not see but whose place in the tree is shown: nothing of its settings.
ExportedFolder StructureOnly(const types::Folder& folder, std::optional<types::ID> parent_id) {
  // ToExportedFolder starts from this record too and then overwrites the neutral settings. A
  // setting added to ExportedFolder needs a neutral value here and its real value there, or
  // folders the caller may not read would differ in form from the others.
  ExportedFolder exported;
  exported.ID = folder.ID;
  exported.ParentID = std::move(parent_id);
  exported.Name = folder.Name;
  exported.SortNumber = folder.SortNumber;
  exported.ExecutionMode = types::FolderExecutionMode::NOT_SET;
  // The proxy and the settings below are written as explicit NOT_SET or 0 rather than left absent.
  // On reading, toXFolder maps both forms to the same result for the enums and for MaxRedirects.
  exported.Proxy = ExportedProxy{types::ProxyType::NOT_SET, nullptr};
  exported.AllocatedMemory = 0;
  exported.SSLVerification = types::SSLVerification::NOT_SET;
  exported.FollowRedirects = types::FollowRedirects::NOT_SET;
  exported.MaxRedirects = 0;
  exported.History = types::HistoryBehaviour::NOT_SET;
  return exported;
}

// An environment with a zero ID counts as no binding, just like a null one.
bool IsBoundToEnvironment(const types::StepValidation& validation) {
  return validation.Environment != nullptr && !validation.Environment->ID.IsZero();
}

}  // namespace

void WriteJson(common::JsonWriter& w, const ExportedKeyValue& v) { common::WriteRecord(w, v); }
void WriteJson(common::JsonWriter& w, const ExportedProxy& v) { common::WriteRecord(w, v); }
void WriteJson(common::JsonWriter& w, const ExportedAuthentication& v) { common::WriteRecord(w, v); }
void WriteJson(common::JsonWriter& w, const ExportedStepValidationHeader& v) { common::WriteRecord(w, v); }
void WriteJson(common::JsonWriter& w, const ExportedStepValidation& v) { common::WriteRecord(w, v); }
void WriteJson(common::JsonWriter& w, const ExportedStep& v) { common::WriteRecord(w, v); }
void WriteJson(common::JsonWriter& w, const ExportedScenario& v) { common::WriteRecord(w, v); }
void WriteJson(common::JsonWriter& w, const ExportedFolder& v) { common::WriteRecord(w, v); }
void WriteJson(common::JsonWriter& w, const ExportedGlobals& v) { common::WriteRecord(w, v); }
void WriteJson(common::JsonWriter& w, const ExportedEnvironment& v) { common::WriteRecord(w, v); }
void WriteJson(common::JsonWriter& w, const Exported& v) { common::WriteRecord(w, v); }

// Decodes into a local record and hands it out only on success, so a document that fails half way
// never reaches the caller partly filled. Nesting is limited by kMaxExportDepth, which the decoder
// gets along with the bytes.
common::Result<Exported> DecodeExported(std::string_view bytes) {
  Exported exported;
  if (Failure failure = common::DecodeFoldDocument(bytes, kMaxExportDepth, exported)) return failure;
  return exported;
}

// Takes over the given repositories, logger and environment name. The clock may be null, in which
// case the system clock is used; a caller that needs a fixed time passes its own.
ExportRepo::ExportRepo(std::shared_ptr<XS3Repo> s3_repo, std::shared_ptr<XFolderRepo> folder_repo,
                       std::shared_ptr<XAccessControlRepo> access_control_repo,
                       std::shared_ptr<XScenarioRepo> scenario_repo, std::shared_ptr<XStepRepo> step_repo,
                       std::shared_ptr<XEnvironmentRepo> environment_repo, std::shared_ptr<XGlobalRepo> global_repo,
                       core::logger::Logger logger, std::string environment,
                       std::shared_ptr<const common::XClock> clock)
    : s3_repo_(std::move(s3_repo)),
      folder_repo_(std::move(folder_repo)),
      access_control_repo_(std::move(access_control_repo)),
      scenario_repo_(std::move(scenario_repo)),
      step_repo_(std::move(step_repo)),
      environment_repo_(std::move(environment_repo)),
      global_repo_(std::move(global_repo)),
      logger_(std::move(logger)),
      environment_(std::move(environment)),
      clock_(clock ? std::move(clock) : std::make_shared<common::SystemClock>()) {}

// Same arguments as the constructor except for the logger, which is made here from the factory
// under the name "ExportRepo".
std::shared_ptr<ExportRepo> NewExportRepo(std::shared_ptr<XS3Repo> s3_repo, std::shared_ptr<XFolderRepo> folder_repo,
                                          std::shared_ptr<XAccessControlRepo> access_control_repo,
                                          std::shared_ptr<XScenarioRepo> scenario_repo,
                                          std::shared_ptr<XStepRepo> step_repo,
                                          std::shared_ptr<XEnvironmentRepo> environment_repo,
                                          std::shared_ptr<XGlobalRepo> global_repo,
                                          const core::logger::XLoggerFactory& logger_factory,
                                          std::string environment, std::shared_ptr<const common::XClock> clock) {
  return std::make_shared<ExportRepo>(std::move(s3_repo), std::move(folder_repo), std::move(access_control_repo),
                                      std::move(scenario_repo), std::move(step_repo), std::move(environment_repo),
                                      std::move(global_repo), logger_factory.Create("ExportRepo"),
                                      std::move(environment), std::move(clock));
}

// The environment name is the suffix of the bucket, so "staging" gives "corvantis-disk.staging"
// and each environment keeps its exports in a bucket of its own.
std::string ExportBucket(std::string_view environment) { return "corvantis-disk." + std::string(environment); }

// Reduces a requested name to one that can end an object key: trim, keep the part after the last
// slash, drop unwanted characters, then add an extension if there is none. " a/b\report " becomes
// "a/b\report", then "report", then "report.json". A name that ends in a slash, such as "dir/",
// leaves nothing and yields the default.
std::string SafeExportFilename(std::string_view filename) {
  std::string_view name = TrimBlanks(filename);
  if (name.empty()) return std::string(kDefaultExportFilename);
  const auto separator = std::find_if(name.rbegin(), name.rend(), IsNameSeparator);
  // The distance from the reverse iterator to rend is the index just after the separator. In
  // "a/b.txt", 7 characters long, the slash is found 5 steps from the end, so 7 - 5 = 2 and the
  // name becomes "b.txt".
  if (separator != name.rend()) name = name.substr(static_cast<std::size_t>(name.rend() - separator));
  std::string safe;
  for (char c : name) {
    // Unwanted characters are removed, not replaced, so "a:b?.json" turns into "ab.json" and
    // different requests can end up with the same name. The ULID in the object key keeps such
    // exports apart.
    if (!IsUnsafeNameChar(c)) safe.push_back(c);
  }
  // "." and ".." would end the object key in a dot segment, which breaks its address.
  if (safe.empty() || safe == "." || safe == "..") return std::string(kDefaultExportFilename);
  // Any dot counts as an extension: "notes.txt" keeps its ending although the content is JSON, and
  // only a name without a dot gets ".json".
  if (safe.find('.') == std::string::npos) safe += ".json";
  return safe;
}

// Gives an environment parsed from elsewhere the shape this document uses. The variables keep
// their order, and their Visible flag becomes Included.
common::Result<ExportedEnvironment> ExportRepo::ConvertParsedEnvironment(const parsers::ParsedEnvironment& environment) {
  ExportedEnvironment exported;
  auto number = common::UniqueRandomNumber(1, 100000);
  // The ID is a random number from 1 to 100000 written as decimal text. If no number can be drawn,
  // the ID stays at its default and the conversion goes on.
  if (number) exported.ID = types::ID(std::to_string(*number));
  exported.Name = environment.Name;
  exported.Type = types::EnvironmentType::INTERNET;
  exported.SSLVerification = environment.SSLVerification;
  exported.FollowRedirects = environment.FollowRedirects;
  exported.MaxRedirects = environment.MaxRedirects;
  exported.History = environment.History;
  for (const parsers::ParsedEnvironmentVariable& value : environment.Values) {
    exported.Variables.push_back(ExportedKeyValue{value.Name, value.Value, value.Visible});
  }
  // Default ExportParams are passed because there is no export request behind this conversion. The
  // argument is the address of a member and so never null, which means a record always comes back
  // here.
  auto authentication = toExportedAuthentication(&environment.Authentication, ExportParams{});
  if (authentication) exported.Authentication = *authentication;
  exported.Timeout = environment.Timeout;
  return exported;
}

// Gathers the requested parts into one document, stores it as indented JSON and returns a
// pre-signed URL for it. The first part that fails ends the export before anything is stored, so
// no partial document is left in the bucket.
common::Result<std::string> ExportRepo::Export(const ExportParams& params) {
  const std::string filename = SafeExportFilename(params.Filename);
  // The clock is read once, so the date in the object key and CreatedAt in the document agree even
  // when an export runs across midnight UTC.
  const types::Time now = clock_->Now();
  const common::CivilTime today = now.UTC().Civil();
  // The key has the form /workspaces/ID/exports/DATE/ULID/NAME. Month and day are padded to two
  // digits, so keys of a workspace sort by date, and a new ULID for each export keeps two exports
  // with the same name on the same day from overwriting each other.
  const std::string key =
      Sprintf("/workspaces/%s/exports/%s/%s/%s", params.WorkspaceID.String(),
              fmt::format("{:04}-{:02}-{:02}", today.year, today.month, today.day), common::NewUlid(), filename);
  const std::string bucket = ExportBucket(environment_);

  Exported document;
  document.Corvantis = std::string(kExportVersion);
  document.CreatedAt = now;
  // Without this option Globals stays null, which toParsedGlobals reads back as "the document has
  // none". That differs from a workspace that was asked for its globals and had no variables.
  if (params.Globals) {
    auto variables = toExportedGlobals(params);
    if (!variables) return variables.error();
    document.Globals = std::make_shared<ExportedGlobals>(ExportedGlobals{std::move(*variables)});
  }
  // Naming a parent folder is enough to export folders, even when IncludeFolders is off; the
  // export is then cut to that subtree.
  if (params.IncludeFolders || !params.ParentFolderID.IsZero()) {
    auto folders = toExportedFolders(params);
    if (!folders) return folders.error();
    document.Folders = std::move(*folders);
    // Scenarios come after the folders because their query is built from the IDs of the folders
    // that made it into the document.
    auto scenarios = toExportedScenarios(params, document.Folders);
    if (!scenarios) return scenarios.error();
    document.Scenarios = std::move(*scenarios);
  }
  if (params.IncludeEnvironments) {
    auto environments = toExportedEnvironments(params);
    if (!environments) return environments.error();
    document.Environments = std::move(*environments);
  }

  auto bytes = common::MarshalIndent(document);
  if (!bytes) {
    return toInternalError(Failure::New(Sprintf("unable to marshal the data. error was: %s", bytes.error().Text())));
  }
  std::istringstream content(*bytes);
  // The object is stored before its address is made, so a URL is only returned for an export that
  // was written.
  if (Failure stored = s3_repo_->Store(bucket, key, content)) return toInternalError(stored);
  auto address = s3_repo_->GetPreSignedUrl(bucket, key);
  if (!address) return toInternalError(address.error());
  return *address;
}
// Recognises the format by the presence of the "corvantis" key at the top level. The version held
// there is not compared, so this alone does not tell whether the document will decode.
bool ExportRepo::IsCorvantisRequestFile(const common::JsonValue& document) const {
  return document.IsObject() && document.GetKey("corvantis").Exists();
}

// Writes a folder the caller may read, with all its settings. toExportedFolders calls this for
// granted folders only and uses StructureOnly directly for the rest.
common::Result<ExportedFolder> ExportRepo::ToExportedFolder(const types::Folder& folder, const ExportParams& params) {
  std::optional<types::ID> parent_id = folder.ParentID;
  // A zero ID means "no parent" in the stored record, and the document expresses that by leaving
  // the parent out.
  if (parent_id && parent_id->IsZero()) parent_id.reset();
  // The root of an exported subtree loses its parent, since that parent is not part of the
  // document. Otherwise toXFolders would look for an ID it cannot find and log a warning for it.
  if (!params.ParentFolderID.IsZero() && folder.ID == params.ParentFolderID) parent_id.reset();
  ExportedFolder exported = StructureOnly(folder, std::move(parent_id));
  exported.ExecutionMode = folder.ExecutionMode;
  for (const auto& variable : OrEmpty(folder.Variables)) {
    // With ExcludeVariableValues the variable is still written, name and state included, but with
    // an empty value, so a reader sees which variables have to be filled in.
    exported.Variables.push_back(ExportedKeyValue{variable->Name, params.ExcludeVariableValues ? "" : variable->Value,
                                                  variable->State == types::VariableState::INCLUDED});
  }
  for (const auto& header : OrEmpty(folder.Headers)) {
    exported.Headers.push_back(
        ExportedKeyValue{header->Name, header->Value, header->Status == types::HeaderStatus::INCLUDED});
  }
  for (const auto& param : OrEmpty(folder.Params)) {
    exported.Params.push_back(
        ExportedKeyValue{param->Name, param->Value, param->State == types::QueryParamState::INCLUDED});
  }
  exported.Authentication = toExportedAuthentication(folder.Authentication.get(), params);
  exported.Proxy = toExportedProxy(folder.Proxy.get(), params);
  exported.BeforeScript = folder.BeforeScript;
  exported.AfterScript = folder.AfterScript;
  exported.Timeout = folder.Timeout;
  exported.Delay = folder.Delay;
  exported.AllocatedMemory = folder.AllocatedMemory;
  exported.SSLVerification = folder.SSLVerification;
  exported.FollowRedirects = folder.FollowRedirects;
  exported.MaxRedirects = folder.MaxRedirects;
  exported.History = folder.History;
  return exported;
}

// Writes the scenario without its steps. toExportedScenarios adds them afterwards from one query
// made for all scenarios together.
common::Result<ExportedScenario> ExportRepo::ToExportedScenario(const types::Scenario& scenario) {
  ExportedScenario exported;
  exported.ID = scenario.ID;
  exported.Title = scenario.Title;
  exported.SortNumber = scenario.SortNumber;
  // The first of the folder IDs is taken as the scenario's own folder. With a missing or empty
  // list the scenario has no parent in the document.
  if (scenario.FolderIDs && !scenario.FolderIDs->empty()) exported.ParentFolderID = scenario.FolderIDs->front();
  return exported;
}

common::Result<ExportedStep> ExportRepo::ToExportedStep(const types::Step& step, const ExportParams& params) {
  ExportedStep exported;
  exported.ID = step.ID;
  exported.Title = step.Title;
  exported.URL = step.URL;
  exported.Method = step.Method;
  exported.Type = step.Type;
  for (const auto& header : OrEmpty(step.Headers)) {
    exported.Headers.push_back(ExportedKeyValue{header->Name, header->Value, header->Included});
  }
  for (const auto& param : OrEmpty(step.Params)) {
    exported.Params.push_back(ExportedKeyValue{param->Name, param->Value, param->Included});
  }
  exported.Authentication = toExportedAuthentication(step.Authentication.get(), params);
  exported.SSLVerification = step.SSLVerification;
  exported.FollowRedirects = step.FollowRedirects;
  exported.MaxRedirects = step.MaxRedirects;
  exported.History = step.History;
  // The body is shared with the step model and not copied, so changing it through the exported
  // step would change the model as well. Authentication, by contrast, is copied, because its
  // secrets may be cleared.
  exported.Body = step.Body;
  exported.BeforeScript = step.BeforeScript;
  exported.AfterScript = step.AfterScript;
  exported.Timeout = step.Timeout;
  exported.AllocatedMemory = step.AllocatedMemory;
  for (const auto& validation : OrEmpty(step.Validations)) {
    // Checks tied to one environment are left out, so the validations written here never carry an
    // environment ID.
    if (validation == nullptr || IsBoundToEnvironment(*validation)) continue;
    ExportedStepValidation checks;
    if (validation->ResponseCodes && !validation->ResponseCodes->empty()) {
      // The document has room for one status code, so the first of the list stands for it: a check
      // for 200 and 201 is written as 200.
      checks.StatusCode = validation->ResponseCodes->front();
    }
    // A missing time or body is written as 0 or "", which toValidationInput turns back into an
    // unset check.
    checks.ResponseTime = validation->ResponseTime.value_or(0);
    checks.ResponseBody = validation->ResponseBody.value_or("");
    for (const auto& header : OrEmpty(validation->ResponseHeaders)) {
      checks.ResponseHeaders.push_back(ExportedStepValidationHeader{header->Name, header->Value});
    }
    exported.Validations.push_back(std::move(checks));
  }
  // ScenarioID and Index are what toScenarioSteps needs to hand each step to its scenario and to
  // put the steps in order.
  exported.ScenarioID = step.ScenarioID;
  exported.Index = step.Index;
  return exported;
}
// Reads a document back into inputs for an import. Only bytes that cannot be decoded fail as a
// whole; a scenario with an unknown folder is reported on its own input, and a folder with a bad
// parent is logged and kept.
common::Result<ExportedInputs> ExportRepo::ToScenarioInputs(std::string_view bytes) const {
  auto exported = DecodeExported(bytes);
  if (!exported) return toInternalError(exported.error());
  ExportedInputs inputs;
  inputs.Folders = toXFolders(exported->Folders);
  // The folder nodes must exist first: each scenario input points at one of these nodes as its
  // parent.
  inputs.Scenarios = toScenarioInputs(exported->Scenarios, inputs.Folders);
  inputs.Environments = toParsedEnvironments(exported->Environments);
  inputs.Globals = toParsedGlobals(exported->Globals.get());
  return inputs;
}

// Builds the folder tree in two passes. All nodes are made first and linked afterwards, so a child
// may stand before its parent in the document.
std::vector<types::XFolder::Ref> ExportRepo::toXFolders(const std::vector<ExportedFolder>& folders) const {
  std::vector<types::XFolder::Ref> nodes;
  std::unordered_map<std::string, types::XFolder::Ref> by_id;
  for (const ExportedFolder& folder : folders) {
    nodes.push_back(toXFolder(folder));
    // When two folders share an ID, the later one takes the map entry and becomes the parent of
    // any children, while both stay in the list of nodes.
    by_id[folder.ID.Raw()] = nodes.back();
  }
  // Nodes and folders are matched by index here, so the nodes must not be reordered before this
  // loop is done.
  for (std::size_t folder_idx = 0; folder_idx < folders.size(); ++folder_idx) {
    const ExportedFolder& folder = folders[folder_idx];
    if (!folder.ParentID) continue;
    const types::XFolder::Ref& node = nodes[folder_idx];
    const auto found = by_id.find(folder.ParentID->Raw());
    if (found == by_id.end()) {
      logger_.Warn(Sprintf("toXFolders: could not find parent (%s) for folder with id '%s'", folder.ParentID->String(),
                           folder.ID.String()));
      // A folder whose parent is not in the document is kept and becomes a root, so its content is
      // not lost.
      continue;
    }
    const types::XFolder::Ref& parent = found->second;
    if (parent == node) {
      logger_.Warn(Sprintf("toXFolders: folder (%s) as parent of itself which is not allowed.", node->RefID().String()));
    } else if (parent->RefID() == node->RefID()) {
      // Reached when the IDs are equal but the nodes are not, which takes a duplicate ID. If "7"
      // appears twice and the first one names "7" as its parent, the map returns the second node,
      // and the link is refused.
      logger_.Warn(
          Sprintf("toXFolders: folder (%s) points to itself as parent which is not allowed.", node->RefID().String()));
    } else if (isDescendantOf(parent, node)) {
      // Refuses the link that would close a loop. If A names B and B names A, A is handled first
      // and goes under B; then B asks for A, whose parent is already B, so B stays a root. With
      // the link made, every walk up through Parent() would run forever.
      logger_.Warn(Sprintf("toXFolders: circular reference detected. folder (%s) cannot have descendant (%s) as parent.",
                           node->RefID().String(), parent->RefID().String()));
    } else {
      node->WithParent(parent);
    }
  }
  // Siblings by sort number, otherwise lower levels first.
  XFolderByParent(nodes, [](const types::XFolder::Ref& a, const types::XFolder::Ref& b) {
    // The sort waits until the parents are linked, because which folders are siblings and how deep
    // they lie follows from those links.
    return a->SortNumber() < b->SortNumber();
  }).Sort();
  return nodes;
}

// Makes a single node with its settings but without a parent, which toXFolders links later. The
// document ID is kept as RefID, and both the cycle checks and the folder search of toScenarioInput
// compare by it.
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
  // Memory is set only if the document gives it. The other settings below are always set, with a
  // fallback for missing values.
  if (folder.AllocatedMemory) node->WithAllocatedMemory(*folder.AllocatedMemory);
  node->WithSSLVerification(KeptOrNotSet(folder.SSLVerification));
  node->WithFollowRedirects(KeptOrNotSet(folder.FollowRedirects));
  // Missing, zero and negative limits all become 0, so 10 stays 10 and -1 turns into 0.
  node->WithMaxRedirects(folder.MaxRedirects && *folder.MaxRedirects >= 1 ? *folder.MaxRedirects : 0);
  node->WithHistory(KeptOrNotSet(folder.History));
  return node;
}

// Walks from the node's parent up to the root and looks for the ancestor at each level; the node
// itself is not compared. The walk ends because toXFolders makes a link only after this check has
// ruled out a loop.
bool ExportRepo::isDescendantOf(const types::XFolder::Ref& node, const types::XFolder::Ref& ancestor) const {
  if (node == nullptr || ancestor == nullptr) return false;
  for (types::XFolder::Ref up = node->Parent(); up != nullptr; up = up->Parent()) {
    if (up == ancestor) return true;
    // Empty IDs are not compared, since two unrelated folders without an ID would otherwise pass
    // for the same one and a valid link would be refused.
    if (!up->RefID().Raw().empty() && up->RefID() == ancestor->RefID()) return true;
    if (up->Is(ancestor)) return true;
  }
  return false;
}

// Returns one input per scenario, in document order. A failed conversion does not stop the others:
// its place is taken by an input that holds only the title and the error, so a caller must look at
// Error before using the rest.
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
      // The first node with a matching ID wins, in the sorted order left by toXFolders.
      if (folder->RefID() == *scenario.ParentFolderID) {
        parent = folder;
        break;
      }
    }
    // A named folder that does not exist is an error here, whereas a scenario that names no folder
    // is accepted with a null parent.
    if (parent == nullptr) {
      return Failure::New(Sprintf("could not find parent folder with id '%s' for request with title '%s'",
                                  scenario.ParentFolderID->String(), scenario.Title));
    }
  }
  std::vector<std::shared_ptr<types::HTTPRequestInput>> steps;
  for (std::size_t step_idx = 0; step_idx < scenario.Steps.size(); ++step_idx) {
    // The index comes from the position in the document, not from the step's own Index. The order
    // of the steps in the document therefore decides the order in which they run, and the export
    // writes them sorted.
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
  // Steps without a title are numbered from 1 for the reader, so index 0 becomes "Step 1".
  input->Title = step.Title.empty() ? Sprintf("Step %d", index + 1) : step.Title;
  input->Type = step.Type;
  input->URL = step.URL;
  input->Method = step.Method;
  input->Authentication = toAuthenticationInput(step.Authentication.get());
  input->Headers = toStepPairInputs<types::HTTPRequestHeaderInput>(step.Headers);
  input->Params = toStepPairInputs<types::HTTPQueryParamInput>(step.Params);
  input->Body = toHTTPRequestBodyInput(step.Body.get());
  // The step settings here are passed on just as the document has them, missing ones included.
  // toXFolder, in contrast, replaces missing or invalid enum values of a folder with NOT_SET.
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

// Each kind of settings is passed through its own converter, whatever the type. In a document
// written by this class at most one of the pointers is set, since toExportedAuthentication fills
// only the kind in force. A missing record gives null.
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

// The counterpart of toExportedEnvironment for reading: Included becomes the variable's visibility
// again, and the authentication settings are carried over kind by kind.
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
  // These are shared pointers, so the parsed environment refers to the same settings objects as
  // the decoded document and does not get copies.
  parsed.Authentication.Basic = authentication.Basic;
  parsed.Authentication.BearerToken = authentication.BearerToken;
  parsed.Authentication.APIKey = authentication.APIKey;
  parsed.Authentication.Oauth2 = authentication.Oauth2;
  parsed.Authentication.Oauth1 = authentication.Oauth1;
  parsed.Authentication.Ntlm = authentication.Ntlm;
  parsed.Authentication.AwsSignature = authentication.AwsSignature;
  parsed.Authentication.AkamaiEdgeGrid = authentication.AkamaiEdgeGrid;
  parsed.FollowRedirects = KeptOrNotSet(environment.FollowRedirects);
  // Only a positive limit is kept; a missing, zero or negative one becomes 0, as it does for
  // folders.
  parsed.MaxRedirects = environment.MaxRedirects && *environment.MaxRedirects > 0 ? *environment.MaxRedirects : 0;
  parsed.History = KeptOrNotSet(environment.History);
  return parsed;
}

// Keeps two cases apart: no globals in the document gives no value, while globals with an empty
// list give a value without variables.
std::optional<parsers::ParsedGlobals> ExportRepo::toParsedGlobals(const ExportedGlobals* globals) const {
  if (globals == nullptr) return std::nullopt;
  parsers::ParsedGlobals parsed;
  for (const ExportedKeyValue& variable : globals->Variables) {
    parsed.Variables.push_back(parsers::ParsedGlobalVariable{variable.Key, variable.Value, variable.Included});
  }
  return parsed;
}

// Writes the type and the settings of that one kind, and leaves the other kinds null even if the
// stored record still holds some from an earlier choice. The result is null only when there is no
// stored record.
std::shared_ptr<ExportedAuthentication> ExportRepo::toExportedAuthentication(
    const types::Authentication* authentication, const ExportParams& params) const {
  if (authentication == nullptr) return nullptr;
  const bool hide = params.ExcludeAuthSecrets;
  const auto blank = authentication_repo_.ToBlankAuthentication();
  auto exported = std::make_shared<ExportedAuthentication>();
  exported->Type = authentication->Type;
  // The settings of the kind in force, copied so that clearing secrets leaves the stored record
  // alone; a kind without stored settings writes its blank ones.
  auto settings = [](const auto& stored, const auto& fallback) {
    using Settings = typename std::decay_t<decltype(stored)>::element_type;
    // Settings is taken from the stored pointer's element type, so the fallback must point to the
    // same kind of settings.
    return std::make_shared<Settings>(stored ? *stored : *fallback);
  };
  // A type that none of the branches names, such as NOT_SET, is written with its type alone. A new
  // kind of authentication needs its own branch here, including the fields to clear when secrets
  // are excluded.
  const types::AuthenticationType& type = authentication->Type;
  if (type == types::AuthenticationType::BASIC_AUTH) {
    exported->Basic = settings(authentication->Basic, blank->Basic);
    // Clearing touches only the copy made above. The remaining fields, here the user name, are
    // still written, so after an import just the secret has to be entered again.
    if (hide) exported->Basic->Password.clear();
  } else if (type == types::AuthenticationType::BEARER_TOKEN) {
    exported->BearerToken = settings(authentication->BearerToken, blank->BearerToken);
    if (hide) exported->BearerToken->Token.clear();
  } else if (type == types::AuthenticationType::API_KEY) {
    exported->APIKey = settings(authentication->APIKey, blank->APIKey);
    if (hide) exported->APIKey->APIKey.clear();
  } else if (type == types::AuthenticationType::OAUTH2) {
    exported->Oauth2 = settings(authentication->Oauth2, blank->Oauth2);
    if (hide) {
      exported->Oauth2->ClientSecret.clear();
      exported->Oauth2->Password.clear();
    }
  } else if (type == types::AuthenticationType::OAUTH1) {
    exported->Oauth1 = settings(authentication->Oauth1, blank->Oauth1);
    if (hide) {
      exported->Oauth1->ConsumerSecret.clear();
      exported->Oauth1->PrivateKey.clear();
      // The name of the key file goes together with the key, so the document does not point to a
      // file whose content it leaves out.
      exported->Oauth1->PrivateKeyFilename.clear();
      exported->Oauth1->TokenSecret.clear();
      exported->Oauth1->Verifier.clear();
    }
  } else if (type == types::AuthenticationType::NTLM) {
    exported->Ntlm = settings(authentication->Ntlm, blank->Ntlm);
    if (hide) exported->Ntlm->Password.clear();
  } else if (type == types::AuthenticationType::AKAMAI_EDGEGRID) {
    exported->AkamaiEdgeGrid = settings(authentication->AkamaiEdgeGrid, blank->AkamaiEdgeGrid);
    if (hide) exported->AkamaiEdgeGrid->ClientSecret.clear();
  } else if (type == types::AuthenticationType::AWS_SIGNATURE) {
    exported->AwsSignature = settings(authentication->AwsSignature, blank->AwsSignature);
    if (hide) {
      // The access key ID is cleared along with the secret key and the session token, since the
      // three form one set of credentials.
      exported->AwsSignature->AccessKeyID.clear();
      exported->AwsSignature->SecretAccessKey.clear();
      exported->AwsSignature->SessionToken.clear();
    }
  }
  return exported;
}

// Gives a record in every case, with NOT_SET for a folder without a proxy, so the document never
// has to express a missing one.
ExportedProxy ExportRepo::toExportedProxy(const types::Proxy* proxy, const ExportParams& params) const {
  if (proxy == nullptr) return ExportedProxy{types::ProxyType::NOT_SET, nullptr};
  ExportedProxy exported{proxy->Type, nullptr};
  if (proxy->Server != nullptr) {
    // The server is copied before its user name and password are cleared; clearing them through
    // the stored pointer would change the folder's own record.
    exported.Server = std::make_shared<types::ProxyServer>(*proxy->Server);
    if (params.ExcludeAuthSecrets) {
      exported.Server->Username.clear();
      exported.Server->Password.clear();
    }
  }
  return exported;
}

common::Result<std::vector<ExportedKeyValue>> ExportRepo::toExportedGlobals(const ExportParams& params) const {
  auto globals = global_repo_->ByWorkspaceID(params.WorkspaceID);
  if (!globals) return globals.error();
  std::vector<ExportedKeyValue> variables;
  for (const db::Global& global : *globals) {
    // Looks at the stored value, before any hiding. A global without a value is skipped, while one
    // whose value is hidden by ExcludeVariableValues still appears, with an empty value.
    if (global.Name.empty() || global.Value.empty()) continue;
    variables.push_back(
        ExportedKeyValue{global.Name, params.ExcludeVariableValues ? "" : global.Value, global.Visible});
  }
  // Sorting by name makes the document independent of the order the repository returns. The
  // comparison is by bytes, so "Z" comes before "a", and equal names keep their order.
  std::stable_sort(variables.begin(), variables.end(),
                   [](const ExportedKeyValue& a, const ExportedKeyValue& b) { return a.Key < b.Key; });
  return variables;
}

// Loads all request folders of the workspace, works out which belong to the wanted subtree, runs
// the access check and writes what is left of its answer: granted folders in full, others by
// structure alone.
common::Result<std::vector<ExportedFolder>> ExportRepo::toExportedFolders(const ExportParams& params) {
  FoldersByParamsInput query;
  query.WorkspaceID = params.WorkspaceID;
  query.Types = {types::FolderType::WORKSPACE_REQUEST};
  query.UserID = params.UserID;
  auto rows = folder_repo_->ByParams(query);
  if (!rows) return toInternalError(rows.error());

  const bool subtree = !params.ParentFolderID.IsZero();
  std::unordered_set<std::string> in_subtree;
  if (subtree) {
    // The root is searched among the rows of this workspace, so a folder ID from another workspace
    // ends in the same "not found" error as one that does not exist.
    const auto root = std::find_if(rows->begin(), rows->end(),
                                   [&](const db::Folder& row) { return row.ID == params.ParentFolderID; });
    if (root == rows->end()) {
      return common::NewError(
          {.scope = common::ErrorScopeValidation, .type = common::ErrorTypeValidationEntityNotFound, .exposed = true},
          "could not find folder with id '%s'", params.ParentFolderID.String());
    }
    // The root is added by hand so that it belongs to its own subtree; should the filter return it
    // as well, the set keeps it once.
    in_subtree.insert(root->ID.Raw());
    for (const db::Folder& row : folder_repo_->FilterByParentID(root->ID, *rows)) in_subtree.insert(row.ID.Raw());
  }

  // Every folder of the workspace goes to the access check, so that grants on a subtree root's
  // ancestors count; the subtree is cut from its answer.
  auto models = folder_repo_->ToModels(params.UserID, *rows);
  if (!models) return toInternalError(models.error());
  // Filled by position, so the order has to match the fields of FilterOutFoldersParams. The models
  // are moved into it and must not be used after this line.
  FilterOutFoldersParams filter{params.CollectionsViewAll, params.UserID, params.RoleIDs, params.TeamIDs,
                                std::move(*models)};
  std::vector<ExportedFolder> exported;
  for (const auto& folder : access_control_repo_->FilteroutFolders(filter)) {
    if (folder == nullptr) continue;
    if (subtree && in_subtree.count(folder->ID.Raw()) == 0) continue;
    if (folder->Granted) {
      auto converted = ToExportedFolder(*folder, params);
      if (!converted) return converted.error();
      exported.push_back(std::move(*converted));
      continue;
    }
    // An ancestor shown only for the tree's sake: the caller may not read its settings.
    std::optional<types::ID> parent_id = folder->ParentID;
    // Applies the same parent rule as ToExportedFolder: a zero parent is left out, and so is the
    // parent of the subtree root.
    if ((parent_id && parent_id->IsZero()) || (subtree && folder->ID == params.ParentFolderID)) parent_id.reset();
    exported.push_back(StructureOnly(*folder, std::move(parent_id)));
  }
  return exported;
}

// Loads the scenarios of the exported folders, then the steps of all of them in one query, and
// finally deals the steps out. This takes two queries in total, however many scenarios there are.
common::Result<std::vector<ExportedScenario>> ExportRepo::toExportedScenarios(
    const ExportParams& params, const std::vector<ExportedFolder>& folders) {
  ScenariosByParamsInput query;
  query.WorkspaceID = params.WorkspaceID;
  // The list is set even if no folder was exported, so the query then carries an empty list
  // instead of an unset one.
  query.FolderIDs = std::vector<types::ID>{};
  for (const ExportedFolder& folder : folders) query.FolderIDs->push_back(folder.ID);
  auto rows = scenario_repo_->ByParams(&query);
  if (!rows) return toInternalError(rows.error());
  auto scenarios = scenario_repo_->ToModels(*rows);
  if (!scenarios) return toInternalError(scenarios.error());
  std::vector<ExportedScenario> exported;
  std::vector<types::ID> scenario_ids;
  for (const auto& scenario : *scenarios) {
    if (scenario == nullptr) continue;
    auto converted = ToExportedScenario(*scenario);
    if (!converted) return converted.error();
    scenario_ids.push_back(converted->ID);
    exported.push_back(std::move(*converted));
  }
  // With no scenarios there is nothing to ask steps for, and the step query is not made with an
  // empty list of IDs.
  if (exported.empty()) return exported;
  auto steps = toExportedSteps(params, scenario_ids);
  if (!steps) return steps.error();
  for (ExportedScenario& scenario : exported) {
    scenario.Steps = toScenarioSteps(*steps, scenario.ID);
    // A scenario without steps is treated as an inconsistency and ends the whole export, instead
    // of being written as an empty scenario.
    if (scenario.Steps.empty()) {
      return toInternalError(
          Failure::New(Sprintf("could not find steps for scenario with id '%s'", scenario.ID.String())));
    }
  }
  return exported;
}

// Returns the steps of all given scenarios in one flat list. Their order does not matter yet,
// because toScenarioSteps picks and sorts them for each scenario.
common::Result<std::vector<ExportedStep>> ExportRepo::toExportedSteps(const ExportParams& params,
                                                                      const std::vector<types::ID>& scenario_ids) {
  StepByParamsInput query;
  query.WorkspaceID = params.WorkspaceID;
  query.ScenarioIDs = scenario_ids;
  auto rows = step_repo_->ByParams(&query);
  if (!rows) return toInternalError(rows.error());
  auto models = step_repo_->ToModels(*rows);
  if (!models) return toInternalError(models.error());
  std::vector<ExportedStep> exported;
  for (const auto& step : *models) {
    if (step == nullptr) continue;
    auto converted = ToExportedStep(*step, params);
    if (!converted) return converted.error();
    exported.push_back(std::move(*converted));
  }
  return exported;
}

// Copies the steps of one scenario out of the flat list. The full list is scanned for each
// scenario, so the work grows with the number of scenarios times the number of steps.
std::vector<ExportedStep> ExportRepo::toScenarioSteps(const std::vector<ExportedStep>& steps,
                                                      const types::ID& scenario_id) const {
  std::vector<ExportedStep> own;
  for (const ExportedStep& step : steps) {
    if (step.ScenarioID == scenario_id) own.push_back(step);
  }
  // Steps with the indexes 2, 0, 1 come out as 0, 1, 2, and equal indexes keep the order of the
  // query. This order has to be right in the document, because the import numbers steps by
  // position.
  std::stable_sort(own.begin(), own.end(), [](const ExportedStep& a, const ExportedStep& b) { return a.Index < b.Index; });
  return own;
}

common::Result<std::vector<ExportedEnvironment>> ExportRepo::toExportedEnvironments(const ExportParams& params) const {
  EnvironmentsByParamsInput query;
  query.WorkspaceID = params.WorkspaceID;
  query.EnvironmentIDs = params.IncludedEnvironmentIDs;
  // The variables of an environment are taken from its GlobalValues, so they have to be loaded
  // with it.
  query.IncludeGlobalValues = true;
  auto environments = environment_repo_->ByParams(query);
  if (!environments) return environments.error();
  // Orders environments by creation time; those with the same Unix time keep the order in which
  // the repository returned them.
  std::stable_sort(environments->begin(), environments->end(), [](const db::Environment& a, const db::Environment& b) {
    return a.CreatedAt.Unix() < b.CreatedAt.Unix();
  });
  std::vector<ExportedEnvironment> exported;
  for (const db::Environment& environment : *environments) {
    auto converted = toExportedEnvironment(environment, params);
    if (!converted) return converted.error();
    exported.push_back(std::move(*converted));
  }
  return exported;
}

common::Result<ExportedEnvironment> ExportRepo::toExportedEnvironment(const db::Environment& environment,
                                                                      const ExportParams& params) const {
  auto type = types::NewEnvironmentType(environment.Type);
  // A stored type that is not recognised ends the export with an error, rather than writing an
  // environment under a wrong type.
  if (!type) return type.error();
  ExportedEnvironment exported;
  exported.ID = environment.ID;
  exported.Name = environment.Name;
  exported.Type = *type;
  exported.SSLVerification = environment.SSLVerification;
  exported.FollowRedirects = environment.FollowRedirects;
  exported.MaxRedirects = environment.MaxRedirects;
  exported.History = environment.History;
  // A value without its global gets an empty name, which sorts before all others. The value
  // pointer itself must not be null, which the loop below sees to.
  auto global_name = [](const std::shared_ptr<db::GlobalValue>& value) {
    return value->Global != nullptr ? value->Global->Name : std::string();
  };
  std::vector<std::shared_ptr<db::GlobalValue>> values;
  // Null entries are removed before the sort, because the comparison reads through both pointers.
  for (const auto& value : OrEmpty(environment.GlobalValues)) {
    if (value != nullptr) values.push_back(value);
  }
  std::stable_sort(values.begin(), values.end(),
                   [&](const auto& a, const auto& b) { return global_name(a) < global_name(b); });
  for (const auto& value : values) {
    exported.Variables.push_back(
        ExportedKeyValue{global_name(value), params.ExcludeVariableValues ? "" : value->Value, value->Visible});
  }
  // The record is never null in the document: no stored authentication reads as NOT_SET.
  auto authentication = toExportedAuthentication(environment.Settings.Authentication.get(), params);
  if (authentication != nullptr) {
    // The environment holds its authentication by value, unlike folders and steps, which hold a
    // pointer that may be null.
    exported.Authentication = *authentication;
  } else {
    exported.Authentication.Type = types::AuthenticationType::NOT_SET;
  }
  exported.Timeout = environment.Timeout;
  return exported;
}

// Only the text of the cause is carried over, so any further detail of the failure has to be in
// that text to reach the caller.
common::Error::Ref ExportRepo::toInternalError(const Failure& cause) const {
  return common::Error::Make(cause.Text(), true);
}

}  // namespace corvantis::db::repos
