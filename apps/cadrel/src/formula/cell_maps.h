// The maps a sheet is evaluated from and into, keyed by (column, row).
//
// CellMap is a flat map: entries in one vector sorted by CellAddress's own
// order (column first, then row), so a column's cells are one contiguous run
// ordered by row. A recalculation walks tens of thousands of cells; a flat
// vector walks them at memory speed where a node-based map chases a pointer
// per cell, and it is built with one allocation. Build it in address order
// (appending is O(1)) or from any order with from_unsorted; inserting out of
// order one by one costs a shift of the tail. Plain value, movable between
// threads.
#pragma once

#include <algorithm>
#include <cassert>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/cell_address.h"
#include "model/cell_value.h"
#include "model/number_format.h"

namespace cadrel {

template <class T>
class CellMap {
 public:
  using Entry = std::pair<CellAddress, T>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  CellMap() = default;
  CellMap(std::initializer_list<Entry> entries) : CellMap(from_unsorted(std::vector<Entry>(entries))) {}
  // Entries in any order; of two entries with the same address the later wins.
  static CellMap from_unsorted(std::vector<Entry> entries) {
    auto by_cell = [](const Entry& a, const Entry& b) { return a.first < b.first; };
    if (!std::is_sorted(entries.begin(), entries.end(), by_cell)) std::stable_sort(entries.begin(), entries.end(), by_cell);
    CellMap map;
    for (Entry& e : entries) {
      if (!map.entries_.empty() && map.entries_.back().first == e.first) map.entries_.back().second = std::move(e.second);
      else map.entries_.push_back(std::move(e));
    }
    return map;
  }
  // Entries already sorted by address without duplicates (asserted in debug builds).
  static CellMap from_sorted(std::vector<Entry> entries) {
    CellMap map;
    map.entries_ = std::move(entries);
    assert(std::adjacent_find(map.entries_.begin(), map.entries_.end(),
                              [](const Entry& a, const Entry& b) { return !(a.first < b.first); }) == map.entries_.end() &&
           "CellMap::from_sorted needs entries sorted by address without duplicates");
    return map;
  }

  // The value at `cell`, inserted default when absent.
  T& operator[](CellAddress cell) {
    if (entries_.empty() || entries_.back().first < cell) return entries_.emplace_back(cell, T{}).second;
    auto it = lower_bound(cell);
    if (it != entries_.end() && it->first == cell) return it->second;
    return entries_.emplace(it, cell, T{})->second;
  }
  void insert_or_assign(CellAddress cell, T value) { (*this)[cell] = std::move(value); }
  bool erase(CellAddress cell) {
    auto it = lower_bound(cell);
    if (it == entries_.end() || it->first != cell) return false;
    entries_.erase(it);
    return true;
  }

  // One change per cell: a value to set, or none to erase the cell.
  using Update = std::pair<CellAddress, std::optional<T>>;
  // Applies `updates` in any order; of two updates of one cell the later
  // wins. Values present are set in place and erased cells compacted in one
  // pass, then the new cells are merged in from the back in another, so a
  // batch of k changes costs O(n + k log n) where k single inserts would
  // shift the tail k times.
  void apply(std::vector<Update> updates) {
    auto by_cell = [](const Update& a, const Update& b) { return a.first < b.first; };
    if (!std::is_sorted(updates.begin(), updates.end(), by_cell)) std::stable_sort(updates.begin(), updates.end(), by_cell);
    std::vector<Entry> added;
    std::vector<std::size_t> gone;  // ascending, as the walk is
    auto at = entries_.begin();
    for (std::size_t u = 0; u < updates.size(); ++u) {
      if (u + 1 < updates.size() && updates[u + 1].first == updates[u].first) continue;  // a later one wins
      auto& [cell, value] = updates[u];
      at = std::lower_bound(at, entries_.end(), cell, [](const Entry& e, CellAddress c) { return e.first < c; });
      const bool present = at != entries_.end() && at->first == cell;
      if (value && present) at->second = std::move(*value);
      else if (value) added.emplace_back(cell, std::move(*value));
      else if (present) gone.push_back(static_cast<std::size_t>(at - entries_.begin()));
    }
    if (!gone.empty()) {
      std::size_t out = gone.front(), g = 0;
      for (std::size_t i = gone.front(); i < entries_.size(); ++i) {
        if (g < gone.size() && gone[g] == i) ++g;
        else entries_[out++] = std::move(entries_[i]);
      }
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(out), entries_.end());
    }
    if (added.empty()) return;
    // From the back, so each kept entry moves once, and only those after the
    // first new cell move at all.
    std::size_t kept = entries_.size(), fresh = added.size(), out = kept + fresh;
    entries_.resize(out);
    while (fresh > 0) {
      if (kept > 0 && added[fresh - 1].first < entries_[kept - 1].first) entries_[--out] = std::move(entries_[--kept]);
      else entries_[--out] = std::move(added[--fresh]);
    }
  }

  const T* find(CellAddress cell) const {
    auto it = lower_bound(cell);
    return it != entries_.end() && it->first == cell ? &it->second : nullptr;
  }
  // The value at `cell`, or a default T (Empty, "", General) when absent.
  T value_at(CellAddress cell) const {
    const T* v = find(cell);
    return v ? *v : T{};
  }
  bool contains(CellAddress cell) const { return find(cell) != nullptr; }
  // The first entry at or after `cell` in address order.
  const_iterator lower_bound(CellAddress cell) const {
    return std::lower_bound(entries_.begin(), entries_.end(), cell, [](const Entry& e, CellAddress c) { return e.first < c; });
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry> release() && { return std::move(entries_); }
  friend bool operator==(const CellMap&, const CellMap&) = default;

 private:
  typename std::vector<Entry>::iterator lower_bound(CellAddress cell) {
    return std::lower_bound(entries_.begin(), entries_.end(), cell, [](const Entry& e, CellAddress c) { return e.first < c; });
  }

  std::vector<Entry> entries_;
};

using CellInputMap = CellMap<std::string>;      // raw inputs
using CellFormatMap = CellMap<NumberFormat>;    // explicit formats
using CellValueMap = CellMap<CellValue>;        // computed values

}  // namespace cadrel
