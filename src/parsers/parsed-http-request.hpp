// The format-neutral description of one HTTP request, with the folder it sits in, and the
// conversions that turn it into the system's input records: a request step, a scenario holding
// that single step, and a folder input per folder.
//
// The conversions fix every default a request of such a reader gets (title, address, method,
// body kind, authentication). They keep no state, do no input or output and never fail.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/parsed-authorization.hpp"
#include "types/folder-input.hpp"
#include "types/scenario-input.hpp"

namespace corvantis::parsers {

// The body kind a reader names: one of the constants below; any other text is read by what the
// body holds (see `ToHTTPRequestInput`).
using ParsedHTTPRequestBodyType = std::string;

inline constexpr std::string_view kBodyTypeRaw = "raw";
inline constexpr std::string_view kBodyTypeXML = "xml";
inline constexpr std::string_view kBodyTypeNone = "none";
inline constexpr std::string_view kBodyTypeText = "text";
inline constexpr std::string_view kBodyTypeYAML = "yaml";
inline constexpr std::string_view kBodyTypeHTML = "html";
inline constexpr std::string_view kBodyTypeJSON = "json";
inline constexpr std::string_view kBodyTypeBinary = "binary";
inline constexpr std::string_view kBodyTypeFormData = "form-data";
inline constexpr std::string_view kBodyTypeJavascript = "javascript";
inline constexpr std::string_view kBodyTypeURLEncoded = "x-www-form-urlencoded";

// The kind of a form field: exactly "file" marks a file field, any other text a text field.
using ParsedHTTPRequestFormFieldType = std::string;

inline constexpr std::string_view kFormFieldTypeFile = "file";

struct ParsedHTTPRequestFile {
  std::string Name;
  std::string Content;  // bytes
  std::string ContentType;
};

struct ParsedHTTPRequestFormField {
  std::string Name;
  std::string Value;
  std::string ContentType;
  bool Enabled = false;
  ParsedHTTPRequestFormFieldType Type;
};

struct ParsedHTTPRequestBody {
  ParsedHTTPRequestBodyType Type;
  std::optional<std::string> Text;
  std::optional<ParsedHTTPRequestFile> Binary;
  std::vector<ParsedHTTPRequestFormField> Form;
};

struct ParsedKeyValue {
  std::string Key;
  std::string Value;
  bool Enabled = false;
  std::string Description;
};

// A folder of the source file. Folders form a tree through `Parent`; several requests and folders
// share one parent.
struct ParsedFolder {
  std::string ID;
  std::string Name;
  std::shared_ptr<ParsedFolder> Parent;
  std::int64_t SortNumber = 0;
};

struct ParsedHTTPRequest {
  std::string ID;      // becomes the scenario's reference ID
  std::string Name;
  std::string Method;  // as read, before validation
  std::string URL;
  std::optional<ParsedHTTPRequestBody> Body;
  std::vector<ParsedKeyValue> Headers;
  std::vector<ParsedKeyValue> Params;  // query parameters
  std::shared_ptr<ParsedFolder> Parent;
  // Null for none. Held apart: it is large, few requests have one, and a project may hold very
  // many requests.
  std::shared_ptr<const ParsedAuthorization> Authorization;
  std::int64_t SortNumber = 0;  // its place among its siblings
};

// A scenario of scope WORKSPACE holding the one step `ToHTTPRequestInput(request)`: titled by the
// request's name or "Unnamed Request", with the request's ID as reference ID and its sort number
// (both present even when empty or 0), and the parent folder's ID as external folder ID when it
// has a parent. Every other member stays unset.
types::ScenarioInput ToScenarioInput(const ParsedHTTPRequest& request);

// The request step of `request`:
// - title: the name, or "Unnamed Request"; address: the URL, or "https://";
// - method: the method trimmed of white space and upper-cased when that is GET, PUT, HEAD, POST,
//   PATCH, DELETE or OPTIONS, else GET;
// - type and body by the body kind ("raw", "xml", ... compared exactly; another kind is RAW with a
//   text, else FORMDATA with form fields, else BINARY with a file, else NONE; no body is NONE); the
//   body input is always present and carries the text, the form fields (none leaves the list
//   unset) or the file (its content in padded base64, absent when empty) of that type only;
// - headers and query parameters in order, named and valued by key and value, included when
//   enabled;
// - authentication: `ToAuthenticationInput` of the authorization, absent without one.
// Every other member stays unset.
types::HTTPRequestInput ToHTTPRequestInput(const ParsedHTTPRequest& request);

// The folder input of `folder`: its name, its ID as external ID, its sort number (present even
// when 0) and its parent's ID as external parent ID when it has a parent; every other member stays
// unset.
types::FolderInput ToFolderInput(const ParsedFolder& folder);

}  // namespace corvantis::parsers
