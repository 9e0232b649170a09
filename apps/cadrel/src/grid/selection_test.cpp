/*
 * Tests the selection functions with ranges given by A1 corners. It covers the reference text and
 * distinct-cell count over one or several ranges, bounds and membership with corners in either
 * order, and the walk over a map's entries. It also covers cursor movement within the laid-out
 * extents, clamping to the grid's edge, select-all, and the fill handle's target, release and
 * rectangle.
 */
#include "grid/selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace cadrel {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;

CellAddress at(std::string_view a1) { return *parse_cell_address(a1); }

// select makes one range the whole selection, while add keeps the current range as an extra range
// and makes the new one current.
void select(GridView& grid, std::string_view from, std::string_view to) {
  select_range(grid, {at(from).col, at(from).row, at(to).col, at(to).row});
}
void add(GridView& grid, std::string_view from, std::string_view to) {
  add_selection_range(grid, {at(from).col, at(from).row, at(to).col, at(to).row});
}

TEST(Selection, NamesBoundsAndCounts) {
  struct Row {
    std::vector<std::pair<std::string_view, std::string_view>> ranges;  // extra ranges first, current last
    std::string_view text;
    std::uint64_t count;
  };
  // Each row's first pair is selected and later pairs are added, so the last pair ends as the
  // current range. B2:B6 (5 cells) plus E2:E7 (6) gives 11, while B2:C3 and C3:D4 (4 each) share
  // C3, giving 7. Adding the whole grid to A1:B2 still counts 16384 × 1048576 = 17179869184 cells
  // once each.
  const Row rows[] = {
      {{{"C5", "C5"}}, "C5", 1},
      {{{"C5", "A2"}}, "A2:C5", 12},  // corners in either order
      {{{"B2", "B6"}, {"E2", "E7"}}, "11 cells", 11},
      {{{"B2", "C3"}, {"C3", "D4"}}, "7 cells", 7},  // C3 counted once
      {{{"A1", "C3"}, {"B2", "B2"}}, "9 cells", 9},  // one range inside another
      {{{"A1", "A1"}, {"A1", "A1"}}, "1 cells", 1},
      {{{"A1", "XFD1048576"}}, "A1:XFD1048576", 16384ull * 1048576},
      {{{"A1", "B2"}, {"A1", "XFD1048576"}}, "17179869184 cells", 16384ull * 1048576},
  };
  for (const Row& row : rows) {
    GridView grid;
    select(grid, row.ranges[0].first, row.ranges[0].second);
    for (std::size_t i = 1; i < row.ranges.size(); ++i) add(grid, row.ranges[i].first, row.ranges[i].second);
    EXPECT_EQ(selection_reference_text(grid), row.text);
    EXPECT_EQ(selected_cell_count(grid), row.count) << row.text;
  }
}

TEST(Selection, BoundsSpanEveryRangeAndMembershipIgnoresCornerOrder) {
  GridView grid;
  select(grid, "C5", "A2");
  // A2:C5 normalised is columns 0 to 2 and rows 1 to 4.
  EXPECT_EQ(selection_bounds(grid), (CellRange{0, 1, 2, 4}));
  add(grid, "F9", "E8");
  EXPECT_EQ(selection_bounds(grid), (CellRange{0, 1, 5, 8}));
  // Ranges come back as they were given, not normalised, with the extra range first and the
  // current one last.
  EXPECT_THAT(selection_ranges(grid), ElementsAre(CellRange{2, 4, 0, 1}, CellRange{5, 8, 4, 7}));
  EXPECT_TRUE(cell_is_selected(grid, {at("B3").col, at("B3").row}));
  EXPECT_TRUE(cell_is_selected(grid, {at("E9").col, at("E9").row}));
  // D6 lies inside the bounds A2:F9 but inside neither range.
  EXPECT_FALSE(cell_is_selected(grid, {at("D6").col, at("D6").row}));
}

// The walk over a whole-grid selection touches only populated cells, each once.
TEST(Selection, WalksOnlyPopulatedCellsOnceEach) {
  CellValueMap values = CellValueMap::from_unsorted({{at("A1"), 1.0}, {at("B2"), 2.0}, {at("B9"), 3.0},
                                                     {at("C3"), 4.0}, {at("XFD1048576"), 5.0}});
  GridView grid;
  select(grid, "B2", "C3");
  add(grid, "A1", "XFD1048576");
  std::vector<CellAddress> seen;
  for_each_selected_entry(grid, values, [&](CellAddress a, const CellValue&) { seen.push_back(a); });
  // The extra range B2:C3 is walked first and yields B2 and C3. The whole grid then yields A1, B9
  // and XFD1048576 in column order and skips B2 and C3 as already seen.
  EXPECT_THAT(seen, ElementsAre(at("B2"), at("C3"), at("A1"), at("B9"), at("XFD1048576")));

  // A narrow range skips the rows of its columns outside it.
  select(grid, "B3", "C8");
  seen.clear();
  for_each_selected_entry(grid, values, [&](CellAddress a, const CellValue&) { seen.push_back(a); });
  EXPECT_THAT(seen, ElementsAre(at("C3")));
}

TEST(Selection, MovingStaysInsideTheLaidOutExtents) {
  GridView grid;
  // The last laid-out column, which lies within the grid's 16384 columns.
  const std::uint32_t last = grid.extent_columns() - 1;
  // A huge step stops at the last laid-out column, not at the grid's edge.
  move_selection(grid, 1000000, 0, false);
  EXPECT_EQ(grid.cursor, (CellAddress{last, 0}));
  move_selection(grid, 1, 0, false);  // arrow right at the last laid-out column
  EXPECT_EQ(grid.cursor, (CellAddress{last, 0}));
  // The rows are already at 0, so only the column moves back by 5, and extending leaves the anchor
  // where it was.
  move_selection(grid, -5, -5, true);
  EXPECT_EQ(grid.cursor, (CellAddress{last - 5, 0}));
  EXPECT_EQ(grid.anchor, (CellAddress{last, 0}));

  select(grid, "A1", "A1");
  add(grid, "C1", "C1");
  // Moving without extending drops the extra range and goes on from the current range's cursor,
  // moving from C1 to C2.
  move_selection(grid, 0, 1, false);
  EXPECT_TRUE(grid.extra_ranges.empty());
  EXPECT_EQ(selection_reference_text(grid), "C2");

  // A cell chosen further right (as the name box does) grows the extents,
  // and the cursor moves on from there.
  grid.select_cell({last + 10, 0});
  move_selection(grid, 1, 0, false);
  EXPECT_EQ(grid.cursor.col, last + 11);
}

// A range asked past the grid ends at its edge, and the extents with it.
TEST(Selection, RangesStopAtTheGridsEdge) {
  GridView grid;
  // Both corners are clamped to the last column, 16383, and the last row, 1048575. From B2 that
  // spans 16383 columns by 1048575 rows.
  select_range(grid, {1, 1, 4294967295u, 4294967295u});
  EXPECT_EQ(grid.cursor, (CellAddress{16383, 1048575}));
  EXPECT_EQ(selected_cell_count(grid), std::uint64_t{16383} * 1048575);
  // The added range clamps to XFD1, and the extents grow to the full grid.
  add_selection_range(grid, {4294967295u, 0, 4294967295u, 0});
  EXPECT_EQ(grid.anchor, (CellAddress{16383, 0}));
  EXPECT_EQ(grid.extent_columns(), 16384u);
  EXPECT_EQ(grid.extent_rows(), 1048576u);
}

TEST(Selection, SelectAllBoxesTheCellsWithInput) {
  GridView grid;
  select_all_cells(grid);
  EXPECT_EQ(selection_reference_text(grid), "A1");
  // A1's input is empty and does not widen the box. B3 and D9 bound it, with the active cell at B3
  // and the anchor at D9.
  grid.replace_grid_cells(CellInputMap::from_unsorted({{at("D9"), "x"}, {at("B3"), "1"}, {at("A1"), ""}}), {}, {});
  select_all_cells(grid);
  EXPECT_EQ(grid.cursor, at("B3"));
  EXPECT_EQ(grid.anchor, at("D9"));
  EXPECT_EQ(selection_reference_text(grid), "B3:D9");
}

TEST(FillHandle, TargetsByTheExcessPastTheCorner) {
  // B2:B3's corner is B3. D3 is two columns right and none down, so it fills right into C2:D3. D5
  // is two right and two down, a tie, so it fills down into B4:B5. C1 is right of but above the
  // corner, so it fills right into C2:C3.
  const CellRange b2_b3{1, 1, 1, 2};
  struct Row {
    std::string_view pointer;
    std::optional<CellRange> target;
  };
  const Row rows[] = {
      {"D3", CellRange{2, 1, 3, 2}},  // two right, none down: right
      {"D5", CellRange{1, 3, 1, 4}},  // two right, two down: ties fill down
      {"B5", CellRange{1, 3, 1, 4}},
      {"B3", std::nullopt},           // the corner itself
      {"A1", std::nullopt},           // above and left
      {"C1", CellRange{2, 1, 2, 2}},  // right but above the corner
  };
  for (const Row& row : rows) EXPECT_EQ(fill_drag_target(b2_b3, at(row.pointer)), row.target) << row.pointer;
}

TEST(FillHandle, AReleaseLeavesThePendingFillAndSelectsSourceAndTarget) {
  GridView grid;
  // The corners are given bottom first, and the drag source is normalised to B2:B3.
  select(grid, "B3", "B2");
  start_fill_drag(grid);
  EXPECT_EQ(grid.fill_drag.source, (CellRange{1, 1, 1, 2}));
  // B6 is three rows below the corner B3, so the target is B4:B6 and the selection becomes B2:B6.
  grid.fill_drag.pointer = at("B6");
  finish_fill_drag(grid);
  EXPECT_FALSE(grid.fill_drag.active);
  ASSERT_TRUE(grid.pending_fill);
  EXPECT_EQ(grid.pending_fill->target, (CellRange{1, 3, 1, 5}));
  EXPECT_EQ(selection_reference_text(grid), "B2:B6");

  // A release without a target leaves no fill.
  grid.pending_fill.reset();
  // The second drag starts from the B2:B6 selection and is released with no target.
  start_fill_drag(grid);
  finish_fill_drag(grid);
  EXPECT_FALSE(grid.pending_fill);
}

TEST(FillHandle, AbsentWhileEditingOrWithSeveralRanges) {
  GridView grid;
  // The grid's area must be laid out for cell_rect and for the check against the viewport.
  grid.grid_rect = {0, 0, 800, 600};
  select(grid, "B2", "C3");
  std::optional<orvo::Rect> handle = fill_handle_rect(grid, false);
  ASSERT_TRUE(handle);
  const orvo::Rect corner = grid.cell_rect({2, 2});
  // The handle is 8 units wide and centred on the right edge of C3, the bottom-right cell.
  EXPECT_DOUBLE_EQ((handle->x0 + handle->x1) / 2, corner.x1);
  EXPECT_DOUBLE_EQ(handle->x1 - handle->x0, 8.0);
  EXPECT_FALSE(fill_handle_rect(grid, true));
  add(grid, "E5", "E5");
  EXPECT_FALSE(fill_handle_rect(grid, false));
}

}  // namespace
}  // namespace cadrel
