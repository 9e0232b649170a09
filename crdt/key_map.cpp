#include "crdt/key_map.h"

#include <algorithm>

namespace crdt {

namespace {

template <class Items>
auto lower(Items& items, std::string_view key) {
  return std::lower_bound(items.begin(), items.end(), key,
                          [](const auto& item, std::string_view k) { return item.first < k; });
}

}  // namespace

std::size_t KeyMap::leaf_for(std::string_view key) const {
  // The last leaf whose fence is <= key (or the first leaf).
  auto it = std::upper_bound(fences_.begin() + 1, fences_.end(), key,
                             [](std::string_view k, const std::string& fence) { return k < fence; });
  return static_cast<std::size_t>(it - fences_.begin()) - 1;
}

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
  if (items.empty()) {
    leaves_.erase(leaves_.begin() + static_cast<std::ptrdiff_t>(li));
    fences_.erase(fences_.begin() + static_cast<std::ptrdiff_t>(li));
  }
}

Slot& KeyMap::append_sorted(std::string key, Owner owner) {
  ++size_;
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

const std::string* KeyMap::last_key() const {
  if (leaves_.empty()) return small_.empty() ? nullptr : &small_.back().first;
  return &leaves_.back()->items.back().first;
}

}  // namespace crdt
