// What every reader of a document shares: `TreeBuilder`, which makes the tree from a reader's
// events and enforces the bounds of a document, and the failure texts of the builder's refusals.
//
// Internal to src/common/apidoc. Everything here has internal linkage on purpose (an anonymous
// namespace; `inline`, so that a unit using only part of it stays warning-free): the build has no
// link-time optimisation, so a call into another unit is never inlined, and each reader's unit
// gets its own copy to inline into its hot loops. The names are those cmake/hot-code.ld lists.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/apidoc/document.hpp"
#include "common/apidoc/key-index.hpp"
#include "common/bound.hpp"
#include "common/json-nesting.hpp"
#include "common/string.hpp"

namespace corvantis::common::apidoc {
namespace {

// Mappings with more keys than this get a hash index, both while building and in the document.
constexpr std::size_t kIndexFrom = 16;

using Object = Value::object_t;

// The mapping's entries as the plain vector they are stored in: appending there skips the linear
// duplicate search of `ordered_map`, which the builder does itself through its own index.
inline std::vector<Object::value_type>& Entries(Object& object) { return object; }
inline const std::vector<Object::value_type>& Entries(const Object& object) { return object; }

// Storage for the chunks of `Members`: each chunk is a mapping of pages of its own, so that
// giving a chunk back returns its pages to the system at once. The heap would keep chunks of
// this size for later use, and a mapping of millions of keys would then cost its entries twice
// over while they move into the mapping's vector (whose pages are taken only as it is filled).
template <class T>
struct ChunkAllocator {
  using value_type = T;
  ChunkAllocator() = default;
  template <class U>
  ChunkAllocator(const ChunkAllocator<U>& /*other*/) {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t count) {
    void* pages = ::mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(pages);
  }
  void deallocate(T* pages, std::size_t count) { ::munmap(pages, count * sizeof(T)); }

  template <class U>
  bool operator==(const ChunkAllocator<U>& /*other*/) const {
    return true;
  }
};

// The entries of a mapping while it is open, in chunks of a fixed size: they grow without moving
// what they hold, and once the mapping is closed each chunk is given back as soon as its entries
// are moved into the mapping, so that a mapping of millions of keys is not held twice over. The
// first chunk is kept for the next mapping.
class Members {
 public:
  using Entry = std::pair<std::string, Value>;

  std::size_t size() const { return size_; }
  Entry& operator[](std::size_t at) { return chunks_[at / kChunk][at % kChunk]; }

  void emplace_back(std::string key, Value value) {
    if (size_ == chunks_.size() * kChunk) {
      chunks_.emplace_back();
      chunks_.back().reserve(kChunk);
    }
    chunks_[size_ / kChunk].emplace_back(std::move(key), std::move(value));
    ++size_;
  }

  // Moves every entry into `entries` (reserved to size) and leaves none.
  void MoveInto(std::vector<Object::value_type>& entries) {
    entries.reserve(size_);
    for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
      for (Entry& entry : chunks_[chunk]) entries.emplace_back(std::move(entry.first), std::move(entry.second));
      chunks_[chunk].clear();
      if (chunk > 0) Chunk().swap(chunks_[chunk]);
    }
    if (!chunks_.empty()) chunks_.resize(1);
    size_ = 0;
  }

 private:
  // 192 KiB of entries: a whole number of pages.
  static constexpr std::size_t kChunk = 4096;
  using Chunk = std::vector<Entry, ChunkAllocator<Entry>>;
  std::vector<Chunk> chunks_;
  std::size_t size_ = 0;
};

// The builder's refusal of an alias past the text's budget of alias nodes: this, then "more than
// N nodes".
constexpr std::string_view kAliasNodesRefusal = "the aliases of the document add ";
inline std::string AliasNodesRefusal(std::size_t budget) {
  return std::string(kAliasNodesRefusal) + "more than " + std::to_string(budget) + " nodes";
}

// Builds the tree from a stream of start, key, value and end events, shared by the JSON and the
// YAML readers. Keeps its own stack (no recursion), the nesting level, the node count, duplicate
// keys (later value, first place) and YAML merge keys. Methods give an error text, empty for none.
//
// The nodes written in the text are never refused, however many: they cost what reading the text
// costs. Only what YAML aliases add is bounded (`MaxAliasNodes`, `kMaxAliasBytes`). An alias is
// placed as a placeholder (a binary value naming its anchor's slot) and counted with the nodes it
// stands for; the copies are made only once the whole tree is known to stay within the bounds, so
// an exponential alias bomb is refused before any copying. A merge key adds no nodes of its own:
// what it merges is a mapping written in the text or an alias, counted as such.
class TreeBuilder {
 public:
  // The size of a finished subtree, so an alias can be checked before it is copied.
  struct Extent {
    std::size_t nodes = 1;
    std::size_t height = 0;  // levels of mappings and lists it holds; 0 for a scalar
    std::size_t bytes = 0;   // the text of its keys and scalars
  };

  bool InMapping() const { return depth_ > 0 && Top().mapping; }
  bool ExpectingKey() const { return InMapping() && !Top().has_key; }
  bool Done() const { return done_; }

  // For a text of `text_bytes` bytes, whose aliases may add `MaxAliasNodes(text_bytes)` nodes.
  explicit TreeBuilder(std::size_t text_bytes) : max_alias_nodes_(MaxAliasNodes(text_bytes)) {}

  std::string Open(bool mapping) {
    if (!nesting_.Fits(1)) return TooDeep();
    ++nodes_;
    // Frames of closed containers are kept and taken again at their level, so the buffers of
    // their members, key and index are allocated once per level, not once per container.
    if (depth_ == stack_.size()) stack_.emplace_back();
    Frame& frame = stack_[depth_++];
    frame.mapping = mapping;
    frame.value = mapping ? Value() : Value::array();
    frame.nodes_before = nodes_ - 1;
    frame.bytes_before = bytes_;
    frame.height = 0;
    frame.has_key = false;
    frame.merge = false;
    nesting_.Open();  // within the bound: checked above
    return {};
  }

  // The next key of the open mapping; `merge` marks a YAML "<<" key, whose value is merged in.
  std::string Key(std::string key, bool merge) {
    Frame& frame = Top();
    ++nodes_;
    frame.has_key = true;
    frame.merge = merge;
    bytes_ += key.size();
    frame.key = std::move(key);
    return {};
  }

  // Places a finished value (a scalar, or an alias's copy of the given extent).
  std::string Put(Value value, Extent extent) {
    if (!nesting_.Fits(static_cast<int>(extent.height))) return TooDeep();
    nodes_ += extent.nodes;
    bytes_ += extent.bytes;
    return Place(std::move(value), extent);
  }

  // Ends the open mapping or list; `copy`, when given, receives the finished value (for anchors).
  std::string Close(Value* copy, Extent* extent) {
    // The frame stays in `stack_` for the next container at its level; its parent is below it.
    Frame& frame = stack_[--depth_];
    nesting_.Close();
    const Extent done{nodes_ - frame.nodes_before, frame.height + 1, bytes_ - frame.bytes_before};
    if (frame.mapping) {
      // Moved into a vector reserved to size: growing a vector of `Object`'s const-keyed pairs
      // would copy every subtree at each reallocation.
      // The index is not needed once the keys are in: it is given back before the entries move.
      frame.index.Clear();
      frame.value = Value::object();
      auto& entries = Entries(frame.value.get_ref<Object&>());
      frame.members.MoveInto(entries);
    }
    if (copy) *copy = frame.value;
    if (extent) *extent = done;
    return Place(std::move(frame.value), done);
  }

  // Keeps the value of an anchor; gives the slot an alias names. Slots never change, and hold
  // placeholders only of earlier slots, so expanding them always ends.
  std::size_t SaveAnchor(Value value, Extent extent) {
    slots_.push_back(Slot{std::move(value), extent});
    return slots_.size() - 1;
  }

  // Places an alias of the anchor in `slot`: its text and its nodes count against the budgets of
  // aliases, in that order, with the nesting it adds checked between them.
  std::string PutAlias(std::size_t slot) {
    const Extent extent = slots_[slot].extent;
    if (auto failure = CountAliasBytes(extent.bytes); !failure.empty()) return failure;
    if (!nesting_.Fits(static_cast<int>(extent.height))) return TooDeep();
    if (auto failure = CountAliasNodes(extent.nodes); !failure.empty()) return failure;
    aliased_ = true;
    return Put(Value::binary({}, static_cast<std::uint64_t>(slot)), extent);
  }

  // Takes an alias of a scalar anchor, whose text is `key`, as the next key of the open mapping.
  std::string PutAliasKey(std::string key) {
    if (auto failure = CountAliasBytes(key.size()); !failure.empty()) return failure;
    if (auto failure = CountAliasNodes(1); !failure.empty()) return failure;
    return Key(std::move(key), false);
  }

  // The finished tree, every alias replaced by a copy of its anchor's value.
  Value TakeRoot() {
    if (!aliased_) return std::move(root_);  // no placeholder to replace: the walk is skipped
    std::vector<Value*> pending{&root_};
    while (!pending.empty()) {
      Value* node = pending.back();
      pending.pop_back();
      if (node->is_binary()) {
        *node = slots_[node->get_binary().subtype()].value;
        pending.push_back(node);
      } else if (node->is_object()) {
        for (auto& entry : Entries(node->get_ref<Object&>())) pending.push_back(&entry.second);
      } else if (node->is_array()) {
        for (auto& item : *node) pending.push_back(&item);
      }
    }
    return std::move(root_);
  }

 private:
  struct Slot {
    Value value;
    Extent extent;
  };

  // A placeholder replaced by its anchor's value, one level deep.
  void Unfold(Value& value) const {
    if (value.is_binary()) value = slots_[value.get_binary().subtype()].value;
  }

  struct Frame {
    bool mapping = false;
    Value value;                                       // a list's items, or the finished mapping
    Members members;  // a mapping's entries while it is open
    std::size_t nodes_before = 0;
    std::size_t bytes_before = 0;
    std::size_t height = 0;
    bool has_key = false;
    bool merge = false;
    std::string key;
    KeyIndex index;  // filled once the mapping is large
  };

  static std::string TooDeep() { return "nesting deeper than " + std::to_string(kMaxNesting) + " levels"; }

  // Counts `bytes` of text that an alias copies (its anchor's keys and scalars) against the budget.
  std::string CountAliasBytes(std::size_t bytes) {
    if (bytes > kMaxAliasBytes - alias_bytes_) {
      return "the aliases of the document copy more than " + std::to_string(kMaxAliasBytes) + " bytes";
    }
    alias_bytes_ += bytes;
    return {};
  }

  // Counts the `nodes` an alias adds against the text's budget.
  std::string CountAliasNodes(std::size_t nodes) {
    if (nodes > max_alias_nodes_ - alias_nodes_) return AliasNodesRefusal(max_alias_nodes_);
    alias_nodes_ += nodes;
    return {};
  }

  std::string Place(Value value, Extent extent) {
    if (depth_ == 0) {
      root_ = std::move(value);
      done_ = true;
      return {};
    }
    Frame& parent = Top();
    parent.height = std::max(parent.height, extent.height);
    if (!parent.mapping) {
      parent.value.push_back(std::move(value));
      return {};
    }
    parent.has_key = false;
    if (parent.merge) return Merge(parent, value);
    Set(parent, std::move(parent.key), std::move(value), true);
    return {};
  }

  // A merge value is a mapping or a list of mappings; their keys fill in what the mapping lacks,
  // earlier ones first. Keys written in the mapping itself win wherever they stand.
  std::string Merge(Frame& frame, Value& value) {
    Unfold(value);
    std::vector<Value*> sources;
    if (value.is_object()) {
      sources.push_back(&value);
    } else if (value.is_array()) {
      for (auto& item : value) {
        Unfold(item);
        if (!item.is_object()) return "a merge key needs a mapping or a list of mappings";
        sources.push_back(&item);
      }
    } else {
      return "a merge key needs a mapping or a list of mappings";
    }
    for (Value* source : sources) {
      for (auto& [key, member] : Entries(source->get_ref<Object&>())) {
        Set(frame, key, std::move(member), false);
      }
    }
    return {};
  }

  // Stores `key`; an existing key takes the value in its place when `replace`, else is kept.
  void Set(Frame& frame, std::string key, Value value, bool replace) {
    auto& entries = frame.members;
    const auto key_at = [&entries](std::size_t at) -> std::string_view { return entries[at].first; };
    std::optional<std::size_t> found;
    if (!frame.index.Empty()) {
      found = frame.index.Find(key, key_at);
    } else {
      for (std::size_t idx = 0; idx < entries.size(); ++idx) {
        if (entries[idx].first == key) {
          found = idx;
          break;
        }
      }
    }
    if (found) {
      if (replace) entries[*found].second = std::move(value);
      return;
    }
    if (!frame.index.Empty()) {
      frame.index.Append(key, key_at);
    } else if (entries.size() + 1 > kIndexFrom) {
      for (std::size_t idx = 0; idx < entries.size(); ++idx) frame.index.Append(entries[idx].first, key_at);
      frame.index.Append(key, key_at);
    }
    entries.emplace_back(std::move(key), std::move(value));
  }

  Frame& Top() { return stack_[depth_ - 1]; }
  const Frame& Top() const { return stack_[depth_ - 1]; }

  // The open frames are the first `depth_`; those past them wait to be taken again.
  std::vector<Frame> stack_;
  std::size_t depth_ = 0;
  // One level per open frame of `stack_`.
  JsonNestingGuard nesting_{static_cast<int>(kMaxNesting)};
  std::vector<Slot> slots_;
  Value root_;
  std::size_t nodes_ = 0;        // placed so far, aliases counted at each use with what they copy
  std::size_t bytes_ = 0;        // text placed so far, aliases counted at each use
  std::size_t alias_nodes_ = 0;  // the part of `nodes_` that aliases add
  std::size_t alias_bytes_ = 0;  // the part of `bytes_` that aliases copy
  std::size_t max_alias_nodes_ = 0;
  bool aliased_ = false;  // whether any alias placeholder was placed
  bool done_ = false;
};

// A failure with `text` that, when `refusal` is the tree builder's refusal of one of its bounds,
// names that bound for the entry point (common/bound.hpp). `language` is "JSON" or "YAML".
inline Failure WithRefusalBound(std::string text, const std::string& refusal, std::string_view language) {
  const auto starts = [&](std::string_view prefix) { return refusal.rfind(prefix, 0) == 0; };
  std::string bound;
  if (starts("nesting deeper than")) {
    bound = Sprintf("%s %s", language, refusal);
  } else if (starts("the aliases of the document copy more than")) {
    bound = Sprintf("YAML aliases would add more than %d MiB", kMaxAliasBytes >> 20);
  } else if (starts(kAliasNodesRefusal)) {
    bound = Sprintf("YAML aliases would add %s (%d and one per byte of the text)",
                    refusal.substr(kAliasNodesRefusal.size()), kAliasNodeAllowance);
  }
  if (bound.empty()) return Failure::New(std::move(text));
  return BoundFailure(std::move(text), std::move(bound));
}

}  // namespace
}  // namespace corvantis::common::apidoc
