// The selection of the grid: one current range (anchor to cursor, the cursor
// being the active cell) plus the extra ranges kept by additive clicks; how
// it is named, bounded, counted and walked; and the fill handle's drag.
//
// A selection can cover the whole grid (16384 columns by 1048576 rows), so
// nothing here lists its cells: the count is arithmetic over the ranges
// (each cell counted once however many ranges cover it), and walks visit only
// the populated entries of a sheet's cell map, skipping from column to column
// with binary searches. Corners of a range may come in either order.
//
// Functions over the application's GridView; main thread; nothing fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formula/cell_maps.h"
#include "grid/grid_view.h"

namespace cadrel {

CellRange normalized(CellRange range);
bool range_contains_cell(CellRange range, CellAddress cell);

// The extra ranges in order, then the current range.
std::vector<CellRange> selection_ranges(const GridView& grid);
// The smallest normalised range holding every selected range.
CellRange selection_bounds(const GridView& grid);
bool cell_is_selected(const GridView& grid, CellAddress cell);
// The number of distinct selected cells.
std::uint64_t selected_cell_count(const GridView& grid);
// "{} cells" with extra ranges; else the active cell's A1 text, or "{}:{}".
std::string selection_reference_text(const GridView& grid);

// Calls visit(address, value) for every entry of `map` inside the selection,
// once each, range by range in selection_ranges order (within a range column
// by column, as the map is ordered). Costs a binary search per column that
// holds entries, plus the entries inside.
template <class T, class Visit>
void for_each_selected_entry(const GridView& grid, const CellMap<T>& map, Visit&& visit);

// --- changing the selection ---------------------------------------------------------

void select_range(GridView& grid, CellRange range);
// Keeps the current range as an extra range and makes the new one current.
void add_selection_range(GridView& grid, CellRange range);
// Moves the cursor within the laid-out extents; without `extend` the anchor follows.
void move_selection(GridView& grid, std::int64_t dc, std::int64_t dr, bool extend);
// The box around every cell with input, active cell at its top-left; A1 when empty.
void select_all_cells(GridView& grid);

// --- the fill handle -----------------------------------------------------------------

// The square at the selection's bottom-right corner; none while a cell is
// edited, while several ranges are selected, or when the corner is more than
// the handle's size outside the viewport.
std::optional<orvo::Rect> fill_handle_rect(const GridView& grid, bool editor_open);
// Where a drag from `source` to the pointer's cell fills: down when the
// pointer is at least as far below as it is right (ties fill down), right
// otherwise; nothing when it is neither below nor right of the corner.
std::optional<CellRange> fill_drag_target(CellRange source, CellAddress pointer);
void start_fill_drag(GridView& grid);
// Ends a fill drag (every left-button release calls it): with a target, the
// pending fill is set and the selection spans source and target.
void finish_fill_drag(GridView& grid);

// --- template definition ---------------------------------------------------------------

template <class T, class Visit>
void for_each_selected_entry(const GridView& grid, const CellMap<T>& map, Visit&& visit) {
  const std::size_t count = grid.extra_ranges.size() + 1;
  auto range_at = [&](std::size_t i) {
    return normalized(i < grid.extra_ranges.size() ? grid.extra_ranges[i]
                                                   : CellRange{grid.anchor.col, grid.anchor.row, grid.cursor.col,
                                                               grid.cursor.row});
  };
  for (std::size_t i = 0; i < count; ++i) {
    const CellRange range = range_at(i);
    auto it = map.lower_bound(CellAddress{range.c0, range.r0});
    while (it != map.end() && it->first.col <= range.c1) {
      const CellAddress at = it->first;
      if (at.row < range.r0) {
        it = map.lower_bound(CellAddress{at.col, range.r0});
        continue;
      }
      if (at.row > range.r1) {
        if (at.col == range.c1) break;
        it = map.lower_bound(CellAddress{at.col + 1, range.r0});
        continue;
      }
      bool seen = false;  // counted already by an earlier range
      for (std::size_t j = 0; j < i && !seen; ++j) seen = range_contains_cell(range_at(j), at);
      if (!seen) visit(at, it->second);
      ++it;
    }
  }
}

}  // namespace cadrel
