// The typed Swagger 2 model: only the parts a converter reads, in document order.
//
// `BuildV2Model` walks the document once. Parameter, response and security-scheme references are
// followed while building, and so are path-item references inside the document; schemas stay lazy
// `SchemaRef` handles, made with `SchemaRef::Build`. Absent parts read as empty, and extensions
// ("x-" keys) are never read: they are no paths, responses or model errors, whatever they hold. Every problem found is reported (the model is still given, with the
// faulty parts left out), so a caller can stop at the first or list them all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/apidoc/document.hpp"
#include "common/apidoc/schema.hpp"
#include "common/apidoc/model-parts.hpp"
#include "common/failure.hpp"

namespace corvantis::common::apidoc {

struct V2Parameter {
  std::string Name;
  std::string In;                // "query", "header", "path", "formData", "body", as written
  std::optional<Value> Default;  // the parameter's own `default`; none when absent or null
  std::vector<Value> Enum;       // the parameter's own `enum`; empty when absent
  SchemaRef Schema;              // `schema` (body parameters); `IsNone()` when absent
};

struct V2Response {
  SchemaRef Schema;  // `IsNone()` when the response has no schema
};

struct V2Responses {
  // Responses by status-code text as written ("200", ...), without `default`.
  OrderedMap<V2Response> Codes;
  std::optional<V2Response> Default;
};

struct V2Operation {
  std::string Summary;
  // The operation's own requirements: none when it states none, empty for `security: []`.
  std::optional<std::vector<SecurityRequirement>> Security;
  std::vector<std::string> Consumes;    // the operation's own media-type names
  std::vector<V2Parameter> Parameters;  // the operation's own, references followed, nulls dropped
  std::optional<V2Responses> Responses;  // none when absent
};

// Operations by lower-case method name (get, put, post, delete, options, head, patch) in document
// order, then those of the path item its "$ref" names for the other methods. A method key holding
// null gives an entry without operation.
struct V2PathItem {
  OrderedMap<std::optional<V2Operation>> Operations;
};

struct V2Model {
  DocumentPtr Document;  // the tree the schema handles point into
  std::string Swagger;   // `swagger` as text
  DocumentInfo Info;
  OrderedMap<V2PathItem> Paths;  // by path text
  OrderedMap<SecurityScheme> SecurityDefinitions;
  std::vector<SecurityRequirement> Security;  // the document's requirements; empty when absent
};

using V2Build = ModelBuild<V2Model>;

// Builds the Swagger 2 model of `document` (which must not be null). Model errors name the JSON
// pointer: "#/paths: expected a mapping, found a number", "#/paths/~1pets/get/parameters/0:
// reference "#/parameters/limit" does not resolve".
V2Build BuildV2Model(const DocumentPtr& document);

}  // namespace corvantis::common::apidoc
