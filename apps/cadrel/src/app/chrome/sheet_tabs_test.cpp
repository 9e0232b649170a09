// The sheet tabs: switching and adding sheets, the scrolled strip, the tabs'
// colours, the tab menu with its colours, renaming, and refused tab actions,
// driven through script input lines over a drawn 1280 x 800 frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "actions/action_builders.h"
#include "app/chrome/chrome_fixture.h"
#include "app/chrome/menus.h"
#include "app/chrome/name_box.h"
#include "app/chrome/sheet_tabs.h"
#include "app/commands/action_dispatch.h"
#include "app/document_sync.h"
#include "doc/sheet_cells.h"
#include "grid/selection.h"

namespace cadrel {
namespace {

using orvo::Color;
using orvo::Rect;
using testing::kAlpha;
using testing::kBeta;
using testing::ChromeFixture;
class SheetTabsTest : public ChromeFixture {
 protected:
  ChromeHost host{app, state};
};

TEST_F(SheetTabsTest, AddButtonAndTabsSwitchSheets) {
  click_rect(app.chrome.tabs.new_sheet_rect);
  ASSERT_EQ(app.view.sheet_names.size(), 3u);
  EXPECT_EQ(app.view.sheet_names[2], "Sheet3");
  EXPECT_EQ(app.active_sheet, 2u);
  EXPECT_EQ(app.chrome.bubble.message(), "Added sheet");
  click_rect(app.chrome.tabs.rects[1].rect);
  EXPECT_EQ(app.active_sheet, 1u);
  EXPECT_EQ(app.chrome.bubble.message(), "Sheet: Beta");
}

TEST_F(SheetTabsTest, NewSheetsSkipNamesAlreadyTakenWhileARenameKeepsTheUsersName) {
  click_rect(app.chrome.tabs.new_sheet_rect);                                 // Sheet3
  run_tab_menu_item(host, 0, {TabMenuItem::Kind::Delete, {}});  // Alpha goes: two sheets left
  click_rect(app.chrome.tabs.new_sheet_rect);
  EXPECT_EQ(app.view.sheet_names, (std::vector<std::string>{"Beta", "Sheet3", "Sheet4"}));
  run_tab_menu_item(host, 0, {TabMenuItem::Kind::InsertSheet, {}});
  EXPECT_EQ(app.view.sheet_names, (std::vector<std::string>{"Beta", "Sheet5", "Sheet3", "Sheet4"}));
  run_tab_menu_item(host, 0, {TabMenuItem::Kind::Duplicate, {}});
  run_tab_menu_item(host, 0, {TabMenuItem::Kind::Duplicate, {}});
  EXPECT_EQ(app.view.sheet_names[1], "Beta copy 2");
  EXPECT_EQ(app.view.sheet_names[2], "Beta copy");
  // The user's own name is the user's: a rename to a taken name is kept.
  ASSERT_TRUE(dispatch_cadrel_action(app, state, CadrelAction(rename_sheet_action(0, kBeta, "Sheet3"))));
  sync_from_document(app, state.document);
  EXPECT_EQ(app.view.sheet_names[0], "Sheet3");
}

TEST_F(SheetTabsTest, SwitchingSheetsShowsChangesTheViewHadNotSeen) {
  // A rename dispatched without a sync (as a collaborator's change arrives):
  // the switch rereads the sheet list rather than marking it as read.
  ASSERT_TRUE(dispatch_cadrel_action(app, state, CadrelAction(rename_sheet_action(0, kAlpha, "Renamed"))));
  click_rect(app.chrome.tabs.rects[1].rect);
  EXPECT_EQ(app.active_sheet, 1u);
  EXPECT_EQ(app.view.sheet_names[0], "Renamed");
}

// Forty more sheets than fit: the add button stays at the strip's right
// end, the strip scrolls so that the active tab shows, and the wheel over
// the strip reaches the rest.
TEST_F(SheetTabsTest, ManyTabsKeepTheActiveTabAndTheAddButtonInView) {
  const Rect strip = app.chrome.tabs.strip_rect;
  const Rect first = app.chrome.tabs.rects[0].rect;
  auto shown = [&](const Rect& r) { return r.x0 >= strip.x0 && r.x1 <= strip.x1 - 8.0; };
  auto inside_area = [&](const Rect& r) {
    return r.x0 >= app.chrome.tabs.scroll.area.x0 && r.x1 <= app.chrome.tabs.scroll.area.x1 &&
           r.x1 <= app.chrome.tabs.new_sheet_rect.x0;
  };
  for (int i = 0; i < 40; ++i) {
    click_rect(app.chrome.tabs.new_sheet_rect);
    ASSERT_EQ(app.active_sheet, app.view.sheet_names.size() - 1) << i;
    ASSERT_TRUE(shown(app.chrome.tabs.new_sheet_rect)) << i;
    ASSERT_TRUE(inside_area(app.chrome.tabs.rects[app.active_sheet].rect)) << i;
  }
  ASSERT_EQ(app.view.sheet_names.size(), 42u);
  EXPECT_TRUE(app.chrome.tabs.scroll.overflows);
  EXPECT_EQ(app.chrome.tabs.new_sheet_rect.x1, strip.x1 - 8.0);
  // Tabs keep their widths; the first is scrolled out of the area.
  EXPECT_EQ(app.chrome.tabs.rects[0].rect.width(), first.width());
  EXPECT_LT(app.chrome.tabs.rects[0].rect.x1, app.chrome.tabs.scroll.area.x0);
  // A press where a hidden tab would be takes nothing.
  click_at({app.chrome.tabs.scroll.area.x0 - 2.0, app.chrome.tabs.rects[0].rect.center().y});
  EXPECT_EQ(app.active_sheet, 41u);

  // The wheel over the strip brings the first tab back, and the grid stays put.
  const double grid_scroll = app.grid.scroll_y();
  line(R"({"pointer":"wheel","x":300,"y":782,"dx":0,"dy":-100000})");
  frame();
  EXPECT_EQ(app.chrome.tabs.rects[0].rect, first);
  EXPECT_EQ(app.grid.scroll_y(), grid_scroll);
  click_rect(app.chrome.tabs.rects[2].rect);
  EXPECT_EQ(app.active_sheet, 2u);
  EXPECT_TRUE(inside_area(app.chrome.tabs.rects[2].rect));
  // Another sheet made active elsewhere (the palette, an import) is brought into view.
  switch_to_sheet(host, 30);
  frame();
  EXPECT_TRUE(inside_area(app.chrome.tabs.rects[30].rect));
  line(R"({"pointer":"wheel","x":300,"y":782,"dx":0,"dy":100000})");
  frame();
  EXPECT_EQ(app.chrome.tabs.rects[41].rect.x1, app.chrome.tabs.scroll.area.x1);  // the far end, and no further
}

TEST_F(SheetTabsTest, APressOutsideTheTabMenuOnlyClosesIt) {
  app.grid.select_cell({0, 0});
  const std::size_t before = state.history.size();
  struct Case {
    const char* what;
    orvo::Point at;
  };
  const Case cases[] = {
      {"a cell", app.grid.cell_rect({3, 9}).center()},
      {"the File button", button("File").rect.center()},
      {"the add button", app.chrome.tabs.new_sheet_rect.center()},
      {"the other tab", app.chrome.tabs.rects[1].rect.center()},
  };
  for (const Case& c : cases) {
    click_rect(app.chrome.tabs.rects[0].rect, 3);
    ASSERT_TRUE(app.chrome.tabs.menu) << c.what;
    click_at(c.at);
    EXPECT_FALSE(app.chrome.tabs.menu) << c.what;
    EXPECT_EQ(app.grid.cursor, (CellAddress{0, 0})) << c.what;
    EXPECT_EQ(app.chrome.menus.open, kNoMenu) << c.what;
    EXPECT_EQ(app.active_sheet, 0u) << c.what;
    EXPECT_EQ(state.history.size(), before) << c.what;
  }
}

TEST_F(SheetTabsTest, TabMenuLiesAboveItsTabWithSevenSwatches) {
  click_rect(app.chrome.tabs.rects[1].rect, 3);
  ASSERT_TRUE(app.chrome.tabs.menu);
  EXPECT_EQ(*app.chrome.tabs.menu, 1u);
  const Rect& m = app.chrome.tabs.menu_rect;
  EXPECT_EQ(m.y1, app.chrome.tabs.rects[1].rect.y0 - 4);
  EXPECT_DOUBLE_EQ(m.height(), 2 * 8 + 6 * app.chrome.tabs.menu_items.front().rect.height() + 8 +
                                   app.env.metrics.caption_line + 4 + 20);
  EXPECT_EQ(m.width(), 188);
  ASSERT_EQ(app.chrome.tabs.swatches.size(), 7u);
  EXPECT_FALSE(app.chrome.tabs.swatches[0].index);
  for (std::size_t i = 1; i < 7; ++i) {
    ASSERT_EQ(app.chrome.tabs.swatches[i].index, i - 1);
    EXPECT_EQ(fills_of(app.chrome.tabs.swatches[i].rect), std::vector<Color>{tab_palette_color(i - 1)});
  }
  click_rect(app.chrome.tabs.swatches[4].rect);
  EXPECT_FALSE(app.chrome.tabs.menu);
  EXPECT_EQ(app.view.tab_colors[1], 3u);
  EXPECT_EQ(app.chrome.bubble.message(), "Set tab colour");
  const Rect& tab = app.chrome.tabs.rects[1].rect;
  EXPECT_EQ(fills_of({tab.x0 + 4, tab.y1 - 3, tab.x1 - 4, tab.y1}), std::vector<Color>{Color::hex(0x549bf5)});
}

TEST_F(SheetTabsTest, RenameThroughTheTabMenu) {
  click_rect(app.chrome.tabs.rects[0].rect, 3);
  click_rect(tab_item(TabMenuItem::Kind::Rename).rect);
  ASSERT_TRUE(app.chrome.tabs.rename);
  EXPECT_EQ(app.chrome.tabs.rename->label.id(), "sheet_tab_rename");
  type("Costs");
  key("Enter");
  EXPECT_FALSE(app.chrome.tabs.rename);
  EXPECT_EQ(app.view.sheet_names[0], "Costs");
  EXPECT_EQ(app.chrome.bubble.message(), "Renamed sheet to Costs");
  EXPECT_EQ(history_label(), "Rename sheet");
}

TEST_F(SheetTabsTest, RefusedTabActionsSayTheyFailed) {
  click_rect(app.chrome.tabs.rects[0].rect, 3);
  click_rect(tab_item(TabMenuItem::Kind::Rename).rect);
  type(std::string(101, 'n'));
  key("Enter");
  EXPECT_EQ(app.chrome.bubble.message().rfind("Rename failed: ", 0), 0u) << app.chrome.bubble.message();
  EXPECT_EQ(app.view.sheet_names[0], "Alpha");

  run_tab_menu_item(host, 1, {TabMenuItem::Kind::Delete, {}});
  EXPECT_EQ(app.chrome.bubble.message(), "Deleted sheet");
  run_tab_menu_item(host, 0, {TabMenuItem::Kind::Delete, {}});
  EXPECT_EQ(app.chrome.bubble.message(), "A workbook keeps at least one sheet");
}

// Deleting a sheet keeps the active sheet active when it stays, and
// otherwise shows the sheet that took its place, or the one before it when
// it was the last.
TEST(SheetTabsDelete, ShowsTheSheetTheUserWasOnOrItsNeighbour) {
  struct Case {
    std::size_t active;
    std::size_t deleted;
    const char* shown;
  };
  const Case cases[] = {
      {2, 0, "Sheet3"},  // the active last sheet moves left
      {2, 1, "Sheet3"},
      {0, 2, "Alpha"},
      {1, 1, "Sheet3"},  // the active sheet goes: the next takes its place
      {2, 2, "Beta"},    // the active last sheet goes: the one before it
  };
  for (const Case& c : cases) {
    testing::AppHarness h;
    ChromeHost host(h.app, h.state);
    add_sheet(host);
    ASSERT_EQ(h.app.view.sheet_names, (std::vector<std::string>{"Alpha", "Beta", "Sheet3"}));
    switch_to_sheet(host, c.active);
    run_tab_menu_item(host, c.deleted, {TabMenuItem::Kind::Delete, {}});
    ASSERT_EQ(h.app.view.sheet_names.size(), 2u) << c.active << " " << c.deleted;
    ASSERT_LT(h.app.active_sheet, 2u) << c.active << " " << c.deleted;
    EXPECT_EQ(h.app.view.sheet_names[h.app.active_sheet], c.shown) << c.active << " " << c.deleted;
    EXPECT_EQ(h.app.chrome.bubble.message(), "Deleted sheet");
  }
}

TEST_F(SheetTabsTest, MovesInsertsAndDuplicatesKeepTheirNeighbours) {
  run_tab_menu_item(host, 0, {TabMenuItem::Kind::MoveRight, {}});
  EXPECT_EQ(app.view.sheet_names, (std::vector<std::string>{"Beta", "Alpha"}));
  EXPECT_EQ(app.active_sheet, 1u);
  EXPECT_EQ(app.chrome.bubble.message(), "Moved sheet right");
  run_tab_menu_item(host, 1, {TabMenuItem::Kind::MoveLeft, {}});
  EXPECT_EQ(app.view.sheet_names, (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(app.chrome.bubble.message(), "Moved sheet left");
  run_tab_menu_item(host, 0, {TabMenuItem::Kind::InsertSheet, {}});
  EXPECT_EQ(app.view.sheet_names, (std::vector<std::string>{"Alpha", "Sheet3", "Beta"}));
  EXPECT_EQ(app.active_sheet, 1u);
  EXPECT_EQ(app.chrome.bubble.message(), "Inserted sheet");
  run_tab_menu_item(host, 2, {TabMenuItem::Kind::Duplicate, {}});
  EXPECT_EQ(app.view.sheet_names.size(), 4u);
  EXPECT_EQ(app.active_sheet, 3u);
  EXPECT_EQ(app.chrome.bubble.message(), "Duplicated sheet");
  run_tab_menu_item(host, 1, {TabMenuItem::Kind::SetColour, std::nullopt});
  EXPECT_EQ(app.chrome.bubble.message(), "Cleared tab colour");
}

TEST_F(SheetTabsTest, MarksTabsWithTheirColours) {
  perform(SetSheetColor{1, kBeta, 3});
  frame();
  auto bar_of = [&](std::size_t tab) {
    const Rect& r = app.chrome.tabs.rects[tab].rect;
    const Rect bar{r.x0 + 4, r.y1 - 3, r.x1 - 4, r.y1};
    for (const auto& c : scene.commands())
      if (const auto* f = std::get_if<orvo::FillRect>(&c); f && f->rect == bar) return std::optional<Color>(f->color);
    return std::optional<Color>();
  };
  ASSERT_EQ(app.chrome.tabs.rects.size(), 2u);
  EXPECT_EQ(bar_of(0), theme.colors.accent);        // active, no colour of its own
  EXPECT_EQ(bar_of(1), Color::hex(0x549bf5));       // colour 3
  perform(SetSheetColor{1, kBeta, std::nullopt});
  frame();
  EXPECT_EQ(bar_of(1), std::nullopt);               // inactive and uncoloured: no bar
}

TEST(TabPalette, RepeatsAfterSix) {
  EXPECT_EQ(tab_palette_color(3), Color::hex(0x549bf5));
  EXPECT_EQ(tab_palette_color(0), Color::hex(0xe25b5b));
  EXPECT_EQ(tab_palette_color(6), tab_palette_color(0));
}

}  // namespace
}  // namespace cadrel
