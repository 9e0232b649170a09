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
  EXPECT_EQ(grid.column_edges().size(), 49u);
  EXPECT_EQ(grid.row_edges().size(), 201u);
  EXPECT_EQ(grid.column_edges()[2], 216.0);
  EXPECT_EQ(grid.row_edges()[3], 78.0);
  EXPECT_EQ(grid.column_width(0), 108.0);
  EXPECT_EQ(grid.row_height(0), 26.0);
  EXPECT_EQ(grid.column_header_height(), 28.0);
  EXPECT_EQ(grid.row_header_width(), 56.0);  // 28 + 2 * 8 = 44 is below 56
  EXPECT_EQ(grid.cell_rect(0, 0), (orvo::Rect{66, 48, 174, 74}));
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
  EXPECT_EQ(grid.column_left(48 + 3), grid.column_edges().back() + 3 * 108.0);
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
  EXPECT_EQ(grid.cell_raw_text(100, 1000), "x");
  grid.replace_grid_cells({}, {}, {});
  EXPECT_EQ(grid.extent_columns(), 104u);
  EXPECT_EQ(grid.cell_raw_text(100, 1000), "");
  EXPECT_EQ(grid.cell_format_at(1, 1), NumberFormat{});
  EXPECT_EQ(grid.cell_value_at(1, 1), nullptr);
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
  EXPECT_EQ(grid.row_edges()[1], 52.0);
}

}  // namespace
}  // namespace cadrel
