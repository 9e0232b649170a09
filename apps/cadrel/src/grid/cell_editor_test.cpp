/*
 * Drives the cell editor through GridView. It checks opening with the stored or given text and
 * committing to the editor's own cell and sheet, caret and selection counted in characters over
 * multibyte text, input kept past the cell limit, inserting and extending references in point
 * mode, and closing the editor when the selection moves.
 */
#include "grid/cell_editor.h"

#include <gtest/gtest.h>

#include "actions/cell_write_check.h"
#include "grid/selection.h"

namespace cadrel {
namespace {

// Only the grid rectangle is set, giving the view a laid-out area.
GridView laid_out_grid() {
  GridView grid;
  grid.grid_rect = {10, 20, 1010, 620};
  return grid;
}

// Inserts text the way the key path does, which also ends pointing.
void type(GridView& grid, std::string_view text) { editor_insert_text(grid, text); }

TEST(CellEditor, OpensWithTheStoredInputOrTheGivenTextAndCommitsToItsOwnCell) {
  GridView grid = laid_out_grid();
  CellInputMap raw;
  raw[{1, 1}] = "42";
  grid.replace_grid_cells(raw, {}, {});
  grid.sheet_identity = "sheet-a";
  grid.select_cell({1, 1});
  open_cell_editor(grid);
  EXPECT_EQ(grid.editor->text, "42");
  // The second open replaces the first editor without a write, so only one write is collected
  // later.
  open_cell_editor(grid, "7");
  EXPECT_EQ(active_cell_input(grid), "7");
  // The view moves to another sheet: the write still names the editor's own.
  grid.sheet_identity = "sheet-b";
  EXPECT_EQ(active_cell_input(grid), "42");
  std::vector<PendingCellWrite> pending;
  take_editor_write(grid, pending);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].text, "7");
  EXPECT_EQ(pending[0].cell.col, 1u);
  EXPECT_EQ(pending[0].cell.row, 1u);
  EXPECT_EQ(pending[0].sheet, "sheet-a");
  EXPECT_FALSE(editor_open(grid));
}

TEST(CellEditor, CaretAndSelectionCountCharacters) {
  GridView grid = laid_out_grid();
  // '€' takes three bytes in UTF-8, so character and byte positions differ from index 1 onward.
  open_cell_editor(grid, "€uro");
  set_editor_cursor(grid, 1, false);
  // 99 lies past the end: the caret lands on character 4 and the selection spans characters 1 to
  // 4.
  set_editor_cursor(grid, 99, true);
  EXPECT_EQ(editor_caret_chars(grid), 4u);
  EXPECT_EQ(editor_selection_chars(grid), (std::pair<std::size_t, std::size_t>{1, 4}));
  EXPECT_EQ(editor_selection_text(grid), "uro");
  EXPECT_EQ(cut_editor_selection(grid), "uro");
  EXPECT_EQ(grid.editor->text, "€");
  EXPECT_EQ(editor_selection_text(grid), std::nullopt);
  editor_paste(grid, "a\r\nb\tc");
  EXPECT_EQ(grid.editor->text, "€a  b c");
  editor_select_all(grid);
  editor_delete_backward(grid);
  EXPECT_EQ(grid.editor->text, "");
}

TEST(CellEditor, HoldsWhateverIsTypedOrPastedPastTheInputLimit) {
  // The limit is the commit's to enforce, whole: the editor cuts nothing.
  GridView grid = laid_out_grid();
  open_cell_editor(grid, std::string(kMaxCellInputBytes - 1, 'x'));
  // "é" takes two bytes, so the text is kMaxCellInputBytes + 1 bytes long, over the limit, and is
  // kept whole.
  editor_insert_text(grid, "\u00E9");
  EXPECT_EQ(grid.editor->text, std::string(kMaxCellInputBytes - 1, 'x') + "\u00E9");
  editor_paste(grid, std::string(40'001, 'p'));
  EXPECT_EQ(grid.editor->text.size(), kMaxCellInputBytes + 1 + 40'001);
  // A selection is replaced as ever.
  editor_select_all(grid);
  editor_insert_text(grid, "z");
  EXPECT_EQ(grid.editor->text, "z");
}

TEST(CellEditor, PointingInsertsReplacesAndExtendsReferences) {
  GridView grid = laid_out_grid();
  open_cell_editor(grid, "=SUM(");
  ASSERT_TRUE(point_mode_qualifies(grid));
  // Indexes are zero-based: column 2, row 2 is C3.
  insert_point_reference(grid, 2, 2);
  EXPECT_EQ(grid.editor->text, "=SUM(C3");
  insert_point_reference(grid, 3, 4);  // a further press replaces it
  EXPECT_EQ(grid.editor->text, "=SUM(D5");
  insert_point_reference(grid, 2, 2);
  // The press at (2,2) replaced D5 and set the point anchor, so the extension spans C3 to D5.
  extend_point_reference(grid, 3, 4);
  EXPECT_EQ(grid.editor->text, "=SUM(C3:D5");
  extend_point_reference(grid, 1, 0);  // corners normalised
  EXPECT_EQ(grid.editor->text, "=SUM(B1:C3");
  // Extending back onto the anchor collapses the range to a single reference.
  extend_point_reference(grid, 2, 2);
  EXPECT_EQ(grid.editor->text, "=SUM(C3");
  // Typing ends pointing: no operator before the caret, no pointing.
  type(grid, ")");
  EXPECT_FALSE(point_mode_qualifies(grid));
  // "=A1" ends in a digit, which is not an operator.
  open_cell_editor(grid, "=A1");
  EXPECT_FALSE(point_mode_qualifies(grid));
  open_cell_editor(grid, "42+");
  EXPECT_FALSE(point_mode_qualifies(grid));  // not a formula
}

TEST(CellEditor, SelectingElsewhereDropsTheEditorWithoutAWrite) {
  GridView grid = laid_out_grid();
  open_cell_editor(grid, "typed");
  // Both ways of moving the selection close the editor, leaving nothing for a write.
  select_range(grid, {0, 0, 2, 2});
  EXPECT_FALSE(editor_open(grid));
  open_cell_editor(grid, "typed");
  grid.select_cell({4, 4});
  EXPECT_FALSE(editor_open(grid));
}

}  // namespace
}  // namespace cadrel
