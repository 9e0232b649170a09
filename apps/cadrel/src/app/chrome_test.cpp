// The toolbar's menus, the name box, the sheet tabs with their menu and
// rename field, and the command palette, driven through script input lines
// over a drawn 1280 x 800 frame, with checks of the display list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actions/action_builders.h"
#include "app/commands/app_resources.h"
#include "app/cadrel_app.h"
#include "app/chrome/menus.h"
#include "app/chrome/name_box.h"
#include "app/chrome/sheet_tabs.h"
#include "app/commands/action_dispatch.h"
#include "app/frame_draw.h"
#include "app/frame_fixture.h"
#include "app/document_sync.h"
#include "doc/sheet_cells.h"
#include "grid/selection.h"
#include "runtime/ui/drivers/palette_performer.h"
#include "runtime/ui/drivers/script_line.h"

namespace cadrel {
namespace {

using orvo::Color;
using orvo::Rect;
using testing::kAlpha;
using testing::kBeta;

// The fixture sets a memory clipboard, then draws the first frame, so the toolbar, tabs and menus
// have rectangles before any test clicks them.
class Chrome : public testing::FrameFixture {
 protected:
  Chrome() {
    app.clipboard.system = orvo::text_selection::memory_clipboard();
    frame();
  }
  // Feeds one script line and draws the frame that follows it.
  void line(std::string_view json) {
    // A frame is drawn after every line, so the next rectangle a test looks up comes from the
    // layout that followed the input.
    FrameFixture::line(json);
    frame();
  }
  // Builds a pointer line. Button 1 is the primary press and button 3 opens the tab menu below.
  // std::to_string writes the coordinates with six decimals.
  void click_at(orvo::Point p, int button = 1) {
    line("{\"pointer\":\"click\",\"x\":" + std::to_string(p.x) + ",\"y\":" + std::to_string(p.y) +
         ",\"button\":" + std::to_string(button) + "}");
  }
  // Presses at the centre so the hit does not depend on how edges are rounded.
  void click_rect(const Rect& r, int button = 1) { click_at(r.center(), button); }
  // The text is placed in the JSON without escaping, so it must hold no quotes or backslashes.
  void type(std::string_view text) { line("{\"text\":\"" + std::string(text) + "\"}"); }
  void key(std::string_view name) { line("{\"key\":\"" + std::string(name) + "\"}"); }
  // Matches the plain label, without " ▾", and records a failure naming the label when no button
  // matches.
  const ToolbarButton& button(std::string_view label) {
    auto it = std::find_if(app.chrome.toolbar.buttons.begin(), app.chrome.toolbar.buttons.end(),
                           [&](const ToolbarButton& b) { return b.label == label; });
    EXPECT_NE(it, app.chrome.toolbar.buttons.end()) << label;
    return *it;
  }
  // Entries are matched by their command's menu label, not by any sizing label.
  const MenuEntry& entry(std::string_view label) {
    auto it = std::find_if(app.chrome.menus.entries.begin(), app.chrome.menus.entries.end(),
                           [&](const MenuEntry& e) { return menu_command_label(e.command) == label; });
    EXPECT_NE(it, app.chrome.menus.entries.end()) << label;
    return *it;
  }
  const TabMenuRow& tab_item(TabMenuItem::Kind kind) {
    auto it = std::find_if(app.chrome.tabs.menu_items.begin(), app.chrome.tabs.menu_items.end(),
                           [&](const TabMenuRow& r) { return r.item.kind == kind; });
    EXPECT_NE(it, app.chrome.tabs.menu_items.end());
    return *it;
  }
  // Collects the colour of every plain or rounded fill over exactly `rect`. An empty result means
  // nothing was painted on that rectangle.
  std::vector<Color> fills_of(const Rect& rect) const {
    std::vector<Color> out;
    for (const orvo::SceneCommand& c : scene.commands()) {
      if (const auto* f = std::get_if<orvo::FillRect>(&c); f && f->rect == rect) out.push_back(f->color);
      if (const auto* f = std::get_if<orvo::FillRoundedRect>(&c); f && f->rect == rect) out.push_back(f->color);
    }
    return out;
  }
  // from_end 0 is the most recent history step, 1 the one before it.
  std::string history_label(std::size_t from_end = 0) const {
    return state.history[state.history.size() - 1 - from_end].context.label;
  }
};

// --- toolbar and menus --------------------------------------------------------------

TEST_F(Chrome, FilePopupLiesUnderItsButton) {
  click_rect(button("File").rect);
  EXPECT_EQ(app.chrome.menus.open, kFileMenu);
  // The popup's rectangle starts at the File button's left edge, x 8.
  EXPECT_EQ(app.chrome.menus.rect, (Rect{8, 42, 204, 268}));
  ASSERT_EQ(app.chrome.menus.entries.size(), 7u);
  EXPECT_EQ(menu_command_label(app.chrome.menus.entries.front().command), "New sheet");
  // Pressing another menu button switches popups directly. Pressing the open one's button closes
  // it and empties the entries.
  click_rect(button("Format").rect);  // switches menus
  EXPECT_EQ(app.chrome.menus.open, kFormatMenu);
  click_rect(button("Format").rect);  // and closes
  EXPECT_EQ(app.chrome.menus.open, kNoMenu);
  EXPECT_TRUE(app.chrome.menus.entries.empty());
}

TEST_F(Chrome, CompactToolbarFoldsIntoMore) {
  // At 340 wide the natural width does not fit, so the row folds to three buttons.
  frame(340, 800);
  ASSERT_EQ(app.chrome.toolbar.buttons.size(), 3u);
  EXPECT_EQ(app.chrome.toolbar.buttons[2].label, "More");
  click_rect(app.chrome.toolbar.buttons[2].rect);
  // A second frame at the same width builds the More popup, whose third entry is the formula view
  // toggle.
  frame(340, 800);
  ASSERT_EQ(app.chrome.menus.entries.size(), 3u);
  EXPECT_EQ(app.chrome.menus.entries[2].sizing_label, "Show formulas");
  frame();  // wide again: the More menu has no button and shows nothing
  EXPECT_TRUE(app.chrome.menus.entries.empty());
}

TEST_F(Chrome, FormatMenuMarksTheActiveCellsKindAndApplies) {
  // B2 holds a currency format. With B2 active, its Currency entry is marked by a fill inset 2
  // from the top and bottom, and General has none.
  set_cells(kAlpha, {CellWrite{1, 1, "5", std::string("currency:EUR")}});
  app.grid.select_cell({1, 1});
  click_rect(button("Format").rect);
  const Rect marked = entry("Currency").rect;
  const Rect narrowed{marked.x0, marked.y0 + 2, marked.x1, marked.y1 - 2};
  EXPECT_FALSE(fills_of(narrowed).empty());
  const Rect general = entry("General").rect;
  EXPECT_TRUE(fills_of({general.x0, general.y0 + 2, general.x1, general.y1 - 2}).empty());

  // Column 2, row 2 is C3. Choosing Percent there closes the menu, names the cell in the status
  // and changes the active cell's format.
  app.grid.select_cell({2, 2});
  click_rect(entry("Percent").rect);
  EXPECT_EQ(app.chrome.menus.open, kNoMenu);
  EXPECT_EQ(app.chrome.bubble.message, "Applied Percent to C3");
  EXPECT_EQ(app.active_cell_format(), NumberFormat::percent());
}

TEST_F(Chrome, FormatOverTheWholeGridIsRefusedWithoutListingCells) {
  // The whole grid is selected, and both format commands are refused in the single refusal form.
  // The unchanged history length shows that nothing was written.
  go_to_reference(app, "A1:XFD1048576");
  EXPECT_EQ(app.chrome.bubble.message, "Went to A1:XFD1048576");
  const std::size_t before = state.history.size();
  run_menu_command(app, state, format_command(NumberFormat::percent()));
  EXPECT_EQ(app.chrome.bubble.message, "Format failed: too many cells in one action");
  run_menu_command(app, state, MenuCommand{CommandId::ClearFormat, 0});
  EXPECT_EQ(app.chrome.bubble.message, "Clear format failed: too many cells in one action");
  EXPECT_EQ(state.history.size(), before);
}

TEST_F(Chrome, AutoSumSumsTheRunAbove) {
  // B2 holds 1 and B3 " 2 ", the spaces still counting as a number. From B4 the sum covers B2:B3.
  // From C4 nothing above is numeric. From C1, row 0, there is nothing above at all.
  set_cells(kAlpha, {CellWrite{1, 1, "1", std::nullopt}, CellWrite{1, 2, " 2 ", std::nullopt}});
  app.grid.select_cell({1, 3});
  click_rect(button("Σ Sum").rect);
  EXPECT_EQ(raw(0, 1, 3), "=SUM(B2:B3)");
  EXPECT_EQ(app.chrome.bubble.message, "Inserted =SUM(B2:B3)");
  app.grid.select_cell({2, 3});
  click_rect(button("Σ Sum").rect);
  EXPECT_EQ(app.chrome.bubble.message, "No numeric run above");
  app.grid.select_cell({2, 0});
  click_rect(button("Σ Sum").rect);
  EXPECT_EQ(app.chrome.bubble.message, "Nothing above to sum");
}

TEST_F(Chrome, AutoSumCommitsTheOpenEditorFirst) {
  // B2 holds 4 and the editor is open on B3 with 7.
  set_cells(kAlpha, {CellWrite{1, 1, "4", std::nullopt}});
  app.grid.select_cell({1, 2});
  type("7");  // the editor is open on B3
  ASSERT_TRUE(app.grid.editor);
  const std::size_t before = state.history.size();
  // Sum commits the typed 7 first, then replaces it with the sum of B2 alone, so two history steps
  // are added.
  click_rect(button("Σ Sum").rect);
  EXPECT_FALSE(app.grid.editor);
  // The typed 7 was written first, then the sum of the run above replaced it.
  ASSERT_EQ(state.history.size(), before + 2);
  EXPECT_EQ(raw(0, 1, 2), "=SUM(B2:B2)");
  EXPECT_EQ(app.chrome.bubble.message, "Inserted =SUM(B2:B2)");
}

TEST_F(Chrome, EscapeClosesMenusOnly) {
  click_rect(button("File").rect);
  app.grid.select_cell({0, 0});
  // Escape with the File popup open only closes the popup; it is not passed on to the grid.
  key("Escape");
  EXPECT_EQ(app.chrome.menus.open, kNoMenu);
  // At 600, 400 this press lands on the grid. The next two lines open File again and press the
  // same point, checking that a press outside closes the popup.
  click_at({600, 400});  // a press outside the popup and toolbar closes it too
  click_rect(button("File").rect);
  click_at({600, 400});
  EXPECT_EQ(app.chrome.menus.open, kNoMenu);
}

TEST_F(Chrome, FormulaViewMeasuresTheColumnsAgain) {
  // A short result of a long formula.
  set_cells(kAlpha, {CellWrite{4, 0, "=LEN(\"a text long enough to need a wider column\")", std::nullopt}});
  frame();
  const double results = app.grid.column_width(4);
  // 108 is the width the result view measured for column E.
  EXPECT_EQ(results, 108.0);
  // Ctrl+Shift+f toggles the formula view. The width is remeasured in the same step, without
  // waiting for another edit.
  key("Ctrl+Shift+f");
  ASSERT_TRUE(app.grid.show_formulas);
  EXPECT_GT(app.grid.column_width(4), results);  // column E grows at once
  key("Ctrl+Shift+f");
  ASSERT_FALSE(app.grid.show_formulas);
  EXPECT_EQ(app.grid.column_width(4), results);  // and narrows again when the results come back
}

// --- name box -------------------------------------------------------------------------

TEST_F(Chrome, NameBoxGoesToTypedReferences) {
  // selected is {anchor col, anchor row, cursor col, cursor row}. d4:b2 keeps the typed order for
  // anchor and cursor while the status reads B2:D4. Invalid input leaves the selection where the
  // previous case put it, A1.
  struct Case {
    const char* typed;
    const char* status;
    CellRange selected;
  };
  const Case cases[] = {
      {"b2:d4", "Went to B2:D4", {1, 1, 3, 3}},
      {"d4:b2", "Went to B2:D4", {3, 3, 1, 1}},
      {"A1:A1", "Went to A1", {0, 0, 0, 0}},
      {"Sales", "Invalid cell reference: Sales", {0, 0, 0, 0}},
      {"A1:", "Invalid cell reference: A1:", {0, 0, 0, 0}},
      {"A 1", "Went to A1", {0, 0, 0, 0}},  // the space is refused by the filter
  };
  // Each case reopens the name box with Ctrl+g, and Enter closes it whether or not the reference
  // was valid.
  for (const Case& c : cases) {
    key("Ctrl+g");
    ASSERT_TRUE(app.chrome.name_box.field) << c.typed;
    EXPECT_EQ(app.chrome.name_box.field->id(), "sheet_name_box");
    type(c.typed);
    key("Enter");
    EXPECT_FALSE(app.chrome.name_box.field);
    EXPECT_EQ(app.chrome.bubble.message, c.status) << c.typed;
    EXPECT_EQ((CellRange{app.grid.anchor.col, app.grid.anchor.row, app.grid.cursor.col, app.grid.cursor.row}),
              c.selected)
        << c.typed;
  }
}

TEST_F(Chrome, NameBoxOpensOnTheActiveCellAndClosesOnAPressOutside) {
  // Column 2, row 4 is C5. The field opens holding that name with characters 0 to 2, the whole
  // text, selected, so typing replaces it.
  app.grid.select_cell({2, 4});
  key("Ctrl+g");
  ASSERT_TRUE(app.chrome.name_box.field);
  EXPECT_EQ(app.chrome.name_box.field->text(), "C5");
  EXPECT_EQ(app.chrome.name_box.field->core().range().start, 0u);
  EXPECT_EQ(app.chrome.name_box.field->core().range().end, 2u);
  const Rect cell = app.grid.cell_rect({5, 5});
  click_rect(cell);
  EXPECT_FALSE(app.chrome.name_box.field);
  // The press outside only closes the field, so the cursor stays on C5.
  EXPECT_EQ(app.grid.cursor, (CellAddress{2, 4}));  // the press was not passed on
}

// --- sheet tabs --------------------------------------------------------------------------

TEST_F(Chrome, AddButtonAndTabsSwitchSheets) {
  // The fixture starts with two sheets, Alpha and Beta. Adding one makes Sheet3 and activates it.
  // Pressing the second tab switches to it and names it in the status.
  click_rect(app.chrome.tabs.new_sheet_rect);
  ASSERT_EQ(app.view.sheet_names.size(), 3u);
  EXPECT_EQ(app.view.sheet_names[2], "Sheet3");
  EXPECT_EQ(app.active_sheet, 2u);
  EXPECT_EQ(app.chrome.bubble.message, "Added sheet");
  click_rect(app.chrome.tabs.rects[1].rect);
  EXPECT_EQ(app.active_sheet, 1u);
  EXPECT_EQ(app.chrome.bubble.message, "Sheet: Beta");
}

TEST_F(Chrome, NewSheetsSkipNamesAlreadyTakenWhileARenameKeepsTheUsersName) {
  // New names take the next SheetN not in use. After Alpha is deleted the next add gives Sheet4,
  // and inserting at 0 gives Sheet5 at position 1. A second duplicate of Beta, "Beta copy 2",
  // lands right after Beta and pushes "Beta copy" to position 2.
  click_rect(app.chrome.tabs.new_sheet_rect);                                 // Sheet3
  run_tab_menu_item(app, state, 0, {TabMenuItem::Kind::Delete, {}});  // Alpha goes: two sheets left
  click_rect(app.chrome.tabs.new_sheet_rect);
  EXPECT_EQ(app.view.sheet_names, (std::vector<std::string>{"Beta", "Sheet3", "Sheet4"}));
  run_tab_menu_item(app, state, 0, {TabMenuItem::Kind::InsertSheet, {}});
  EXPECT_EQ(app.view.sheet_names, (std::vector<std::string>{"Beta", "Sheet5", "Sheet3", "Sheet4"}));
  run_tab_menu_item(app, state, 0, {TabMenuItem::Kind::Duplicate, {}});
  run_tab_menu_item(app, state, 0, {TabMenuItem::Kind::Duplicate, {}});
  EXPECT_EQ(app.view.sheet_names[1], "Beta copy 2");
  EXPECT_EQ(app.view.sheet_names[2], "Beta copy");
  // The user's own name is the user's: a rename to a taken name is kept.
  ASSERT_TRUE(dispatch_cadrel_action(app, state, CadrelAction(rename_sheet_action(0, kBeta, "Sheet3"))));
  sync_from_document(app, state.document);
  EXPECT_EQ(app.view.sheet_names[0], "Sheet3");
}

TEST_F(Chrome, SwitchingSheetsShowsChangesTheViewHadNotSeen) {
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
TEST_F(Chrome, ManyTabsKeepTheActiveTabAndTheAddButtonInView) {
  const Rect strip = app.chrome.tabs.strip_rect;
  const Rect first = app.chrome.tabs.rects[0].rect;
  // shown keeps a rectangle inside the strip with 8 to spare on the right. inside_area also keeps
  // it within the scroll area and left of the add button.
  auto shown = [&](const Rect& r) { return r.x0 >= strip.x0 && r.x1 <= strip.x1 - 8.0; };
  auto inside_area = [&](const Rect& r) {
    return r.x0 >= app.chrome.tabs.scroll.area.x0 && r.x1 <= app.chrome.tabs.scroll.area.x1 &&
           r.x1 <= app.chrome.tabs.new_sheet_rect.x0;
  };
  // Each add activates the new last sheet, keeps the add button fixed at the strip's right end and
  // scrolls the new tab into the area.
  for (int i = 0; i < 40; ++i) {
    click_rect(app.chrome.tabs.new_sheet_rect);
    ASSERT_EQ(app.active_sheet, app.view.sheet_names.size() - 1) << i;
    ASSERT_TRUE(shown(app.chrome.tabs.new_sheet_rect)) << i;
    ASSERT_TRUE(inside_area(app.chrome.tabs.rects[app.active_sheet].rect)) << i;
  }
  // 42 sheets: the 2 from the fixture plus 40 added.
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
  // y 782 lies on the tab strip of the 800-high frame. The huge negative dy scrolls to the start,
  // and the scroll stops there so the first tab returns exactly to its first place.
  line(R"({"pointer":"wheel","x":300,"y":782,"dx":0,"dy":-100000})");
  frame();
  EXPECT_EQ(app.chrome.tabs.rects[0].rect, first);
  EXPECT_EQ(app.grid.scroll_y(), grid_scroll);
  click_rect(app.chrome.tabs.rects[2].rect);
  EXPECT_EQ(app.active_sheet, 2u);
  EXPECT_TRUE(inside_area(app.chrome.tabs.rects[2].rect));
  // Another sheet made active elsewhere (the palette, an import) is brought into view.
  switch_to_sheet(app, state, 30);
  frame();
  EXPECT_TRUE(inside_area(app.chrome.tabs.rects[30].rect));
  // The huge positive dy stops at the far end: the last tab's right edge meets the area's right
  // edge.
  line(R"({"pointer":"wheel","x":300,"y":782,"dx":0,"dy":100000})");
  frame();
  EXPECT_EQ(app.chrome.tabs.rects[41].rect.x1, app.chrome.tabs.scroll.area.x1);  // the far end, and no further
}

TEST_F(Chrome, APressOutsideTheTabMenuOnlyClosesIt) {
  app.grid.select_cell({0, 0});
  const std::size_t before = state.history.size();
  struct Case {
    const char* what;
    orvo::Point at;
  };
  // The targets are computed once before the loop. Each is a press that would otherwise act: move
  // the cursor, open a menu, add a sheet or switch tabs.
  const Case cases[] = {
      {"a cell", app.grid.cell_rect({3, 9}).center()},
      {"the File button", button("File").rect.center()},
      {"the add button", app.chrome.tabs.new_sheet_rect.center()},
      {"the other tab", app.chrome.tabs.rects[1].rect.center()},
  };
  for (const Case& c : cases) {
    // A button-3 press on the first tab opens its menu, and the next press anywhere else must only
    // close it. The checks below confirm that no cursor move, menu, sheet switch or history step
    // followed.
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

TEST_F(Chrome, TabMenuLiesAboveItsTabWithSevenSwatches) {
  // A button-3 press on the second tab opens its menu 4 above that tab.
  click_rect(app.chrome.tabs.rects[1].rect, 3);
  ASSERT_TRUE(app.chrome.tabs.menu);
  EXPECT_EQ(*app.chrome.tabs.menu, 1u);
  const Rect& m = app.chrome.tabs.menu_rect;
  EXPECT_EQ(m.y1, app.chrome.tabs.rects[1].rect.y0 - 4);
  // The height is 8 padding above and below, six item rows, an 8 gap, a caption line, 4 more and
  // the 20-high swatch row.
  EXPECT_DOUBLE_EQ(m.height(), 2 * 8 + 6 * app.chrome.tabs.menu_items.front().rect.height() + 8 +
                                   app.env.metrics.caption_line + 4 + 20);
  EXPECT_EQ(m.width(), 188);
  ASSERT_EQ(app.chrome.tabs.swatches.size(), 7u);
  // Swatch 0 has no index and clears the colour. Swatches 1 to 6 carry palette indices 0 to 5 and
  // are filled with those colours.
  EXPECT_FALSE(app.chrome.tabs.swatches[0].index);
  for (std::size_t i = 1; i < 7; ++i) {
    ASSERT_EQ(app.chrome.tabs.swatches[i].index, i - 1);
    EXPECT_EQ(fills_of(app.chrome.tabs.swatches[i].rect), std::vector<Color>{tab_palette_color(i - 1)});
  }
  // Swatch 4 stores palette index 3. The tab then shows that colour as a 3-high stripe at its
  // bottom, inset 4 at each side.
  click_rect(app.chrome.tabs.swatches[4].rect);
  EXPECT_FALSE(app.chrome.tabs.menu);
  EXPECT_EQ(app.view.tab_colors[1], 3u);
  EXPECT_EQ(app.chrome.bubble.message, "Set tab colour");
  const Rect& tab = app.chrome.tabs.rects[1].rect;
  EXPECT_EQ(fills_of({tab.x0 + 4, tab.y1 - 3, tab.x1 - 4, tab.y1}), std::vector<Color>{Color::hex(0x549bf5)});
}

TEST_F(Chrome, RenameThroughTheTabMenu) {
  click_rect(app.chrome.tabs.rects[0].rect, 3);
  // Rename opens an inline field on the tab. Typing and Enter commit it as one "Rename sheet"
  // history step.
  click_rect(tab_item(TabMenuItem::Kind::Rename).rect);
  ASSERT_TRUE(app.chrome.tabs.rename);
  EXPECT_EQ(app.chrome.tabs.rename->label.id(), "sheet_tab_rename");
  type("Costs");
  key("Enter");
  EXPECT_FALSE(app.chrome.tabs.rename);
  EXPECT_EQ(app.view.sheet_names[0], "Costs");
  EXPECT_EQ(app.chrome.bubble.message, "Renamed sheet to Costs");
  EXPECT_EQ(history_label(), "Rename sheet");
}

TEST_F(Chrome, RefusedTabActionsSayTheyFailed) {
  click_rect(app.chrome.tabs.rects[0].rect, 3);
  click_rect(tab_item(TabMenuItem::Kind::Rename).rect);
  // A 101-character name is refused in the "{what} failed:" form, and the sheet keeps its old
  // name.
  type(std::string(101, 'n'));
  key("Enter");
  EXPECT_EQ(app.chrome.bubble.message.rfind("Rename failed: ", 0), 0u) << app.chrome.bubble.message;
  EXPECT_EQ(app.view.sheet_names[0], "Alpha");

  // Once one sheet is deleted, deleting the last one left is refused with its own message, not the
  // failed form.
  run_tab_menu_item(app, state, 1, {TabMenuItem::Kind::Delete, {}});
  EXPECT_EQ(app.chrome.bubble.message, "Deleted sheet");
  run_tab_menu_item(app, state, 0, {TabMenuItem::Kind::Delete, {}});
  EXPECT_EQ(app.chrome.bubble.message, "A workbook keeps at least one sheet");
}

TEST_F(Chrome, MovesInsertsAndDuplicatesKeepTheirNeighbours) {
  // Moving Alpha right makes the order Beta, Alpha, and the active position follows Alpha to 1.
  run_tab_menu_item(app, state, 0, {TabMenuItem::Kind::MoveRight, {}});
  EXPECT_EQ(app.view.sheet_names, (std::vector<std::string>{"Beta", "Alpha"}));
  EXPECT_EQ(app.active_sheet, 1u);
  EXPECT_EQ(app.chrome.bubble.message, "Moved sheet right");
  run_tab_menu_item(app, state, 1, {TabMenuItem::Kind::MoveLeft, {}});
  EXPECT_EQ(app.view.sheet_names, (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(app.chrome.bubble.message, "Moved sheet left");
  // Inserting at 0 places the new sheet at position 1 and activates it. Duplicating position 2
  // activates the copy at 3.
  run_tab_menu_item(app, state, 0, {TabMenuItem::Kind::InsertSheet, {}});
  EXPECT_EQ(app.view.sheet_names, (std::vector<std::string>{"Alpha", "Sheet3", "Beta"}));
  EXPECT_EQ(app.active_sheet, 1u);
  EXPECT_EQ(app.chrome.bubble.message, "Inserted sheet");
  run_tab_menu_item(app, state, 2, {TabMenuItem::Kind::Duplicate, {}});
  EXPECT_EQ(app.view.sheet_names.size(), 4u);
  EXPECT_EQ(app.active_sheet, 3u);
  EXPECT_EQ(app.chrome.bubble.message, "Duplicated sheet");
  // A SetColour item with no index clears the tab's colour.
  run_tab_menu_item(app, state, 1, {TabMenuItem::Kind::SetColour, std::nullopt});
  EXPECT_EQ(app.chrome.bubble.message, "Cleared tab colour");
}

// --- command palette ----------------------------------------------------------------------

TEST_F(Chrome, PaletteListsEachCommandOnceAndPerformsTheChosenOne) {
  // Ctrl+k opens the palette. Its entries list insert-row-active once and begin with go-to-cell.
  key("Ctrl+k");
  ASSERT_TRUE(app.chrome.palette.widget.is_open());
  const auto& entries = app.chrome.palette.widget.entries();
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const orvo::CommandEntry& e) { return e.action_id == "insert-row-active"; }),
            1);
  EXPECT_EQ(entries.front().action_id, "go-to-cell");
  EXPECT_FALSE(app.chrome.palette.rect.width() <= 0);
  type("insert row");
  // Enter closes the palette and leaves a request behind. Performing that request adds one history
  // step.
  key("Enter");
  EXPECT_FALSE(app.chrome.palette.widget.is_open());
  orvo::ActionRegistry registry;
  orvo::PalettePerformer performer(registry, "org.cadrel.Cadrel");
  const std::size_t before = state.history.size();
  auto request = app.take_palette_request();
  ASSERT_TRUE(request);
  auto answer = performer.perform(app, state, *request);
  EXPECT_TRUE(std::holds_alternative<orvo::CommandPerformed>(answer));
  EXPECT_EQ(state.history.size(), before + 1);
}

TEST_F(Chrome, PaletteAsksForAnArgumentAndFollowsAViewOperation) {
  key("Ctrl+k");
  // The palette's first entry asks for a cell, prefilled with the cursor's A1.
  key("Enter");  // "Go to cell…" takes an argument, prefilled with the cursor's cell
  ASSERT_TRUE(app.chrome.palette.widget.argument_entry());
  EXPECT_EQ(app.chrome.palette.widget.argument_entry()->argument, "A1");
  type("a7");  // the prefilled "A1" is selected: typing replaces it
  key("Enter");
  orvo::ActionRegistry registry;
  orvo::PalettePerformer performer(registry, "org.cadrel.Cadrel");
  auto request = app.take_palette_request();
  ASSERT_TRUE(request);
  auto answer = performer.perform(app, state, *request);
  // The answer may start a command that needs following. Up to 100 follow steps run until it is no
  // longer pending, and the cursor then ends on A7, column 0 row 6.
  if (std::holds_alternative<orvo::CommandBegun>(answer)) {
    for (int i = 0; i < 100 && performer.pending(); ++i) (void)performer.follow(app);
  } else {
    EXPECT_FALSE(std::holds_alternative<orvo::CommandRefused>(answer));
  }
  EXPECT_EQ(app.grid.cursor, (CellAddress{0, 6}));
}

TEST_F(Chrome, PaletteClosesPopupsAndFieldsWhenItOpens) {
  // Opening the palette closes the open File popup and the name box field. Escape then closes the
  // palette itself.
  click_rect(button("File").rect);
  key("Ctrl+g");
  open_command_palette(app, state.document);
  EXPECT_EQ(app.chrome.menus.open, kNoMenu);
  EXPECT_FALSE(app.chrome.name_box.field);
  key("Escape");
  EXPECT_FALSE(app.chrome.palette.widget.is_open());
}

}  // namespace
}  // namespace cadrel
