// KeyMap: the sorted entries of one map object, stored in shared chunks so
// that copying a map is cheap. Internal to the library.
//
// Entries live in leaves of at most `kLeafMax` keys, each held by
// shared_ptr; the map is the sorted vector of its leaves. A copy shares
// every leaf, and a write clones only the leaf it touches when another copy
// still holds it, so forking a document with a 100,000-key map copies a few
// thousand pointers, and its first write afterwards copies one leaf.
// The same thread rules as the object store apply (see object_store.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crdt/op.h"

namespace crdt {

struct Entry {
  OpId id;  // the operation that wrote the value; for an object, also its id
  OpValue value;
};

// The visible values of one key or element, winner first.
using Slot = std::vector<Entry>;

class KeyMap {
 public:
  std::size_t size() const { return size_; }

  const Slot* find(std::string_view key) const;
  // The slot under `key`, created empty when missing.
  Slot& upsert(std::string_view key);
  // The slot under `key` for writing, or null when missing.
  Slot* find_mut(std::string_view key);
  void erase(std::string_view key);

  // Calls f(key, slot) in ascending key order.
  template <class F>
  void for_each(F&& f) const {
    for (const auto& leaf : leaves_) {
      for (const auto& [key, slot] : leaf->items) f(key, slot);
    }
  }

 private:
  static constexpr std::size_t kLeafMax = 128;
  struct Leaf {
    std::vector<std::pair<std::string, Slot>> items;  // ascending, never empty
  };

  // The leaf that holds or would hold `key`.
  std::size_t leaf_for(std::string_view key) const;
  Leaf& own(std::size_t leaf);

  std::vector<std::shared_ptr<Leaf>> leaves_;
  std::size_t size_ = 0;
};

}  // namespace crdt
