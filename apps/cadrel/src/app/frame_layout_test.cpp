/*
 * Checks the frame layout through the app fixture. It covers how a window rectangle splits into
 * toolbar, formula row, grid and tab strip, and how text scale and cached label widths move those
 * bounds. It also checks that the grid's scroll offset stays in range when the window is resized,
 * and that an unusable UI scale keeps the last usable zoom. Label widths come from the metrics'
 * width cache when the label is in it, and from a per-character estimate otherwise.
 */
#include "app/frame_layout.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/app_fixture.h"
#include "app/cadrel_app.h"

namespace cadrel {
namespace {

class FrameLayout : public testing::AppFixture {
 protected:
  // Lays the frame out in a rectangle at the origin with an empty offset. The second argument is
  // the offset that the first test later sets to {10, 20}.
  void lay_out(double width, double height) { app.apply_content_layout({0, 0, width, height}, {}); }
};

TEST_F(FrameLayout, SplitsTheWindowIntoItsRegions) {
  lay_out(1280, 800);
  EXPECT_EQ(app.chrome.toolbar.rect, (orvo::Rect{0, 0, 1280, 44}));
  EXPECT_EQ(app.chrome.formula_bar.row_rect, (orvo::Rect{0, 44, 1280, 84}));
  EXPECT_EQ(app.grid.grid_rect, (orvo::Rect{0, 84, 1280, 762}));
  EXPECT_EQ(app.chrome.tabs.strip_rect, (orvo::Rect{0, 762, 1280, 800}));
  EXPECT_EQ(app.grid.column_width(0), 108.0);
  EXPECT_EQ(app.grid.row_height(0), 26.0);
  EXPECT_EQ(app.grid.row_header_extent(), 56.0);
  EXPECT_EQ(app.grid.column_header_extent(), 112.0);
  // The first cell starts past both headers and takes the first column's width and the first row's
  // height: 56 + 108 = 164 across, 112 + 26 = 138 down.
  EXPECT_EQ(app.grid.cell_rect({0, 0}), (orvo::Rect{56, 112, 164, 138}));
  EXPECT_EQ(cell_area_corner(app.grid), (orvo::Point{1264, 112}));

  // The content rectangle's offset moves every region.
  app.apply_content_layout({0, 0, 1280, 800}, {10, 20});
  EXPECT_EQ(app.chrome.toolbar.rect, (orvo::Rect{10, 20, 1290, 64}));
  EXPECT_EQ(app.chrome.tabs.strip_rect, (orvo::Rect{10, 782, 1290, 820}));
}

TEST_F(FrameLayout, LargerTextGrowsTheBars) {
  app.env.metrics.text_scale = 1.5;
  app.env.metrics.width_cache = {{"Beta", 20.0}};
  lay_out(1280, 800);
  EXPECT_EQ(app.chrome.toolbar.rect, (orvo::Rect{0, 0, 1280, 60}));
  ASSERT_FALSE(app.chrome.toolbar.buttons.empty());
  // The 60-high toolbar leaves 6 above and 6 below each button.
  EXPECT_EQ(app.chrome.toolbar.buttons[0].rect.y0, 6.0);
  EXPECT_EQ(app.chrome.toolbar.buttons[0].rect.y1, 54.0);  // buttons 48 high
  EXPECT_EQ(app.chrome.formula_bar.row_rect, (orvo::Rect{0, 60, 1280, 116}));
  EXPECT_EQ(app.chrome.tabs.strip_rect, (orvo::Rect{0, 746, 1280, 800}));
  // The tabs' minimum width follows the body line, not the text scale.
  ASSERT_EQ(app.chrome.tabs.rects.size(), 2u);
  // Beta's cached 20 plus 24 comes to 44, so the tab is widened to the 64 minimum.
  EXPECT_EQ(app.chrome.tabs.rects[1].rect.x1 - app.chrome.tabs.rects[1].rect.x0, 64.0);
}

TEST_F(FrameLayout, PlacesTheFormulaRowAndTabs) {
  app.env.metrics.width_cache = {{"Alpha", 40.0}, {"Beta", 300.0}};
  lay_out(1280, 800);
  EXPECT_EQ(app.chrome.name_box.rect, (orvo::Rect{8, 48, 100, 80}));  // 92 wide
  EXPECT_EQ(app.chrome.formula_bar.fx_rect, (orvo::Rect{100, 48, 129, 80}));
  EXPECT_EQ(app.chrome.formula_bar.field_rect, (orvo::Rect{129, 48, 1272, 80}));
  ASSERT_EQ(app.chrome.tabs.rects.size(), 2u);
  EXPECT_EQ(app.chrome.tabs.rects[0].rect, (orvo::Rect{8, 766, 72, 798}));     // 40 + 24 below the minimum 64
  EXPECT_EQ(app.chrome.tabs.rects[1].rect, (orvo::Rect{76, 766, 256, 798}));   // 300 + 24 above the maximum 180
  EXPECT_EQ(app.chrome.tabs.rects[1].position, 1u);
  // Tabs sit 4 apart. The new-sheet button follows the last tab at the same gap and is 32 square.
  EXPECT_EQ(app.chrome.tabs.new_sheet_rect, (orvo::Rect{260, 766, 292, 798}));
}

TEST_F(FrameLayout, KeepsTheScrollInsideAShrunkenGrid) {
  lay_out(1280, 800);
  // An oversized scroll is clamped to the largest offset, so x is the full horizontal range at
  // 1280 wide.
  app.grid.scroll_by(1e9, 1e9);
  const double x = app.grid.scroll_x();
  lay_out(2000, 800);  // wider: less to scroll
  EXPECT_LT(app.grid.scroll_x(), x);
  // The kept offset is clamped down to the new, smaller range rather than reset to zero.
  EXPECT_EQ(app.grid.scroll_x(), app.grid.horizontal_scroll_range());
  lay_out(30, 30);  // too small for any cell: the offsets stay valid
  EXPECT_GE(app.grid.scroll_x(), 0.0);
}

TEST_F(FrameLayout, IgnoresAnUnusableScale) {
  orvo::Theme theme;
  orvo::TextRenderer text;
  auto build = [&](double scale) {
    theme.ui_scale = scale;
    app.build_layout(orvo::FrameContext{theme, text, scale, {}, false, false});
  };
  build(2.0);
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    build(bad);
    // Each rejected scale leaves both the environment's scale and the grid zoom at the last usable
    // value, 2.0.
    EXPECT_EQ(app.env.ui_scale, 2.0) << bad;
    EXPECT_EQ(app.grid.zoom(), 2.0) << bad;
  }
}

TEST(LayoutMetricsTest, EstimatesLabelsMissingFromTheCache) {
  LayoutMetrics m = layout_metrics();
  m.width_cache.emplace("Sheet1", 41.5);
  EXPECT_EQ(label_width(m, "Sheet1"), 41.5);
  EXPECT_DOUBLE_EQ(label_width(m, "More ▾"), 6 * 12 * 0.6);  // characters, not bytes
  // The cached 41.5 plus 24 of button padding.
  EXPECT_DOUBLE_EQ(button_width(m, "Sheet1"), 65.5);
  m.text_scale = 2.0;
  EXPECT_DOUBLE_EQ(label_width(m, "abc"), 3 * 12 * 0.6 * 2);
  // At text scale 2.0 the factor is still 1.0. Only raising body_line to 22.5 moves it to 1.5.
  EXPECT_EQ(metrics_factor(m), 1.0);
  m.body_line = 22.5;
  EXPECT_EQ(metrics_factor(m), 1.5);
}

}  // namespace
}  // namespace cadrel
