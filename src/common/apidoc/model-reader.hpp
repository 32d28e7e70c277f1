// The reading steps the OpenAPI 3 and Swagger 2 model builders share: kind checks that record a
// model error naming the JSON pointer, scalar texts, references followed while building, and the
// security parts both versions write alike. Used only by the two builders.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/apidoc/document.hpp"
#include "common/apidoc/schema.hpp"
#include "common/apidoc/model-parts.hpp"
#include "common/failure.hpp"

namespace corvantis::common::apidoc {

// Whether `key` names an extension ("x-..."), which both formats allow in most objects and which
// is never read.
inline bool IsExtension(std::string_view key) { return key.size() >= 2 && key[0] == 'x' && key[1] == '-'; }

// Walks one document for a builder and collects every model error it meets, in the order the
// builder reads the parts.
// A part of the wrong kind is recorded and then read as absent, so building goes on.
class ModelReader {
 public:
  explicit ModelReader(DocumentPtr document) : document_(std::move(document)) {}

  const DocumentPtr& document() const { return document_; }
  // The errors recorded so far; `TakeErrors` hands them over.
  std::vector<Failure> TakeErrors() { return std::move(errors_); }

  // The member `key` of `object`, or null when absent.
  const Value* Member(const Value& object, std::string_view key) const { return document_->Member(object, key); }

  // `node` when it is a mapping (or a list); null when it is absent or null. Another kind is a
  // model error "<pointer>: expected a mapping, found a number" and reads as absent.
  const Value* Mapping(const Value* node, const std::string& pointer);
  const Value* List(const Value* node, const std::string& pointer);

  // The text of a scalar: a text as it is, a number as JSON writes it, true or false; empty when
  // absent or null. A mapping or a list is a model error and gives the empty text.
  std::string Text(const Value* node, const std::string& pointer);
  // The texts of a list of scalars (absent: empty).
  std::vector<std::string> Texts(const Value* node, const std::string& pointer);

  // `node` with its references followed (see `Document::Follow`); a dangling or circular
  // reference is a model error "<pointer>: reference "X" does not resolve" and gives none.
  std::optional<Located> Follow(const Value& node, const std::string& pointer);

  // A schema handle on `node` (none when absent or null); made lazily, never checked here.
  SchemaRef Schema(const Value* node, const std::string& pointer) const;

  // A list of security requirements: none when absent or null, so an absent list and `[]` differ.
  std::optional<std::vector<SecurityRequirement>> Security(const Value* node, const std::string& pointer);
  // Security schemes by name (references followed); empty when absent.
  OrderedMap<SecurityScheme> Schemes(const Value* node, const std::string& pointer);

  // A node that may be a reference: followed, then checked to be a mapping. Gives the mapping
  // (null when absent, dangling or of another kind) and sets `at` to its pointer.
  const Value* Object(const Value& node, const std::string& pointer, std::string& at);

  // The parts both versions read in an operation: `summary` and `security`.
  template <class Operation>
  void ReadSummaryAndSecurity(const Value& operation, const std::string& pointer, Operation& out) {
    out.Summary = Text(Member(operation, "summary"), ChildPointer(pointer, "summary"));
    out.Security = Security(Member(operation, "security"), ChildPointer(pointer, "security"));
  }

  // The parts both versions read at the top level: `info.title` and `security`.
  DocumentInfo InfoOf(const Value& root);
  std::vector<SecurityRequirement> DocumentSecurity(const Value& root);

  // Records "<pointer>: <text>".
  void Record(const std::string& pointer, const std::string& text);

  // The entries of a list of objects that may be references (`parameters`), each read by
  // `read(mapping, pointer)`; null entries are dropped, faulty ones recorded and left out.
  template <class Item, class Read>
  std::vector<Item> Objects(const Value* node, const std::string& pointer, Read read) {
    std::vector<Item> out;
    const Value* list = List(node, pointer);
    if (!list) return out;
    for (std::size_t idx = 0; idx < list->size(); ++idx) {
      if ((*list)[idx].is_null()) continue;
      std::string at;
      if (const Value* object = Object((*list)[idx], ChildPointer(pointer, std::to_string(idx)), at)) {
        out.push_back(read(*object, at));
      }
    }
    return out;
  }

  // `responses`: each response (it may be a reference) read by `read(mapping, pointer)` into
  // `Responses::Codes` by status-code text, `default` into `Responses::Default`; none when absent.
  template <class Responses, class Read>
  std::optional<Responses> ResponsesOf(const Value* node, const std::string& pointer, Read read) {
    const Value* responses = Mapping(node, pointer);
    if (!responses) return std::nullopt;
    Responses out;
    for (const auto& [code, written] : responses->items()) {
      if (written.is_null() || IsExtension(code)) continue;
      std::string at;
      const Value* response = Object(written, ChildPointer(pointer, code), at);
      if (!response) continue;
      if (code == "default") {
        out.Default = read(*response, at);
      } else {
        out.Codes.emplace_back(code, read(*response, at));
      }
    }
    return out;
  }

  // `paths`: for each path item the operations under the keys in `methods`, each read by
  // `read(mapping, pointer)`; a method key holding null gives an entry without operation.
  // Extensions of `paths` are no paths. A path item's "$ref" to a path item of this document adds
  // that item's operations for the methods it does not write itself, along the chain of
  // references (see `Referred`); any other reference adds nothing.
  template <class PathItem, class Read>
  OrderedMap<PathItem> Paths(const Value& root, std::initializer_list<std::string_view> methods, Read read) {
    OrderedMap<PathItem> out;
    const Value* paths = Mapping(Member(root, "paths"), "#/paths");
    if (!paths) return out;
    for (const auto& [path, written] : paths->items()) {
      if (IsExtension(path)) continue;
      const std::string path_at = ChildPointer("#/paths", path);
      PathItem item;
      if (const Value* path_item = Mapping(&written, path_at)) {
        const Value* ref = Operations(*path_item, path_at, methods, read, item);
        if (ref) {
          BeginChain(*path_item);
          while (const Value* referred = Referred(*ref, path_at)) {
            muted_ = ReportedElsewhere(*paths, *referred);
            ref = Operations(*referred, ref->get_ref<const std::string&>(), methods, read, item);
            muted_ = false;
            if (!ref) break;
          }
        }
      }
      out.emplace_back(path, std::move(item));
    }
    return out;
  }

 private:
  const Value* Expect(const Value* node, const std::string& pointer, bool mapping);

  // The operations of `path_item` (named `pointer`) under the keys in `methods` that `item` does
  // not hold yet, added in document order; gives its "$ref" value (null when it has none).
  template <class PathItem, class Read>
  const Value* Operations(const Value& path_item, const std::string& pointer,
                          std::initializer_list<std::string_view> methods, Read& read, PathItem& item) {
    const Value* ref = nullptr;
    for (const auto& [method, operation] : path_item.items()) {
      if (method == "$ref") {
        ref = &operation;
        continue;
      }
      if (!Contains(methods, method) || FindByName(item.Operations, method)) continue;
      const std::string at = ChildPointer(pointer, method);
      if (operation.is_null()) {
        item.Operations.emplace_back(method, std::nullopt);
      } else if (const Value* checked = Mapping(&operation, at)) {
        item.Operations.emplace_back(method, read(*checked, at));
      }
    }
    return ref;
  }

  // Starts the chain of references from the path item `item`.
  void BeginChain(const Value& item);
  // The path item the "$ref" value `ref` names, when it is a mapping of this document that the
  // chain has not passed yet; null otherwise (a reference to another file or an address, which is
  // never opened, one that names nothing, or a loop), which ends the chain without error. Every
  // path item read through a reference counts its nodes against `kMaxReferredNodes` for the whole
  // document, so that a small text cannot make the model huge; past it the reference of `pointer`
  // is recorded once and no more are followed.
  const Value* Referred(const Value& ref, const std::string& pointer);
  // Whether the errors of `item`, read through a reference, are reported elsewhere: it is the path
  // item of one of the paths of `paths` (read as such too), or a reference read it before.
  bool ReportedElsewhere(const Value& paths, const Value& item);
  static bool Contains(std::initializer_list<std::string_view> names, std::string_view name) {
    for (auto entry : names) {
      if (entry == name) return true;
    }
    return false;
  }

  DocumentPtr document_;
  std::vector<Failure> errors_;
  // While set, errors are not recorded (a part read twice reports them once).
  bool muted_ = false;
  // The nodes of the path items read through references so far; past `kMaxReferredNodes`, none are read.
  std::size_t referred_nodes_ = 0;
  // The path items of `paths`, gathered at the first reference that needs them, and the other
  // path items references have read.
  std::unordered_set<const Value*> path_items_;
  bool path_items_gathered_ = false;
  std::unordered_set<const Value*> referred_items_;
  // The chains of references, numbered from 1: the last chain that passed each path item.
  std::unordered_map<const Value*, std::size_t> chain_of_;
  std::size_t chain_ = 0;
};

// The steps both builders share: the document, `info`, `paths` with the operations under
// `methods` (each read by `read_operation(reader, mapping, pointer)`), the version's own parts
// (`read_rest(reader, root, model)`) and the document's `security`; then every error met.
template <class Model, class PathItem, class ReadOperation, class ReadRest>
ModelBuild<Model> BuildModel(const DocumentPtr& document, std::initializer_list<std::string_view> methods,
                             ReadOperation read_operation, ReadRest read_rest) {
  ModelReader reader(document);
  ModelBuild<Model> build;
  Model& model = build.Model;
  model.Document = document;
  const Value& root = document->Root();
  model.Info = reader.InfoOf(root);
  model.Paths = reader.Paths<PathItem>(root, methods, [&reader, &read_operation](const Value& operation, const std::string& at) {
    return read_operation(reader, operation, at);
  });
  read_rest(reader, root, model);
  model.Security = reader.DocumentSecurity(root);
  build.Errors = reader.TakeErrors();
  return build;
}

}  // namespace corvantis::common::apidoc
