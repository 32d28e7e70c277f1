// `BuildV2Model`: the typed Swagger 2 model, read from the document tree in one walk.

#include "common/apidoc/swagger2-model.hpp"

#include "common/apidoc/model-reader.hpp"

namespace corvantis::common::apidoc {
namespace {

// Reads one parameter, with `at` as the pointer prefix for its members. Value constraints can
// stand on the parameter itself here, so `default` and `enum` are read beside `schema`.
V2Parameter ReadParameter(ModelReader& reader, const Value& parameter, const std::string& at) {
  V2Parameter out;
  out.Name = reader.Text(reader.Member(parameter, "name"), ChildPointer(at, "name"));
  out.In = reader.Text(reader.Member(parameter, "in"), ChildPointer(at, "in"));
  // Only an absent or null `default` is dropped; values such as `false`, `0` or an empty text are
  // kept. The assignment copies the value out of the tree.
  if (const Value* value = reader.Member(parameter, "default"); value && !value->is_null()) out.Default = *value;
  // An absent `enum` and an empty list both end as an empty `Enum`, so the model does not tell
  // them apart.
  if (const Value* values = reader.List(reader.Member(parameter, "enum"), ChildPointer(at, "enum"))) {
    out.Enum.assign(values->begin(), values->end());
  }
  out.Schema = reader.Schema(reader.Member(parameter, "schema"), ChildPointer(at, "schema"));
  return out;
}

V2Operation ReadOperation(ModelReader& reader, const Value& operation, const std::string& pointer) {
  V2Operation out;
  reader.ReadSummaryAndSecurity(operation, pointer, out);
  out.Consumes = reader.Texts(reader.Member(operation, "consumes"), ChildPointer(pointer, "consumes"));
  // The callback forwards the `at` it receives instead of building one from `pointer`, since a
  // parameter may be a reference.
  out.Parameters = reader.Objects<V2Parameter>(
      reader.Member(operation, "parameters"), ChildPointer(pointer, "parameters"),
      [&reader](const Value& parameter, const std::string& at) { return ReadParameter(reader, parameter, at); });
  out.Responses = reader.ResponsesOf<V2Responses>(
      reader.Member(operation, "responses"), ChildPointer(pointer, "responses"),
      [&reader](const Value& response, const std::string& at) {
        // A response without `schema` still gives a `V2Response`, whose handle answers `IsNone()`.
        return V2Response{reader.Schema(reader.Member(response, "schema"), ChildPointer(at, "schema"))};
      });
  return out;
}

}  // namespace

V2Build BuildV2Model(const DocumentPtr& document) {
  // The method list has no `trace`, unlike the OpenAPI 3 builder's.
  return BuildModel<V2Model, V2PathItem>(
      document, {"get", "put", "post", "delete", "options", "head", "patch"}, ReadOperation,
      [](ModelReader& reader, const Value& root, V2Model& model) {
        model.Swagger = reader.Text(reader.Member(root, "swagger"), "#/swagger");
        // The schemes are a direct member of the root in this format, so no enclosing mapping has
        // to be opened first.
        model.SecurityDefinitions = reader.Schemes(reader.Member(root, "securityDefinitions"), "#/securityDefinitions");
      });
}

}  // namespace corvantis::common::apidoc
