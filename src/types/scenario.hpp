// `Scenario`: a named sequence of HTTP request steps kept in a workspace and placed in folders;
// `Step`, one request, and the parts of a step (headers, query parameters, body, form fields,
// binary body, response validations).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/type-traits.hpp"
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

// A request header.
struct HTTPRequestHeader {
  std::string Name;
  std::string Value;
  bool Included = false;
};

void WriteJson(common::JsonWriter& writer, const HTTPRequestHeader& header);

// A query parameter.
struct HTTPQueryParam {
  std::string Name;
  std::string Value;
  bool Included = false;
};

// Headers and query parameters share their three keys.
template <class R, class V>
  requires common::MaybeConst<R, HTTPRequestHeader> || common::MaybeConst<R, HTTPQueryParam>
void VisitFields(R& r, V& v) {
  v.Field("name", r.Name).Field("value", r.Value).Field("included", r.Included);
}

void WriteJson(common::JsonWriter& writer, const HTTPQueryParam& param);

// A form-data or URL-encoded field.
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

template <common::MaybeConst<HTTPRequestFormField> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("name", r.Name).Field("value", r.Value).Field("included", r.Included).Field("type", r.Type);
  v.Field("downloadUrl", r.DownloadURL).Field("contentType", r.ContentType);
}

void WriteJson(common::JsonWriter& writer, const HTTPRequestFormField& field);

// A binary body.
struct HTTPRequestBinaryBody {
  std::string Filename;
  std::string DownloadURL;
};

template <common::MaybeConst<HTTPRequestBinaryBody> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("filename", r.Filename).Field("downloadUrl", r.DownloadURL);
}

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

template <common::MaybeConst<HTTPRequestBody> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("json", r.JSON).Field("xml", r.XML).Field("html", r.HTML).Field("yaml", r.Yaml);
  v.Field("javascript", r.Javascript).Field("text", r.Text).Field("raw", r.Raw);
  v.Field("graphqlQuery", r.GraphqlQuery).Field("graphqlVariables", r.GraphqlVariables);
  v.Field("form", r.Form).Field("binary", r.Binary);
}

void WriteJson(common::JsonWriter& writer, const HTTPRequestBody& body);

// An expected response header.
struct StepResponseHeaderValidation {
  std::string Name;
  std::string Value;
};

template <common::MaybeConst<StepResponseHeaderValidation> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("name", r.Name).Field("value", r.Value);
}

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

template <common::MaybeConst<StepValidation> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("environment", r.Environment).Field("responseTime", r.ResponseTime);
  v.Field("responseCodes", r.ResponseCodes).Field("responseBody", r.ResponseBody);
  v.Field("responseHeaders", r.ResponseHeaders);
}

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

template <common::MaybeConst<Step> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("id", r.ID).Field("index", r.Index).Field("title", r.Title).Field("url", r.URL);
  v.Field("method", r.Method).Field("headers", r.Headers).Field("params", r.Params);
  v.Field("cookies", r.Cookies).Field("type", r.Type).Field("body", r.Body);
  v.Field("validations", r.Validations).Field("actions", r.Actions);
  v.Field("authentication", r.Authentication).Field("sslVerification", r.SSLVerification);
  v.Field("followRedirects", r.FollowRedirects).Field("maxRedirects", r.MaxRedirects);
  v.Field("history", r.History).Field("EndpointID", r.EndpointID).Field("scenarioId", r.ScenarioID);
  v.Field("beforeScript", r.BeforeScript).Field("afterScript", r.AfterScript).Field("timeout", r.Timeout);
  v.Field("allocatedMemory", r.AllocatedMemory);
}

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

template <common::MaybeConst<Scenario> R, class V>
void VisitFields(R& r, V& v) {
  v.Field("id", r.ID).Field("workspaceId", r.WorkspaceID).Field("title", r.Title);
  v.Field("createdAt", r.CreatedAt).Field("steps", r.Steps).Field("folders", r.Folders);
  v.Field("scope", r.Scope).Field("sortNumber", r.SortNumber).Field("method", r.Method);
}

void WriteJson(common::JsonWriter& writer, const Scenario& scenario);

}  // namespace corvantis::types
