// The maps a sheet is evaluated from and into, keyed by (column, row).
//
// Inputs and formats are ordinary sorted maps (the order is column first,
// then row: CellAddress's own order). Computed values come back as a flat
// map, one entry per input key in the same order, because a recalculation
// produces every entry at once and a vector costs one allocation instead of
// one per cell. Plain values, safe to move between threads.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/cell_address.h"
#include "model/cell_value.h"
#include "model/number_format.h"

namespace cadrel {

using CellInputMap = std::map<CellAddress, std::string>;
using CellFormatMap = std::map<CellAddress, NumberFormat>;

class CellValueMap {
 public:
  using Entry = std::pair<CellAddress, CellValue>;

  CellValueMap() = default;
  // `entries` must be sorted by address without duplicates.
  explicit CellValueMap(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  // The value stored for `cell`, or null when the map has no entry for it.
  const CellValue* find(CellAddress cell) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), cell,
                               [](const Entry& e, CellAddress c) { return e.first < c; });
    return it != entries_.end() && it->first == cell ? &it->second : nullptr;
  }
  // The value for `cell`, Empty when there is none.
  CellValue value_at(CellAddress cell) const {
    const CellValue* v = find(cell);
    return v ? *v : CellValue{};
  }
  bool contains(CellAddress cell) const { return find(cell) != nullptr; }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace cadrel
