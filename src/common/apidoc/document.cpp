// The tree of a description, its references, and which reader reads a text.
#include "common/apidoc/document.hpp"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/apidoc/text-scan.hpp"
#include "common/apidoc/tree-builder.hpp"
#include "common/apidoc/yaml-common.hpp"
#include "common/bound.hpp"

namespace corvantis::common::apidoc {
namespace {

// ---------------------------------------------------------------------------------------------
// References

// Decodes %XX escapes; a malformed escape is kept as written.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t idx = 0; idx < text.size(); ++idx) {
    if (text[idx] == '%' && idx + 2 < text.size() && IsHex(text[idx + 1]) && IsHex(text[idx + 2])) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(idx + 1, 2)), nullptr, 16)));
      idx += 2;
    } else {
      out.push_back(text[idx]);
    }
  }
  return out;
}

// One pointer token with "~1" read as "/" and "~0" as "~".
std::string Unescaped(std::string_view token) {
  std::string out;
  for (std::size_t idx = 0; idx < token.size(); ++idx) {
    if (token[idx] == '~' && idx + 1 < token.size() && (token[idx + 1] == '0' || token[idx + 1] == '1')) {
      out.push_back(token[idx + 1] == '0' ? '~' : '/');
      ++idx;
    } else {
      out.push_back(token[idx]);
    }
  }
  return out;
}

// The index a token names in a list of `size` entries: digits without a leading zero.
std::optional<std::size_t> ListIndex(const std::string& token, std::size_t size) {
  if (token.empty() || token.size() > 18 || !AllOf(token, 0, IsDigit)) return std::nullopt;
  if (token.size() > 1 && token[0] == '0') return std::nullopt;
  const std::size_t index = std::stoull(token);
  if (index >= size) return std::nullopt;
  return index;
}

// Only mappings and lists are walked into: a mapping of millions of scalars then costs the walk
// no pointer per entry.
void PushContainer(std::vector<const Value*>& pending, const Value& node) {
  if (node.is_object() || node.is_array()) pending.push_back(&node);
}

}  // namespace

Document::Document(Value root) : root_(std::move(root)) {
  // Walks the finished tree once, without recursion, indexing every large mapping.
  std::vector<const Value*> pending{&root_};
  while (!pending.empty()) {
    const Value* node = pending.back();
    pending.pop_back();
    if (node->is_object()) {
      const auto& entries = Entries(node->get_ref<const Object&>());
      if (entries.size() > kIndexFrom) {
        const auto key_at = [&entries](std::size_t at) -> std::string_view { return entries[at].first; };
        KeyIndex& index = index_[node];
        index.Reserve(entries.size(), key_at);
        for (const auto& entry : entries) index.Append(entry.first, key_at);
      }
      for (const auto& entry : entries) PushContainer(pending, entry.second);
    } else if (node->is_array()) {
      for (const auto& item : *node) PushContainer(pending, item);
    }
  }
}

Document::~Document() {
  // The tree is taken apart from the leaves up. Left to itself, the destructor of a mapping or a
  // list first moves all its members onto a stack of its own: for a mapping of millions of keys,
  // a second copy of them as the document is let go.
  std::vector<Value*> containers;
  const auto push = [&containers](Value& node) {
    if (node.is_object() || node.is_array()) containers.push_back(&node);
  };
  push(root_);
  // Every container after the one holding it.
  for (std::size_t at = 0; at < containers.size(); ++at) {
    Value& node = *containers[at];
    if (node.is_object()) {
      for (auto& entry : Entries(node.get_ref<Object&>())) push(entry.second);
    } else {
      for (auto& item : node) push(item);
    }
  }
  for (auto it = containers.rbegin(); it != containers.rend(); ++it) {
    Value& node = **it;
    if (node.is_object()) {
      Entries(node.get_ref<Object&>()).clear();
    } else {
      node.get_ref<Value::array_t&>().clear();
    }
  }
}

const Value* Document::Member(const Value& object, std::string_view key) const {
  if (!object.is_object()) return nullptr;
  const auto& entries = Entries(object.get_ref<const Object&>());
  if (auto it = index_.find(&object); it != index_.end()) {
    const auto key_at = [&entries](std::size_t at) -> std::string_view { return entries[at].first; };
    const std::optional<std::size_t> found = it->second.Find(key, key_at);
    return found ? &entries[*found].second : nullptr;
  }
  // Sizes first, then the bytes: most keys of a mapping differ in size from the one looked for.
  for (const auto& entry : entries) {
    if (entry.first.size() == key.size() &&
        (key.empty() || std::memcmp(entry.first.data(), key.data(), key.size()) == 0)) {
      return &entry.second;
    }
  }
  return nullptr;
}

const Value* Document::Pointer(std::string_view ref) const {
  if (ref.empty() || ref[0] != '#') return nullptr;
  const std::string fragment = PercentDecoded(ref.substr(1));
  if (fragment.empty()) return &root_;
  if (fragment[0] != '/') return nullptr;
  const Value* node = &root_;
  std::size_t from = 1;
  while (true) {
    const std::size_t slash = fragment.find('/', from);
    const std::string token =
        Unescaped(std::string_view(fragment).substr(from, slash == std::string::npos ? std::string::npos : slash - from));
    if (node->is_object()) {
      node = Member(*node, token);
    } else if (node->is_array()) {
      auto index = ListIndex(token, node->size());
      node = index ? &(*node)[*index] : nullptr;
    } else {
      node = nullptr;
    }
    if (!node || slash == std::string::npos) return node;
    from = slash + 1;
  }
}

Result<Located> Document::Follow(const Value& node, const std::string& pointer) const {
  auto target = Resolve(node);
  if (!target) return target.error();
  return Located{target->Node, target->Ref != nullptr ? *target->Ref : pointer};
}

Result<Document::Target> Document::Resolve(const Value& node) const {
  const auto ref_of = [this](const Value& at) { return at.is_object() ? Member(at, "$ref") : nullptr; };
  const Value* written = ref_of(node);
  if (written == nullptr) return Target{&node, nullptr};

  Outcome outcome;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The references from `node` on, up to one resolved before or to the end of the chain: all of
    // them come to the same outcome.
    std::vector<const Value*> chain;
    std::unordered_set<const Value*> on_chain;
    const std::string* last = nullptr;  // the text of the last hop taken
    for (const Value* at = &node;;) {
      if (auto found = resolved_.find(at); found != resolved_.end()) {
        outcome = found->second;
        break;
      }
      const Value* ref = ref_of(*at);
      if (ref == nullptr) {
        outcome = Outcome{Outcome::Kind::kTarget, at, last};
        break;
      }
      if (!ref->is_string()) {
        chain.push_back(at);
        outcome = Outcome{Outcome::Kind::kNotText, ref, nullptr};
        break;
      }
      if (!on_chain.insert(at).second) {
        outcome = Outcome{Outcome::Kind::kCircular, nullptr, nullptr};
        break;
      }
      chain.push_back(at);
      const std::string& text = ref->get_ref<const std::string&>();
      const Value* target = Pointer(text);
      ++hops_;
      if (!target) {
        outcome = Outcome{Outcome::Kind::kDangling, nullptr, &text};
        break;
      }
      last = &text;
      at = target;
    }
    for (const Value* at : chain) resolved_.emplace(at, outcome);
  }
  switch (outcome.kind) {
    case Outcome::Kind::kTarget:
      return Target{outcome.node, outcome.ref};
    case Outcome::Kind::kNotText:
      return Failure::New(Sprintf("a reference holding %s does not resolve", KindName(*outcome.node)));
    case Outcome::Kind::kDangling:
      return Failure::New(Sprintf("reference \"%s\" does not resolve", *outcome.ref));
    case Outcome::Kind::kCircular:
      break;
  }
  // The cycle is named by the reference written at `node`, where the caller meets it.
  return Failure::New(Sprintf("reference \"%s\" is circular", written->get_ref<const std::string&>()));
}

std::size_t Document::HopsTaken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hops_;
}

// ---------------------------------------------------------------------------------------------
// Which reader reads a text
//
// The order in which the readers are tried is kept here alone. Each fast reader (the JSON scanner,
// the block-style line scanner) reads only the texts it is certain to read exactly as its
// reference reader (nlohmann's, libfyaml's) would, and gives nothing for any other. The fast ones
// come first because they read nearly every description in one pass straight into the tree; the
// reference reader reads only what they hand over, so every syntax error and its position is
// worded in one place. However many nodes a text holds, no reader refuses it for them: only what
// YAML aliases add is bounded, and only the reference reader takes aliases.
//
// JSON: the scanner, then nlohmann's parser. A refusal of the tree builder (nesting too deep)
// ends the reading: nlohmann reads no further ahead than the scanner before it hands a node on,
// so it meets the bound at the same node, and the text is not read again.
//
// YAML: first the look for flow nesting too deep. The reference reader makes that check before
// it parses (after one for valid UTF-8, which the line scanner hands over on its own), so a
// text that fails it goes straight there and gets its nesting failure. Then the line scanner, for
// the block style that descriptions are written in; then the reference reader for all that it
// hands over (anchors, aliases, flow collections over several lines and the other rarer forms)
// and every failure among it.

namespace {

// The reference reader reads only what the fast one does not, and not a text it has refused.
Result<Value> ReadJson(std::string_view text) {
  Failure refusal;
  if (auto tree = ReadJsonFast(text, &refusal)) return std::move(*tree);
  if (refusal) return refusal;
  return ReadJsonReference(text);
}

// The line scanner, then the reference reader, past the look for deep flow nesting.
Result<Value> ReadYaml(std::string_view text) {
  if (!DeepFlowNesting(text)) {
    if (auto tree = ReadYamlBlockStyle(text)) return std::move(*tree);
  }
  return ReadYamlReference(text);
}

// Whether a text whose first byte past the blanks is "{" at `open` is JSON: its first key is quoted
// (or it is "{}"). A description in YAML's flow style (`{openapi: 3.0.0, info: {title: t}}`, as
// ruamel.yaml writes a JSON original back) writes it plain, which JSON never does.
bool IsJsonText(std::string_view text, std::size_t open) {
  const std::size_t next = text.find_first_not_of(" \t\r\n", open + 1);
  return next == std::string_view::npos || text[next] == '"' || text[next] == '}';
}

}  // namespace

// A byte order mark is left out; a text that starts with "{" and a quoted key is JSON (and fails as
// JSON), any other is YAML.
Result<DocumentPtr> LoadDocument(std::string_view bytes) {
  std::string_view text = bytes;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return RefusalFailure("the document is empty");
  Result<Value> tree = text[first] == '{' && IsJsonText(text, first) ? ReadJson(text) : ReadYaml(text);
  if (!tree) return BoundOf(tree.error()).empty() ? RefusalFailure(tree.error().Text()) : tree.error();
  if (!tree->is_object()) return RefusalFailure(Sprintf("the top level is %s, not a mapping", KindName(*tree)));
  if (!tree->contains("openapi") && !tree->contains("swagger")) {
    return RefusalFailure("the top level holds neither \"openapi\" nor \"swagger\"");
  }
  return DocumentPtr(std::make_shared<const Document>(std::move(tree).value()));
}

std::string ChildPointer(const std::string& pointer, std::string_view key) {
  std::string out;
  out.reserve(pointer.size() + 1 + key.size() + 8);
  out += pointer;
  out.push_back('/');
  // The runs between the two bytes a pointer escapes are copied whole.
  std::size_t from = 0;
  for (std::size_t idx = 0; idx < key.size(); ++idx) {
    if (key[idx] != '~' && key[idx] != '/') continue;
    out.append(key.data() + from, idx - from);
    out += key[idx] == '~' ? "~0" : "~1";
    from = idx + 1;
  }
  out.append(key.data() + from, key.size() - from);
  return out;
}

std::string KindName(const Value& value) {
  switch (value.type()) {
    case Value::value_t::object:
      return "a mapping";
    case Value::value_t::array:
      return "a list";
    case Value::value_t::string:
      return "a text";
    case Value::value_t::boolean:
      return "a boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
      return "a number";
    case Value::value_t::null:
    case Value::value_t::discarded:
    case Value::value_t::binary:
      break;
  }
  return "null";
}

}  // namespace corvantis::common::apidoc
