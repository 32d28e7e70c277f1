// `BuildV3Model`: the typed OpenAPI 3 model, read from the document tree in one walk.

#include "common/apidoc/openapi3-model.hpp"

#include "common/apidoc/model-reader.hpp"

namespace corvantis::common::apidoc {
namespace {

// `content`: media types by name, each with its schema.
OrderedMap<V3MediaType> ReadContent(ModelReader& reader, const Value* node, const std::string& pointer) {
  OrderedMap<V3MediaType> out;
  const Value* content = reader.Mapping(node, pointer);
  // Without a `content` mapping the result is an empty map, so callers need no separate case for
  // an absent one.
  if (!content) return out;
  for (const auto& [name, written] : content->items()) {
    // The name becomes one escaped pointer step: `application/json` below `#/a/content` gives
    // `#/a/content/application~1json`.
    const std::string at = ChildPointer(pointer, name);
    V3MediaType media_type;
    // A media type whose value yields no mapping still gets its entry below, with a `Schema` for
    // which `IsNone()` is true, so its name is not lost.
    if (const Value* media = reader.Mapping(&written, at)) {
      media_type.Schema = reader.Schema(reader.Member(*media, "schema"), ChildPointer(at, "schema"));
    }
    out.emplace_back(name, std::move(media_type));
  }
  return out;
}

V3Operation ReadOperation(ModelReader& reader, const Value& operation, const std::string& pointer) {
  V3Operation out;
  reader.ReadSummaryAndSecurity(operation, pointer, out);
  out.Parameters = reader.Objects<V3Parameter>(
      reader.Member(operation, "parameters"), ChildPointer(pointer, "parameters"),
      [&reader](const Value& parameter, const std::string& at) {
        // The initializers are positional and must follow the field order of `V3Parameter`; `Name`
        // and `In` are both strings, so swapping them would still compile. Braces also evaluate
        // left to right, which fixes the order of the reads.
        return V3Parameter{reader.Text(reader.Member(parameter, "name"), ChildPointer(at, "name")),
                           reader.Text(reader.Member(parameter, "in"), ChildPointer(at, "in")),
                           reader.Schema(reader.Member(parameter, "schema"), ChildPointer(at, "schema"))};
      });
  // An absent body and one written as null are treated alike: both leave `RequestBody` unset.
  if (const Value* body = reader.Member(operation, "requestBody"); body && !body->is_null()) {
    std::string at;
    // `Object` fills in `at`, and the content below is named from `at` rather than from `pointer`,
    // because the body may be written as a reference.
    if (const Value* request_body = reader.Object(*body, ChildPointer(pointer, "requestBody"), at)) {
      // A body without `content` still sets `RequestBody`, with an empty `Content`, which callers
      // can tell from no body at all.
      out.RequestBody =
          V3RequestBody{ReadContent(reader, reader.Member(*request_body, "content"), ChildPointer(at, "content"))};
    }
  }
  out.Responses = reader.ResponsesOf<V3Responses>(
      reader.Member(operation, "responses"), ChildPointer(pointer, "responses"),
      [&reader](const Value& response, const std::string& at) {
        return V3Response{ReadContent(reader, reader.Member(response, "content"), ChildPointer(at, "content"))};
      });
  return out;
}

}  // namespace

V3Build BuildV3Model(const DocumentPtr& document) {
  // `ReadOperation` is handed over as the reader of an operation, while the lambda fills in the
  // root members specific to this format.
  return BuildModel<V3Model, V3PathItem>(
      document, {"get", "put", "post", "delete", "options", "head", "patch", "trace"}, ReadOperation,
      [](ModelReader& reader, const Value& root, V3Model& model) {
        model.OpenAPI = reader.Text(reader.Member(root, "openapi"), "#/openapi");
        // The schemes sit one level down, so without a `components` mapping they are not looked up
        // and `SecuritySchemes` stays empty.
        if (const Value* components = reader.Mapping(reader.Member(root, "components"), "#/components")) {
          model.Components.SecuritySchemes =
              reader.Schemes(reader.Member(*components, "securitySchemes"), "#/components/securitySchemes");
        }
      });
}

}  // namespace corvantis::common::apidoc
