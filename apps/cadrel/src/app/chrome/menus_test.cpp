// The File, Format and More menus: marking the active cell's format, running
// an entry, refusals, Escape and the formula view, driven through script
// input lines over a drawn 1280 x 800 frame.
#include <gtest/gtest.h>

#include <string>

#include "app/chrome/chrome_fixture.h"
#include "app/chrome/menus.h"
#include "app/chrome/name_box.h"
#include "doc/sheet_cells.h"

namespace cadrel {
namespace {

using orvo::Rect;
using testing::kAlpha;
using testing::ChromeFixture;
class MenusTest : public ChromeFixture {};

TEST_F(MenusTest, FormatMenuMarksTheActiveCellsKindAndApplies) {
  set_cells(kAlpha, {CellWrite{1, 1, "5", std::string("currency:EUR")}});
  app.grid.select_cell({1, 1});
  click_rect(button("Format").rect);
  const Rect marked = entry("Currency").rect;
  const Rect narrowed{marked.x0, marked.y0 + 2, marked.x1, marked.y1 - 2};
  EXPECT_FALSE(fills_of(narrowed).empty());
  const Rect general = entry("General").rect;
  EXPECT_TRUE(fills_of({general.x0, general.y0 + 2, general.x1, general.y1 - 2}).empty());

  app.grid.select_cell({2, 2});
  click_rect(entry("Percent").rect);
  EXPECT_EQ(app.chrome.menus.open, kNoMenu);
  EXPECT_EQ(app.chrome.bubble.message(), "Applied Percent to C3");
  EXPECT_EQ(app.active_cell_format(), NumberFormat::percent());
}

TEST_F(MenusTest, FormatOverTheWholeGridIsRefusedWithoutListingCells) {
  ChromeHost host(app, state);
  go_to_reference(host, "A1:XFD1048576");
  EXPECT_EQ(app.chrome.bubble.message(), "Went to A1:XFD1048576");
  const std::size_t before = state.history.size();
  const MenuCommand percent = format_command(NumberFormat::percent());
  host.run_command(percent.id, percent.param);
  EXPECT_EQ(app.chrome.bubble.message(), "Format failed: too many cells in one action");
  host.run_command(CommandId::ClearFormat);
  EXPECT_EQ(app.chrome.bubble.message(), "Clear format failed: too many cells in one action");
  EXPECT_EQ(state.history.size(), before);
}
TEST_F(MenusTest, EscapeClosesMenusOnly) {
  click_rect(button("File").rect);
  app.grid.select_cell({0, 0});
  key("Escape");
  EXPECT_EQ(app.chrome.menus.open, kNoMenu);
  click_at({600, 400});  // a press outside the popup and toolbar closes it too
  click_rect(button("File").rect);
  click_at({600, 400});
  EXPECT_EQ(app.chrome.menus.open, kNoMenu);
}

TEST_F(MenusTest, FormulaViewMeasuresTheColumnsAgain) {
  // A short result of a long formula.
  set_cells(kAlpha, {CellWrite{4, 0, "=LEN(\"a text long enough to need a wider column\")", std::nullopt}});
  frame();
  const double results = app.grid.column_width(4);
  EXPECT_EQ(results, 108.0);
  key("Ctrl+Shift+f");
  ASSERT_TRUE(app.grid.show_formulas);
  EXPECT_GT(app.grid.column_width(4), results);  // column E grows at once
  key("Ctrl+Shift+f");
  ASSERT_FALSE(app.grid.show_formulas);
  EXPECT_EQ(app.grid.column_width(4), results);  // and narrows again when the results come back
}

}  // namespace
}  // namespace cadrel
