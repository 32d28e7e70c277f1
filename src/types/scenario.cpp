#include "types/scenario.hpp"

#include "common/json-writer.hpp"
#include "types/authentication.hpp"
#include "types/environment.hpp"
#include "types/folder.hpp"

namespace corvantis::types {
namespace {

// Headers and query parameters share their three keys.
template <class T>
void WriteIncludedValue(common::JsonWriter& writer, const T& value) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "name", value.Name);
  WriteField(writer, "value", value.Value);
  WriteField(writer, "included", value.Included);
  writer.EndObject();
}

}  // namespace

void WriteJson(common::JsonWriter& writer, const HTTPRequestHeader& header) { WriteIncludedValue(writer, header); }

void WriteJson(common::JsonWriter& writer, const HTTPQueryParam& param) { WriteIncludedValue(writer, param); }

void WriteJson(common::JsonWriter& writer, const HTTPRequestFormField& field) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "name", field.Name);
  WriteField(writer, "value", field.Value);
  WriteField(writer, "included", field.Included);
  WriteField(writer, "type", field.Type);
  WriteField(writer, "downloadUrl", field.DownloadURL);
  WriteField(writer, "contentType", field.ContentType);
  writer.EndObject();
}

void WriteJson(common::JsonWriter& writer, const HTTPRequestBinaryBody& body) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "filename", body.Filename);
  WriteField(writer, "downloadUrl", body.DownloadURL);
  writer.EndObject();
}

void WriteJson(common::JsonWriter& writer, const HTTPRequestBody& body) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "json", body.JSON);
  WriteField(writer, "xml", body.XML);
  WriteField(writer, "html", body.HTML);
  WriteField(writer, "yaml", body.Yaml);
  WriteField(writer, "javascript", body.Javascript);
  WriteField(writer, "text", body.Text);
  WriteField(writer, "raw", body.Raw);
  WriteField(writer, "graphqlQuery", body.GraphqlQuery);
  WriteField(writer, "graphqlVariables", body.GraphqlVariables);
  WriteField(writer, "form", body.Form);
  WriteField(writer, "binary", body.Binary);
  writer.EndObject();
}

void WriteJson(common::JsonWriter& writer, const StepResponseHeaderValidation& header) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "name", header.Name);
  WriteField(writer, "value", header.Value);
  writer.EndObject();
}

void WriteJson(common::JsonWriter& writer, const StepValidation& validation) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "environment", validation.Environment);
  WriteField(writer, "responseTime", validation.ResponseTime);
  WriteField(writer, "responseCodes", validation.ResponseCodes);
  WriteField(writer, "responseBody", validation.ResponseBody);
  WriteField(writer, "responseHeaders", validation.ResponseHeaders);
  writer.EndObject();
}

void WriteJson(common::JsonWriter& writer, const Step& step) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", step.ID);
  WriteField(writer, "index", step.Index);
  WriteField(writer, "title", step.Title);
  WriteField(writer, "url", step.URL);
  WriteField(writer, "method", step.Method);
  WriteField(writer, "headers", step.Headers);
  WriteField(writer, "params", step.Params);
  WriteField(writer, "cookies", step.Cookies);
  WriteField(writer, "type", step.Type);
  WriteField(writer, "body", step.Body);
  WriteField(writer, "validations", step.Validations);
  WriteField(writer, "actions", step.Actions);
  WriteField(writer, "authentication", step.Authentication);
  WriteField(writer, "sslVerification", step.SSLVerification);
  WriteField(writer, "followRedirects", step.FollowRedirects);
  WriteField(writer, "maxRedirects", step.MaxRedirects);
  WriteField(writer, "history", step.History);
  WriteField(writer, "EndpointID", step.EndpointID);
  WriteField(writer, "scenarioId", step.ScenarioID);
  WriteField(writer, "beforeScript", step.BeforeScript);
  WriteField(writer, "afterScript", step.AfterScript);
  WriteField(writer, "timeout", step.Timeout);
  WriteField(writer, "allocatedMemory", step.AllocatedMemory);
  writer.EndObject();
}

void WriteJson(common::JsonWriter& writer, const Scenario& scenario) {
  using common::WriteField;
  writer.BeginObject();
  WriteField(writer, "id", scenario.ID);
  WriteField(writer, "workspaceId", scenario.WorkspaceID);
  WriteField(writer, "title", scenario.Title);
  WriteField(writer, "createdAt", scenario.CreatedAt);
  WriteField(writer, "steps", scenario.Steps);
  WriteField(writer, "folders", scenario.Folders);
  WriteField(writer, "scope", scenario.Scope);
  WriteField(writer, "sortNumber", scenario.SortNumber);
  WriteField(writer, "method", scenario.Method);
  writer.EndObject();
}

}  // namespace corvantis::types
