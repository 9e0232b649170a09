// The in-cell editor: the text typed for one cell, its caret and selection
// (the runtime's EditCore, byte offsets on character boundaries), and point
// mode, in which presses on cells while a formula is typed insert their
// references.
//
// The editor belongs to the grid view (GridView::editor) and remembers the
// cell and the sheet it was opened on: its write goes to that cell of that
// sheet even when the view has since moved or shown another sheet. Callers
// see positions in characters; bytes stay inside. Committing leaves one
// PendingCellWrite that the input path hands to the dispatch. The editor
// holds whatever is typed or pasted, however long: the dispatch refuses an
// input over the cell limit whole, and the input path then reopens the
// editor with all of it. Main thread only; nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grid/grid_view.h"

namespace cadrel {

// One committed edit of a cell; no text means "skip this entry". A sheet
// identity names the sheet the edit was typed on; without one the edit is
// for the active sheet.
struct PendingCellWrite {
  CellAddress cell;
  std::optional<std::string> text;
  std::optional<std::string> sheet = std::nullopt;
};

// The four caret motions of the editor.
enum class EditorMotion : std::uint8_t { Left, Right, LineStart, LineEnd };

bool editor_open(const GridView& grid);
// The editor is open on the active cell of the sheet on view.
bool editor_on_active_cell(const GridView& grid);

// --- opening and closing ---
// Opens on the active cell with `text`, else its stored input; an open
// editor is dropped first. The caret goes to the end.
void open_cell_editor(GridView& grid, std::optional<std::string> text = std::nullopt);
// Opens on the active cell with the typed `text` as its whole content, as a
// new entry that Up and Down end.
void type_into_cell(GridView& grid, std::string text);
void begin_cell_edit(GridView& grid);
// Selects the cell under (x, y) alone and opens the editor on it with its
// stored input; false when no cell is there.
bool edit_cell_at_point(GridView& grid, double x, double y);
// Closes the editor, appending its write; nothing when none is open.
void take_editor_write(GridView& grid, std::vector<PendingCellWrite>& pending);
// Closes the editor without a write.
void drop_cell_editor(GridView& grid);

// --- editing (each does nothing without an editor and ends pointing) ---
void editor_insert_text(GridView& grid, std::string_view text);
// Line breaks and tabs become spaces.
void editor_paste(GridView& grid, std::string_view text);
void editor_motion(GridView& grid, EditorMotion motion, bool extend);
void set_editor_cursor(GridView& grid, std::size_t char_index, bool extend);
void editor_select_all(GridView& grid);
void editor_delete_backward(GridView& grid);
void editor_delete_forward(GridView& grid);
std::optional<std::string> cut_editor_selection(GridView& grid);

// --- reading ---
std::optional<std::string> editor_selection_text(const GridView& grid);
std::size_t editor_caret_chars(const GridView& grid);
std::optional<std::pair<std::size_t, std::size_t>> editor_selection_chars(const GridView& grid);
bool editor_is_formula(const GridView& grid);
// The editor's text while it edits the active cell, else the cell's stored input.
std::string active_cell_input(const GridView& grid);

// --- point mode ---
// A press on a cell would insert its reference: a formula is edited and a
// reference is being pointed, or an operator precedes the caret.
bool point_mode_qualifies(const GridView& grid);
// Inserts the cell's A1 text at the caret, or in place of the reference
// pointed last; the point drag starts.
void insert_point_reference(GridView& grid, std::uint32_t col, std::uint32_t row);
// The same without a drag.
void insert_point_reference_once(GridView& grid, std::uint32_t col, std::uint32_t row);
// While the point drag lasts: the pointed reference spans the point anchor
// and the cell.
void extend_point_reference(GridView& grid, std::uint32_t col, std::uint32_t row);

}  // namespace cadrel
