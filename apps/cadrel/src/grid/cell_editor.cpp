/*
 * Carries out the in-cell editor's operations on GridView::editor and GridView::point. The editing
 * calls do nothing without an editor; otherwise they apply an EditCore edit through
 * apply_editor_edit, end pointing and ask for a repaint, so typing or moving the caret always
 * leaves point mode. Callers pass character indexes, which are turned into byte offsets here.
 * Point mode records the character at which the pointed reference begins. Later presses and drags
 * cut the text back to that character and insert a new reference, so the pointed reference is
 * always the tail of the text.
 */
#include "grid/cell_editor.h"

#include <algorithm>

#include "model/cell_address.h"
#include "model/typed_input.h"

namespace cadrel {

namespace {

using orvo::byte_offset_of_char;
using orvo::chars_before;

// Once the start is cleared, extend_point_reference does nothing and the next pointed press
// inserts a new reference instead of replacing one.
void end_pointing(GridView& grid) {
  grid.point.start.reset();
  grid.point.drag = false;
}

// The start and length are clamped to the text, so an edit reaching past the end stops at the end.
// The core is clamped even for an empty edit, so caret and anchor never lie beyond the text.
void apply_editor_edit(CellEditor& editor, const orvo::TextEdit& edit) {
  if (!edit.empty()) {
    const std::size_t start = std::min(edit.start, editor.text.size());
    const std::size_t length = std::min(edit.length, editor.text.size() - start);
    editor.text.replace(start, length, edit.replacement);
  }
  editor.core.clamp_to(editor.text);
}

// Inserts at the caret, in place of the selection. Nothing is cut here: an
// input past the cell limit is refused whole when it is committed.
void insert_at_caret(CellEditor& editor, std::string_view text) {
  // Skips only when there is nothing to insert and no selection to replace; an empty insert over a
  // selection still deletes the selection.
  if (!text.empty() || !editor.core.range().empty()) apply_editor_edit(editor, editor.core.insert(editor.text, text));
}

// With anchor (2,2) and cell (3,4) this gives "C3:D5"; with cell (1,0) it gives "B1:C3", because
// the corners are normalised; the anchor cell itself gives "C3".
std::string pointed_text(const GridView& grid, std::uint32_t col, std::uint32_t row) {
  const CellAddress a = grid.point.anchor;
  if (a.col == col && a.row == row) return cell_address_text(a);
  return cell_address_text(std::min(a.col, col), std::min(a.row, row)) + ":" +
         cell_address_text(std::max(a.col, col), std::max(a.row, row));
}

// Replaces everything from the point start to the end by `reference`.
void replace_pointed(CellEditor& editor, std::size_t start_chars, std::string_view reference) {
  // The caret goes to the new end with no selection, so the insert appends and cannot replace a
  // selected span.
  editor.text.resize(byte_offset_of_char(editor.text, start_chars));
  editor.core.place(editor.text, editor.text.size(), false);
  apply_editor_edit(editor, editor.core.insert(editor.text, reference));
}

}  // namespace

bool editor_open(const GridView& grid) { return grid.editor.has_value(); }

bool editor_on_active_cell(const GridView& grid) {
  // Both the cell and the sheet must match: once the view shows another sheet, an editor on the
  // same address does not count.
  return grid.editor && grid.editor->cell == grid.cursor && grid.editor->sheet == grid.sheet_identity;
}

// An open editor is replaced without a write. The new one starts with typed_into false and with no
// point state.
void open_cell_editor(GridView& grid, std::optional<std::string> text) {
  CellEditor editor;
  editor.text = text ? std::move(*text) : grid.cell_raw_text({grid.cursor.col, grid.cursor.row});
  editor.core.place(editor.text, editor.text.size(), false);
  editor.cell = grid.cursor;
  editor.sheet = grid.sheet_identity;
  grid.editor = std::move(editor);
  end_pointing(grid);
  grid.repaint = true;
}

void type_into_cell(GridView& grid, std::string text) {
  open_cell_editor(grid, std::move(text));
  // Set after opening, because open_cell_editor builds a fresh editor with the flag cleared.
  grid.editor->typed_into = true;
}

void begin_cell_edit(GridView& grid) {
  // An open editor is kept with its text and caret, whatever cell it is on.
  if (!grid.editor) open_cell_editor(grid);
}

bool edit_cell_at_point(GridView& grid, double x, double y) {
  const std::optional<CellAddress> cell = grid.cell_at_point(x, y);
  if (!cell) return false;
  // Dropping the extra ranges and setting both anchor and cursor makes the cell the only selection
  // before the editor opens on grid.cursor.
  grid.extra_ranges.clear();
  grid.anchor = grid.cursor = *cell;
  open_cell_editor(grid);
  return true;
}

void take_editor_write(GridView& grid, std::vector<PendingCellWrite>& pending) {
  if (grid.editor) {
    CellEditor& editor = *grid.editor;
    // Text and sheet are moved out just before the editor is reset. The write names the editor's
    // own cell and sheet, not the cursor.
    pending.push_back(PendingCellWrite{{editor.cell.col, editor.cell.row}, std::move(editor.text), std::move(editor.sheet)});
    grid.editor.reset();
  }
  // Pointing ends and a repaint is asked for even when no editor was open.
  end_pointing(grid);
  grid.repaint = true;
}

void drop_cell_editor(GridView& grid) {
  // Repaints only when an editor was actually closed.
  if (grid.editor) grid.repaint = true;
  grid.editor.reset();
  end_pointing(grid);
}

void editor_insert_text(GridView& grid, std::string_view text) {
  if (!grid.editor) return;
  end_pointing(grid);
  grid.repaint = true;
  insert_at_caret(*grid.editor, text);
}

void editor_paste(GridView& grid, std::string_view text) {
  std::string line(text);
  // Each \n, \r and \t becomes one space, so "\r\n" yields two: "a\r\nb\tc" becomes "a  b c".
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  editor_insert_text(grid, line);
}

void editor_motion(GridView& grid, EditorMotion motion, bool extend) {
  if (!grid.editor) return;
  // Indexed by the EditorMotion value, so this order must stay Left, Right, LineStart, LineEnd, as
  // in the enum.
  static constexpr orvo::Motion kCodes[] = {orvo::Motion::Left, orvo::Motion::Right, orvo::Motion::LineStart,
                                            orvo::Motion::LineEnd};
  grid.editor->core.motion(grid.editor->text, kCodes[static_cast<int>(motion)], extend);
  end_pointing(grid);
  grid.repaint = true;
}

void set_editor_cursor(GridView& grid, std::size_t char_index, bool extend) {
  if (!grid.editor) return;
  CellEditor& editor = *grid.editor;
  // An index past the end puts the caret at the end: 99 in a four-character text gives 4.
  editor.core.place(editor.text, byte_offset_of_char(editor.text, char_index), extend);
  end_pointing(grid);
  grid.repaint = true;
}

void editor_select_all(GridView& grid) {
  if (!grid.editor) return;
  // An anchor at 0 and a cursor at the byte length select the whole text.
  grid.editor->core.anchor = 0;
  grid.editor->core.cursor = grid.editor->text.size();
  grid.editor->core.preferred_x.reset();
  end_pointing(grid);
  grid.repaint = true;
}

void editor_delete_backward(GridView& grid) {
  if (!grid.editor) return;
  apply_editor_edit(*grid.editor, grid.editor->core.delete_backward(grid.editor->text));
  end_pointing(grid);
  grid.repaint = true;
}

void editor_delete_forward(GridView& grid) {
  if (!grid.editor) return;
  apply_editor_edit(*grid.editor, grid.editor->core.delete_forward(grid.editor->text));
  end_pointing(grid);
  grid.repaint = true;
}

std::optional<std::string> cut_editor_selection(GridView& grid) {
  // The selection is read before anything is deleted, and delete_backward over a selection removes
  // just that span ("€uro" with "uro" selected leaves "€"). With no readable selection the text
  // stays as it is, yet pointing still ends.
  std::optional<std::string> cut = editor_selection_text(grid);
  if (!grid.editor) return cut;
  if (cut) apply_editor_edit(*grid.editor, grid.editor->core.delete_backward(grid.editor->text));
  end_pointing(grid);
  grid.repaint = true;
  return cut;
}

std::optional<std::string> editor_selection_text(const GridView& grid) {
  if (!grid.editor) return std::nullopt;
  const std::string& text = grid.editor->text;
  const orvo::TextRange r = grid.editor->core.range();
  // No text when the range is empty, runs past the text, or has an end off a character boundary,
  // so substr never splits a multibyte character.
  if (r.empty() || r.end > text.size() || !orvo::is_char_boundary(text, r.start) ||
      !orvo::is_char_boundary(text, r.end))
    return std::nullopt;
  return text.substr(r.start, r.end - r.start);
}

std::size_t editor_caret_chars(const GridView& grid) {
  if (!grid.editor) return 0;
  return chars_before(grid.editor->text, grid.editor->core.cursor);
}

std::optional<std::pair<std::size_t, std::size_t>> editor_selection_chars(const GridView& grid) {
  if (!grid.editor) return std::nullopt;
  const orvo::TextRange r = grid.editor->core.range();
  if (r.empty()) return std::nullopt;
  // Both ends are counted in characters: "uro" in "€uro" gives {1, 4}, although it sits at bytes 3
  // to 6.
  return std::pair{chars_before(grid.editor->text, r.start), chars_before(grid.editor->text, r.end)};
}

bool editor_is_formula(const GridView& grid) { return grid.editor && is_formula_input(grid.editor->text); }

std::string active_cell_input(const GridView& grid) {
  // The editor's text is used only when the editor is on the active cell of the sheet on view;
  // otherwise the stored input is returned, even while an editor is open elsewhere.
  if (editor_on_active_cell(grid)) return grid.editor->text;
  return grid.cell_raw_text({grid.cursor.col, grid.cursor.row});
}

bool point_mode_qualifies(const GridView& grid) {
  if (!editor_is_formula(grid)) return false;
  // A reference that is still being pointed keeps qualifying, whatever now precedes the caret (the
  // reference itself does).
  if (grid.point.start) return true;
  const CellEditor& editor = *grid.editor;
  // Only the single byte before the caret is checked: "=SUM(" qualifies through '(' and "=A1" does
  // not. A byte of a multibyte character never matches.
  const std::size_t caret = std::min(editor.core.cursor, editor.text.size());
  if (caret == 0) return false;
  static constexpr std::string_view kOperators = "%&(*+,-/:<=>^";
  return kOperators.find(editor.text[caret - 1]) != std::string_view::npos;
}

void insert_point_reference(GridView& grid, std::uint32_t col, std::uint32_t row) {
  grid.point.anchor = {col, row};
  grid.point.drag = true;
  grid.repaint = true;
  // Without an editor the anchor, the drag and a start of 0 are still recorded, but no text
  // changes.
  if (!grid.editor) {
    grid.point.start = 0;
    return;
  }
  CellEditor& editor = *grid.editor;
  // A reference that was already pointed is replaced from its start, so a second press turns "C3"
  // into "D5" instead of appending.
  if (grid.point.start) {
    replace_pointed(editor, *grid.point.start, cell_address_text(col, row));
  } else {
    // The start is the character count before the selection start, which is where insert_at_caret
    // puts the reference in place of any selection.
    grid.point.start = orvo::chars_before(editor.text, editor.core.range().start);
    insert_at_caret(editor, cell_address_text(col, row));
  }
}

void insert_point_reference_once(GridView& grid, std::uint32_t col, std::uint32_t row) {
  insert_point_reference(grid, col, row);
  // The start stays set, so a further press still replaces this reference; only extending by drag
  // is ended.
  grid.point.drag = false;
}

void extend_point_reference(GridView& grid, std::uint32_t col, std::uint32_t row) {
  // The point anchor is the first cell pointed and this cell is the other corner.
  if (!grid.editor || !grid.point.start) return;
  replace_pointed(*grid.editor, *grid.point.start, pointed_text(grid, col, row));
  grid.repaint = true;
}

}  // namespace cadrel
