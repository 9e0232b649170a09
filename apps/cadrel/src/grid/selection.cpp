/*
 * Reads and changes the grid's selection: the range from anchor to cursor plus extra_ranges, any
 * of which may have its corners in either order. The queries (bounds, membership, counts,
 * reference text) normalise before comparing. The changes take corners off the grid to its edge,
 * grow the extents, close the editor, then scroll the cursor into view and ask for a repaint. The
 * fill handle sits at the current range's bottom-right corner. Its drag tracks a pointer, and
 * finishing turns the motion into a PendingFill for the fill commit.
 */
#include "grid/selection.h"

#include <algorithm>

#include "grid/cell_editor.h"

namespace cadrel {

// Orders each corner pair so that c0 <= c1 and r0 <= r1: {5, 9, 2, 3} becomes {2, 3, 5, 9}.
CellRange normalized(CellRange r) {
  return {std::min(r.c0, r.c1), std::min(r.r0, r.r1), std::max(r.c0, r.c1), std::max(r.r0, r.r1)};
}

bool range_contains_cell(CellRange range, CellAddress cell) {
  const CellRange r = normalized(range);
  return r.c0 <= cell.col && cell.col <= r.c1 && r.r0 <= cell.row && cell.row <= r.r1;
}

namespace {

CellRange current_range(const GridView& grid) {
  return {grid.anchor.col, grid.anchor.row, grid.cursor.col, grid.cursor.row};
}

// Expects a normalised range. The 64-bit product holds the whole grid, 16384 × 1048576 cells,
// which 32 bits would not.
std::uint64_t area(CellRange r) {
  return (std::uint64_t{r.c1} - r.c0 + 1) * (std::uint64_t{r.r1} - r.r0 + 1);
}

// The number of cells in the union of normalised ranges: the rows are cut
// into bands at every range edge, and within a band the covering column
// spans are merged. Quadratic in the number of ranges, which a user adds one
// click at a time.
std::uint64_t union_area(const std::vector<CellRange>& ranges) {
  // A single range cannot overlap itself, so its area is the answer.
  if (ranges.size() == 1) return area(ranges.front());
  std::vector<std::uint64_t> edges;
  edges.reserve(ranges.size() * 2);
  for (const CellRange& r : ranges) {
    edges.push_back(r.r0);
    // One past the last row, widened so that a range ending at row 4294967295 does not wrap to 0.
    edges.push_back(std::uint64_t{r.r1} + 1);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::uint64_t total = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  // For example, {0,0,1,1} and {1,1,2,2} give edges 0, 1, 2, 3. Band [0,1) has 2 cells. In band
  // [1,2), spans [0,2) and [1,3) merge to 3. Band [2,3) has 2. The total is 7.
  for (std::size_t band = 0; band + 1 < edges.size(); ++band) {
    const std::uint64_t top = edges[band];
    const std::uint64_t bottom = edges[band + 1];  // one past
    spans.clear();
    for (const CellRange& r : ranges) {
      // Every range edge is a band edge, so a range covers either the whole band or none of it.
      if (r.r0 <= top && std::uint64_t{r.r1} + 1 >= bottom) spans.emplace_back(r.c0, std::uint64_t{r.c1} + 1);
    }
    std::sort(spans.begin(), spans.end());
    std::uint64_t covered = 0, reach = 0;
    for (const auto& [from, to] : spans) {
      // Spans are sorted by start, so any part below `reach` was already counted by an earlier
      // span.
      const std::uint64_t start = std::max(from, reach);
      if (to > start) covered += to - start;
      reach = std::max(reach, to);
    }
    total += covered * (bottom - top);
  }
  return total;
}

}  // namespace

// The current range comes last, after the extra ranges, with its corners as given.
std::vector<CellRange> selection_ranges(const GridView& grid) {
  std::vector<CellRange> ranges = grid.extra_ranges;
  ranges.push_back(current_range(grid));
  return ranges;
}

CellRange selection_bounds(const GridView& grid) {
  CellRange bounds = normalized(current_range(grid));
  for (const CellRange& extra : grid.extra_ranges) {
    const CellRange r = normalized(extra);
    bounds = {std::min(bounds.c0, r.c0), std::min(bounds.r0, r.r0), std::max(bounds.c1, r.c1),
              std::max(bounds.r1, r.r1)};
  }
  return bounds;
}

bool cell_is_selected(const GridView& grid, CellAddress cell) {
  if (range_contains_cell(current_range(grid), cell)) return true;
  return std::any_of(grid.extra_ranges.begin(), grid.extra_ranges.end(),
                     [&](const CellRange& r) { return range_contains_cell(r, cell); });
}

std::uint64_t selected_cell_count(const GridView& grid) {
  // With no extra ranges there is nothing to merge, so the union pass is skipped.
  if (grid.extra_ranges.empty()) return area(normalized(current_range(grid)));
  std::vector<CellRange> ranges = selection_ranges(grid);
  for (CellRange& r : ranges) r = normalized(r);
  return union_area(ranges);
}

std::string selection_reference_text(const GridView& grid) {
  // Several ranges are shown as a count. A single range is shown as the cursor's address, or as
  // its normalised corners joined by a colon.
  if (!grid.extra_ranges.empty()) return std::to_string(selected_cell_count(grid)) + " cells";
  if (grid.anchor == grid.cursor) return cell_address_text(grid.cursor);
  const CellRange r = normalized(current_range(grid));
  return cell_address_text(r.c0, r.r0) + ":" + cell_address_text(r.c1, r.r1);
}

// --- changing the selection -------------------------------------------------------------

namespace {

// A corner off the grid is taken to the nearest cell on it.
std::uint32_t grid_column(std::uint32_t col) { return std::min(col, kGridColumns - 1); }
std::uint32_t grid_row(std::uint32_t row) { return std::min(row, kGridRows - 1); }

}  // namespace

void select_range(GridView& grid, CellRange range) {
  // Each corner is taken to the grid separately. The extents then grow to the larger corner, so
  // the new cursor is laid out before scroll_into_view measures it.
  const std::uint32_t c0 = grid_column(range.c0), c1 = grid_column(range.c1);
  const std::uint32_t r0 = grid_row(range.r0), r1 = grid_row(range.r1);
  grid.grow_extents_to({std::max(c0, c1), std::max(r0, r1)});
  drop_cell_editor(grid);
  grid.extra_ranges.clear();
  grid.anchor = {c0, r0};
  grid.cursor = {c1, r1};
  grid.scroll_into_view();
  grid.repaint = true;
}

void add_selection_range(GridView& grid, CellRange range) {
  const std::uint32_t c0 = grid_column(range.c0), c1 = grid_column(range.c1);
  const std::uint32_t r0 = grid_row(range.r0), r1 = grid_row(range.r1);
  grid.grow_extents_to({std::max(c0, c1), std::max(r0, r1)});
  drop_cell_editor(grid);
  // The old current range moves to the extras as it stands, and the new range becomes the current
  // one.
  grid.extra_ranges.push_back(current_range(grid));
  grid.anchor = {c0, r0};
  grid.cursor = {c1, r1};
  grid.scroll_into_view();
  grid.repaint = true;
}

void move_selection(GridView& grid, std::int64_t dc, std::int64_t dr, bool extend) {
  // Steps stay within the laid-out extents, not the whole grid, so arrow keys never grow them. An
  // extent of 0 holds the position at 0.
  auto step = [](std::uint32_t at, std::int64_t by, std::uint32_t extent) {
    const std::int64_t last = static_cast<std::int64_t>(extent) - 1;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{at} + by, 0, std::max<std::int64_t>(last, 0)));
  };
  grid.extra_ranges.clear();
  grid.cursor = {step(grid.cursor.col, dc, grid.extent_columns()), step(grid.cursor.row, dr, grid.extent_rows())};
  // When extending, the anchor stays put, so the range stretches from it to the moved cursor.
  if (!extend) grid.anchor = grid.cursor;
  grid.scroll_into_view();
  grid.repaint = true;
}

void select_all_cells(GridView& grid) {
  std::optional<CellRange> box;
  // Builds the bounding box of every non-empty input. If there is none, the selection falls back
  // to the first cell.
  for (const auto& [at, raw] : grid.raw_inputs()) {
    if (raw.empty()) continue;
    if (!box) box = CellRange{at.col, at.row, at.col, at.row};
    box = CellRange{std::min(box->c0, at.col), std::min(box->r0, at.row), std::max(box->c1, at.col),
                    std::max(box->r1, at.row)};
  }
  if (!box) {
    grid.select_cell({0, 0});
    return;
  }
  drop_cell_editor(grid);
  grid.extra_ranges.clear();
  // The anchor goes to the box's bottom-right and the cursor to its top-left, so scroll_into_view
  // brings the top-left corner into sight.
  grid.anchor = {box->c1, box->r1};
  grid.cursor = {box->c0, box->r0};
  grid.scroll_into_view();
  grid.repaint = true;
}

// --- the fill handle ----------------------------------------------------------------------

std::optional<orvo::Rect> fill_handle_rect(const GridView& grid, bool editor_open) {
  // There is no handle while editing or while several ranges are selected.
  if (editor_open || !grid.extra_ranges.empty()) return std::nullopt;
  const orvo::Rect corner_cell =
      grid.cell_rect({std::max(grid.anchor.col, grid.cursor.col), std::max(grid.anchor.row, grid.cursor.row)});
  const double x = corner_cell.x1, y = corner_cell.y1;
  const double s = 8.0 * grid.zoom();
  const orvo::Rect vp = grid.cell_viewport();
  // The handle is hidden once the corner lies more than one handle size outside the viewport.
  if (x < vp.x0 - s || x > vp.x1 + s || y < vp.y0 - s || y > vp.y1 + s) return std::nullopt;
  return orvo::Rect{x - s / 2, y - s / 2, x + s / 2, y + s / 2};
}

std::optional<CellRange> fill_drag_target(CellRange source, CellAddress pointer) {
  // Signed offsets of the pointer from the source's bottom-right corner, so that a drag up or left
  // comes out negative.
  const std::int64_t dc = std::int64_t{pointer.col} - source.c1;
  const std::int64_t dr = std::int64_t{pointer.row} - source.r1;
  // A pointer that is not below or to the right of the corner fills nothing.
  if (dc <= 0 && dr <= 0) return std::nullopt;
  // Downward wins ties. From source {0,0,1,1}, pointer {4,4} fills rows 2–4 of columns 0–1, while
  // pointer {4,2} (dc 3, dr 1) goes right and fills columns 2–4 of rows 0–1.
  if (dr >= 1 && dr >= dc) return CellRange{source.c0, source.r1 + 1, source.c1, pointer.row};
  return CellRange{source.c1 + 1, source.r0, pointer.col, source.r1};
}

void start_fill_drag(GridView& grid) {
  const CellRange source = normalized(current_range(grid));
  // The pointer starts on the source's corner, so finishing without moving yields no target.
  grid.fill_drag = FillDrag{true, source, CellAddress{source.c1, source.r1}};
}

void finish_fill_drag(GridView& grid) {
  // Ends every pointer gesture, whether or not a fill drag was active.
  grid.header_resize.reset();
  grid.scrollbar_drag.reset();
  grid.selecting = false;
  if (!grid.fill_drag.active) return;
  grid.fill_drag.active = false;
  const CellRange source = grid.fill_drag.source;
  if (std::optional<CellRange> target = fill_drag_target(source, grid.fill_drag.pointer)) {
    grid.pending_fill = PendingFill{source, *target};
    // The selection grows to cover the source and its target together.
    grid.anchor = {source.c0, source.r0};
    grid.cursor = {target->c1, target->r1};
    grid.repaint = true;
  }
}

}  // namespace cadrel
