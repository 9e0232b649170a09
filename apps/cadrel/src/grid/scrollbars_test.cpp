#include "grid/scrollbars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cadrel {
namespace {

TEST(Scrollbars, ThumbLengthStaysBetweenTheMinimumAndTheTrack) {
  struct Row {
    double track, viewport, content, zoom, expected;
  };
  const Row rows[] = {
      {500, 500, 400, 1, 500},    // content fits: the whole track
      {500, 500, 1000, 1, 250},   // half the content shows: half the track
      {500, 500, 100000, 1, 28},  // never below 28 x zoom
      {500, 500, 100000, 2, 56},
      {10, 10, 100000, 1, 10},    // a track shorter than the minimum: the track, not a crossed clamp
      {-4, 0, 5184, 1, 0},        // a grid too small for a track
  };
  for (const Row& r : rows)
    EXPECT_EQ(scrollbar_thumb_length(r.track, r.viewport, r.content, r.zoom), r.expected) << r.track << " " << r.content;
}

TEST(Scrollbars, ThumbFollowsTheScrollAlongItsTrack) {
  GridView grid;
  grid.grid_rect = {0, 84, 1280, 762};
  const orvo::Rect vp = grid.cell_viewport();  // (56, 112, 1264, 746)
  EXPECT_EQ(scrollbar_track(grid, GridAxis::Column), (orvo::Rect{56, 746, 1264, 762}));
  EXPECT_EQ(scrollbar_track(grid, GridAxis::Row), (orvo::Rect{1264, 112, 1280, 746}));

  // 48 columns of 108 = 5184 wide content in a 1208 wide viewport.
  const double length = 1208.0 * 1208.0 / 5184.0;
  orvo::Rect h = scrollbar_thumb(grid, GridAxis::Column);
  EXPECT_EQ(h.x0, vp.x0);
  EXPECT_DOUBLE_EQ(h.x1 - h.x0, length);
  EXPECT_EQ(h.y0, 748.0);
  EXPECT_EQ(h.y1, 760.0);

  grid.scroll_by(1e9, 1e9);  // to the far end of both bars
  h = scrollbar_thumb(grid, GridAxis::Column);
  EXPECT_DOUBLE_EQ(h.x1, vp.x1);
  const orvo::Rect v = scrollbar_thumb(grid, GridAxis::Row);
  EXPECT_DOUBLE_EQ(v.y1, vp.y1);
  EXPECT_EQ(v.x0, 1266.0);
  EXPECT_EQ(v.x1, 1278.0);
}

TEST(Scrollbars, ScrollStaysFiniteAndNonNegative) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  GridView grid;
  grid.grid_rect = {0, 0, 40, 20};  // smaller than the headers: no cell area
  grid.scroll_by(-50, -7);
  EXPECT_EQ(grid.scroll_x(), 0.0);
  EXPECT_EQ(grid.scroll_y(), 0.0);
  grid.scroll_by(inf, nan);
  EXPECT_EQ(grid.scroll_x(), 0.0);
  EXPECT_EQ(grid.scroll_y(), 0.0);

  grid.grid_rect = {0, 0, 1280, 700};
  grid.scroll_by(300, 200);
  grid.scroll_by(nan, -inf);  // ignored, not added
  EXPECT_EQ(grid.scroll_x(), 300.0);
  EXPECT_EQ(grid.scroll_y(), 200.0);
  grid.scroll_by(-1000, 0);
  EXPECT_EQ(grid.scroll_x(), 0.0);
}

}  // namespace
}  // namespace cadrel
