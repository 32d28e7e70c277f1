// Schemas of an OpenAPI 3 or Swagger 2 description, made lazily from the shared document tree.
//
// A `SchemaRef` is a cheap handle on a schema node: it keeps the "$ref" text it was written with
// and makes the `Schema` only when asked (`Resolve` for OpenAPI 3, `Build` for Swagger 2). The
// schemas below a schema are handles again, so a schema that refers to itself costs nothing until a
// caller walks it, one level per call. Values (examples, defaults, enums) are copies of the tree's
// ordered JSON values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/apidoc/document.hpp"
#include "common/failure.hpp"
#include "common/result.hpp"

namespace corvantis::common::apidoc {

// Entries by name in document order. Look one up with `FindByName`.
template <class T>
using OrderedMap = std::vector<std::pair<std::string, T>>;

// The value stored under `name`, or null; the first entry wins (builders never store a name twice).
template <class T>
const T* FindByName(const OrderedMap<T>& map, std::string_view name) {
  for (const auto& entry : map) {
    if (entry.first == name) return &entry.second;
  }
  return nullptr;
}

struct Schema;

// A handle on a schema node of a document: inline, or a reference to follow when resolved.
class SchemaRef {
 public:
  // No schema: `IsNone()`, resolves to nothing and builds to an error.
  SchemaRef() = default;
  // The schema written at `node` of `document`; `pointer` names the node in messages.
  SchemaRef(DocumentPtr document, const Value* node, std::string pointer);

  // True for the handle made without a node (an absent schema).
  bool IsNone() const { return node_ == nullptr; }
  // The "$ref" text the schema was written with; empty for an inline schema (and for none).
  const std::string& Ref() const { return ref_; }
  // The JSON pointer text of the node the handle was made from ("#/paths/~1pets/get/...").
  const std::string& Pointer() const { return pointer_; }

  // The schema, or null when there is none or it cannot be made: a dangling, circular or
  // non-local reference, a node that is not a mapping, or a part of the wrong kind (see `Schema`).
  std::shared_ptr<const Schema> Resolve() const;
  // The same as `Resolve`, but says why there is no schema: "no schema", or the reference's
  // failure or "<pointer>: expected a mapping, found a list" and the like.
  Result<std::shared_ptr<const Schema>> Build() const;

 private:
  DocumentPtr document_;
  const Value* node_ = nullptr;
  std::string pointer_;
  std::string ref_;
};

// The boolean or schema form of `items`; `None` when the schema has no `items`.
struct SchemaItems {
  enum class Form { kNone, kBoolean, kSchema };
  Form Kind = Form::kNone;
  bool Boolean = false;  // the value of the boolean form
  SchemaRef Schema;      // the schema form
};

// One schema, with only the parts the readers use. Every other key is skipped.
struct Schema {
  // The node's JSON pointer text (after following references).
  std::string Pointer;
  // The node itself, in the document's tree.
  const Value* Node = nullptr;
  // Type names: `type` written as one text gives one entry, a list gives its texts; empty when absent.
  std::vector<std::string> Type;
  // Members of `allOf`, in order.
  std::vector<SchemaRef> AllOf;
  // `properties`, by property name in document order.
  OrderedMap<SchemaRef> Properties;
  // `items`.
  SchemaItems Items;
  // `example` and `default`; none when absent or null.
  std::optional<Value> Example;
  std::optional<Value> Default;
  // `examples` (a list); none when absent.
  std::optional<std::vector<Value>> Examples;
  // `enum`; empty when absent.
  std::vector<Value> Enum;
};

// True when `schema.Type` names `type_name` exactly.
bool HasType(const Schema& schema, std::string_view type_name);

}  // namespace corvantis::common::apidoc
