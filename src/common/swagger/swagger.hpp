// The Swagger 2 reader: turns a Swagger 2.0 description (JSON or YAML) into one scenario input per
// operation, on the plan of the OpenAPI 3 reader (common/openapispec), whose shared steps it uses.
//
// Where it differs: the body kind comes from the operation's own `consumes` (the document's list is
// not used); the JSON body is the example of the one `in: body` parameter, form fields come from
// the `in: formData` parameters; parameter values come from the parameter itself; examples are
// written with <, > and & escaped, have no type-name fallback and take `enum` before `default`;
// references are expanded every time they are met (no cache), so a schema that refers to itself
// runs into the call limit; steps keep no history (DO_NOT_STORE).
//
//   auto document = swagger::NewDocument(bytes);
//   if (!document) return document.error();
//   auto inputs = swagger::ParseSwagger(*document);
//   if (!inputs) return inputs.error();
#pragma once

#include <memory>
#include <string_view>

#include "common/apidoc/document.hpp"
#include "common/json-path.hpp"
#include "common/openapispec/openapispec.hpp"
#include "common/result.hpp"

namespace corvantis::common::swagger {

// True when `document` has the top-level key "swagger" holding the JSON string "2.0" exactly (the
// number 2.0, "2.0.1" and a missing key give false).
bool IsSwaggerFile(const JsonValue& document);

// Reads `bytes` (JSON or YAML) into a document; the document reader's error unchanged on failure
// (the text must hold "openapi" or "swagger" at the top level).
Result<apidoc::DocumentPtr> NewDocument(std::string_view bytes);

// One scenario input per operation of every path, in document order; fails with the first model
// error, unchanged. An operation that cannot be read gives an input that carries only its error:
//   "provided op is nil or has missing method"
//   "failed to parse body: provided parameters list contains more than one `body` param."
//   "failed to parse body: max recursion depth reached"   a self-referring body schema
//   "failed to parse validations: failed to parse response schema: <cause>"
// Every other input has `Title`, `RefID`, one step and one folder path, as the OpenAPI 3 reader's.
Result<openapispec::ScenarioInputs> ParseSwagger(const apidoc::DocumentPtr& document);
// The same, with the model and the examples (each holding `document`) left in `leftover` instead
// of freed, so that the caller can let go of them where it costs least. The inputs share nothing
// with them.
Result<openapispec::ScenarioInputs> ParseSwagger(const apidoc::DocumentPtr& document,
                                                 std::shared_ptr<const void>& leftover);

}  // namespace corvantis::common::swagger
