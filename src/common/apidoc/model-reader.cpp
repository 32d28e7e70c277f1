// The reading steps the OpenAPI 3 and Swagger 2 model builders share, recording errors by pointer.

#include "common/apidoc/model-reader.hpp"

#include <utility>
#include <vector>

#include "common/bound.hpp"

namespace corvantis::common::apidoc {

// A null result covers two cases: nothing written, which is silent, and a wrong kind, which has
// already been recorded. Callers therefore test for null and add no error of their own.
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
  // Only numbers and booleans are left here, so an unquoted 200 gives "200" and true gives "true".
  return node->dump();
}

std::vector<std::string> ModelReader::Texts(const Value* node, const std::string& pointer) {
  std::vector<std::string> out;
  if (const Value* list = List(node, pointer)) {
    for (std::size_t idx = 0; idx < list->size(); ++idx) {
      // A faulty entry still takes its place as an empty text, so the result is as long as the
      // list: ["a", {}, 3] gives "a", "", "3" and one error, at index 1.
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
  // Null was ruled out above, so this is a node of the wrong kind, which `List` has recorded; it
  // reads like an absent list.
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
    // `scheme_at` differs from `at` when the entry is a reference: errors in the fields below then
    // name the place where the scheme is written, not the entry that refers to it.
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
  // Set before the kind check, so that a target of the wrong kind is reported at its own pointer.
  // When the reference does not resolve, `at` is left as the caller passed it.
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
  // Here an absent list and `[]` both become an empty vector; the difference `Security` keeps is
  // dropped at the top level.
  return security ? std::move(*security) : std::vector<SecurityRequirement>{};
}

void ModelReader::Record(const std::string& pointer, const std::string& text) {
  if (muted_) return;
  errors_.push_back(Failure::New(pointer + ": " + text));
}

namespace {

// Most nodes the path items read through references may hold in all, counted at each reference:
// a reference copies what it names into every path that uses it, as an alias does, so a small text
// could otherwise make the model huge. Real descriptions refer to a few small path items.
constexpr std::size_t kMaxReferredNodes = 2'000'000;

// The nodes of the tree at `node`, counted up to one more than `limit`.
std::size_t CountNodes(const Value& node, std::size_t limit) {
  // A stack of its own instead of recursion, so deep nesting does not use up the call stack.
  // Stopping at `limit` + 1 is enough to show that the limit is passed: with a limit of 3, a tree
  // of ten nodes gives 4.
  std::vector<const Value*> pending{&node};
  std::size_t count = 0;
  while (!pending.empty() && count <= limit) {
    const Value& at = *pending.back();
    pending.pop_back();
    ++count;
    if (at.is_object()) {
      for (const auto& entry : at.get_ref<const Value::object_t&>()) pending.push_back(&entry.second);
    } else if (at.is_array()) {
      for (const auto& item : at) pending.push_back(&item);
    }
  }
  return count;
}

}  // namespace

// A new number makes the marks of earlier chains stale without clearing the map. The starting item
// is marked too, so a reference back to it ends the chain.
void ModelReader::BeginChain(const Value& item) { chain_of_[&item] = ++chain_; }

const Value* ModelReader::Referred(const Value& ref, const std::string& pointer) {
  if (!ref.is_string() || referred_nodes_ > kMaxReferredNodes) return nullptr;
  const Value* target = document_->Pointer(ref.get_ref<const std::string&>());
  if (!target || !target->is_object()) return nullptr;
  // An item not met before gets 0 here, which no chain has as its number as long as `BeginChain`
  // ran first.
  std::size_t& passed_by = chain_of_[target];
  if (passed_by == chain_) return nullptr;
  passed_by = chain_;
  // The subtraction cannot wrap, because the check at the top returns once the total is past the
  // maximum. With 1,999,990 nodes counted, a target of 50 counts as 11 and brings the total to
  // 2,000,001, which keeps every later call from going further.
  referred_nodes_ += CountNodes(*target, kMaxReferredNodes - referred_nodes_);
  if (referred_nodes_ > kMaxReferredNodes) {
    errors_.push_back(BoundFailure(
        Sprintf("%s: the path items read through references hold more than %d nodes", pointer, kMaxReferredNodes),
        Sprintf("path items read through references of more than %d nodes", kMaxReferredNodes)));
    return nullptr;
  }
  return target;
}

bool ModelReader::ReportedElsewhere(const Value& paths, const Value& item) {
  // Gathered once per reader, so each call must pass the same `paths`. Items are told apart by
  // address, not by content: two equal path items written separately both report their errors.
  if (!path_items_gathered_) {
    for (const auto& [path, written] : paths.items()) {
      if (!IsExtension(path)) path_items_.insert(&written);
    }
    path_items_gathered_ = true;
  }
  // The insertion fails when a reference has read the item before. The first read thus gives false
  // and its errors are recorded; the second gives true and `Paths` mutes them.
  return path_items_.count(&item) != 0 || !referred_items_.insert(&item).second;
}

}  // namespace corvantis::common::apidoc
