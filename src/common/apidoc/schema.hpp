// Schemas of an OpenAPI 3 or Swagger 2 description, made lazily from the shared document tree.
//
// A `SchemaRef` is a cheap handle on a schema node: it knows the "$ref" text it was written with
// and makes the `Schema` only when asked (`Resolve` for OpenAPI 3, `Build` for Swagger 2). The
// schemas below a schema are handles again, so a schema that refers to itself costs nothing until a
// caller walks it, one level per call. Values (examples, defaults, enums) are copies of the tree's
// ordered JSON values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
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

// The JSON pointer text naming a schema node, kept as the text it extends and the one step below
// it. Neither is copied: a schema made below another costs its own key, however long the pointer
// above it (a reference may name a node with a text of any length, and every use of it builds the
// schema again). The text is spelled out only when asked for, as messages and tests do.
class PointerText {
 public:
  // The empty text.
  PointerText() = default;
  explicit PointerText(std::string text);
  // `*text` itself, not a copy: `text` keeps whatever holds it alive (a document, for a "$ref"
  // text of its tree).
  explicit PointerText(std::shared_ptr<const std::string> text) : whole_(std::move(text)) {}

  // The text of `key` below this one ("~" is written "~0", "/" is written "~1"), or of a list index.
  PointerText Child(std::string_view key) const;
  PointerText Child(std::size_t index) const;

  // The whole text.
  std::string Text() const;
  // The same for texts that are copies of one another (of one text, or one step below one
  // text); two copies of one identity always spell the same text, while texts made apart may
  // spell the same text under different identities. Null for the empty text.
  const void* Identity() const { return step_ ? static_cast<const void*>(step_.get()) : whole_.get(); }

  friend bool operator==(const PointerText& text, std::string_view other) { return text.Text() == other; }
  friend std::ostream& operator<<(std::ostream& out, const PointerText& text) { return out << text.Text(); }

 private:
  struct Step;
  // One of the two is set, or neither (the empty text).
  std::shared_ptr<const std::string> whole_;
  std::shared_ptr<const Step> step_;
};

// A handle on a schema node of a document: inline, or a reference to follow when resolved.
class SchemaRef {
 public:
  // No schema: `IsNone()`, resolves to nothing and builds to an error.
  SchemaRef() = default;
  // The schema written at `node` of `document`; `pointer` names the node in messages.
  SchemaRef(DocumentPtr document, const Value* node, std::string pointer);
  SchemaRef(DocumentPtr document, const Value* node, PointerText pointer);
  // The schema at `node`, named by the step `key` (or the list index `index`) below `parent`; the
  // step is spelled out only when the pointer is needed. `key` is kept as a view: it must live as
  // long as the document (a key of its tree, or a literal).
  static SchemaRef Below(DocumentPtr document, const Value* node, PointerText parent, std::string_view key);
  static SchemaRef Below(DocumentPtr document, const Value* node, PointerText parent, std::size_t index);

  // True for the handle made without a node (an absent schema).
  bool IsNone() const { return node_ == nullptr; }
  // The "$ref" text the schema was written with; empty for an inline schema (and for none).
  const std::string& Ref() const;
  // The JSON pointer text of the node the handle was made from ("#/paths/~1pets/get/...").
  std::string Pointer() const { return Self().Text(); }

  // The schema, or null when there is none or it cannot be made: a dangling, circular or
  // non-local reference, a node that is not a mapping, or a part of the wrong kind (see `Schema`).
  std::shared_ptr<const Schema> Resolve() const;
  // The same as `Resolve`, but says why there is no schema: "no schema", or the reference's
  // failure or "<pointer>: expected a mapping, found a list" and the like.
  Result<std::shared_ptr<const Schema>> Build() const;

 private:
  enum class Step : std::uint8_t { kNone, kKey, kIndex };
  PointerText Self() const;

  DocumentPtr document_;
  const Value* node_ = nullptr;
  // The node's pointer: `pointer_` itself, or the step `key_` or `index_` below it.
  PointerText pointer_;
  Step step_ = Step::kNone;
  std::string_view key_;
  std::size_t index_ = 0;
  const std::string* ref_ = nullptr;  // in the document's tree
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
  // The node's JSON pointer text (after following references): the "$ref" text that named it, or
  // the handle's own pointer.
  PointerText Pointer;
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
  // `examples` when it is a list; none when absent or of another kind.
  std::optional<std::vector<Value>> Examples;
  // `enum`; empty when absent.
  std::vector<Value> Enum;
};

// True when `schema.Type` names `type_name` exactly.
bool HasType(const Schema& schema, std::string_view type_name);

}  // namespace corvantis::common::apidoc
