/*
 * Implements the copy-on-write sorted map of one map object. Up to kSmallMax keys live inline in
 * `small_`. Past that they move into shared leaves, and `small_` stays empty from then on.
 * `leaf_for` finds a key's leaf by binary search over `fences_`. Every in-place write first passes
 * the leaf through `own`, which copies any leaf stamped with another writer's mark, so a leaf
 * shared with another copy is never changed. `upsert` splits full leaves in halves.
 * `append_sorted`, `append_leaves` and `merge_new` build leaves only three quarters full.
 */
#include "crdt/key_map.h"

#include <algorithm>
#include <iterator>

namespace crdt {

namespace {

template <class Items>
auto lower(Items& items, std::string_view key) {
  return std::lower_bound(items.begin(), items.end(), key,
                          [](const auto& item, std::string_view k) { return item.first < k; });
}

}  // namespace

// Only called once leaves exist. The search skips `fences_[0]`, which is never read, so a key
// below `fences_[1]` gives leaf 0. With fences {"", "m", "t"} and key "p", upper_bound stops at
// "t" (index 2), giving leaf 1.
std::size_t KeyMap::leaf_for(std::string_view key) const {
  // The last leaf whose fence is <= key (or the first leaf).
  auto it = std::upper_bound(fences_.begin() + 1, fences_.end(), key,
                             [](std::string_view k, const std::string& fence) { return k < fence; });
  return static_cast<std::size_t>(it - fences_.begin()) - 1;
}

// `head_` is position 0 and `tail_` holds positions 1 and up, so a tail index is `at - 1`. Slot
// {9, 5} with 7 inserted at 1 becomes {9, 7, 5}. Inserting at 0 pushes the old head to the front
// of the tail.
void Slot::insert(std::size_t at, Entry e) {
  if (size_ == 0) {
    head_ = std::move(e);
  } else if (at == 0) {
    tail_.insert(tail_.begin(), std::move(head_));
    head_ = std::move(e);
  } else {
    tail_.insert(tail_.begin() + static_cast<std::ptrdiff_t>(at - 1), std::move(e));
  }
  ++size_;
}

const Slot* KeyMap::find(std::string_view key) const {
  if (leaves_.empty()) {
    auto it = lower(small_, key);
    return it != small_.end() && it->first == key ? &it->second : nullptr;
  }
  const auto& items = leaves_[leaf_for(key)]->items;
  auto it = lower(items, key);
  return it != items.end() && it->first == key ? &it->second : nullptr;
}

// `from` is where the last search in the current leaf ended, so each search only looks past it.
// This relies on `keys` ascending.
void KeyMap::find_ascending(std::span<const std::string_view> keys, std::span<const Slot*> out) const {
  auto search = [](const Items& items, std::size_t& from, std::string_view key) -> const Slot* {
    const auto it = std::lower_bound(items.begin() + static_cast<std::ptrdiff_t>(from), items.end(), key,
                                     [](const auto& item, std::string_view k) { return item.first < k; });
    from = static_cast<std::size_t>(it - items.begin());
    return it != items.end() && it->first == key ? &it->second : nullptr;
  };
  std::size_t from = 0;
  if (leaves_.empty()) {
    for (std::size_t i = 0; i < keys.size(); ++i) out[i] = search(small_, from, keys[i]);
    return;
  }
  std::size_t leaf = keys.empty() ? 0 : leaf_for(keys.front());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string_view key = keys[i];
    // A key at or past the next leaf's fence belongs to a later leaf. `from` restarts at 0 there.
    if (leaf + 1 < leaves_.size() && key >= fences_[leaf + 1]) {
      // Nearly always the next leaf; a search over the fences otherwise.
      leaf = leaf + 2 < leaves_.size() && key >= fences_[leaf + 2] ? leaf_for(key) : leaf + 1;
      from = 0;
    }
    out[i] = search(leaves_[leaf]->items, from, key);
  }
}

// The `find` check comes first so that a missing key never copies a shared leaf. Inline items
// belong to this map alone and need no copy.
Slot* KeyMap::find_mut(std::string_view key, Owner owner) {
  if (!find(key)) return nullptr;
  if (leaves_.empty()) return &lower(small_, key)->second;
  auto& items = own(leaf_for(key), owner).items;
  return &lower(items, key)->second;
}

Slot& KeyMap::upsert(std::string_view key, Owner owner) {
  if (leaves_.empty()) {
    auto at = lower(small_, key);
    if (at != small_.end() && at->first == key) return at->second;
    if (small_.size() < kSmallMax) {
      ++size_;
      return small_.emplace(at, std::string(key), Slot{})->second;
    }
    // Grown past small: the items become the first leaf.
    leaves_.push_back(std::make_shared<Leaf>());
    leaves_.back()->owner = owner;
    leaves_.back()->items = std::move(small_);
    small_.clear();
    fences_.emplace_back();
  }
  const std::size_t li = leaf_for(key);
  // One search: a leaf copied for this writer keeps every position.
  const auto pos = lower(leaves_[li]->items, key) - leaves_[li]->items.begin();
  auto& items = own(li, owner).items;
  if (static_cast<std::size_t>(pos) < items.size() && items[static_cast<std::size_t>(pos)].first == key)
    return items[static_cast<std::size_t>(pos)].second;
  items.emplace(items.begin() + pos, std::string(key), Slot{});
  ++size_;
  // A full leaf reaches kLeafMax + 1 = 65 items here. half = 32, so the left keeps 32 and the
  // right takes 33. The new fence is the right's first key. A slot at pos 40 is then right[8].
  if (items.size() <= kLeafMax) return items[static_cast<std::size_t>(pos)].second;
  // Split the full leaf in two halves.
  // Both halves get room for a full leaf, so no insert reallocates a leaf.
  auto right = std::make_shared<Leaf>();
  right->owner = owner;
  const std::size_t half = items.size() / 2;
  right->items.reserve(kLeafMax + 1);
  right->items.assign(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(half)),
                      std::make_move_iterator(items.end()));
  items.resize(half);
  // A left half whose capacity grew past kLeafMax + 1 is rebuilt with exactly that capacity.
  if (items.capacity() > kLeafMax + 1) {
    Items left;
    left.reserve(kLeafMax + 1);
    left.assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items.swap(left);
  }
  leaves_.insert(leaves_.begin() + static_cast<std::ptrdiff_t>(li) + 1, right);
  fences_.insert(fences_.begin() + static_cast<std::ptrdiff_t>(li) + 1, right->items.front().first);
  if (static_cast<std::size_t>(pos) < half) return leaves_[li]->items[static_cast<std::size_t>(pos)].second;
  return right->items[static_cast<std::size_t>(pos) - half].second;
}

// The `find` check comes first so a missing key neither copies a leaf nor changes `size_`.
void KeyMap::erase(std::string_view key, Owner owner) {
  if (!find(key)) return;
  if (leaves_.empty()) {
    small_.erase(lower(small_, key));
    --size_;
    return;
  }
  const std::size_t li = leaf_for(key);
  auto& items = own(li, owner).items;
  items.erase(lower(items, key));
  --size_;
  // Leaves are never left empty. When leaf 0 goes, the next fence moves to index 0, where it is no
  // longer read.
  if (items.empty()) {
    leaves_.erase(leaves_.begin() + static_cast<std::ptrdiff_t>(li));
    fences_.erase(fences_.begin() + static_cast<std::ptrdiff_t>(li));
  }
}

Slot& KeyMap::append_sorted(std::string key, Owner owner) {
  ++size_;
  // Keys arrive ascending, so the new item goes at the end with no search.
  if (leaves_.empty() && small_.size() < kSmallMax) return small_.emplace_back(std::move(key), Slot{}).second;
  if (leaves_.empty()) {
    leaves_.push_back(std::make_shared<Leaf>());
    leaves_.back()->owner = owner;
    leaves_.back()->items = std::move(small_);
    small_.clear();
    fences_.emplace_back();
  }
  // Leaves are filled to three quarters, leaving room for later inserts.
  if (leaves_.back()->items.size() >= kLeafMax * 3 / 4) {
    leaves_.push_back(std::make_shared<Leaf>());
    leaves_.back()->owner = owner;
    leaves_.back()->items.reserve(kLeafMax);
    fences_.push_back(key);
  }
  return own(leaves_.size() - 1, owner).items.emplace_back(std::move(key), Slot{}).second;
}

void KeyMap::append_leaves(Items& items, std::string fence, Owner owner) {
  // Leaves filled to three quarters, as `append_sorted` fills them, leave
  // room for later inserts.
  const std::size_t fill = kLeafMax * 3 / 4;
  // Up to 64 items make one leaf. More are cut into ceil(n / 48) near-equal pieces. For n = 100: 3
  // pieces ending at 33, 66 and 100. Every piece after the first uses its first key as fence.
  // `items` is left moved-from.
  const std::size_t pieces = items.size() <= kLeafMax ? 1 : (items.size() + fill - 1) / fill;
  std::size_t begin = 0;
  for (std::size_t p = 0; p < pieces; ++p) {
    const std::size_t end = items.size() * (p + 1) / pieces;
    auto leaf = std::make_shared<Leaf>();
    leaf->owner = owner;
    leaf->items.reserve(kLeafMax + 1);
    leaf->items.assign(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(begin)),
                       std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(end)));
    fences_.push_back(p == 0 ? std::move(fence) : leaf->items.front().first);
    leaves_.push_back(std::move(leaf));
    begin = end;
  }
}

void KeyMap::merge_new(Items items, Owner owner) {
  if (items.empty()) return;
  // None of `items` is held yet, so the size grows by all of them.
  size_ += items.size();
  auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (leaves_.empty() && small_.empty()) {
    // A map without keys (a new sheet's cells) takes the items as they are.
    if (items.size() <= kSmallMax) small_ = std::move(items);
    else append_leaves(items, std::string(), owner);
    return;
  }
  if (leaves_.empty()) {
    Items merged;
    merged.reserve(small_.size() + items.size());
    // Both ranges ascend, so one merge keeps the inline items sorted.
    std::merge(std::make_move_iterator(small_.begin()), std::make_move_iterator(small_.end()),
               std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()),
               std::back_inserter(merged), by_key);
    small_.clear();
    if (merged.size() <= kSmallMax) small_ = std::move(merged);
    else append_leaves(merged, std::string(), owner);
    return;
  }
  // The leaf vectors are rebuilt in order. Leaves that no item falls into are moved over as
  // pointers, so they stay shared.
  std::vector<std::shared_ptr<Leaf>> old_leaves = std::move(leaves_);
  std::vector<std::string> old_fences = std::move(fences_);
  leaves_.clear();
  fences_.clear();
  leaves_.reserve(old_leaves.size() + items.size() / (kLeafMax / 2) + 1);
  fences_.reserve(leaves_.capacity());
  std::size_t done = 0;  // the old leaves before this one are placed
  auto keep_until = [&](std::size_t leaf) {
    for (; done < leaf; ++done) {
      leaves_.push_back(std::move(old_leaves[done]));
      fences_.push_back(std::move(old_fences[done]));
    }
  };
  for (auto next = items.begin(); next != items.end();) {
    // The leaf of the next item, and the items that fall into it with it.
    // (The fences before `done` are moved out; the item sorts after them.)
    const auto search_from = old_fences.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(done, 1));
    const std::size_t li =
        static_cast<std::size_t>(std::upper_bound(search_from, old_fences.end(), next->first) - old_fences.begin()) - 1;
    auto group_end = items.end();
    // The group is every item below the next old fence; the last leaf takes all that remain. The
    // next item then sorts past this leaf, so `li` only grows.
    if (li + 1 < old_leaves.size()) {
      group_end = next;
      while (group_end != items.end() && group_end->first < old_fences[li + 1]) ++group_end;
    }
    keep_until(li);
    Items& held = old_leaves[li]->items;
    Items merged;
    merged.reserve(held.size() + static_cast<std::size_t>(group_end - next));
    // A leaf shared with another copy is read, never written.
    if (old_leaves[li]->owner == owner) {
      std::merge(std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()),
                 std::make_move_iterator(next), std::make_move_iterator(group_end), std::back_inserter(merged), by_key);
    } else {
      std::merge(held.cbegin(), held.cend(), std::make_move_iterator(next), std::make_move_iterator(group_end),
                 std::back_inserter(merged), by_key);
    }
    append_leaves(merged, std::move(old_fences[li]), owner);
    // The merged leaf is placed, so `keep_until` and the next search start after it.
    done = li + 1;
    next = group_end;
  }
  keep_until(old_leaves.size());
}

// Leaves are never empty, so the last leaf's last item is the greatest key.
const std::string* KeyMap::last_key() const {
  if (leaves_.empty()) return small_.empty() ? nullptr : &small_.back().first;
  return &leaves_.back()->items.back().first;
}

}  // namespace crdt
