// The Insomnia export reader: recognises an Insomnia export (format 4) and turns each of its
// request resources into a scenario input with one request step, placed by the path of folder
// names above it (the workspace's name first).
//
// The reader is strict: the first problem anywhere fails the whole file, and no partial result is
// given. It works on a document already parsed with the JSON path reader, reads no files and keeps
// no log. Every text it takes into a request has Insomnia's template references rewritten into the
// system's placeholder form ("{{ _.base_url }}" becomes "{{base_url}}"); folder names in paths stay
// as written.
//
//   common::JsonValue doc = common::ParseJson(bytes);
//   if (insomnia::IsInsomniaCollectionFile(doc)) {
//     auto inputs = insomnia::ToScenarioInputs(doc, base_url);
//     if (!inputs) return inputs.error();
//   }
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.hpp"
#include "common/json-path.hpp"
#include "common/result.hpp"
#include "types/authentication.hpp"
#include "types/scenario-input.hpp"

namespace corvantis::common::insomnia {

// The resource kinds the reader looks at; resources of every other kind are skipped (but each
// must have a `_type`).
inline constexpr std::string_view ResourceTypeRequest = "request";
inline constexpr std::string_view ResourceTypeFolder = "request_group";
inline constexpr std::string_view ResourceTypeCollection = "workspace";

// True when `document` is an Insomnia export: an object with the keys `_type` ("export"),
// `__export_format` (reading as "4", number or string), `__export_date`, `__export_source` and
// `resources` (an array). Otherwise false, and when `why` is not null it receives the reason:
// "nil file was provided" for an absent document (text that was not JSON), "missing required '%s'
// field" for the first absent key in the order above, "field '%s' has '%s', expected 'export'",
// "field '%s' has '%s', expected '4'" or "field '%s' must be an array, but got '%s'" (a kind name).
bool IsInsomniaCollectionFile(const JsonValue& document, Failure* why = nullptr);

// One scenario input per request resource of `document`, in document order; or the first problem
// of the file and no list. An absent document fails with "provided 'file' input is nil"; a
// document that is not an Insomnia export fails with the recognition's reason. Each input has
// `Title`, `RefID` (the request's `_id`), `Paths` (exactly one path: the container's folder names,
// outermost first, or an empty path when the request has no `parentId`), `Steps` (exactly one
// request step) and `Scope` WORKSPACE; nothing else is set.
//
// Every folder's and workspace's path is built before any request is read, so a broken folder
// fails the file even with no request in it: "could not find folder with id '%s' as parent for
// folder with id '%s'", "circular parent reference detected for folder with id '%s'" (the folder
// met twice on a chain of parents) or "folder with id '%s' is nested more than %d levels deep" (a
// path of more than 1000 names).
//
// `base_url` is the system's base URL as configured, taken as it is (an empty one included); it
// only makes the OAuth 2 callback URL, "<base_url>/oauth2/callback".
Result<std::vector<std::shared_ptr<types::ScenarioInput>>> ToScenarioInputs(const JsonValue& document,
                                                                            std::string_view base_url);

// The request step of one request resource: method, URL, query parameters, headers,
// authentication, body kind and body, and the title; `Index` is 0 and nothing else is set. Fails
// on a missing or unknown method, on `parameters`, `headers`, `authentication` or `body` of the
// wrong kind (JSON null included), on a malformed form and on a malformed template reference in
// any text read (except the method and the AWS signature, NTLM and OAuth 1 settings, which are
// left empty instead). `base_url` as for `ToScenarioInputs`.
Result<std::shared_ptr<types::HTTPRequestInput>> ToHTTPRequestInput(const JsonValue& resource,
                                                                     std::string_view base_url);

// The text that goes into a request from `key` of `node`: the key's text form (a string's
// content, a number's literal, "true"/"false", an object's or array's raw JSON) with its template
// references rewritten. An absent key, JSON null and an empty text give empty text; a malformed
// reference fails with the rewriting's message.
Result<std::string> ResourceFieldToString(const JsonValue& node, std::string_view key);

// Rewrites every template reference of `text`: the leftmost non-overlapping matches of
// "{{ _.+? }}" (any characters but a line feed, as few as possible, up to the nearest " }}"), each
// replaced everywhere in the text, literally. "{{ _.name }}" becomes "{{name}}" and
// "{{ _['name'] }}" becomes "{{name}}"; references without the inner blanks ("{{_.name}}") are not
// matched. Fails with "valid input shall start with '{{ _.' or '{{ _[', the input starts with
// '%s'" (the match's first 6 characters) when a match goes on with neither "." nor "[", and with
// "bracket reference '%s' is too short to hold a name" for a bracket match under 11 characters.
// Linear in the text, except where references nest inside one another (one holds the start of
// another, or rewrites into one): those are replaced one after the other, and a text that would
// take too long so fails with "template references nested in a text of %d bytes are too many to
// rewrite".
Result<std::string> InterpolateString(std::string_view text);

}  // namespace corvantis::common::insomnia
