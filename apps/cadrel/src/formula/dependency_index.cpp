#include "formula/dependency_index.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "formula/function_api.h"

namespace cadrel {
namespace {

// Row block sizes of the bins, smallest first: 8 rows, 64, 1,024, 16,384,
// 262,144, and one block for the whole column. The small first block keeps
// the walk short where single cells are named row after row (a chain of
// references, running totals) at one entry list per 8 rows.
constexpr unsigned kLevelShifts[] = {3, 6, 10, 14, 18, 32};
constexpr std::size_t kLevels = std::size(kLevelShifts);
// Areas over more columns than this are not binned per column.
constexpr std::uint32_t kMaxBinnedColumns = 32;

std::uint64_t bin_key(std::uint32_t col, std::size_t level, std::uint32_t row) {
  const std::uint64_t block = std::uint64_t{row} >> kLevelShifts[level];
  return (std::uint64_t{col} << 32) | (std::uint64_t{level} << 24) | block;
}

// The smallest block that holds rows r0..r1.
std::size_t level_of(std::uint32_t r0, std::uint32_t r1) {
  std::size_t level = 0;
  while ((std::uint64_t{r0} >> kLevelShifts[level]) != (std::uint64_t{r1} >> kLevelShifts[level])) ++level;
  return level;
}

}  // namespace

void DependencyIndex::place(const CellRange& area, CellAddress formula) {
  static_assert(std::tuple_size_v<decltype(level_entries_)> == kLevels, "one count per block size");
  if (area.c1 - area.c0 >= kMaxBinnedColumns) {
    wide_.push_back(Wide{area, formula});
    return;
  }
  const std::size_t level = level_of(area.r0, area.r1);
  for (std::uint32_t col = area.c0;; ++col) {
    bins_[bin_key(col, level, area.r0)].push_back(Entry{area.r0, area.r1, formula});
    ++level_entries_[level];
    if (col == area.c1) break;
  }
}

void DependencyIndex::unplace(const CellRange& area, CellAddress formula) {
  if (area.c1 - area.c0 >= kMaxBinnedColumns) {
    auto it = std::find_if(wide_.begin(), wide_.end(),
                           [&](const Wide& w) { return w.formula == formula && w.area == area; });
    if (it != wide_.end()) {
      *it = wide_.back();
      wide_.pop_back();
    }
    return;
  }
  const std::size_t level = level_of(area.r0, area.r1);
  for (std::uint32_t col = area.c0;; ++col) {
    auto bin = bins_.find(bin_key(col, level, area.r0));
    if (bin != bins_.end()) {
      std::vector<Entry>& entries = bin->second;
      auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.formula == formula && e.r0 == area.r0 && e.r1 == area.r1;
      });
      if (it != entries.end()) {
        *it = entries.back();
        entries.pop_back();
        --level_entries_[level];
      }
      if (entries.empty()) bins_.erase(bin);
    }
    if (col == area.c1) break;
  }
}

void DependencyIndex::add(CellAddress cell, const Expr& tree) {
  remove(cell);
  std::vector<CellRange> areas;
  bool is_volatile = false;
  for (const ExprNode& node : tree.nodes) {
    if (const auto* ref = std::get_if<RefNode>(&node)) {
      areas.push_back(CellRange{ref->cell.col, ref->cell.row, ref->cell.col, ref->cell.row});
    } else if (const auto* range = std::get_if<RangeNode>(&node)) {
      areas.push_back(normalized_area(range->first, range->second));
    } else if (const auto* call = std::get_if<CallNode>(&node)) {
      const std::string_view name = tree.text(call->name);
      if (name == "TODAY" || name == "NOW") is_volatile = true;
    }
  }
  // A formula that names one area twice ("=A1*A1") needs one entry.
  std::sort(areas.begin(), areas.end(), [](const CellRange& a, const CellRange& b) {
    return std::tie(a.c0, a.r0, a.c1, a.r1) < std::tie(b.c0, b.r0, b.c1, b.r1);
  });
  areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
  for (const CellRange& area : areas) place(area, cell);
  if (is_volatile) volatile_.insert(key(cell));
  if (!areas.empty()) named_.emplace(key(cell), std::move(areas));
}

void DependencyIndex::remove(CellAddress cell) {
  volatile_.erase(key(cell));
  auto it = named_.find(key(cell));
  if (it == named_.end()) return;
  for (const CellRange& area : it->second) unplace(area, cell);
  named_.erase(it);
}

void DependencyIndex::clear() {
  bins_.clear();
  level_entries_ = {};
  wide_.clear();
  named_.clear();
  volatile_.clear();
}

void DependencyIndex::visit_dependents(CellAddress cell, FunctionRef<void(CellAddress)> visit) const {
  if (!bins_.empty()) {
    for (std::size_t level = 0; level < kLevels; ++level) {
      if (level_entries_[level] == 0) continue;
      auto bin = bins_.find(bin_key(cell.col, level, cell.row));
      if (bin == bins_.end()) continue;
      for (const Entry& e : bin->second) {
        if (e.r0 <= cell.row && cell.row <= e.r1) visit(e.formula);
      }
    }
  }
  for (const Wide& w : wide_) {
    if (w.area.c0 <= cell.col && cell.col <= w.area.c1 && w.area.r0 <= cell.row && cell.row <= w.area.r1)
      visit(w.formula);
  }
}

}  // namespace cadrel
