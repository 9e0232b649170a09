/*
 * Tests the grid input functions by pressing, dragging and sending keys to a GridView set up in
 * the GridInput fixture, then reading back selection text, sizes, scroll offsets and pending
 * writes. The press coordinates come from centre(), which holds only for the fixture's grid rect
 * and the default cell size at zoom 1, so changing either shifts every case. finish_fill_drag
 * serves as the pointer release between presses. Within a test the steps run on one grid in order,
 * so each expected value depends on every step before it.
 */
#include "grid/grid_input.h"

#include <gtest/gtest.h>

#include "actions/cell_write_check.h"
#include "grid/scrollbars.h"
#include "grid/selection.h"

namespace cadrel {
namespace {

// Cells are 108 x 26 from (66, 48): the centre of (c, r) is below.
orvo::Point centre(std::uint32_t c, std::uint32_t r) { return {66 + 108.0 * c + 54, 48 + 26.0 * r + 13}; }

struct GridInput : ::testing::Test {
  GridView grid;
  std::vector<PendingCellWrite> pending;
  // centre() relies on this rect: inside it the cells start at (66, 48).
  GridInput() { grid.grid_rect = {10, 20, 1010, 620}; }
  bool press(orvo::Point p, bool shift = false, bool additive = false) {
    return grid_pointer_down(grid, shift, additive, pending, p.x, p.y);
  }
  GridKeyAnswer key(std::string name, std::uint32_t modifiers = 0, std::string text = {}) {
    return grid_handle_key(grid, orvo::KeyEvent{std::move(name), true, modifiers, std::move(text)}, pending);
  }
};

// The border between A and B lies at 66 + 108 = 174.
TEST_F(GridInput, BorderDragsStopAtTheirMinimums) {
  // The border between A and B lies at x = 174 in the column header.
  ASSERT_TRUE(press({176, 30}));
  // x = 176 is 2 pixels past the border, inside kBorderGrab, so the press starts a resize rather
  // than a column selection.
  ASSERT_TRUE(grid.header_resize);
  // Moving 64 pixels right widens column A from 108 to 108 + 64 = 172.
  grid_pointer_drag(grid, 240, 30);
  EXPECT_DOUBLE_EQ(grid.column_width(0), 172.0);
  // x = 0 would leave a negative width, so the drag stops at kMinColumnWidth.
  grid_pointer_drag(grid, 0, 30);
  EXPECT_DOUBLE_EQ(grid.column_width(0), 40.0);
  // Ends the resize so that the next press starts fresh.
  finish_fill_drag(grid);
  // A row border at zoom 2 stops at 36 pixels.
  grid.set_zoom(2.0);
  // At zoom 2, row 1's bottom border is the column header's end plus row 1's zoomed height, and
  // the press lands 1 pixel below it.
  const double border = grid.column_header_extent() + grid.row_height(0);
  ASSERT_TRUE(press({20, border + 1}));
  // Dragging to the top asks for a negative height, which stops at kMinRowHeight times the zoom:
  // 18 x 2 = 36.
  grid_pointer_drag(grid, 20, 0);
  EXPECT_DOUBLE_EQ(grid.row_height(0), 36.0);
}

TEST_F(GridInput, ScrollbarPressJumpsAndDragFollows) {
  const orvo::Rect track = scrollbar_track(grid, GridAxis::Row);
  const double x = (track.x0 + track.x1) / 2;
  // A press on the track itself, not on the thumb, jumps the scroll so that the track's far end
  // maps to the whole vertical range.
  ASSERT_TRUE(press({x, track.y1 - 1}));  // the track's far end: scrolled to the end
  EXPECT_DOUBLE_EQ(grid.scroll_y(), grid.vertical_scroll_range());
  // A drag 500 pixels above the track clamps the scroll at 0 rather than going negative.
  grid_pointer_drag(grid, x, track.y0 - 500);
  EXPECT_DOUBLE_EQ(grid.scroll_y(), 0.0);
  finish_fill_drag(grid);
  EXPECT_FALSE(grid.scrollbar_drag);
}

TEST_F(GridInput, PressesSelectCellsHeadersAndAdditiveRanges) {
  struct Case {
    orvo::Point at;
    bool shift, additive;
    std::string expected;
  };
  // Each press builds on the one before. Shift extends B2 to C4 (6 cells), and the additive press
  // adds E5, making 7. A press in the column header (y = 30) selects column C over the grid's 200
  // rows. A press in the row header (x = 20) selects row 3 across 48 columns, A to AV.
  const Case cases[] = {
      {centre(1, 1), false, false, "B2"},
      {centre(2, 3), true, false, "B2:C4"},
      {centre(4, 4), false, true, "7 cells"},
      {{centre(2, 0).x, 30}, false, false, "C1:C200"},
      {{20, centre(0, 2).y}, false, false, "A3:AV3"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(press(c.at, c.shift, c.additive));
    finish_fill_drag(grid);
    EXPECT_EQ(selection_reference_text(grid), c.expected);
  }
  // A drag after a press moves only the cursor.
  press(centre(0, 0));
  // The drag from A1 to C2 keeps A1 as the anchor.
  grid_pointer_drag(grid, centre(2, 1).x, centre(2, 1).y);
  EXPECT_EQ(selection_reference_text(grid), "A1:C2");
  // x = 2 lies left of the grid rect's x0 of 10, so the press is refused.
  EXPECT_FALSE(press({2, 2}));  // outside the grid
}

TEST_F(GridInput, FillHandleDragLeavesAPendingFill) {
  select_range(grid, {1, 1, 1, 2});  // B2:B3
  const orvo::Rect handle = *fill_handle_rect(grid, false);
  // Pressing the handle's top-left corner starts a fill drag from B2:B3.
  ASSERT_TRUE(press({handle.x0, handle.y0}));
  ASSERT_TRUE(grid.fill_drag.active);
  grid_pointer_drag(grid, centre(3, 2).x, centre(3, 2).y);  // D3: right
  finish_fill_drag(grid);
  ASSERT_TRUE(grid.pending_fill);
  // Dragging to D3 fills rightwards. The target is only the new columns C and D over the source's
  // rows 2 and 3.
  EXPECT_EQ(grid.pending_fill->target, (CellRange{2, 1, 3, 2}));
}

TEST_F(GridInput, KeysWithTheEditorClosed) {
  grid.select_cell({2, 2});
  struct Step {
    std::string key;
    std::uint32_t modifiers;
    std::string expected;
  };
  // Starting from C3: Enter and Tab move one cell, and Shift reverses them. A plain arrow
  // collapses C3:C4 and moves from the cursor at C4. PageDown moves kPageRows, from row 4 to 16,
  // and Shift+PageUp extends back to row 4. Home goes to column A of the cursor's row.
  const Step steps[] = {
      {"Enter", 0, "C4"},           {"Enter", orvo::kModShift, "C3"}, {"Tab", 0, "D3"},
      {"Tab", orvo::kModShift, "C3"}, {"ArrowDown", orvo::kModShift, "C3:C4"}, {"ArrowRight", 0, "D4"},
      {"PageDown", 0, "D16"},       {"PageUp", orvo::kModShift, "D4:D16"}, {"Home", 0, "A4"},
      {"ArrowLeft", 0, "A4"},  // stays inside the grid
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(key(s.key, s.modifiers).handled) << s.key;
    EXPECT_EQ(selection_reference_text(grid), s.expected) << s.key;
  }
  // With the editor closed, Space, End and a Ctrl chord are not handled, which leaves them to the
  // caller.
  EXPECT_FALSE(key("Space", 0, " ").handled);
  EXPECT_FALSE(key("End").handled);
  EXPECT_FALSE(key("c", orvo::kModCtrl).handled);
  EXPECT_TRUE(key("F2").handled);
  EXPECT_TRUE(editor_open(grid));
}

TEST_F(GridInput, KeysWithTheEditorOpen) {
  CellInputMap raw;
  raw[{0, 0}] = "42";
  grid.replace_grid_cells(raw, {}, {});
  // A1 holds 42. Typing 7 opens the editor with only the typed character, so the stored input is
  // not kept.
  key("7", 0, "7");  // a character replaces the stored input
  EXPECT_EQ(grid.editor->text, "7");
  key("Space", 0, " ");
  // A chord types nothing, not even a text sent with it, nor Space.
  EXPECT_TRUE(key("k", orvo::kModCtrl).handled);
  EXPECT_TRUE(key("s", orvo::kModSuper, "s").handled);
  EXPECT_TRUE(key("Space", orvo::kModCtrl, " ").handled);
  EXPECT_EQ(grid.editor->text, "7 ");
  // Shift+ArrowLeft from the end selects the trailing space, and Delete removes it. Home then puts
  // the caret before 7, so x and @ go in at the start.
  key("ArrowLeft", orvo::kModShift);
  key("Delete");
  key("Home");
  key("x", 0, "x");
  key("@", orvo::kModAlt, "@");  // AltGr, where it is reported as Alt, types
  EXPECT_EQ(grid.editor->text, "x@7");
  // The commit is appended to pending rather than applied to the grid.
  key("Enter", orvo::kModShift);  // commits and moves down, not up
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].text, "x@7");
  EXPECT_EQ(selection_reference_text(grid), "A2");
  // y opens a new editor on A2, and Escape drops it without a write.
  key("y", 0, "y");
  key("Escape");
  EXPECT_FALSE(editor_open(grid));
  EXPECT_EQ(pending.size(), 1u);
  // A key release (the false pressed flag) is never handled.
  EXPECT_FALSE(grid_handle_key(grid, orvo::KeyEvent{"a", false, 0, "a"}, pending).handled);  // releases
}

TEST_F(GridInput, ClearingWritesOnlyCellsWithInputAndRefusesPastTheLimit) {
  CellInputMap raw;
  raw[{0, 0}] = "1";
  raw[{2, 5}] = "x";
  raw[{9, 9}] = "outside";
  grid.replace_grid_cells(raw, {}, {});
  // A1:F6 covers A1 and C6 but not J10.
  select_range(grid, {0, 0, 5, 5});
  key("Delete");
  // Only the two cells holding an input get a write; the second is C6, with an empty text.
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[1].cell.col, 2u);
  EXPECT_EQ(pending[1].text, "");

  CellInputMap many;
  // This fills kMaxWritesPerAction + 1 cells, one more than an action may write.
  for (std::uint32_t row = 0; row <= kMaxWritesPerAction; ++row) many[{0, row}] = "v";
  grid.replace_grid_cells(many, {}, {});
  select_range(grid, {0, 0, 0, kMaxWritesPerAction});
  pending.clear();
  // Over the limit, Backspace writes nothing and returns the message instead.
  const GridKeyAnswer answer = key("Backspace");
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(answer.message, "too many cells in one action");
}

}  // namespace
}  // namespace cadrel
