// The reading steps the OpenAPI 3 and Swagger 2 model builders share, recording errors by pointer.

#include "common/apidoc/model-reader.hpp"

#include <utility>

namespace corvantis::common::apidoc {

const Value* ModelReader::Expect(const Value* node, const std::string& pointer, bool mapping) {
  if (!node || node->is_null()) return nullptr;
  if (mapping ? node->is_object() : node->is_array()) return node;
  Record(pointer, Sprintf("expected %s, found %s", mapping ? "a mapping" : "a list", KindName(*node)));
  return nullptr;
}

const Value* ModelReader::Mapping(const Value* node, const std::string& pointer) { return Expect(node, pointer, true); }

const Value* ModelReader::List(const Value* node, const std::string& pointer) { return Expect(node, pointer, false); }

std::string ModelReader::Text(const Value* node, const std::string& pointer) {
  if (!node || node->is_null()) return {};
  if (node->is_string()) return node->get<std::string>();
  if (node->is_object() || node->is_array()) {
    Record(pointer, Sprintf("expected a text, found %s", KindName(*node)));
    return {};
  }
  return node->dump();
}

std::vector<std::string> ModelReader::Texts(const Value* node, const std::string& pointer) {
  std::vector<std::string> out;
  if (const Value* list = List(node, pointer)) {
    for (std::size_t idx = 0; idx < list->size(); ++idx) {
      out.push_back(Text(&(*list)[idx], ChildPointer(pointer, std::to_string(idx))));
    }
  }
  return out;
}

std::optional<Located> ModelReader::Follow(const Value& node, const std::string& pointer) {
  auto located = document_->Follow(node, pointer);
  if (!located) {
    Record(pointer, located.error().Text());
    return std::nullopt;
  }
  return std::move(located).value();
}

SchemaRef ModelReader::Schema(const Value* node, const std::string& pointer) const {
  if (!node || node->is_null()) return {};
  return SchemaRef(document_, node, pointer);
}

std::optional<std::vector<SecurityRequirement>> ModelReader::Security(const Value* node, const std::string& pointer) {
  if (!node || node->is_null()) return std::nullopt;
  const Value* list = List(node, pointer);
  if (!list) return std::nullopt;
  std::vector<SecurityRequirement> out;
  for (std::size_t idx = 0; idx < list->size(); ++idx) {
    const std::string at = ChildPointer(pointer, std::to_string(idx));
    SecurityRequirement requirement;
    if (const Value* names = Mapping(&(*list)[idx], at)) {
      for (const auto& [name, scopes] : names->items()) {
        requirement.emplace_back(name, Texts(&scopes, ChildPointer(at, name)));
      }
    }
    out.push_back(std::move(requirement));
  }
  return out;
}

OrderedMap<SecurityScheme> ModelReader::Schemes(const Value* node, const std::string& pointer) {
  OrderedMap<SecurityScheme> out;
  const Value* schemes = Mapping(node, pointer);
  if (!schemes) return out;
  for (const auto& [name, written] : schemes->items()) {
    const std::string at = ChildPointer(pointer, name);
    std::string scheme_at;
    const Value* scheme = Object(written, at, scheme_at);
    if (!scheme) continue;
    out.emplace_back(name, SecurityScheme{Text(Member(*scheme, "type"), ChildPointer(scheme_at, "type")),
                                          Text(Member(*scheme, "in"), ChildPointer(scheme_at, "in")),
                                          Text(Member(*scheme, "name"), ChildPointer(scheme_at, "name"))});
  }
  return out;
}

const Value* ModelReader::Object(const Value& node, const std::string& pointer, std::string& at) {
  auto located = Follow(node, pointer);
  if (!located) return nullptr;
  at = located->Pointer;
  return Mapping(located->Node, at);
}

DocumentInfo ModelReader::InfoOf(const Value& root) {
  DocumentInfo out;
  if (const Value* info = Mapping(Member(root, "info"), "#/info")) out.Title = Text(Member(*info, "title"), "#/info/title");
  return out;
}

std::vector<SecurityRequirement> ModelReader::DocumentSecurity(const Value& root) {
  auto security = Security(Member(root, "security"), "#/security");
  return security ? std::move(*security) : std::vector<SecurityRequirement>{};
}

void ModelReader::Record(const std::string& pointer, const std::string& text) {
  errors_.push_back(Failure::New(pointer + ": " + text));
}

}  // namespace corvantis::common::apidoc
