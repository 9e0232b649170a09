// The name box: going to a typed reference, refusing an invalid one, and
// opening on the active cell, driven through script input lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/chrome/chrome_fixture.h"
#include "app/chrome/name_box.h"
#include "grid/cell_editor.h"
#include "grid/selection.h"

namespace cadrel {
namespace {

using orvo::Rect;
using testing::ChromeFixture;
class NameBoxTest : public ChromeFixture {};

TEST_F(NameBoxTest, NameBoxGoesToTypedReferences) {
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
      {"XFD1048576", "Went to XFD1048576", {16383, 1048575, 16383, 1048575}},  // the grid's last cell
      // Past the last column or row: refused, not moved to the edge.
      {"XFE1", "Invalid cell reference: XFE1", {16383, 1048575, 16383, 1048575}},
      {"A1048577", "Invalid cell reference: A1048577", {16383, 1048575, 16383, 1048575}},
      {"B2:XFE1", "Invalid cell reference: B2:XFE1", {16383, 1048575, 16383, 1048575}},
      {"A1", "Went to A1", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    key("Ctrl+g");
    ASSERT_TRUE(app.chrome.name_box.field) << c.typed;
    EXPECT_EQ(app.chrome.name_box.field->id(), "sheet_name_box");
    type(c.typed);
    key("Enter");
    EXPECT_FALSE(app.chrome.name_box.field);
    EXPECT_EQ(app.chrome.bubble.message(), c.status) << c.typed;
    EXPECT_EQ((CellRange{app.grid.anchor.col, app.grid.anchor.row, app.grid.cursor.col, app.grid.cursor.row}),
              c.selected)
        << c.typed;
  }
}

TEST_F(NameBoxTest, NameBoxOpensOnTheActiveCellAndClosesOnAPressOutside) {
  app.grid.select_cell({2, 4});
  key("Ctrl+g");
  ASSERT_TRUE(app.chrome.name_box.field);
  EXPECT_EQ(app.chrome.name_box.field->text(), "C5");
  EXPECT_EQ(app.chrome.name_box.field->core().range().start, 0u);
  EXPECT_EQ(app.chrome.name_box.field->core().range().end, 2u);
  const Rect cell = app.grid.cell_rect({5, 5});
  click_rect(cell);
  EXPECT_FALSE(app.chrome.name_box.field);
  EXPECT_EQ(app.grid.cursor, (CellAddress{2, 4}));  // the press was not passed on
}

// A chord types nothing into the open field either; Ctrl+G while a cell is
// typed into commits the entry before the box opens, so going elsewhere
// loses nothing.
TEST_F(NameBoxTest, ChordsTypeNothingAndGoingToCommitsTheEntryFirst) {
  type("ab");
  key("Ctrl+g");
  EXPECT_FALSE(editor_open(app.grid));
  EXPECT_EQ(raw(0, 0, 0), "ab");
  ASSERT_TRUE(app.chrome.name_box.field);
  type("C");
  for (const char* chord : {"Ctrl+s", "Super+B", "Ctrl+Space", "Ctrl+1"}) key(chord);
  EXPECT_EQ(app.chrome.name_box.field->text(), "C");
  type("3");
  key("Enter");
  EXPECT_EQ(app.chrome.bubble.message(), "Went to C3");
  EXPECT_EQ(raw(0, 0, 0), "ab");
}

}  // namespace
}  // namespace cadrel
