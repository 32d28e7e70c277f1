#include "common/apidoc/schema.hpp"

namespace corvantis::common::apidoc {
namespace {

Failure WrongKind(const std::string& pointer, std::string_view expected, const Value& found) {
  return Failure::New(Sprintf("%s: expected %s, found %s", pointer, expected, KindName(found)));
}

// `type` as one text or a list of texts.
Failure ReadType(const Value& node, const std::string& pointer, std::vector<std::string>& out) {
  if (node.is_string()) {
    out.push_back(node.get<std::string>());
    return {};
  }
  if (!node.is_array()) return WrongKind(pointer, "a text or a list of texts", node);
  for (const auto& item : node) {
    if (!item.is_string()) return WrongKind(pointer, "a text or a list of texts", node);
    out.push_back(item.get<std::string>());
  }
  return {};
}

// The schema written at `node`, named `at` in messages.
Result<std::shared_ptr<const Schema>> BuildAt(const DocumentPtr& document, const Value& node, const std::string& at);

}  // namespace

SchemaRef::SchemaRef(DocumentPtr document, const Value* node, std::string pointer)
    : document_(std::move(document)), node_(node), pointer_(std::move(pointer)) {
  if (node_ && node_->is_object()) {
    if (const Value* ref = document_->Member(*node_, "$ref"); ref && ref->is_string()) {
      ref_ = ref->get<std::string>();
    }
  }
}

std::shared_ptr<const Schema> SchemaRef::Resolve() const {
  auto built = Build();
  return built ? *built : nullptr;
}

Result<std::shared_ptr<const Schema>> SchemaRef::Build() const {
  if (!node_) return Failure::New("no schema");
  auto target = document_->Resolve(*node_);
  if (!target) return Errorf("%s: %v", pointer_, target.error());
  return BuildAt(document_, *target->Node, target->Ref != nullptr ? *target->Ref : pointer_);
}

namespace {

Result<std::shared_ptr<const Schema>> BuildAt(const DocumentPtr& document, const Value& node, const std::string& at) {
  if (!node.is_object()) return WrongKind(at, "a mapping", node);

  auto schema = std::make_shared<Schema>();
  schema->Pointer = at;
  schema->Node = &node;
  const Document& doc = *document;
  if (const Value* type = doc.Member(node, "type")) {
    if (auto failure = ReadType(*type, ChildPointer(at, "type"), schema->Type)) return failure;
  }
  if (const Value* all_of = doc.Member(node, "allOf")) {
    const std::string here = ChildPointer(at, "allOf");
    if (!all_of->is_array()) return WrongKind(here, "a list", *all_of);
    for (std::size_t idx = 0; idx < all_of->size(); ++idx) {
      schema->AllOf.emplace_back(document, &(*all_of)[idx], ChildPointer(here, std::to_string(idx)));
    }
  }
  if (const Value* properties = doc.Member(node, "properties")) {
    const std::string here = ChildPointer(at, "properties");
    if (!properties->is_object()) return WrongKind(here, "a mapping", *properties);
    for (const auto& [name, property] : properties->items()) {
      schema->Properties.emplace_back(name, SchemaRef(document, &property, ChildPointer(here, name)));
    }
  }
  if (const Value* items = doc.Member(node, "items")) {
    if (items->is_boolean()) {
      schema->Items.Kind = SchemaItems::Form::kBoolean;
      schema->Items.Boolean = items->get<bool>();
    } else if (items->is_object()) {
      schema->Items.Kind = SchemaItems::Form::kSchema;
      schema->Items.Schema = SchemaRef(document, items, ChildPointer(at, "items"));
    } else {
      return WrongKind(ChildPointer(at, "items"), "a mapping or a boolean", *items);
    }
  }
  if (const Value* example = doc.Member(node, "example"); example && !example->is_null()) schema->Example = *example;
  if (const Value* value = doc.Member(node, "default"); value && !value->is_null()) schema->Default = *value;
  if (const Value* examples = doc.Member(node, "examples")) {
    if (!examples->is_array()) return WrongKind(ChildPointer(at, "examples"), "a list", *examples);
    schema->Examples.emplace(examples->begin(), examples->end());
  }
  if (const Value* values = doc.Member(node, "enum")) {
    if (!values->is_array()) return WrongKind(ChildPointer(at, "enum"), "a list", *values);
    schema->Enum.assign(values->begin(), values->end());
  }
  return std::shared_ptr<const Schema>(std::move(schema));
}

}  // namespace

bool HasType(const Schema& schema, std::string_view type_name) {
  for (const auto& name : schema.Type) {
    if (name == type_name) return true;
  }
  return false;
}

}  // namespace corvantis::common::apidoc
