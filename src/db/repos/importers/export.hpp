// The system's own export document: the records of its JSON form, its recognition test, and
// `ExportRepo`, which reads a document back into the inputs every format reader hands to the
// scenario importer (scenario inputs, linked folder nodes, parsed environments and globals).
//
// The document is one JSON object; every record below lists its members in the order the writer
// writes them, and the keys they are written under are listed once, in the record's `VisitFields`
// below. Identifiers are held in raw form and stand in the document in public form.
//
// The writer reads a workspace through the stores, keeps the folders the caller may see, and
// stores the document in the object store; only folders the caller is granted are written with
// their settings, the others (ancestors shown for the tree's sake) as structure only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "common/error.hpp"
#include "common/json-path.hpp"
#include "common/json-writer.hpp"
#include "common/result.hpp"
#include "common/type-traits.hpp"
#include "core/logger/logger.hpp"
#include "db/repos/access-control.hpp"
#include "db/repos/authentication.hpp"
#include "db/repos/environment.hpp"
#include "db/repos/folder.hpp"
#include "db/repos/global.hpp"
#include "db/repos/s3.hpp"
#include "db/repos/scenario.hpp"
#include "db/repos/step.hpp"
#include "parsers/postman-environment-file.hpp"
#include "parsers/postman-global-file.hpp"
#include "types/authentication.hpp"
#include "types/enums.hpp"
#include "types/folder.hpp"
#include "types/id.hpp"
#include "types/list.hpp"
#include "types/proxy.hpp"
#include "types/scenario-input.hpp"
#include "types/scenario.hpp"
#include "types/time.hpp"
#include "types/xfolder.hpp"

namespace corvantis::db::repos {

// A variable, header or query parameter; "included" says whether it is in force (for
// environments and globals: whether the value is visible).
struct ExportedKeyValue {
  std::string Key;
  std::string Value;
  bool Included = false;
};

// A folder's proxy; only a CUSTOM proxy carries a server.
struct ExportedProxy {
  types::ProxyType Type;
  std::shared_ptr<types::ProxyServer> Server;
};

// The kind of authentication in force and the stored settings records, each null when absent.
struct ExportedAuthentication {
  types::AuthenticationType Type;
  std::shared_ptr<types::BasicAuthenticationSettings> Basic;
  std::shared_ptr<types::BearerTokenAuthenticationSettings> BearerToken;
  std::shared_ptr<types::APIKeyAuthenticationSettings> APIKey;
  std::shared_ptr<types::OAuth2Settings> Oauth2;
  std::shared_ptr<types::OAuth1Settings> Oauth1;
  std::shared_ptr<types::NTLMSettings> Ntlm;
  std::shared_ptr<types::AkamaiEdgeGridAuthenticationSettings> AkamaiEdgeGrid;
  std::shared_ptr<types::AWSSignatureAuthenticationSettings> AwsSignature;
};

struct ExportedStepValidationHeader {
  std::string Name;
  std::string Value;
};

// One set of response checks of a step; 0 and empty texts stand for "no check".
struct ExportedStepValidation {
  std::string EnvironmentName;  // not read
  types::ID EnvironmentID;      // empty when bound to no environment
  std::int64_t StatusCode = 0;
  std::int64_t ResponseTime = 0;
  std::string ResponseBody;
  std::vector<ExportedStepValidationHeader> ResponseHeaders;
};

// One request step. `ScenarioID` and `Index` live in memory only.
struct ExportedStep {
  types::ID ID;  // not read
  std::string Title;
  std::string URL;
  types::HTTPRequestMethod Method;
  types::HTTPRequestType Type;
  std::vector<ExportedKeyValue> Headers;
  std::vector<ExportedKeyValue> Params;
  std::shared_ptr<ExportedAuthentication> Authentication;
  types::SSLVerification SSLVerification;
  std::optional<types::FollowRedirects> FollowRedirects;
  std::optional<std::int64_t> MaxRedirects;
  std::optional<types::HistoryBehaviour> History;
  std::shared_ptr<types::HTTPRequestBody> Body;
  std::string BeforeScript;
  std::string AfterScript;
  double Timeout = 0;
  std::optional<std::int64_t> AllocatedMemory;
  std::vector<ExportedStepValidation> Validations;
  types::ID ScenarioID;
  std::int64_t Index = 0;
};

struct ExportedScenario {
  types::ID ID;
  std::optional<types::ID> ParentFolderID;  // null: in no folder
  std::string Title;
  std::int64_t SortNumber = 0;
  std::vector<ExportedStep> Steps;
};

struct ExportedFolder {
  types::ID ID;
  std::optional<types::ID> ParentID;  // null: a top folder
  std::string Name;
  std::int64_t SortNumber = 0;
  types::FolderExecutionMode ExecutionMode;  // not read
  std::vector<ExportedKeyValue> Variables;
  std::vector<ExportedKeyValue> Headers;
  std::vector<ExportedKeyValue> Params;
  std::shared_ptr<ExportedAuthentication> Authentication;
  std::optional<ExportedProxy> Proxy;  // null: no proxy record
  std::string BeforeScript;
  std::string AfterScript;
  double Timeout = 0;
  double Delay = 0;
  std::optional<std::int64_t> AllocatedMemory;
  std::optional<types::SSLVerification> SSLVerification;
  std::optional<types::FollowRedirects> FollowRedirects;
  std::optional<std::int64_t> MaxRedirects;
  std::optional<types::HistoryBehaviour> History;
};

struct ExportedGlobals {
  std::vector<ExportedKeyValue> Variables;
};

struct ExportedEnvironment {
  types::ID ID;
  std::string Name;
  types::EnvironmentType Type;
  types::SSLVerification SSLVerification;
  std::optional<types::FollowRedirects> FollowRedirects;
  std::optional<std::int64_t> MaxRedirects;
  std::optional<types::HistoryBehaviour> History;
  std::vector<ExportedKeyValue> Variables;
  ExportedAuthentication Authentication;
  double Timeout = 0;
};

// The whole document. "corvantis" marks the format; its text is the writer's version.
struct Exported {
  std::optional<std::string> Corvantis;
  types::Time CreatedAt;
  std::vector<ExportedFolder> Folders;
  std::vector<ExportedScenario> Scenarios;
  std::vector<ExportedEnvironment> Environments;
  std::shared_ptr<ExportedGlobals> Globals;  // null: the document has no globals part
};

// ---- The keys of every document record, in the order the writer writes them ----
//
// Walked by the decoder (common/json-fold-decoder.hpp: keys matched ASCII case-insensitively) and
// by the writer (common/record-json.hpp); the model records inside keep their own lists beside
// them in types/.

template <common::MaybeConst<ExportedKeyValue> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("key", r.Key).Field("value", r.Value).Field("included", r.Included);
}

template <common::MaybeConst<ExportedProxy> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("type", r.Type).Field("server", r.Server);
}

template <common::MaybeConst<ExportedAuthentication> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("type", r.Type).OmitEmpty("basic", r.Basic).OmitEmpty("bearerToken", r.BearerToken);
  v.OmitEmpty("apiKey", r.APIKey).OmitEmpty("oauth2", r.Oauth2).OmitEmpty("oauth1", r.Oauth1);
  v.OmitEmpty("ntlm", r.Ntlm).OmitEmpty("akamaiEdgeGrid", r.AkamaiEdgeGrid).OmitEmpty("awsSignature", r.AwsSignature);
}

template <common::MaybeConst<ExportedStepValidationHeader> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("name", r.Name).Field("value", r.Value);
}

template <common::MaybeConst<ExportedStepValidation> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("environmentName", r.EnvironmentName).Field("environmentId", r.EnvironmentID);
  v.Field("statusCode", r.StatusCode).Field("responseTime", r.ResponseTime).Field("responseBody", r.ResponseBody);
  v.Field("responseHeaders", r.ResponseHeaders);
}

template <common::MaybeConst<ExportedStep> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("id", r.ID).Field("title", r.Title).Field("url", r.URL).Field("method", r.Method).Field("type", r.Type);
  v.Field("headers", r.Headers).Field("params", r.Params).Field("authentication", r.Authentication);
  v.Field("sslVerification", r.SSLVerification).Field("followRedirects", r.FollowRedirects);
  v.Field("maxRedirects", r.MaxRedirects).Field("history", r.History).Field("body", r.Body);
  v.Field("beforeScript", r.BeforeScript).Field("afterScript", r.AfterScript).Field("timeout", r.Timeout);
  v.Field("allocatedMemory", r.AllocatedMemory).Field("validations", r.Validations);
}

template <common::MaybeConst<ExportedScenario> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("id", r.ID).Field("parentFolderId", r.ParentFolderID).Field("title", r.Title);
  v.Field("sortNumber", r.SortNumber).Field("steps", r.Steps);
}

template <common::MaybeConst<ExportedFolder> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("id", r.ID).Field("parentId", r.ParentID).Field("name", r.Name).Field("sortNumber", r.SortNumber);
  v.Field("executionMode", r.ExecutionMode).Field("variables", r.Variables).Field("headers", r.Headers);
  v.Field("params", r.Params).Field("authentication", r.Authentication).Field("proxy", r.Proxy);
  v.Field("beforeScript", r.BeforeScript).Field("afterScript", r.AfterScript).Field("timeout", r.Timeout);
  v.Field("delay", r.Delay).Field("allocatedMemory", r.AllocatedMemory).Field("sslVerification", r.SSLVerification);
  v.Field("followRedirects", r.FollowRedirects).Field("maxRedirects", r.MaxRedirects).Field("history", r.History);
}

template <common::MaybeConst<ExportedGlobals> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("variables", r.Variables);
}

template <common::MaybeConst<ExportedEnvironment> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("id", r.ID).Field("name", r.Name).Field("type", r.Type).Field("sslVerification", r.SSLVerification);
  v.Field("followRedirects", r.FollowRedirects).Field("maxRedirects", r.MaxRedirects).Field("history", r.History);
  v.Field("variables", r.Variables).Field("authentication", r.Authentication).Field("timeout", r.Timeout);
}

template <common::MaybeConst<Exported> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("corvantis", r.Corvantis).Field("createdAt", r.CreatedAt).OmitEmpty("folders", r.Folders);
  v.OmitEmpty("scenarios", r.Scenarios).OmitEmpty("environments", r.Environments).OmitEmpty("globals", r.Globals);
}

// The JSON writers of the records, walking the lists above.
void WriteJson(common::JsonWriter& w, const ExportedKeyValue& v);
void WriteJson(common::JsonWriter& w, const ExportedProxy& v);
void WriteJson(common::JsonWriter& w, const ExportedAuthentication& v);
void WriteJson(common::JsonWriter& w, const ExportedStepValidationHeader& v);
void WriteJson(common::JsonWriter& w, const ExportedStepValidation& v);
void WriteJson(common::JsonWriter& w, const ExportedStep& v);
void WriteJson(common::JsonWriter& w, const ExportedScenario& v);
void WriteJson(common::JsonWriter& w, const ExportedFolder& v);
void WriteJson(common::JsonWriter& w, const ExportedGlobals& v);
void WriteJson(common::JsonWriter& w, const ExportedEnvironment& v);
void WriteJson(common::JsonWriter& w, const Exported& v);

// What to export and for whom (the writer's options).
struct ExportParams {
  bool CollectionsViewAll = false;
  types::ID WorkspaceID;
  types::ID UserID;
  std::vector<types::ID> RoleIDs;
  std::vector<types::ID> TeamIDs;
  bool IncludeFolders = false;
  types::ID ParentFolderID;
  bool ExcludeAuthSecrets = false;
  bool ExcludeVariableValues = false;
  bool Globals = false;
  bool IncludeEnvironments = false;
  std::vector<types::ID> IncludedEnvironmentIDs;
  std::string Filename;
};

// What a document reads into, in document order except the folders, which come linked to their
// parents and sorted (parents before children, siblings by sort number).
struct ExportedInputs {
  std::vector<std::shared_ptr<types::ScenarioInput>> Scenarios;
  std::vector<types::XFolder::Ref> Folders;
  std::vector<parsers::ParsedEnvironment> Environments;
  std::optional<parsers::ParsedGlobals> Globals;  // none: the document has no "globals"
};

class XExportRepo {
 public:
  virtual ~XExportRepo() = default;

  // Writer: the document form of a parsed environment: a random identifier from 1 to 100000,
  // type INTERNET, the values as variables and the authentication with its secrets. Never fails.
  virtual common::Result<ExportedEnvironment> ConvertParsedEnvironment(const parsers::ParsedEnvironment& environment) = 0;
  // Writer: stores a workspace's document (or one folder subtree's) under
  // "/workspaces/<workspace>/exports/<UTC date>/<ULID>/<safe file name>" in the export bucket and
  // returns its download address. Store failures are internal errors, except those of the global
  // and environment stores, which come as they are, and an unknown `ParentFolderID`, which is a
  // validation error. Nothing is stored when anything before the upload fails.
  virtual common::Result<std::string> Export(const ExportParams& params) = 0;
  // True when the top level of `document` has the key "corvantis" (exact), whatever its value, a
  // JSON null included. Never fails.
  virtual bool IsCorvantisRequestFile(const common::JsonValue& document) const = 0;
  // Writer conversions; none of them fails.
  virtual common::Result<ExportedFolder> ToExportedFolder(const types::Folder& folder, const ExportParams& params) = 0;
  virtual common::Result<ExportedScenario> ToExportedScenario(const types::Scenario& scenario) = 0;
  virtual common::Result<ExportedStep> ToExportedStep(const types::Step& step, const ExportParams& params) = 0;
  // Reads a whole document. A document that does not decode (not JSON, a value of the wrong JSON
  // kind, an identifier that is no public form, a malformed "createdAt", nesting too deep) fails
  // as a whole with an internal `Error` whose message is the decoder's text. Otherwise it never
  // fails: broken folder links are logged as warnings and cut, and a scenario whose folder is
  // missing becomes an input carrying only its title and the error.
  virtual common::Result<ExportedInputs> ToScenarioInputs(std::string_view bytes) const = 0;
};

class ExportRepo final : public XExportRepo {
 public:
  // Use `NewExportRepo`.
  ExportRepo(std::shared_ptr<XS3Repo> s3_repo, std::shared_ptr<XFolderRepo> folder_repo,
             std::shared_ptr<XAccessControlRepo> access_control_repo, std::shared_ptr<XScenarioRepo> scenario_repo,
             std::shared_ptr<XStepRepo> step_repo, std::shared_ptr<XEnvironmentRepo> environment_repo,
             std::shared_ptr<XGlobalRepo> global_repo, core::logger::Logger logger, std::string environment,
             std::shared_ptr<const common::XClock> clock);

  // XExportRepo
  common::Result<ExportedEnvironment> ConvertParsedEnvironment(const parsers::ParsedEnvironment& environment) override;
  common::Result<std::string> Export(const ExportParams& params) override;
  bool IsCorvantisRequestFile(const common::JsonValue& document) const override;
  common::Result<ExportedFolder> ToExportedFolder(const types::Folder& folder, const ExportParams& params) override;
  common::Result<ExportedScenario> ToExportedScenario(const types::Scenario& scenario) override;
  common::Result<ExportedStep> ToExportedStep(const types::Step& step, const ExportParams& params) override;
  common::Result<ExportedInputs> ToScenarioInputs(std::string_view bytes) const override;

 private:
  std::shared_ptr<ExportedAuthentication> toExportedAuthentication(const types::Authentication* authentication,
                                                                   const ExportParams& params) const;
  ExportedProxy toExportedProxy(const types::Proxy* proxy, const ExportParams& params) const;
  common::Result<std::vector<ExportedKeyValue>> toExportedGlobals(const ExportParams& params) const;
  common::Result<std::vector<ExportedFolder>> toExportedFolders(const ExportParams& params);
  common::Result<std::vector<ExportedScenario>> toExportedScenarios(const ExportParams& params,
                                                                    const std::vector<ExportedFolder>& folders);
  common::Result<std::vector<ExportedStep>> toExportedSteps(const ExportParams& params,
                                                            const std::vector<types::ID>& scenario_ids);
  std::vector<ExportedStep> toScenarioSteps(const std::vector<ExportedStep>& steps,
                                            const types::ID& scenario_id) const;
  common::Result<std::vector<ExportedEnvironment>> toExportedEnvironments(const ExportParams& params) const;
  common::Result<ExportedEnvironment> toExportedEnvironment(const db::Environment& environment,
                                                            const ExportParams& params) const;
  std::vector<types::XFolder::Ref> toXFolders(const std::vector<ExportedFolder>& folders) const;
  types::XFolder::Ref toXFolder(const ExportedFolder& folder) const;
  bool isDescendantOf(const types::XFolder::Ref& node, const types::XFolder::Ref& ancestor) const;
  std::vector<std::shared_ptr<types::ScenarioInput>> toScenarioInputs(
      const std::vector<ExportedScenario>& scenarios, const std::vector<types::XFolder::Ref>& folders) const;
  common::Result<std::shared_ptr<types::ScenarioInput>> toScenarioInput(
      const ExportedScenario& scenario, const std::vector<types::XFolder::Ref>& folders) const;
  std::shared_ptr<types::HTTPRequestInput> toHTTPRequestInput(const ExportedStep& step, std::int64_t index) const;
  std::shared_ptr<types::AuthenticationInput> toAuthenticationInput(const ExportedAuthentication* authentication) const;
  std::vector<parsers::ParsedEnvironment> toParsedEnvironments(const std::vector<ExportedEnvironment>& environments) const;
  parsers::ParsedEnvironment toParsedEnvironment(const ExportedEnvironment& environment) const;
  std::optional<parsers::ParsedGlobals> toParsedGlobals(const ExportedGlobals* globals) const;
  common::Error::Ref toInternalError(const common::Failure& cause) const;

  std::shared_ptr<XS3Repo> s3_repo_;
  std::shared_ptr<XFolderRepo> folder_repo_;
  std::shared_ptr<XAccessControlRepo> access_control_repo_;
  AuthenticationRepo authentication_repo_;
  std::shared_ptr<XScenarioRepo> scenario_repo_;
  std::shared_ptr<XStepRepo> step_repo_;
  std::shared_ptr<XEnvironmentRepo> environment_repo_;
  std::shared_ptr<XGlobalRepo> global_repo_;
  core::logger::Logger logger_;
  std::string environment_;
  std::shared_ptr<const common::XClock> clock_;
};

// Keeps the stores (they serve only the writer; any may be null for a reader) and takes the
// logger "ExportRepo" from `logger_factory`. `environment` is the setting ENVIRONMENT, which names
// the export bucket; `clock` dates the documents and keys (the system clock when null).
std::shared_ptr<ExportRepo> NewExportRepo(std::shared_ptr<XS3Repo> s3_repo, std::shared_ptr<XFolderRepo> folder_repo,
                                          std::shared_ptr<XAccessControlRepo> access_control_repo,
                                          std::shared_ptr<XScenarioRepo> scenario_repo,
                                          std::shared_ptr<XStepRepo> step_repo,
                                          std::shared_ptr<XEnvironmentRepo> environment_repo,
                                          std::shared_ptr<XGlobalRepo> global_repo,
                                          const core::logger::XLoggerFactory& logger_factory,
                                          std::string environment = {},
                                          std::shared_ptr<const common::XClock> clock = nullptr);

// The export bucket: "corvantis-disk.<environment>".
std::string ExportBucket(std::string_view environment);

// The last element of `filename` (slash and backslash both separate) with blanks trimmed and the
// characters < > : " / \ | ? * and controls U+0000-U+001F removed, ".json" appended when it has
// no full stop; "corvantis_export.json" when nothing is left or only "." or "..".
std::string SafeExportFilename(std::string_view filename);

// Decodes `bytes` strictly into the document record (keys matched ASCII case-insensitively, the
// last of several matching keys winning, unknown keys ignored, null read as the zero value, nested
// no deeper than `kMaxExportDepth`). Fails with the decoder's text; exposed for tests.
common::Result<Exported> DecodeExported(std::string_view bytes);

// Objects and arrays nested deeper than this fail the document.
inline constexpr int kMaxExportDepth = 512;

}  // namespace corvantis::db::repos
