/*
 * Turns pointer and key events into changes of the grid view and into pending cell writes. A press
 * is tried in a fixed order: scrollbar, point-mode reference, header border for a resize, fill
 * handle, header selection, then cell selection. It sets the state that grid_pointer_drag then
 * checks in its own order. Presses that change the selection commit the open editor into `pending`
 * first, as do Enter, Tab and, for a typed entry, Up and Down. While an editor is open, keys go to
 * it; otherwise they move the selection, clear cells or open the editor.
 */
#include "grid/grid_input.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "actions/cell_write_check.h"
#include "grid/scrollbars.h"
#include "grid/selection.h"

namespace cadrel {

namespace {

// The scroll that puts the thumb's middle on p along the bar.
double jump_scroll(const GridView& grid, GridAxis bar, double p) {
  // The pointer is mapped through the thumb's free travel, length - t. For a track from 0 of
  // length 200, a thumb of 40, a range of 1000 and p = 120: (120 - 20) / 160 × 1000 = 625. The max
  // with 1 keeps a thumb as long as the track from dividing by zero, and the result is clamped to
  // [0, range].
  const orvo::Rect track = scrollbar_track(grid, bar);
  const orvo::Rect thumb = scrollbar_thumb(grid, bar);
  const bool horizontal = bar == GridAxis::Column;
  const double start = horizontal ? track.x0 : track.y0;
  const double length = horizontal ? track.x1 - track.x0 : track.y1 - track.y0;
  const double t = horizontal ? thumb.x1 - thumb.x0 : thumb.y1 - thumb.y0;
  const double range = horizontal ? grid.horizontal_scroll_range() : grid.vertical_scroll_range();
  const double scroll = range * ((p - start) - t / 2.0) / std::max(length - t, 1.0);
  return std::clamp(scroll, 0.0, range);
}

void set_scroll(GridView& grid, GridAxis bar, double scroll) {
  // scroll_by takes a delta, so the current scroll is subtracted from the target.
  if (bar == GridAxis::Column) grid.scroll_by(scroll - grid.scroll_x(), 0.0);
  else grid.scroll_by(0.0, scroll - grid.scroll_y());
}

bool press_scrollbar(GridView& grid, double x, double y) {
  // The column bar is tested first, so it wins wherever both tracks contain the point.
  for (GridAxis bar : {GridAxis::Column, GridAxis::Row}) {
    const orvo::Rect track = scrollbar_track(grid, bar);
    if (!track.contains({x, y})) continue;
    const orvo::Rect thumb = scrollbar_thumb(grid, bar);
    const bool horizontal = bar == GridAxis::Column;
    const double p = horizontal ? x : y;
    const double t0 = horizontal ? thumb.x0 : thumb.y0;
    const double t1 = horizontal ? thumb.x1 : thumb.y1;
    // A press on the track outside the thumb first jumps so the thumb centres under the pointer; a
    // press on the thumb keeps the scroll. The drag then starts from the grab point and the scroll
    // after any jump.
    if (!(t0 <= p && p <= t1)) set_scroll(grid, bar, jump_scroll(grid, bar, p));
    grid.scrollbar_drag = ScrollbarDrag{bar, p, horizontal ? grid.scroll_x() : grid.scroll_y()};
    grid.repaint = true;
    return true;
  }
  return false;
}

// The first column (row) whose far edge lies within the grab distance of p.
std::optional<std::uint32_t> border_at(const GridView& grid, GridAxis axis, double p) {
  const bool columns = axis == GridAxis::Column;
  // Starts at the on-screen leading edge of index 0 (header extent minus scroll); each step adds a
  // size to reach the far edge of i.
  double edge = columns ? grid.row_header_extent() - grid.scroll_x() : grid.column_header_extent() - grid.scroll_y();
  const double stop = columns ? grid.grid_rect.x1 : grid.grid_rect.y1;
  const std::uint32_t extent = columns ? grid.extent_columns() : grid.extent_rows();
  const double grab = kBorderGrab * grid.zoom();
  // The walk starts at index 0 each time and stops once an edge passes the far side of the grid
  // rectangle, so borders beyond it never match. The grab distance scales with zoom.
  for (std::uint32_t i = 0; i < extent; ++i) {
    edge += columns ? grid.column_width(i) : grid.row_height(i);
    if (edge > stop) break;
    // The first border within reach wins, so between two close borders the earlier index is
    // chosen.
    if (std::abs(p - edge) <= grab) return i;
  }
  return std::nullopt;
}

bool in_column_header(const GridView& grid, double x, double y) {
  // The band runs from the top of the grid to the bottom of the header and lies right of the row
  // header, so the corner box is in neither header.
  return grid.grid_rect.y0 <= y && y < grid.column_header_extent() && x >= grid.row_header_extent();
}
bool in_row_header(const GridView& grid, double x, double y) {
  return grid.grid_rect.x0 <= x && x < grid.row_header_extent() && y >= grid.column_header_extent();
}

// A header or cell press: the range kept, extended or started.
void press_select(GridView& grid, bool shift, bool additive, CellAddress anchor, CellAddress cursor,
                  bool shift_keeps_column) {
  // An additive press keeps the current anchor-to-cursor range in extra_ranges and starts a new
  // one at the pressed cell.
  if (additive) {
    grid.extra_ranges.push_back(CellRange{grid.anchor.col, grid.anchor.row, grid.cursor.col, grid.cursor.row});
    grid.anchor = anchor;
  } else if (shift) {
    // A header press with Shift moves only the anchor's far side.
    if (shift_keeps_column) grid.anchor.row = anchor.row;
    else grid.anchor.col = anchor.col;
  } else {
    grid.extra_ranges.clear();
    grid.anchor = anchor;
  }
  // For a column-header press the anchor is {col, last_row} and the cursor is {col, 0}; with Shift
  // the old anchor column stays while its row becomes last_row, so the selection spans whole
  // columns from the old column to the pressed one. Row headers do the same with last_col.
  grid.cursor = cursor;
  grid.selecting = true;
  grid.repaint = true;
}

// Commits the editor and moves the cursor. The extents grow first to hold
// the committed cell and the next one, so an entry typed at the edge of the
// laid-out area moves on instead of landing on the same cell again.
void commit_and_move(GridView& grid, std::vector<PendingCellWrite>& pending, std::int64_t dc, std::int64_t dr) {
  // Works in 64 bits and clamps to 0..size-1, so a step back from 0 stays at 0 instead of wrapping
  // around.
  auto next = [](std::uint32_t at, std::int64_t by, std::uint32_t size) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{at} + by, 0, std::int64_t{size} - 1));
  };
  // Example: with 100 rows laid out and the cursor on row 99, Enter grows the extent to row 100
  // before move_selection runs.
  if (grid.editor) grid.grow_extents_to(grid.editor->cell);
  grid.grow_extents_to({next(grid.cursor.col, dc, kGridColumns), next(grid.cursor.row, dr, kGridRows)});
  take_editor_write(grid, pending);
  move_selection(grid, dc, dr, false);
}

}  // namespace

bool is_character_key(std::string_view key) {
  // True for exactly one character: "a" and "€" qualify, while "Enter" and the empty string do
  // not.
  return !key.empty() && orvo::byte_offset_of_char(key, 1) == key.size();
}

// Shift and Alt alone do not count as a shortcut.
bool shortcut_held(std::uint32_t modifiers) { return (modifiers & (orvo::kModCtrl | orvo::kModSuper)) != 0; }

bool grid_pointer_down(GridView& grid, bool shift, bool additive, std::vector<PendingCellWrite>& pending, double x,
                       double y) {
  // Recorded before the rectangle test, so presses outside the grid update it too.
  grid.last_pointer = {x, y};
  if (!grid.grid_rect.contains({x, y})) return false;
  if (press_scrollbar(grid, x, y)) return true;

  if (point_mode_qualifies(grid)) {
    const std::optional<CellAddress> cell = grid.cell_at_point(x, y);
    // A press on the editor's own cell, or where no cell is, falls through and commits the editor
    // like any other press.
    if (cell && *cell != grid.editor->cell) {
      insert_point_reference(grid, cell->col, cell->row);
      return true;
    }
  }

  // Header borders are checked before selection, so a press near a border resizes instead of
  // selecting the column or row.
  if (in_column_header(grid, x, y)) {
    if (auto col = border_at(grid, GridAxis::Column, x)) {
      // Keeps the index, the grab position and the on-screen size at the grab; the drag adds the
      // pointer's offset to that size.
      grid.header_resize = HeaderResize{GridAxis::Column, *col, x, grid.column_width(*col)};
      return true;
    }
  }
  if (in_row_header(grid, x, y)) {
    if (auto row = border_at(grid, GridAxis::Row, y)) {
      grid.header_resize = HeaderResize{GridAxis::Row, *row, y, grid.row_height(*row)};
      return true;
    }
  }

  if (!shift && !additive) {
    // Only for a plain press. The hit box reaches 3 beyond the handle on each side, and the editor
    // is committed before the fill drag starts.
    if (auto handle = fill_handle_rect(grid, editor_open(grid))) {
      if (handle->x0 - 3.0 <= x && x < handle->x1 + 3.0 && handle->y0 - 3.0 <= y && y < handle->y1 + 3.0) {
        take_editor_write(grid, pending);
        start_fill_drag(grid);
        grid.repaint = true;
        return true;
      }
    }
  }

  // Header presses select the whole column or row across the laid-out extent.
  const std::uint32_t last_row = grid.extent_rows() - 1;
  const std::uint32_t last_col = grid.extent_columns() - 1;
  if (in_column_header(grid, x, y)) {
    // Probes just below the column header at the press's x to find the column; the row header
    // probes just right of itself at the press's y.
    if (auto cell = grid.cell_at_point(x, grid.column_header_extent() + 1.0)) {
      take_editor_write(grid, pending);
      press_select(grid, shift, additive, {cell->col, last_row}, {cell->col, 0}, true);
      return true;
    }
  }
  if (in_row_header(grid, x, y)) {
    if (auto cell = grid.cell_at_point(grid.row_header_extent() + 1.0, y)) {
      take_editor_write(grid, pending);
      press_select(grid, shift, additive, {last_col, cell->row}, {0, cell->row}, false);
      return true;
    }
  }
  if (auto cell = grid.cell_at_point(x, y)) {
    take_editor_write(grid, pending);
    // Shift alone moves only the cursor, keeping the anchor and the extra ranges; Shift with an
    // additive press starts a new range like any additive press.
    if (shift && !additive) {
      grid.cursor = *cell;
      grid.selecting = true;
      grid.repaint = true;
    } else {
      press_select(grid, false, additive, *cell, *cell, false);
    }
    return true;
  }
  return false;
}

bool grid_pointer_drag(GridView& grid, double x, double y) {
  grid.last_pointer = {x, y};
  // The drag states are checked in a fixed order and the first active one wins; while any is
  // active this returns true, even when nothing changes.
  if (grid.scrollbar_drag) {
    const ScrollbarDrag drag = *grid.scrollbar_drag;
    const bool horizontal = drag.bar == GridAxis::Column;
    const orvo::Rect track = scrollbar_track(grid, drag.bar);
    const orvo::Rect thumb = scrollbar_thumb(grid, drag.bar);
    const double length = horizontal ? track.x1 - track.x0 : track.y1 - track.y0;
    const double t = horizontal ? thumb.x1 - thumb.x0 : thumb.y1 - thumb.y0;
    const double range = horizontal ? grid.horizontal_scroll_range() : grid.vertical_scroll_range();
    const double p = horizontal ? x : y;
    // Moves relative to the grab: pointer travel is scaled by range over thumb travel. With a
    // range of 1000, a track of 200 and a thumb of 40, a move of 16 adds 100.
    set_scroll(grid, drag.bar, drag.offset_at_grab + range * (p - drag.grab) / std::max(length - t, 1.0));
    grid.repaint = true;
    return true;
  }
  if (grid.fill_drag.active) {
    // Repaints only when the pointer enters another cell.
    if (auto cell = grid.cell_at_point(x, y); cell && *cell != grid.fill_drag.pointer) {
      grid.fill_drag.pointer = *cell;
      grid.repaint = true;
    }
    return true;
  }
  if (grid.point.drag) {
    // Outside any cell the pointed reference stays as it was.
    if (auto cell = grid.cell_at_point(x, y)) extend_point_reference(grid, cell->col, cell->row);
    return true;
  }
  if (grid.header_resize) {
    const HeaderResize resize = *grid.header_resize;
    const bool columns = resize.axis == GridAxis::Column;
    const double p = columns ? x : y;
    const double minimum = (columns ? kMinColumnWidth : kMinRowHeight) * grid.zoom();
    // The minimum is applied at screen scale before dividing by zoom, so the stored size is never
    // below kMinColumnWidth or kMinRowHeight. At zoom 2, a grab at 200 and a move of +30 store 230
    // / 2 = 115.
    const double size = std::max(resize.size_at_grab + (p - resize.grab), minimum) / grid.zoom();
    if (columns) grid.set_explicit_column_width(resize.index, size);
    else grid.set_explicit_row_height(resize.index, size);
    grid.repaint = true;
    return true;
  }
  if (grid.selecting) {
    // The cursor follows into each new cell while the anchor stays.
    if (auto cell = grid.cell_at_point(x, y); cell && *cell != grid.cursor) {
      grid.cursor = *cell;
      grid.repaint = true;
    }
    return true;
  }
  return false;
}

std::optional<std::string> clear_selected_cells(const GridView& grid, std::vector<PendingCellWrite>& pending) {
  // The first pass counts only the non-empty inputs, which are the ones to clear. Over
  // kMaxWritesPerAction nothing is written and the message is returned.
  std::uint64_t count = 0;
  for_each_selected_entry(grid, grid.raw_inputs(), [&](CellAddress, const std::string& raw) {
    if (!raw.empty()) ++count;
  });
  if (count > kMaxWritesPerAction)
    return std::string(kTooManyCells);
  // Listed as the selection's cells are: range by range, each row by row
  // (the map holds them column by column).
  const std::vector<CellRange> ranges = selection_ranges(grid);
  struct Listed {
    std::size_t range;
    CellAddress at;
  };
  std::vector<Listed> cells;
  cells.reserve(count);
  for_each_selected_entry(grid, grid.raw_inputs(), [&](CellAddress at, const std::string& raw) {
    if (raw.empty()) return;
    // A cell goes to the first range that contains it; the loop stops at the last range, so a cell
    // in none of them is listed with the last.
    std::size_t range = 0;
    while (range + 1 < ranges.size() && !range_contains_cell(ranges[range], at)) ++range;
    cells.push_back({range, at});
  });
  // Sorting by range, then row, then column makes the writes follow the order of the selection
  // instead of the map's column order.
  std::sort(cells.begin(), cells.end(), [](const Listed& a, const Listed& b) {
    return std::tie(a.range, a.at.row, a.at.col) < std::tie(b.range, b.at.row, b.at.col);
  });
  // An empty string clears the cell, whereas no text would mean skip; with no sheet the write goes
  // to the active sheet.
  for (const Listed& cell : cells) pending.push_back(PendingCellWrite{cell.at, std::string(), std::nullopt});
  return std::nullopt;
}

GridKeyAnswer grid_handle_key(GridView& grid, const orvo::KeyEvent& key, std::vector<PendingCellWrite>& pending) {
  GridKeyAnswer answer;
  // Releases return before handled is set.
  if (!key.pressed) return answer;
  const bool shift = (key.modifiers & orvo::kModShift) != 0;
  const std::string& k = key.key;
  answer.handled = true;

  // While an editor is open, every key goes to it. Enter and Tab come before the chord test, so
  // Ctrl+Enter still commits.
  if (grid.editor) {
    if (k == "Enter") {
      commit_and_move(grid, pending, 0, 1);
    } else if (k == "Tab") {
      commit_and_move(grid, pending, 1, 0);
    } else if ((k == "ArrowDown" || k == "ArrowUp") && grid.editor->typed_into) {
      // An entry typed into the cell ends at an arrow, as a new entry in
      // a column is typed; an edit of the input keeps the arrows to itself.
      commit_and_move(grid, pending, 0, k == "ArrowDown" ? 1 : -1);
    } else if (shortcut_held(key.modifiers) && (k == "Space" || !key.text.empty() || is_character_key(k))) {
      // A chord never types: its letter names a command (which the caller
      // ran) or nothing. AltGr is neither Ctrl nor Super, so what it
      // types still arrives here as text.
    } else if (k == "Space") {
      // "Space" is not a one-character key name, so it is inserted here; the chord test above
      // makes Ctrl+Space type nothing.
      editor_insert_text(grid, " ");
    } else if (k == "ArrowLeft") {
      editor_motion(grid, EditorMotion::Left, shift);
    } else if (k == "ArrowRight") {
      editor_motion(grid, EditorMotion::Right, shift);
    } else if (k == "Home") {
      editor_motion(grid, EditorMotion::LineStart, shift);
    } else if (k == "End") {
      editor_motion(grid, EditorMotion::LineEnd, shift);
    } else if (k == "Backspace") {
      editor_delete_backward(grid);
    } else if (k == "Delete") {
      editor_delete_forward(grid);
    } else if (k == "Escape") {
      drop_cell_editor(grid);
    } else if (!key.text.empty()) {
      // The text the key produced is used before the key's name, so shifted and AltGr characters
      // arrive as typed.
      editor_insert_text(grid, key.text);
    } else if (is_character_key(k)) {
      editor_insert_text(grid, k);
    } else {
      // Other keys, such as F2 or PageDown, leave handled false and ask for no repaint.
      answer.handled = false;
    }
    if (answer.handled) grid.repaint = true;
    return answer;
  }

  if (k == "Enter") {
    // Without an editor, Enter and Tab move without extending the selection, and Shift reverses
    // the direction.
    move_selection(grid, 0, shift ? -1 : 1, false);
  } else if (k == "Tab") {
    move_selection(grid, shift ? -1 : 1, 0, false);
  } else if (k == "ArrowUp") {
    move_selection(grid, 0, -1, shift);
  } else if (k == "ArrowDown") {
    move_selection(grid, 0, 1, shift);
  } else if (k == "ArrowLeft") {
    move_selection(grid, -1, 0, shift);
  } else if (k == "ArrowRight") {
    move_selection(grid, 1, 0, shift);
  } else if (k == "PageDown") {
    move_selection(grid, 0, kPageRows, shift);
  } else if (k == "PageUp") {
    move_selection(grid, 0, -kPageRows, shift);
  } else if (k == "Home") {
    // Home goes to column 0 of the same row and drops the extra ranges; with Shift the anchor
    // stays, extending from it.
    grid.extra_ranges.clear();
    grid.cursor.col = 0;
    if (!shift) grid.anchor = grid.cursor;
    grid.scroll_into_view();
  } else if (k == "Backspace" || k == "Delete") {
    // Clears through `pending`; the message is set only when the clear is refused.
    answer.message = clear_selected_cells(grid, pending);
  } else if (k == "F2") {
    open_cell_editor(grid);
  } else if (is_character_key(k) && !shortcut_held(key.modifiers)) {
    // The typed key replaces the cell's content, and typed_into lets Up and Down commit. "Space"
    // is not a character key, so an unmodified Space with no editor is left unhandled.
    type_into_cell(grid, key.text.empty() ? k : key.text);
  } else {
    answer.handled = false;
  }
  if (answer.handled) grid.repaint = true;
  return answer;
}

}  // namespace cadrel
