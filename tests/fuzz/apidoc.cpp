// The API-description document and its models: the fast YAML readers against the reference
// reader, then `LoadDocument`, then the OpenAPI 3 or Swagger 2 model, every schema handle built
// and the schemas below it one level at a time, and every "$ref" of the tree followed, all within
// a budget so that a reference that loops shows as one that never ends its own walk rather than
// as a slow input.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/apidoc/document.hpp"
#include "common/apidoc/openapi3-model.hpp"
#include "common/apidoc/schema.hpp"
#include "common/apidoc/swagger2-model.hpp"
#include "fuzz/targets.hpp"

namespace corvantis::fuzz {
namespace {

using common::apidoc::Document;
using common::apidoc::SchemaRef;
using common::apidoc::Value;

// Schema handles built and tree nodes looked at per input.
constexpr std::size_t kMaxSchemas = 4096;
constexpr std::size_t kMaxNodes = 65536;

void AddV3Handles(const common::apidoc::V3Model& model, std::deque<SchemaRef>& out) {
  const auto add_content = [&out](const auto& content) {
    for (const auto& [media_type, entry] : content) out.push_back(entry.Schema);
  };
  for (const auto& [path, item] : model.Paths) {
    for (const auto& [method, operation] : item.Operations) {
      if (!operation) continue;
      for (const auto& parameter : operation->Parameters) out.push_back(parameter.Schema);
      if (operation->RequestBody) add_content(operation->RequestBody->Content);
      if (!operation->Responses) continue;
      for (const auto& [code, response] : operation->Responses->Codes) add_content(response.Content);
      if (operation->Responses->Default) add_content(operation->Responses->Default->Content);
    }
  }
}

void AddV2Handles(const common::apidoc::V2Model& model, std::deque<SchemaRef>& out) {
  for (const auto& [path, item] : model.Paths) {
    for (const auto& [method, operation] : item.Operations) {
      if (!operation) continue;
      for (const auto& parameter : operation->Parameters) out.push_back(parameter.Schema);
      if (!operation->Responses) continue;
      for (const auto& [code, response] : operation->Responses->Codes) out.push_back(response.Schema);
      if (operation->Responses->Default) out.push_back(operation->Responses->Default->Schema);
    }
  }
}

// Builds the handles breadth first, adding the handles below each schema built.
Verdict WalkSchemas(std::deque<SchemaRef> queue) {
  for (std::size_t built = 0; !queue.empty() && built < kMaxSchemas; ++built) {
    const SchemaRef handle = std::move(queue.front());
    queue.pop_front();
    const auto schema = handle.Build();
    if (!schema) {
      if (schema.error().Text().empty()) return "a schema handle failed with an empty text";
      continue;
    }
    if (*schema == nullptr) return "a schema handle built to null";
    if (handle.Resolve() == nullptr) return "a schema that builds does not resolve";
    for (const SchemaRef& member : (*schema)->AllOf) queue.push_back(member);
    for (const auto& [name, property] : (*schema)->Properties) queue.push_back(property);
    if ((*schema)->Items.Kind == common::apidoc::SchemaItems::Form::kSchema) queue.push_back((*schema)->Items.Schema);
  }
  return {};
}

// Follows every "$ref" of the tree: each one resolves to a node that is no reference, or fails
// with a text.
Verdict FollowReferences(const Document& document) {
  std::vector<const Value*> stack{&document.Root()};
  for (std::size_t seen = 0; !stack.empty() && seen < kMaxNodes; ++seen) {
    const Value* node = stack.back();
    stack.pop_back();
    if (node->is_object()) {
      if (document.Member(*node, "$ref") != nullptr) {
        const auto followed = document.Follow(*node, "#/fuzz");
        if (!followed) {
          if (followed.error().Text().empty()) return "a reference failed with an empty text";
        } else if (followed->Node == nullptr) {
          return "a reference resolved to null";
        } else if (followed->Node->is_object() && document.Member(*followed->Node, "$ref") != nullptr) {
          return "a reference resolved to another reference";
        }
      }
      for (const auto& [key, child] : node->items()) stack.push_back(&child);
    } else if (node->is_array()) {
      for (const Value& child : *node) stack.push_back(&child);
    }
  }
  return {};
}

// Wherever the line scanner gives a tree, the reference reader gives the same one. The early
// refusal of deep flow nesting, which the reference reader shares with the document loader, comes
// before the line scanner there, so a text it refuses proves nothing.
Verdict CompareYamlReaders(std::string_view bytes) {
  const std::optional<Value> lines = common::apidoc::ReadYamlBlockStyle(bytes);
  if (!lines) return {};
  const auto reference = common::apidoc::ReadYamlReference(bytes);
  if (!reference) {
    if (reference.error().Text().find("nesting deeper than") != std::string::npos) return {};
    return "the block-style YAML reader gave a tree where the reference reader fails: " + reference.error().Text();
  }
  if (Value::to_cbor(*lines) != Value::to_cbor(*reference)) {
    return "the block-style YAML reader's tree differs from the reference reader's";
  }
  return {};
}

}  // namespace

Verdict FuzzAPIDoc(std::string_view bytes) {
  if (Verdict verdict = CompareYamlReaders(bytes); !verdict.empty()) return verdict;
  const auto document = common::apidoc::LoadDocument(bytes);
  if (!document) {
    if (document.error().Text().empty()) return "LoadDocument failed with an empty text";
    return {};
  }
  if (*document == nullptr) return "LoadDocument gave a null document";
  std::deque<SchemaRef> handles;
  if ((*document)->Member((*document)->Root(), "openapi") != nullptr) {
    const auto build = common::apidoc::BuildV3Model(*document);
    for (const auto& error : build.Errors) {
      if (error.Text().empty()) return "the OpenAPI 3 model reported an empty error";
    }
    AddV3Handles(build.Model, handles);
  } else {
    const auto build = common::apidoc::BuildV2Model(*document);
    for (const auto& error : build.Errors) {
      if (error.Text().empty()) return "the Swagger 2 model reported an empty error";
    }
    AddV2Handles(build.Model, handles);
  }
  if (Verdict verdict = WalkSchemas(std::move(handles)); !verdict.empty()) return verdict;
  return FollowReferences(**document);
}

}  // namespace corvantis::fuzz
