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

// The column that stands for every wide area in a bin key: past the grid.
constexpr std::uint32_t kWideColumn = UINT32_MAX;
// Bins no longer than this lose an entry at once; longer ones mark it dead.
constexpr std::size_t kShortBin = 32;

bool is_wide(const CellRange& area) { return area.c1 - area.c0 >= kMaxBinnedColumns; }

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

// Calls visit(bin key) for each bin that holds `area`'s entries.
template <class Visit>
void for_each_bin(const CellRange& area, Visit visit) {
  const std::size_t level = level_of(area.r0, area.r1);
  if (is_wide(area)) {
    visit(bin_key(kWideColumn, level, area.r0), level);
    return;
  }
  for (std::uint32_t col = area.c0;; ++col) {
    visit(bin_key(col, level, area.r0), level);
    if (col == area.c1) break;
  }
}

}  // namespace

std::size_t DependencyIndex::NamedHash::operator()(const Named& n) const {
  std::uint64_t h = n.formula * 0x9E3779B97F4A7C15ull;
  h ^= (std::uint64_t{n.area.c0} << 32 | n.area.r0) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  h ^= (std::uint64_t{n.area.c1} << 32 | n.area.r1) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h ^ (h >> 31));
}

void DependencyIndex::place(const CellRange& area, CellAddress formula) {
  static_assert(std::tuple_size_v<decltype(level_entries_)> == kLevels, "one count per block size");
  // The same formula naming the same area again finds its entries still in place.
  if (!dead_.empty() && dead_.erase(Named{key(formula), area})) return;
  auto& counts = is_wide(area) ? wide_level_entries_ : level_entries_;
  for_each_bin(area, [&](std::uint64_t bin, std::size_t level) {
    bins_[bin].push_back(Entry{area, formula});
    ++counts[level];
    ++entries_;
  });
}

void DependencyIndex::unplace(const CellRange& area, CellAddress formula) {
  // An area's entries all stay, dead until a sweep, when one of its bins is
  // long; otherwise they all go at once.
  bool long_bin = false;
  for_each_bin(area, [&](std::uint64_t key, std::size_t) {
    auto bin = bins_.find(key);
    long_bin = long_bin || (bin != bins_.end() && bin->second.size() > kShortBin);
  });
  if (long_bin) {
    dead_.insert(Named{key(formula), area});
    if (dead_.size() > kShortBin && dead_.size() * 4 > entries_) sweep();
    return;
  }
  auto& counts = is_wide(area) ? wide_level_entries_ : level_entries_;
  for_each_bin(area, [&](std::uint64_t key, std::size_t level) {
    auto bin = bins_.find(key);
    if (bin == bins_.end()) return;
    std::vector<Entry>& entries = bin->second;
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const Entry& e) { return e.formula == formula && e.area == area; });
    if (it != entries.end()) {
      *it = entries.back();
      entries.pop_back();
      --counts[level];
      --entries_;
    }
    if (entries.empty()) bins_.erase(bin);
  });
}

void DependencyIndex::sweep() {
  for (auto bin = bins_.begin(); bin != bins_.end();) {
    std::vector<Entry>& entries = bin->second;
    const std::size_t level = (bin->first >> 24) & 0xFF;
    auto& counts = (bin->first >> 32) == kWideColumn ? wide_level_entries_ : level_entries_;
    const std::size_t before = entries.size();
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return is_dead(e); }),
                  entries.end());
    counts[level] -= before - entries.size();
    entries_ -= before - entries.size();
    if (entries.empty()) bin = bins_.erase(bin);
    else ++bin;
  }
  dead_.clear();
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
  wide_level_entries_ = {};
  entries_ = 0;
  dead_.clear();
  named_.clear();
  volatile_.clear();
}

void DependencyIndex::visit_dependents(CellAddress cell, FunctionRef<void(CellAddress)> visit) const {
  if (bins_.empty()) return;
  for (std::size_t level = 0; level < kLevels; ++level) {
    if (level_entries_[level] != 0) {
      if (auto bin = bins_.find(bin_key(cell.col, level, cell.row)); bin != bins_.end()) {
        for (const Entry& e : bin->second) {
          if (e.area.r0 <= cell.row && cell.row <= e.area.r1 && !is_dead(e)) visit(e.formula);
        }
      }
    }
    if (wide_level_entries_[level] != 0) {
      if (auto bin = bins_.find(bin_key(kWideColumn, level, cell.row)); bin != bins_.end()) {
        for (const Entry& e : bin->second) {
          if (e.area.r0 <= cell.row && cell.row <= e.area.r1 && e.area.c0 <= cell.col && cell.col <= e.area.c1 &&
              !is_dead(e))
            visit(e.formula);
        }
      }
    }
  }
}

}  // namespace cadrel
