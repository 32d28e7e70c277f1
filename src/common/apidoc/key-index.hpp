// `KeyIndex`: the positions of the keys of a large mapping, for the tree builder's check of keys
// given twice and for the document's look-ups.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace corvantis::common::apidoc {

// The positions 0, 1, 2, ... of a mapping's keys by the hash of their text: open addressing over
// slots of eight bytes, each a part of the hash above the position + 1 (0 for an empty slot),
// kept at most half full. The keys themselves are not kept: `key_at(position)` gives them. So a
// key costs 16 bytes or less and no allocation of its own, and a look-up reads one slot and, where
// the part of the hash matches, the key: a mapping of millions of keys is indexed at the cost of
// the node-based hash maps' rehashing and pointer chasing saved.
class KeyIndex {
 public:
  bool Empty() const { return count_ == 0; }
  std::size_t Size() const { return count_; }

  // Forgets every key; the slots of a small index are kept for the next mapping, those of a
  // large one given back.
  void Clear() {
    if (slots_.size() <= kKeptSlots) {
      std::fill(slots_.begin(), slots_.end(), 0);
    } else {
      std::vector<std::uint64_t>().swap(slots_);
    }
    count_ = 0;
  }

  // The position of `key`, if it is indexed.
  template <class KeyAt>
  std::optional<std::size_t> Find(std::string_view key, const KeyAt& key_at) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint64_t hash = Hash(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
      const std::uint64_t slot = slots_[at];
      if (slot == 0) return std::nullopt;
      if ((slot & kTagMask) == (hash & kTagMask) && key_at(Position(slot)) == key) return Position(slot);
    }
  }

  // Room for `keys` keys in all, so that appending them places none again.
  template <class KeyAt>
  void Reserve(std::size_t keys, const KeyAt& key_at) {
    std::size_t slots = slots_.empty() ? 64 : slots_.size();
    while (2 * keys > slots) slots *= 2;
    if (slots != slots_.size()) Rehash(slots, key_at);
  }

  // Indexes the next position, whose key is `key` (not indexed yet).
  template <class KeyAt>
  void Append(std::string_view key, const KeyAt& key_at) {
    if (2 * (count_ + 1) > slots_.size()) Rehash(slots_.empty() ? 64 : 2 * slots_.size(), key_at);
    Place(Hash(key), count_++);
  }

 private:
  // The low bits of a slot hold the position + 1, the high ones the same bits of the key's hash.
  static constexpr int kPositionBits = 40;
  static constexpr std::uint64_t kPositionMask = (std::uint64_t{1} << kPositionBits) - 1;
  static constexpr std::uint64_t kTagMask = ~kPositionMask;
  static constexpr std::size_t kKeptSlots = 1024;

  static std::uint64_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  static std::size_t Position(std::uint64_t slot) { return static_cast<std::size_t>((slot & kPositionMask) - 1); }

  // `slots` slots, and every key placed again.
  template <class KeyAt>
  void Rehash(std::size_t slots, const KeyAt& key_at) {
    slots_.assign(slots, 0);
    for (std::size_t position = 0; position < count_; ++position) Place(Hash(key_at(position)), position);
  }

  void Place(std::uint64_t hash, std::size_t position) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = (hash & kTagMask) | (static_cast<std::uint64_t>(position) + 1);
  }

  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace corvantis::common::apidoc
