// The environment importer's reading half: environment files and documents into import records.

#include "db/repos/importers/environment-importer.hpp"

#include <unordered_map>
#include <unordered_set>

#include "common/error.hpp"
#include "common/json-path.hpp"
#include "common/unique-number.hpp"
#include "parsers/postman-dump.hpp"
#include "parsers/postman-environment-file.hpp"
#include "parsers/utils.hpp"
#include "types/authentication.hpp"
#include "types/environment.hpp"
#include "types/global.hpp"

namespace corvantis::db::repos {
namespace {

// Turns a Postman environment document into import records, and parsed environments from any
// source into the inputs the workspace import takes. A file is checked for its kind, its records
// are counted against the identifiers still free, and only then is it read. Global records are
// made before environment records, because each environment value refers to its global by
// identifier; a last pass hangs the same value objects under their globals. The input form takes
// another path: it draws no record identifiers and refers to variables by name. The only state
// used across calls is the identifier source, the record range and the authentication helper held
// by the importer.
constexpr std::string_view kNotAnEnvironmentFile = "provided file is not an environment file";

// `part` when the environment has it, else the blank's.
template <class T>
std::shared_ptr<T> PartOrBlank(const std::shared_ptr<T>& part, const std::shared_ptr<T>& blank) {
  // Hands back a shared pointer, not a copy, so the chosen part stays common to everything else
  // that holds it.
  return part != nullptr ? part : blank;
}

// The container is new but its parts are shared with `parsed` and `blank`, so changing a part
// through one record would show in the others. The type comes from `parsed` alone; the blank only
// fills settings parts that are null.
std::shared_ptr<types::Authentication> CompleteAuthentication(const types::Authentication& parsed,
                                                              const types::Authentication& blank) {
  auto authentication = std::make_shared<types::Authentication>();
  authentication->Type = parsed.Type;
  authentication->Basic = PartOrBlank(parsed.Basic, blank.Basic);
  authentication->BearerToken = PartOrBlank(parsed.BearerToken, blank.BearerToken);
  authentication->APIKey = PartOrBlank(parsed.APIKey, blank.APIKey);
  authentication->Oauth2 = PartOrBlank(parsed.Oauth2, blank.Oauth2);
  authentication->Oauth1 = PartOrBlank(parsed.Oauth1, blank.Oauth1);
  authentication->Ntlm = PartOrBlank(parsed.Ntlm, blank.Ntlm);
  authentication->AwsSignature = PartOrBlank(parsed.AwsSignature, blank.AwsSignature);
  authentication->AkamaiEdgeGrid = PartOrBlank(parsed.AkamaiEdgeGrid, blank.AkamaiEdgeGrid);
  return authentication;
}

// The environment of an environment file, or the failures of `ParseFile`.
common::Result<std::vector<std::shared_ptr<parsers::ParsedEnvironment>>> ReadEnvironmentFile(
    const common::JsonValue& document, const common::UUIDSource& uuid) {
  // A plain failure, met by callers of `ParseFile`. `ParseDocument` makes the same test earlier
  // and answers with its own exposed validation error, so this one does not reach its callers.
  if (!parsers::IsPostmanEnvironmentFile(document)) return common::Failure::New(std::string(kNotAnEnvironmentFile));
  common::Result<parsers::ParsedEnvironment> environment = parsers::ParsePostmanEnvironmentFile(document, uuid);
  if (!environment) return environment.error();
  // A list of one, so that a single file goes through the same conversions as a source holding
  // many environments.
  return std::vector<std::shared_ptr<parsers::ParsedEnvironment>>{
      std::make_shared<parsers::ParsedEnvironment>(std::move(environment).value())};
}

// The failure of `ParseDocument` when the reader fails.
common::Failure ReadingFailure(const common::Failure& cause) {
  return common::NewError("something went wrong file trying to parse the file. error was: %s", cause.Text());
}

// True when the records of the environment file `document` get an identifier each from `ids`: a
// GLOBAL record per distinct name, a value per variable and the ENVIRONMENT record. Counted on
// the document; a name is never more than its variables, so the count stops once the variables
// alone are more than the range has left.
bool EnvironmentRecordsFit(const common::JsonValue& document, const RecordIDRange& ids) {
  // With n variables the worst case is n names, n values and one environment, 2n + 1 identifiers.
  // The shortcut below asks for n under half of what is left: with 10 left, 4 variables need at
  // most 9 and pass, while 5 could need 11 and are counted exactly. With 0 or 1 left the half is 0
  // and the shortcut never applies.
  const std::uint64_t left = common::UniqueRandomNumbersLeft(ids.Min, ids.Max);
  // Most files are far from the bound: the length of `values` settles it without reading a name.
  if (parsers::PostmanValuesLength(document) < left / 2) return true;
  const parsers::PostmanVariableCount count = parsers::CountPostmanVariables(document, left);
  // With 10 left, 6 variables under 3 names need 3 + 6 + 1 = 10 and fit; under 4 names they need
  // 11 and do not. When the count stopped early the names are left out, since the variables alone
  // already exceed the range. A refusal also marks the range as used up, which the caller depends
  // on.
  return RecordIDsLeftFor(ids, count.more ? count.items + 1 : count.names + count.items + 1);
}

// Unlike `PartOrBlank`, a missing part stays null, so the input shows which settings the
// environment really has. `Input` is deduced from the converter, and the part's type must be
// exactly the one the converter takes.
template <class T, class Input>
std::shared_ptr<Input> PartInput(const std::shared_ptr<T>& part, Input (*convert)(const T&)) {
  return part != nullptr ? std::make_shared<Input>(convert(*part)) : nullptr;
}

// This converter and the ones below fill their input by position. The order must follow the input
// type's fields: two neighbours of the same type, such as user name and password, could be swapped
// and still compile.
types::BasicAuthenticationSettingsInput BasicInput(const types::BasicAuthenticationSettings& s) {
  return {s.Username, s.Password, s.Prefix, s.Bearer};
}
types::BearerTokenAuthenticationSettingsInput BearerTokenInput(const types::BearerTokenAuthenticationSettings& s) {
  return {s.Token, s.Prefix, s.Bearer};
}
types::APIKeyAuthenticationSettingsInput APIKeyInput(const types::APIKeyAuthenticationSettings& s) {
  return {s.APIKey, s.Bearer, s.Destination};
}
types::NTLMSettingsInput NtlmInput(const types::NTLMSettings& s) {
  return {s.NtlmProtocolVersion, s.Username, s.Password, s.Domain, s.Workstation, s.RetryRequest};
}
types::AkamaiEdgeGridAuthenticationSettingsInput EdgeGridInput(const types::AkamaiEdgeGridAuthenticationSettings& s) {
  return {s.AccessToken, s.ClientToken, s.ClientSecret,  s.Nonce,
          s.Timestamp,   s.BaseURL,     s.HeadersToSign, s.MaxBodySize};
}
types::AWSSignatureAuthenticationSettingsInput AwsSignatureInput(const types::AWSSignatureAuthenticationSettings& s) {
  return {s.Region, s.Service, s.AccessKeyID, s.SecretAccessKey, s.SessionToken, s.Destination};
}

}  // namespace

std::pair<types::ImportFileType, bool> PostgresEnvironmentImporterRepo::IsEnvironmentFile(
    const std::string& bytes) const {
  if (parsers::IsPostmanEnvironmentFile(common::ParseJsonView(bytes))) {
    return {types::ImportFileType::POSTMAN_ENVIRONMENT, true};
  }
  // The type here is only a default value; the flag tells whether it means anything.
  return {types::ImportFileType(), false};
}

common::Result<std::vector<std::shared_ptr<parsers::ParsedEnvironment>>> PostgresEnvironmentImporterRepo::ParseFile(
    const std::string& bytes) const {
  // The temporary document lives until the end of this statement, which covers the whole read.
  // `uuid_` is used for an environment whose file has no identifier.
  return ReadEnvironmentFile(common::ParseJson(bytes), uuid_);
}

bool PostgresEnvironmentImporterRepo::IsEnvironmentDocument(const common::JsonValue& document) const {
  return parsers::IsPostmanEnvironmentFile(document);
}

common::Result<std::shared_ptr<types::ImportResult>> PostgresEnvironmentImporterRepo::Parse(
    const std::string& bytes) const {
  // Nothing read from the document outlives this call: a view of the caller's text is enough.
  return ParseDocument(common::ParseJsonView(bytes));
}

common::Result<std::shared_ptr<types::ImportResult>> PostgresEnvironmentImporterRepo::ParseDocument(
    const common::JsonValue& document) const {
  // Tested before the count below, which takes the document for an environment file, and so that a
  // wrong kind of file is reported as a validation error instead of a reading failure.
  if (!parsers::IsPostmanEnvironmentFile(document)) {
    return common::NewError(
        {.scope = common::ErrorScopeValidation, .type = common::ErrorTypeValidationInvalidInput, .exposed = true},
        kNotAnEnvironmentFile);
  }
  auto result = std::make_shared<types::ImportResult>();
  result->Type = types::ImportFileType::POSTMAN_ENVIRONMENT;
  // A file with more records than their identifiers' range holds is refused before any variable
  // or record is built (the range is counted as used up, see `RecordIDsLeftFor`, and the caller
  // rejects the result). The reader's own failure, an identifier it cannot draw, still comes first.
  if (!EnvironmentRecordsFit(document, ids_)) {
    // The identifier is drawn only to see whether drawing fails, and is then dropped. This keeps
    // the order of errors the same as for a file that fits.
    if (common::Result<std::string> id = parsers::PostmanEnvironmentID(document, uuid_); !id) {
      return ReadingFailure(id.error());
    }
    // A present but empty list, returned as a success. The refusal is carried by the used-up
    // range, not by this result.
    result->Records.emplace();
    return result;
  }
  common::Result<std::vector<std::shared_ptr<parsers::ParsedEnvironment>>> environments =
      ReadEnvironmentFile(document, uuid_);
  // The kind of file is already settled, so what fails here is the reading itself and gets the
  // wrapped message.
  if (!environments) return ReadingFailure(environments.error());
  result->Records = ToImportRecords(*environments);
  return result;
}

std::vector<std::shared_ptr<types::ImportRecord>> PostgresEnvironmentImporterRepo::ToImportRecords(
    const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const {
  // Must come first: the environment records look up the identifiers given to globals here.
  std::vector<std::shared_ptr<types::ImportRecord>> records = toGlobalImportRecord(environments);
  const std::vector<std::shared_ptr<types::ImportRecord>> environment_records =
      toEnvironmentImportRecord(records, environments);
  // Each value goes to the global it names; one lookup per value instead of a scan of every
  // environment per global.
  std::unordered_map<std::string, std::vector<std::shared_ptr<types::Global>>> globals_by_id;
  // Runs while `records` holds only GLOBAL records, as it reads `Global` of each one. The list per
  // identifier lets every global under the same identifier receive the value.
  for (const auto& record : records) globals_by_id[record->Global->ID.Raw()].push_back(record->Global);
  for (const auto& record : environment_records) {
    // `GlobalValues` can be dereferenced without a test because `toEnvironmentImportRecord`
    // creates the list even for an environment with no variables.
    for (const auto& value : *record->Environment->GlobalValues) {
      const auto found = globals_by_id.find(value->Global->ID.Raw());
      if (found == globals_by_id.end()) continue;
      for (const auto& global : found->second) global->Values->push_back(value);
    }
  }
  // Appended only after the linking above, which also gives the output order: globals, then
  // environments.
  records.insert(records.end(), environment_records.begin(), environment_records.end());
  return records;
}

bool PostgresEnvironmentImporterRepo::DumpEnvironmentRecordsFit(const common::JsonValue& document) const {
  // The number left is also the counter's limit, so a huge dump need not be counted to its end.
  const std::uint64_t left = common::UniqueRandomNumbersLeft(ids_.Min, ids_.Max);
  return RecordIDsLeftFor(ids_, parsers::CountPostmanDumpEnvironmentRecords(document, left));
}

std::vector<std::shared_ptr<types::ImportRecord>> PostgresEnvironmentImporterRepo::toGlobalImportRecord(
    const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const {
  std::vector<std::shared_ptr<types::ImportRecord>> records;
  // Shared by all environments and compared exactly: one with `host` and `token` followed by one
  // with `host` and `Host` gives three globals, `host`, `token` and `Host`.
  std::unordered_set<std::string> seen;
  for (const auto& environment : environments) {
    if (environment == nullptr) continue;
    for (const parsers::ParsedEnvironmentVariable& variable : environment->Values) {
      // Repeats are dropped before an identifier is drawn, so the range is spent once per distinct
      // name, as `EnvironmentRecordsFit` counts it.
      if (!seen.insert(variable.Name).second) continue;
      auto global = std::make_shared<types::Global>();
      global->ID = NewRecordID(ids_);
      global->Name = variable.Name;
      // The list must exist already, since `ToImportRecords` pushes values into it without
      // testing.
      global->Values.emplace();
      global->Visible = true;
      // Takes the identifier before `global` is moved into the record on the next line.
      auto record = NewImportedRecord(global->ID, types::ImportType::GLOBAL);
      record->Global = std::move(global);
      records.push_back(std::move(record));
    }
  }
  return records;
}

std::vector<std::shared_ptr<types::ImportRecord>> PostgresEnvironmentImporterRepo::toEnvironmentImportRecord(
    const std::vector<std::shared_ptr<types::ImportRecord>>& globals,
    const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const {
  // Made once and shared by all environments of this call; it is dereferenced below, so it must
  // not be null.
  const std::shared_ptr<types::Authentication> blank = authentication_repo_.ToBlankAuthentication();
  std::unordered_map<std::string, types::ID> global_ids;
  for (const auto& record : globals) global_ids.emplace(record->Global->Name, record->Global->ID);

  std::vector<std::shared_ptr<types::ImportRecord>> records;
  for (const auto& parsed : environments) {
    if (parsed == nullptr) continue;
    auto environment = std::make_shared<types::Environment>();
    environment->ID = NewRecordID(ids_);
    environment->GlobalValues.emplace();
    // A name listed twice in one environment keeps both values, each with its own identifier and
    // both under the same global. A file with only `token` listed twice takes 1 + 2 + 1 = 4
    // identifiers.
    for (const parsers::ParsedEnvironmentVariable& variable : parsed->Values) {
      const auto global_id = global_ids.find(variable.Name);
      // A variable whose name is not among `globals` is left out. `ToImportRecords` passes globals
      // made from these same environments, so there each name is found.
      if (global_id == global_ids.end()) continue;
      auto value = std::make_shared<types::GlobalValue>();
      value->ID = NewRecordID(ids_);
      value->Value = variable.Value;
      value->Visible = variable.Visible;
      // A small stand-alone global with no `Values`, not the one in the GLOBAL record. That one
      // comes to hold this value, so pointing back at it would form a cycle of shared pointers
      // that is never freed. The environment reference below carries just an identifier for the
      // same reason.
      value->Global = std::make_shared<types::Global>();
      value->Global->ID = global_id->second;
      value->Global->Name = variable.Name;
      value->Global->Visible = true;
      value->Environment = std::make_shared<types::Environment>();
      value->Environment->ID = environment->ID;
      environment->GlobalValues->push_back(std::move(value));
    }
    environment->Name = parsed->Name;
    environment->Type = parsed->Type;
    environment->SSLVerification = parsed->SSLVerification;
    environment->Timeout = parsed->Timeout;
    environment->FollowRedirects = parsed->FollowRedirects;
    environment->MaxRedirects = parsed->MaxRedirects;
    environment->History = parsed->History;
    environment->Settings.Authentication = CompleteAuthentication(parsed->Authentication, *blank);

    auto record = NewImportedRecord(environment->ID, types::ImportType::ENVIRONMENT);
    record->Environment = std::move(environment);
    records.push_back(std::move(record));
  }
  return records;
}

common::Result<std::vector<std::shared_ptr<types::AddEnvironmentInput>>>
PostgresEnvironmentImporterRepo::ToAddEnvironmentInput(
    const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments) const {
  std::vector<std::shared_ptr<types::AddEnvironmentInput>> inputs;
  // An upper bound: null environments are skipped, so the list can end up shorter and positions
  // need not match those of `environments`.
  inputs.reserve(environments.size());
  for (const auto& environment : environments) {
    if (environment != nullptr) inputs.push_back(toAddEnvironmentInput(*environment));
  }
  return inputs;
}

std::shared_ptr<types::AddEnvironmentInput> PostgresEnvironmentImporterRepo::toAddEnvironmentInput(
    const parsers::ParsedEnvironment& environment) const {
  auto input = std::make_shared<types::AddEnvironmentInput>();
  input->Name = environment.Name;
  input->Type = environment.Type;
  input->ExternalID = environment.ID;
  input->SslVerification = environment.SSLVerification;
  input->FollowRedirects = environment.FollowRedirects;
  input->MaxRedirects = environment.MaxRedirects;
  input->History = environment.History;
  input->Timeout = environment.Timeout;
  input->GlobalValues.emplace();
  for (const parsers::ParsedEnvironmentVariable& variable : environment.Values) {
    // The global's identifier stays empty because only the name is known at this point. Repeated
    // names are passed on in file order, and that order matters: the import lets the later one
    // win.
    input->GlobalValues->push_back(
        std::make_shared<types::GlobalValueInput>(types::GlobalValueInput{types::ID(), variable.Name, variable.Value,
                                                                          variable.Visible}));
  }
  const types::Authentication& parsed = environment.Authentication;
  auto authentication = std::make_shared<types::AuthenticationInput>();
  authentication->Type = parsed.Type;
  authentication->Basic = PartInput(parsed.Basic, &BasicInput);
  authentication->BearerToken = PartInput(parsed.BearerToken, &BearerTokenInput);
  authentication->APIKey = PartInput(parsed.APIKey, &APIKeyInput);
  // The OAuth parts are converted by the authentication helper through a raw pointer, so the null
  // test that `PartInput` makes for the other parts is done here.
  if (parsed.Oauth2 != nullptr) {
    authentication->Oauth2 = authentication_repo_.ToOAuth2SettingsInput(parsed.Oauth2.get());
  }
  if (parsed.Oauth1 != nullptr) {
    authentication->Oauth1 = authentication_repo_.ToOAuth1SettingsInput(parsed.Oauth1.get());
  }
  authentication->Ntlm = PartInput(parsed.Ntlm, &NtlmInput);
  authentication->AwsSignature = PartInput(parsed.AwsSignature, &AwsSignatureInput);
  authentication->AkamaiEdgeGrid = PartInput(parsed.AkamaiEdgeGrid, &EdgeGridInput);
  input->Authentication = std::move(authentication);
  return input;
}

common::Result<std::vector<std::shared_ptr<types::ImportRecord>>>
PostgresEnvironmentImporterRepo::ImportParsedEnvironment(
    const types::ID& workspace_id, const types::ImportDuplicateBehaviour& duplicates,
    const std::vector<std::shared_ptr<parsers::ParsedEnvironment>>& environments,
    const platform::pg::CommitCheck& check) const {
  // Null environments are already gone after this step, so `Import` receives only real inputs.
  auto inputs = ToAddEnvironmentInput(environments);
  if (!inputs) return inputs.error();
  ImportEnvironmentInput input;
  input.WorkspaceID = workspace_id;
  input.Environments = std::move(inputs).value();
  input.Duplicates = duplicates;
  input.Commits = check;
  // `input` lives only for this call. The identifiers `Import` writes back into the inputs go with
  // it, and callers learn them from the returned records.
  return Import(&input);
}

std::shared_ptr<PostgresEnvironmentImporterRepo> NewEnvironmentImporterRepo(
    db::Handle db, std::shared_ptr<XEnvironmentRepo> environment_repo, AuthenticationRepo authentication_repo,
    common::UUIDSource uuid, RecordIDRange ids) {
  return std::make_shared<PostgresEnvironmentImporterRepo>(std::move(db), std::move(environment_repo),
                                                           authentication_repo, std::move(uuid), ids);
}

}  // namespace corvantis::db::repos
