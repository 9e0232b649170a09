#include "grid/grid_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cadrel {
namespace {

GridView grid_in(orvo::Rect rect) {
  GridView grid;
  grid.grid_rect = rect;
  return grid;
}

TEST(GridView, StartsWithTheDefaultGeometry) {
  GridView grid = grid_in({10, 20, 1010, 620});
  EXPECT_EQ(grid.extent_columns(), 48u);
  EXPECT_EQ(grid.extent_rows(), 200u);
  EXPECT_EQ(grid.column_left(2), 216.0);
  EXPECT_EQ(grid.row_top(3), 78.0);
  EXPECT_EQ(grid.last_column_edge(), 48 * 108.0);
  EXPECT_EQ(grid.last_row_edge(), 200 * 26.0);
  EXPECT_EQ(grid.column_width(0), 108.0);
  EXPECT_EQ(grid.row_height(0), 26.0);
  EXPECT_EQ(grid.column_header_height(), 28.0);
  EXPECT_EQ(grid.row_header_width(), 56.0);  // 28 + 2 * 8 = 44 is below 56
  EXPECT_EQ(grid.cell_rect({0, 0}), (orvo::Rect{66, 48, 174, 74}));
  EXPECT_EQ(grid.cell_viewport(), (orvo::Rect{66, 48, 994, 604}));
}

TEST(GridView, ClampsZoomAndScalesExplicitSizesOnly) {
  GridView grid;
  const std::pair<double, double> zooms[] = {
      {0.25, 0.5}, {9.0, 4.0}, {std::numeric_limits<double>::infinity(), 1.0}, {std::nan(""), 1.0}, {2.0, 2.0}};
  for (auto [given, expected] : zooms) {
    grid.set_zoom(given);
    EXPECT_EQ(grid.zoom(), expected) << given;
  }
  grid.measure = false;
  grid.set_zoom(2.0);  // the same zoom again changes nothing
  EXPECT_FALSE(grid.measure);

  grid.set_explicit_column_width(3, 50.0);
  grid.set_explicit_row_height(4, 50.0);
  grid.set_measured_column_width(5, 70.0);
  EXPECT_EQ(grid.column_width(3), 100.0);
  EXPECT_EQ(grid.row_height(4), 100.0);
  EXPECT_EQ(grid.column_width(5), 70.0);  // measured widths already carry the zoom
  EXPECT_EQ(grid.column_width(6), 216.0);
  EXPECT_EQ(grid.row_height(6), 26.0);  // default rows follow the metrics, not the zoom
}

TEST(GridView, HitTestsOnlyTheLaidOutCellArea) {
  GridView grid = grid_in({0, 0, 800, 600});
  EXPECT_EQ(grid.cell_at_point(56, 28), (CellAddress{0, 0}));
  EXPECT_EQ(grid.cell_at_point(56 + 108 * 2 + 1, 28 + 26 * 3), (CellAddress{2, 3}));
  EXPECT_FALSE(grid.cell_at_point(30, 100));   // row header
  EXPECT_FALSE(grid.cell_at_point(100, 10));   // column header
  EXPECT_FALSE(grid.cell_at_point(790, 100));  // vertical scrollbar strip
  EXPECT_FALSE(grid.cell_at_point(100, 590));  // horizontal scrollbar strip

  grid.scroll_by(1e9, 0);
  EXPECT_EQ(grid.scroll_x(), grid.horizontal_scroll_range());
  EXPECT_EQ(grid.cell_at_point(783, 100)->col, 47u);  // the last laid-out column
  EXPECT_EQ(grid.column_left(48 + 3), grid.last_column_edge() + 3 * 108.0);
}

TEST(GridView, VisibleSpansFollowTheScroll) {
  GridView grid = grid_in({0, 0, 56 + 16 + 300, 28 + 16 + 260});
  EXPECT_EQ(grid.visible_columns(), (VisibleSpan{0, 3}));
  EXPECT_EQ(grid.visible_rows(), (VisibleSpan{0, 10}));
  grid.scroll_by(200, 30);
  EXPECT_EQ(grid.visible_columns(), (VisibleSpan{1, 5}));
  EXPECT_EQ(grid.visible_rows(), (VisibleSpan{1, 12}));
}

TEST(GridView, DataGrowsTheExtentsWhichNeverShrink) {
  GridView grid;
  CellInputMap raw{{CellAddress{100, 1000}, std::string("x")}};
  grid.replace_grid_cells(std::move(raw), {}, {});
  EXPECT_EQ(grid.extent_columns(), 104u);
  EXPECT_EQ(grid.extent_rows(), 1008u);
  EXPECT_EQ(grid.cell_raw_text({100, 1000}), "x");
  grid.replace_grid_cells({}, {}, {});
  EXPECT_EQ(grid.extent_columns(), 104u);
  EXPECT_EQ(grid.cell_raw_text({100, 1000}), "");
  EXPECT_EQ(grid.cell_format_at({1, 1}), NumberFormat{});
  EXPECT_EQ(grid.cell_value_at({1, 1}), nullptr);
}

// A cell stored off the grid (a hand-made file) stays out of the view: it
// neither grows the extents nor shows; the cells on the grid still do.
TEST(GridView, CellsOffTheGridAreLeftOutOfTheView) {
  GridView grid;
  CellInputMap raw{{CellAddress{0, 4294967295u}, std::string("far")},
                   {CellAddress{16384, 0}, std::string("right")},
                   {CellAddress{2, 3}, std::string("near")}};
  CellValueMap values{{CellAddress{0, 4294967295u}, CellValue(std::string("far"))}, {CellAddress{2, 3}, CellValue(std::string("near"))}};
  grid.replace_grid_cells(std::move(raw), {}, std::move(values));
  EXPECT_EQ(grid.extent_columns(), 48u);
  EXPECT_EQ(grid.extent_rows(), 200u);
  EXPECT_EQ(grid.raw_inputs().size(), 1u);
  EXPECT_EQ(grid.cell_raw_text({2, 3}), "near");
  EXPECT_EQ(grid.cell_raw_text({0, 4294967295u}), "");
  EXPECT_EQ(grid.cell_value_at({0, 4294967295u}), nullptr);
  EXPECT_NE(grid.cell_value_at({2, 3}), nullptr);

  // A cell at the grid's last row and column grows the extents to the grid's
  // edge and no further.
  grid.replace_grid_cells(CellInputMap{{CellAddress{16383, 1048575}, std::string("corner")}}, {}, {});
  EXPECT_EQ(grid.extent_columns(), 16384u);
  EXPECT_EQ(grid.extent_rows(), 1048576u);
  EXPECT_EQ(grid.last_row_edge(), 1048576 * 26.0);
}

// Selecting anywhere costs the same: the extents stop at the grid, a
// position past it is taken to its edge, and the cell is scrolled into view.
TEST(GridView, SelectingAFarCellStopsAtTheGridAndScrollsToIt) {
  struct Row {
    CellAddress asked;
    CellAddress selected;
    std::uint32_t extent_columns;
    std::uint32_t extent_rows;
  };
  const Row rows[] = {
      {{3, 5}, {3, 5}, 48, 200},                                    // inside the initial extents
      {{100, 1000}, {100, 1000}, 104, 1008},                        // grows by 4 and 8
      {{16383, 1048575}, {16383, 1048575}, 16384, 1048576},         // the last cell: grows to the edge only
      {{0, 4294967294u}, {0, 1048575}, 48, 1048576},                // "A4294967295"
      {{4294967295u, 299999999}, {16383, 1048575}, 16384, 1048576},  // far past both edges
  };
  for (const Row& row : rows) {
    GridView grid = grid_in({0, 0, 800, 600});
    grid.select_cell(row.asked);
    EXPECT_EQ(grid.cursor, row.selected) << row.asked.col << "," << row.asked.row;
    EXPECT_EQ(grid.anchor, row.selected);
    EXPECT_EQ(grid.extent_columns(), row.extent_columns);
    EXPECT_EQ(grid.extent_rows(), row.extent_rows);
    // Scrolled just far enough that the cell's far edges meet the viewport's.
    const orvo::Rect cell = grid.cell_rect(row.selected);
    const orvo::Rect vp = grid.cell_viewport();
    EXPECT_TRUE(cell.x0 >= vp.x0 && cell.x1 <= vp.x1 && cell.y0 >= vp.y0 && cell.y1 <= vp.y1)
        << row.asked.col << "," << row.asked.row;
    EXPECT_EQ(grid.cell_at_point(cell.x0 + 1, cell.y0 + 1), row.selected);
  }
}

TEST(GridView, ScrollingWaitsForACellArea) {
  GridView grid = grid_in({0, 0, 40, 20});  // smaller than the headers
  grid.cursor = CellAddress{30, 150};
  grid.scroll_into_view();
  EXPECT_EQ(grid.scroll_x(), 0.0);
  grid.grid_rect = {0, 0, 800, 600};
  grid.scroll_into_view();
  EXPECT_EQ(grid.scroll_x(), 31 * 108.0 - (800 - 56 - 16));
  EXPECT_EQ(grid.scroll_y(), 151 * 26.0 - (600 - 28 - 16));
}

TEST(GridView, MetricsRebuildOnlyWhenTheyChange) {
  GridView grid;
  grid.repaint = grid.measure = false;
  grid.set_grid_text_metrics(GridTextMetrics{});
  EXPECT_FALSE(grid.repaint);
  GridTextMetrics large;
  large.scale = 2.0;
  grid.set_grid_text_metrics(large);
  EXPECT_TRUE(grid.repaint);
  EXPECT_EQ(grid.row_height(0), 52.0);
  EXPECT_EQ(grid.row_top(1), 52.0);
}

}  // namespace
}  // namespace cadrel
