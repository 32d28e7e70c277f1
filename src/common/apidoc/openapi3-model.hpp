// The typed OpenAPI 3 model: only the parts a converter reads, in document order.
//
// `BuildV3Model` walks the document once. Parameter, request-body, response and security-scheme
// references are followed while building, and so are path-item references inside the document;
// schemas stay lazy `SchemaRef` handles. Absent parts read as empty, and extensions ("x-" keys)
// are never read: they are no paths, responses or model errors, whatever they hold. Every problem found is reported (the model is still given, with the faulty parts left
// out), so a caller can list them all or stop at the first.
//
//   auto document = LoadDocument(bytes);
//   if (!document) return document.error();
//   V3Build build = BuildV3Model(*document);
//   if (!build.Errors.empty()) ...;
//   for (const auto& [path, item] : build.Model.Paths) {
//     for (const auto& [method, operation] : item.Operations) {
//       if (!operation) ...;  // the method key held null
//       for (const auto& parameter : operation->Parameters) {
//         if (auto schema = parameter.Schema.Resolve()) ...;
//       }
//     }
//   }
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/apidoc/document.hpp"
#include "common/apidoc/schema.hpp"
#include "common/apidoc/model-parts.hpp"
#include "common/failure.hpp"

namespace corvantis::common::apidoc {

struct V3Components {
  OrderedMap<SecurityScheme> SecuritySchemes;  // `securitySchemes` by name
};

// A media type of a request body or response.
struct V3MediaType {
  SchemaRef Schema;  // `IsNone()` when the media type has no schema
};

struct V3RequestBody {
  OrderedMap<V3MediaType> Content;  // media types by name, as written
};

struct V3Response {
  OrderedMap<V3MediaType> Content;
};

struct V3Responses {
  // Responses by status-code text as written ("200", "2XX", ...), without `default`.
  OrderedMap<V3Response> Codes;
  std::optional<V3Response> Default;
};

struct V3Parameter {
  std::string Name;
  std::string In;    // "query", "header", "path", "cookie", as written
  SchemaRef Schema;  // `IsNone()` when absent
};

struct V3Operation {
  std::string Summary;
  // The operation's own requirements: none when it states none, empty for `security: []`.
  std::optional<std::vector<SecurityRequirement>> Security;
  std::vector<V3Parameter> Parameters;  // the operation's own, references followed, nulls dropped
  std::optional<V3RequestBody> RequestBody;
  std::optional<V3Responses> Responses;  // none when absent
};

// Operations by lower-case method name (get, put, post, delete, options, head, patch, trace) in
// document order, then those of the path item its "$ref" names for the other methods. A method key
// holding null gives an entry without operation.
struct V3PathItem {
  OrderedMap<std::optional<V3Operation>> Operations;
};

struct V3Model {
  DocumentPtr Document;  // the tree the schema handles point into
  std::string OpenAPI;   // `openapi` as text
  DocumentInfo Info;
  OrderedMap<V3PathItem> Paths;  // by path text
  V3Components Components;
  std::vector<SecurityRequirement> Security;  // the document's requirements; empty when absent
};

using V3Build = ModelBuild<V3Model>;

// Builds the OpenAPI 3 model of `document` (which must not be null). Model errors name the JSON
// pointer: "#/paths: expected a mapping, found a number", "#/paths/~1pets/get/parameters/0:
// reference "#/components/parameters/Limit" does not resolve".
V3Build BuildV3Model(const DocumentPtr& document);

}  // namespace corvantis::common::apidoc
