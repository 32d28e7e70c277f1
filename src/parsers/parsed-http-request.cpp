// A reader's format-neutral request as a step, a one-step scenario, and folder inputs.

#include "parsers/parsed-http-request.hpp"

#include <utility>

#include "common/base64.hpp"
#include "common/string.hpp"
#include "common/unicode.hpp"

namespace corvantis::parsers {
namespace {

using types::HTTPRequestMethod;
using types::HTTPRequestType;

// Turns a parsed request into a request step, wraps that step in a scenario, and turns folders
// into folder inputs. ToHTTPRequestInput does the main work: it settles title, address and method,
// picks the body kind, then builds the body for that kind alone, followed by headers, parameters
// and authentication. ToScenarioInput calls it for its single step and refers to the parent folder
// by ID only. Folders are converted separately by ToFolderInput, and the shared IDs tie the
// results together.
constexpr std::string_view kUnnamedRequest = "Unnamed Request";
constexpr std::string_view kDefaultURL = "https://";

std::string ToTitle(const ParsedHTTPRequest& request) {
  // Only an empty name is replaced; a name made of blanks is kept as it is.
  return request.Name.empty() ? std::string(kUnnamedRequest) : request.Name;
}

std::string ToURL(const ParsedHTTPRequest& request) {
  return request.URL.empty() ? std::string(kDefaultURL) : request.URL;
}

HTTPRequestMethod ToMethod(std::string_view method) {
  HTTPRequestMethod normalised(common::ToUpper(common::TrimSpace(method)));
  // The enum wraps any text, so validity is tested afterwards: " post " becomes "POST" and is
  // kept, while an unknown word such as "FETCH" falls back to GET.
  return normalised.IsValid() ? normalised : HTTPRequestMethod(HTTPRequestMethod::GET);
}

HTTPRequestType ToRequestType(const std::optional<ParsedHTTPRequestBody>& body) {
  if (!body) return HTTPRequestType::NONE;
  struct Kind {
    std::string_view body_type;
    types::EnumConst<HTTPRequestType> request_type;
  };
  static constexpr Kind kKinds[] = {
      {kBodyTypeRaw, HTTPRequestType::RAW},
      {kBodyTypeXML, HTTPRequestType::XML},
      {kBodyTypeNone, HTTPRequestType::NONE},
      {kBodyTypeText, HTTPRequestType::TEXT},
      {kBodyTypeYAML, HTTPRequestType::YAML},
      {kBodyTypeHTML, HTTPRequestType::HTML},
      {kBodyTypeJSON, HTTPRequestType::JSON},
      {kBodyTypeBinary, HTTPRequestType::BINARY},
      {kBodyTypeFormData, HTTPRequestType::FORMDATA},
      {kBodyTypeJavascript, HTTPRequestType::JAVASCRIPT},
      {kBodyTypeURLEncoded, HTTPRequestType::XWWWFORMURLENCODED},
  };
  // A known kind name wins over the content: "json" with only form fields is still JSON. The
  // comparison is exact, so "JSON" matches no row and is judged by content below.
  for (const Kind& kind : kKinds) {
    if (body->Type == kind.body_type) return kind.request_type;
  }
  // The order matters when several parts are present: text comes before form fields, and those
  // before a file. A text that is present but empty still counts and gives RAW.
  if (body->Text) return HTTPRequestType::RAW;
  if (!body->Form.empty()) return HTTPRequestType::FORMDATA;
  if (body->Binary) return HTTPRequestType::BINARY;
  return HTTPRequestType::NONE;
}

void ToFormBody(const ParsedHTTPRequestBody& body, types::HTTPRequestBodyInput& input) {
  // Returning before the emplace keeps "no fields" as an unset list rather than an empty one.
  if (body.Form.empty()) return;
  input.Form.emplace();
  for (const ParsedHTTPRequestFormField& field : body.Form) {
    auto field_input = std::make_shared<types::HTTPRequestFormFieldInput>();
    field_input->Name = field.Name;
    field_input->Value = field.Value;
    // Disabled fields are passed on with Included false, not dropped.
    field_input->Included = field.Enabled;
    // Anything but exactly "file" is a text field, including "File" and an empty type.
    field_input->Type = field.Type == kFormFieldTypeFile ? types::HTTPRequestFormFieldType::FILE
                                                         : types::HTTPRequestFormFieldType::TEXT;
    input.Form->push_back(std::move(field_input));
  }
}

void ToBinaryBody(const ParsedHTTPRequestBody& body, types::HTTPRequestBodyInput& input) {
  if (!body.Binary) return;
  input.Binary = std::make_shared<types::HTTPRequestBinaryBodyInput>();
  input.Binary->Filename = body.Binary->Name;
  // The file name is set even when there are no bytes; only the content then stays unset.
  if (!body.Binary->Content.empty()) input.Binary->Content = common::Base64Encode(body.Binary->Content);
}

// `type` must be the result of ToRequestType for the same request, as it selects the one member to
// fill. The returned pointer is never null: without a body, or for NONE, it points to an input
// with nothing filled in.
std::shared_ptr<types::HTTPRequestBodyInput> ToRequestBody(const ParsedHTTPRequest& request, HTTPRequestType type) {
  auto input = std::make_shared<types::HTTPRequestBodyInput>();
  if (!request.Body) return input;
  const ParsedHTTPRequestBody& body = *request.Body;
  if (type == HTTPRequestType::RAW) input->Raw = body.Text;
  if (type == HTTPRequestType::XML) input->XML = body.Text;
  if (type == HTTPRequestType::HTML) input->HTML = body.Text;
  if (type == HTTPRequestType::TEXT) input->Text = body.Text;
  if (type == HTTPRequestType::YAML) input->Yaml = body.Text;
  if (type == HTTPRequestType::JSON) input->JSON = body.Text;
  if (type == HTTPRequestType::JAVASCRIPT) input->Javascript = body.Text;
  if (type == HTTPRequestType::BINARY) ToBinaryBody(body, *input);
  // Both form kinds share one list of fields; the request type alone tells them apart.
  if (type == HTTPRequestType::FORMDATA || type == HTTPRequestType::XWWWFORMURLENCODED) ToFormBody(body, *input);
  return input;
}

// Headers and query parameters have the same shape.
template <class Input>
types::List<std::shared_ptr<Input>> ToKeyValues(const std::vector<ParsedKeyValue>& pairs) {
  std::vector<std::shared_ptr<Input>> inputs;
  inputs.reserve(pairs.size());
  // Order and duplicate keys are kept, and a disabled pair stays in the list with Included false.
  // The pair's Description is not carried over.
  for (const ParsedKeyValue& pair : pairs) {
    auto input = std::make_shared<Input>();
    input->Name = pair.Key;
    input->Value = pair.Value;
    input->Included = pair.Enabled;
    inputs.push_back(std::move(input));
  }
  return inputs;
}

std::shared_ptr<types::AuthenticationInput> ToAuthentication(const ParsedHTTPRequest& request) {
  // No authorization gives a null pointer here, not the NOT_SET record that ToAuthenticationInput
  // returns for an empty optional. NOT_SET therefore appears in a step only when an authorization
  // was read but could not be matched.
  if (!request.Authorization) return nullptr;
  return std::make_shared<types::AuthenticationInput>(ToAuthenticationInput(*request.Authorization));
}

}  // namespace

types::ScenarioInput ToScenarioInput(const ParsedHTTPRequest& request) {
  types::ScenarioInput input;
  input.Title = ToTitle(request);
  input.RefID = request.ID;
  // The list starts unset and has to be created before the step is added.
  input.Steps.emplace();
  input.Steps->push_back(std::make_shared<types::HTTPRequestInput>(ToHTTPRequestInput(request)));
  input.Scope = types::ScenarioScope::WORKSPACE;
  input.SortNumber = request.SortNumber;
  // Only the direct parent is named; its own parents reach the output through ToFolderInput.
  if (request.Parent) input.ExternalFolderID = request.Parent->ID;
  return input;
}

types::HTTPRequestInput ToHTTPRequestInput(const ParsedHTTPRequest& request) {
  types::HTTPRequestInput input;
  input.Title = ToTitle(request);
  input.URL = ToURL(request);
  input.Method = ToMethod(request.Method);
  input.Type = ToRequestType(request.Body);
  // Reads `input.Type`, so the type has to be assigned first.
  input.Body = ToRequestBody(request, input.Type);
  input.Headers = ToKeyValues<types::HTTPRequestHeaderInput>(request.Headers);
  input.Params = ToKeyValues<types::HTTPQueryParamInput>(request.Params);
  input.Authentication = ToAuthentication(request);
  return input;
}

types::FolderInput ToFolderInput(const ParsedFolder& folder) {
  types::FolderInput input;
  input.Name = folder.Name;
  input.ExternalID = folder.ID;
  input.SortNumber = folder.SortNumber;
  // A folder without a parent leaves this unset, which marks it as a root. The parents are not
  // walked or converted here, so each folder of the tree needs its own call.
  if (folder.Parent) input.ExternalParentID = folder.Parent->ID;
  return input;
}

}  // namespace corvantis::parsers
