// The toolbar: its buttons' layout and folding, laid out alone; then the
// popup under a menu button, the compact toolbar's More menu, and the
// AutoSum button, driven through script input lines over a drawn 1280 x 800
// frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/chrome/chrome_fixture.h"
#include "app/chrome/menus.h"
#include "app/chrome/toolbar.h"
#include "doc/sheet_cells.h"

namespace cadrel {
namespace {

using orvo::Rect;
using testing::kAlpha;
using testing::ChromeFixture;

// The toolbar alone in a bar at the top of a window, its labels estimated
// (nothing is drawn, so nothing is measured).
class ToolbarLayout : public ::testing::Test {
 protected:
  void lay_out(double width) { layout_toolbar(toolbar, metrics, {0, 0, width, toolbar_height(metrics)}); }
  std::vector<std::string> button_labels() const {
    std::vector<std::string> labels;
    for (const ToolbarButton& b : toolbar.buttons)
      labels.push_back(menu_button_label(b.label, b.menu != kNoMenuOnButton));
    return labels;
  }
  LayoutMetrics metrics = layout_metrics();
  Toolbar toolbar;
};

TEST_F(ToolbarLayout, FoldsTheToolbarWhenNarrow) {
  lay_out(1280);
  EXPECT_EQ(button_labels(), (std::vector<std::string>{"File ▾", "Format ▾", "Σ Sum", "Doc settings"}));
  // File ▾: 6 characters estimated at 0.6 x 12 each, plus the padding.
  const orvo::Rect file = toolbar.buttons[0].rect;
  EXPECT_EQ(file.x0, 8.0);
  EXPECT_DOUBLE_EQ(file.x1, 8 + 6 * 7.2 + 24);
  EXPECT_EQ(file.y0, 6.0);
  EXPECT_EQ(file.y1, 38.0);
  EXPECT_EQ(toolbar.buttons[2].command, CommandId::AutoSum);

  metrics.text_scale = 1.25;
  lay_out(700);
  EXPECT_EQ(button_labels(), (std::vector<std::string>{"File ▾", "Format ▾", "More ▾"}));
  EXPECT_EQ(toolbar.buttons[2].menu, 3);

  metrics.text_scale = 1.0;
  lay_out(200);  // narrower than the natural width at any scale
  EXPECT_EQ(button_labels().size(), 3u);
}

class ToolbarTest : public ChromeFixture {};

TEST_F(ToolbarTest, FilePopupLiesUnderItsButton) {
  click_rect(button("File").rect);
  EXPECT_EQ(app.chrome.menus.open, kFileMenu);
  EXPECT_EQ(app.chrome.menus.rect, (Rect{8, 42, 204, 268}));
  ASSERT_EQ(app.chrome.menus.entries.size(), 7u);
  EXPECT_EQ(menu_command_label(app.chrome.menus.entries.front().command), "New sheet");
  click_rect(button("Format").rect);  // switches menus
  EXPECT_EQ(app.chrome.menus.open, kFormatMenu);
  click_rect(button("Format").rect);  // and closes
  EXPECT_EQ(app.chrome.menus.open, kNoMenu);
  EXPECT_TRUE(app.chrome.menus.entries.empty());
}

TEST_F(ToolbarTest, CompactToolbarFoldsIntoMore) {
  frame(340, 800);
  ASSERT_EQ(app.chrome.toolbar.buttons.size(), 3u);
  EXPECT_EQ(app.chrome.toolbar.buttons[2].label, "More");
  click_rect(app.chrome.toolbar.buttons[2].rect);
  frame(340, 800);
  ASSERT_EQ(app.chrome.menus.entries.size(), 3u);
  EXPECT_EQ(app.chrome.menus.entries[2].sizing_label, "Show formulas");
  frame();  // wide again: the More menu has no button and shows nothing
  EXPECT_TRUE(app.chrome.menus.entries.empty());
}
TEST_F(ToolbarTest, AutoSumSumsTheRunAbove) {
  set_cells(kAlpha, {CellWrite{1, 1, "1", std::nullopt}, CellWrite{1, 2, " 2 ", std::nullopt}});
  app.grid.select_cell({1, 3});
  click_rect(button("Σ Sum").rect);
  EXPECT_EQ(raw(0, 1, 3), "=SUM(B2:B3)");
  EXPECT_EQ(app.chrome.bubble.message(), "Inserted =SUM(B2:B3)");
  app.grid.select_cell({2, 3});
  click_rect(button("Σ Sum").rect);
  EXPECT_EQ(app.chrome.bubble.message(), "No numeric run above");
  app.grid.select_cell({2, 0});
  click_rect(button("Σ Sum").rect);
  EXPECT_EQ(app.chrome.bubble.message(), "Nothing above to sum");
}

TEST_F(ToolbarTest, AutoSumCommitsTheOpenEditorFirst) {
  set_cells(kAlpha, {CellWrite{1, 1, "4", std::nullopt}});
  app.grid.select_cell({1, 2});
  type("7");  // the editor is open on B3
  ASSERT_TRUE(app.grid.editor);
  const std::size_t before = state.history.size();
  click_rect(button("Σ Sum").rect);
  EXPECT_FALSE(app.grid.editor);
  // The typed 7 was written first, then the sum of the run above replaced it.
  ASSERT_EQ(state.history.size(), before + 2);
  EXPECT_EQ(raw(0, 1, 2), "=SUM(B2:B2)");
  EXPECT_EQ(app.chrome.bubble.message(), "Inserted =SUM(B2:B2)");
}

}  // namespace
}  // namespace cadrel
