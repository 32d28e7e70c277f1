// Lazy schemas of the document tree: JSON pointer texts, `SchemaRef` handles and the schema builder.

#include "common/apidoc/schema.hpp"

#include <vector>

namespace corvantis::common::apidoc {

// One step of a pointer: the text it extends and its own part ("/key", escaped).
struct PointerText::Step {
  PointerText parent;
  std::string own;
};

PointerText::PointerText(std::string text) : whole_(std::make_shared<const std::string>(std::move(text))) {}

PointerText PointerText::Child(std::string_view key) const {
  static const std::string kNothing;
  PointerText child;
  child.step_ = std::make_shared<const Step>(Step{*this, ChildPointer(kNothing, key)});
  return child;
}

PointerText PointerText::Child(std::size_t index) const { return Child(std::to_string(index)); }

std::string PointerText::Text() const {
  std::vector<const std::string*> parts;
  std::size_t size = 0;
  const PointerText* at = this;
  for (; at->step_; at = &at->step_->parent) {
    parts.push_back(&at->step_->own);
    size += at->step_->own.size();
  }
  std::string out;
  if (at->whole_) {
    out.reserve(size + at->whole_->size());
    out += *at->whole_;
  } else {
    out.reserve(size);
  }
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) out += **part;
  return out;
}

namespace {

// "<pointer>/<key>: expected ..., found ...", the pointer spelled out only now.
Failure WrongKind(const PointerText& pointer, std::string_view key, std::string_view expected, const Value& found) {
  return Failure::New(Sprintf("%s: expected %s, found %s", pointer.Child(key).Text(), expected, KindName(found)));
}

// `type` as one text or a list of texts; `at` names the schema.
Failure ReadType(const Value& node, const PointerText& at, std::vector<std::string>& out) {
  if (node.is_string()) {
    out.push_back(node.get<std::string>());
    return {};
  }
  if (!node.is_array()) return WrongKind(at, "type", "a text or a list of texts", node);
  for (const auto& item : node) {
    if (!item.is_string()) return WrongKind(at, "type", "a text or a list of texts", node);
    out.push_back(item.get<std::string>());
  }
  return {};
}

// The schema written at `node`, named `at` in messages.
Result<std::shared_ptr<const Schema>> BuildAt(const DocumentPtr& document, const Value& node, const PointerText& at);

}  // namespace

SchemaRef::SchemaRef(DocumentPtr document, const Value* node, std::string pointer)
    : SchemaRef(std::move(document), node, PointerText(std::move(pointer))) {}

SchemaRef::SchemaRef(DocumentPtr document, const Value* node, PointerText pointer)
    : document_(std::move(document)), node_(node), pointer_(std::move(pointer)) {
  if (node_ && node_->is_object()) {
    if (const Value* ref = document_->Member(*node_, "$ref"); ref && ref->is_string()) {
      ref_ = &ref->get_ref<const std::string&>();
    }
  }
}

SchemaRef SchemaRef::Below(DocumentPtr document, const Value* node, PointerText parent, std::string_view key) {
  SchemaRef ref(std::move(document), node, std::move(parent));
  ref.step_ = Step::kKey;
  ref.key_ = key;
  return ref;
}

SchemaRef SchemaRef::Below(DocumentPtr document, const Value* node, PointerText parent, std::size_t index) {
  SchemaRef ref(std::move(document), node, std::move(parent));
  ref.step_ = Step::kIndex;
  ref.index_ = index;
  return ref;
}

PointerText SchemaRef::Self() const {
  switch (step_) {
    case Step::kKey: return pointer_.Child(key_);
    case Step::kIndex: return pointer_.Child(index_);
    case Step::kNone: break;
  }
  return pointer_;
}

const std::string& SchemaRef::Ref() const {
  static const std::string kNone;
  return ref_ != nullptr ? *ref_ : kNone;
}

std::shared_ptr<const Schema> SchemaRef::Resolve() const {
  auto built = Build();
  return built ? *built : nullptr;
}

Result<std::shared_ptr<const Schema>> SchemaRef::Build() const {
  if (!node_) return Failure::New("no schema");
  auto target = document_->Resolve(*node_);
  if (!target) return Errorf("%s: %v", Self().Text(), target.error());
  if (target->Ref == nullptr) return BuildAt(document_, *target->Node, Self());
  // The reference's text is the document's own, shared for as long as the schema lives.
  return BuildAt(document_, *target->Node, PointerText(std::shared_ptr<const std::string>(document_, target->Ref)));
}

namespace {

// The parts of a schema that are read, found in one pass over its mapping (its keys are distinct).
struct SchemaParts {
  const Value* type = nullptr;
  const Value* all_of = nullptr;
  const Value* properties = nullptr;
  const Value* items = nullptr;
  const Value* example = nullptr;
  const Value* default_value = nullptr;
  const Value* examples = nullptr;
  const Value* values = nullptr;
};

SchemaParts FindParts(const Value& node) {
  SchemaParts parts;
  for (const auto& [key, member] : node.get_ref<const Value::object_t&>()) {
    const std::string_view name(key);
    if (name == "type") {
      parts.type = &member;
    } else if (name == "allOf") {
      parts.all_of = &member;
    } else if (name == "properties") {
      parts.properties = &member;
    } else if (name == "items") {
      parts.items = &member;
    } else if (name == "example") {
      parts.example = &member;
    } else if (name == "default") {
      parts.default_value = &member;
    } else if (name == "examples") {
      parts.examples = &member;
    } else if (name == "enum") {
      parts.values = &member;
    }
  }
  return parts;
}

// The schemas below `schema`: its "allOf", "properties" and "items".
Failure ReadSubschemas(const DocumentPtr& document, const SchemaParts& parts, const PointerText& at, Schema& schema) {
  if (const Value* all_of = parts.all_of) {
    if (!all_of->is_array()) return WrongKind(at, "allOf", "a list", *all_of);
    const PointerText here = at.Child("allOf");
    schema.AllOf.reserve(all_of->size());
    for (std::size_t idx = 0; idx < all_of->size(); ++idx) {
      schema.AllOf.push_back(SchemaRef::Below(document, &(*all_of)[idx], here, idx));
    }
  }
  if (const Value* properties = parts.properties) {
    if (!properties->is_object()) return WrongKind(at, "properties", "a mapping", *properties);
    const PointerText here = at.Child("properties");
    schema.Properties.reserve(properties->size());
    for (const auto& [name, property] : properties->items()) {
      schema.Properties.emplace_back(name, SchemaRef::Below(document, &property, here, name));
    }
  }
  if (const Value* items = parts.items) {
    if (items->is_boolean()) {
      schema.Items.Kind = SchemaItems::Form::kBoolean;
      schema.Items.Boolean = items->get<bool>();
    } else if (items->is_object()) {
      schema.Items.Kind = SchemaItems::Form::kSchema;
      schema.Items.Schema = SchemaRef::Below(document, items, at, "items");
    } else {
      return WrongKind(at, "items", "a mapping or a boolean", *items);
    }
  }
  return {};
}

// The values `schema` gives: "example", "default", "examples" and "enum". Neither format defines
// "examples" for a schema; a list there is taken, any other value (a mapping of named examples, as
// OpenAPI 3 writes them beside a schema) is skipped like every other key it does not define.
Failure ReadValues(const SchemaParts& parts, const PointerText& at, Schema& schema) {
  if (parts.example != nullptr && !parts.example->is_null()) schema.Example = *parts.example;
  if (parts.default_value != nullptr && !parts.default_value->is_null()) schema.Default = *parts.default_value;
  if (const Value* examples = parts.examples; examples != nullptr && examples->is_array()) {
    schema.Examples.emplace(examples->begin(), examples->end());
  }
  if (const Value* values = parts.values) {
    if (!values->is_array()) return WrongKind(at, "enum", "a list", *values);
    schema.Enum.assign(values->begin(), values->end());
  }
  return {};
}

Result<std::shared_ptr<const Schema>> BuildAt(const DocumentPtr& document, const Value& node, const PointerText& at) {
  if (!node.is_object()) return Failure::New(Sprintf("%s: expected a mapping, found %s", at.Text(), KindName(node)));

  auto schema = std::make_shared<Schema>();
  schema->Pointer = at;
  schema->Node = &node;
  // The parts are read in this order, which decides the failure when several are of the wrong
  // kind.
  const SchemaParts parts = FindParts(node);
  if (parts.type != nullptr) {
    if (auto failure = ReadType(*parts.type, at, schema->Type)) return failure;
  }
  if (auto failure = ReadSubschemas(document, parts, at, *schema)) return failure;
  if (auto failure = ReadValues(parts, at, *schema)) return failure;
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
