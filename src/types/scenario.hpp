// `Scenario`: a named sequence of HTTP request steps kept in a workspace and placed in folders;
// `Step`, one request, and the parts of a step (headers, query parameters, body, form fields,
// binary body, response validations).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "types/action.hpp"
#include "types/cookie.hpp"
#include "types/enums.hpp"
#include "types/id.hpp"
#include "types/list.hpp"
#include "types/time.hpp"

namespace corvantis::common {
class JsonWriter;
}

namespace corvantis::types {

struct Authentication;
struct Environment;
struct Folder;

// A request header: {"name", "value", "included"}.
struct HTTPRequestHeader {
  std::string Name;
  std::string Value;
  bool Included = false;
};

void WriteJson(common::JsonWriter& writer, const HTTPRequestHeader& header);

// A query parameter: {"name", "value", "included"}.
struct HTTPQueryParam {
  std::string Name;
  std::string Value;
  bool Included = false;
};

void WriteJson(common::JsonWriter& writer, const HTTPQueryParam& param);

// A form-data or URL-encoded field: {"name", "value", "included", "type", "downloadUrl",
// "contentType"}.
struct HTTPRequestFormField {
  std::string Name;
  std::string Value;
  // Null for not given.
  std::optional<bool> Included;
  HTTPRequestFormFieldType Type;
  // Where a file field's content is downloaded from.
  std::string DownloadURL;
  // Empty for none.
  std::string ContentType;
};

void WriteJson(common::JsonWriter& writer, const HTTPRequestFormField& field);

// A binary body: {"filename", "downloadUrl"}.
struct HTTPRequestBinaryBody {
  std::string Filename;
  std::string DownloadURL;
};

void WriteJson(common::JsonWriter& writer, const HTTPRequestBinaryBody& body);

// The body texts of a step, one member per kind of body; a member not given is null.
struct HTTPRequestBody {
  std::optional<std::string> JSON;
  std::optional<std::string> XML;
  std::optional<std::string> HTML;
  std::optional<std::string> Yaml;
  std::optional<std::string> Javascript;
  std::optional<std::string> Text;
  std::optional<std::string> Raw;
  std::optional<std::string> GraphqlQuery;
  std::optional<std::string> GraphqlVariables;
  List<std::shared_ptr<HTTPRequestFormField>> Form;
  std::shared_ptr<HTTPRequestBinaryBody> Binary;
};

// {"json", "xml", "html", "yaml", "javascript", "text", "raw", "graphqlQuery",
// "graphqlVariables", "form", "binary"}.
void WriteJson(common::JsonWriter& writer, const HTTPRequestBody& body);

// An expected response header: {"name", "value"}.
struct StepResponseHeaderValidation {
  std::string Name;
  std::string Value;
};

void WriteJson(common::JsonWriter& writer, const StepResponseHeaderValidation& header);

// One set of checks of a step's response.
struct StepValidation {
  // The environment the checks belong to; null for none.
  std::shared_ptr<types::Environment> Environment;
  std::optional<std::int64_t> ResponseTime;
  List<std::int64_t> ResponseCodes;
  std::optional<std::string> ResponseBody;
  List<std::shared_ptr<StepResponseHeaderValidation>> ResponseHeaders;
};

// {"environment", "responseTime", "responseCodes", "responseBody", "responseHeaders"}.
void WriteJson(common::JsonWriter& writer, const StepValidation& validation);

// One HTTP request of a scenario.
struct Step {
  types::ID WorkspaceID;  // never written
  types::ID ID;
  // Position in the scenario, from 0.
  std::int64_t Index = 0;
  std::string Title;
  // The request address, placeholders included.
  std::string URL;
  HTTPRequestMethod Method;
  List<std::shared_ptr<HTTPRequestHeader>> Headers;
  List<std::shared_ptr<HTTPQueryParam>> Params;
  List<std::shared_ptr<HTTPCookie>> Cookies;
  // The kind of body.
  HTTPRequestType Type;
  std::shared_ptr<HTTPRequestBody> Body;
  List<std::shared_ptr<StepValidation>> Validations;
  List<types::ID> ActionIDs;  // never written
  // Each written as the action record behind it; an empty pointer as null.
  List<std::shared_ptr<Action>> Actions;
  std::shared_ptr<types::Authentication> Authentication;
  types::SSLVerification SSLVerification;
  types::FollowRedirects FollowRedirects;
  // 0 for not set.
  std::int64_t MaxRedirects = 0;
  HistoryBehaviour History;
  // Written under the key EndpointID, as spelled here.
  types::ID EndpointID;
  types::ID ScenarioID;
  std::string BeforeScript;
  std::string AfterScript;
  // 0 for not set.
  double Timeout = 0;
  // 0 for not set.
  std::int64_t AllocatedMemory = 0;
};

// {"id", "index", "title", "url", "method", "headers", "params", "cookies", "type", "body",
// "validations", "actions", "authentication", "sslVerification", "followRedirects",
// "maxRedirects", "history", "EndpointID", "scenarioId", "beforeScript", "afterScript", "timeout",
// "allocatedMemory"}.
void WriteJson(common::JsonWriter& writer, const Step& step);

struct Scenario {
  // Empty until stored.
  types::ID ID;
  // Empty in the converter.
  types::ID WorkspaceID;
  std::string Title;
  Time CreatedAt;
  // In execution order.
  List<std::shared_ptr<Step>> Steps;
  List<types::ID> FolderIDs;  // never written
  List<std::shared_ptr<Folder>> Folders;
  ScenarioScope Scope;
  std::int64_t SortNumber = 0;
  // A summary of the steps' methods.
  ScenarioMethod Method;
  bool DownloadUrl = false;  // never written

  // Marks a scenario as a scenario operation's result; does nothing.
  void IsScenarioOpResult() const {}
};

// {"id", "workspaceId", "title", "createdAt", "steps", "folders", "scope", "sortNumber",
// "method"}.
void WriteJson(common::JsonWriter& writer, const Scenario& scenario);

}  // namespace corvantis::types
