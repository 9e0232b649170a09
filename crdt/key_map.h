// KeyMap: the sorted entries of one map object, stored in shared chunks so
// that copying a map is cheap. Internal to the library.
//
// A map of a few keys holds them inline. Larger maps keep their entries in
// leaves of at most `kLeafMax` keys, each held by shared_ptr; the map is the
// sorted vector of its leaves. A copy shares every leaf and a write copies
// only the leaf it touches, so forking a document with a 100,000-key map
// copies a few thousand pointers, and its first write afterwards one leaf.
//
// Sharing is safe across threads because a shared part is never written: a
// write goes in place only into a part stamped with the writer's own
// `Owner` mark, which a document renews whenever it forks (both sides), so
// a part made before a fork is copied by whichever side writes it first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crdt/op.h"

namespace crdt {

// The mark of the one store copy allowed to write a part in place.
using Owner = std::uint64_t;

// Makes `p` point to a part that `owner` may write: itself when it carries
// that mark, otherwise a copy stamped with it.
template <class T>
T& make_own(std::shared_ptr<T>& p, Owner owner) {
  if (p->owner != owner) {
    p = std::make_shared<T>(*p);
    p->owner = owner;
  }
  return *p;
}

struct Entry {
  OpId id;  // the operation that wrote the value; for an object, also its id
  OpValue value;
};

// The visible values of one key or element, winner first. Nearly always one
// value, which is held inline (no allocation); concurrent ones go beyond.
class Slot {
 public:
  Slot() = default;
  explicit Slot(Entry e) : head_(std::move(e)), size_(1) {}

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const Entry& front() const { return head_; }
  const Entry& operator[](std::size_t i) const { return i == 0 ? head_ : tail_[i - 1]; }

  template <class F>
  void for_each(F&& f) const {
    if (size_ == 0) return;
    f(head_);
    for (const Entry& e : tail_) f(e);
  }

  void insert(std::size_t at, Entry e);
  // Removes the entries for which `pred` holds, keeping the order.
  template <class P>
  void erase_if(P&& pred) {
    if (size_ == 0) return;
    if (size_ == 1) {
      if (pred(head_)) clear();
      return;
    }
    std::vector<Entry> kept;
    kept.reserve(size_);
    if (!pred(head_)) kept.push_back(std::move(head_));
    for (Entry& e : tail_) {
      if (!pred(e)) kept.push_back(std::move(e));
    }
    tail_.clear();
    size_ = 0;
    for (Entry& e : kept) insert(size_, std::move(e));
  }

 private:
  void clear() {
    head_ = Entry{};
    tail_.clear();
    size_ = 0;
  }

  Entry head_{};
  std::vector<Entry> tail_;  // entries 1 .. size_-1
  std::uint32_t size_ = 0;
};

class KeyMap {
 public:
  std::size_t size() const { return size_; }

  const Slot* find(std::string_view key) const;
  // `find` of each of `keys` (ascending) into `out`, in one pass: each
  // search starts where the one before ended.
  void find_ascending(std::span<const std::string_view> keys, std::span<const Slot*> out) const;
  // The writes take the writer's mark (see above).
  // The slot under `key`, created empty when missing.
  Slot& upsert(std::string_view key, Owner owner);
  // The slot under `key` for writing, or null when missing.
  Slot* find_mut(std::string_view key, Owner owner);
  void erase(std::string_view key, Owner owner);
  // Adds `key`, which must sort after every key held, with an empty slot;
  // for building a map from keys in ascending order (no search, no shifting).
  Slot& append_sorted(std::string key, Owner owner);
  // The greatest key held, or null when empty.
  const std::string* last_key() const;

  using Items = std::vector<std::pair<std::string, Slot>>;
  // Adds `items`: ascending, without repeats, none of them held yet, none
  // with an empty slot. One pass over the leaves they fall into, each merged
  // once (and split as needed), rather than a search and a shift per key;
  // the leaves they miss stay as they are, shared or not.
  void merge_new(Items items, Owner owner);

  // Calls f(key, slot) in ascending key order.
  template <class F>
  void for_each(F&& f) const {
    for (const auto& [key, slot] : small_) f(key, slot);
    for (const auto& leaf : leaves_) {
      for (const auto& [key, slot] : leaf->items) f(key, slot);
    }
  }

 private:
  static constexpr std::size_t kLeafMax = 64;
  static constexpr std::size_t kSmallMax = 16;
  struct Leaf {
    Items items;  // ascending, never empty
    Owner owner = 0;
  };

  // The leaf that holds or would hold `key`.
  std::size_t leaf_for(std::string_view key) const;
  // Appends `items` (ascending, after every key held) as new leaves filled
  // to three quarters, or as one leaf when they fit; the first takes
  // `fence`.
  void append_leaves(Items& items, std::string fence, Owner owner);
  Leaf& own(std::size_t leaf, Owner owner) { return make_own(leaves_[leaf], owner); }

  // A small map keeps its items inline (`small_`); past `kSmallMax` keys
  // they move into shared leaves, and `small_` stays empty.
  Items small_;
  std::vector<std::shared_ptr<Leaf>> leaves_;
  // Per leaf, a key that sorts at or before its keys and after those of the
  // leaf before (unused for the first): the search for a key's leaf reads
  // these, side by side, rather than each leaf's first key.
  std::vector<std::string> fences_;
  std::size_t size_ = 0;
};

}  // namespace crdt
