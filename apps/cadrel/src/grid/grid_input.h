// What pointer presses, drags and keys do to the grid view: scrollbars,
// header-border resizing, point mode, the fill handle, header and cell
// selection, and the two key tables (editor open and closed).
//
// These functions change only the GridView; edits they commit are appended
// to a pending list that the caller dispatches (commit_cell_writes). Ctrl
// and Super are the same modifier here, and a character or Space with
// either never types into the editor. Main thread only; nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grid/cell_editor.h"
#include "grid/grid_view.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

// The smallest column width and row height a border drag leaves, before zoom.
inline constexpr double kMinColumnWidth = 40.0;
inline constexpr double kMinRowHeight = 18.0;
// How near a header border a press grabs it, before zoom.
inline constexpr double kBorderGrab = 4.0;
// Rows a page key moves.
inline constexpr std::int64_t kPageRows = 12;

bool shortcut_held(std::uint32_t modifiers);  // Ctrl or Super
// A key named by the one character it types ("a", "7", "é"), not a named key.
bool is_character_key(std::string_view key);

bool grid_pointer_down(GridView& grid, bool shift, bool additive, std::vector<PendingCellWrite>& pending, double x,
                       double y);
bool grid_pointer_drag(GridView& grid, double x, double y);

struct GridKeyAnswer {
  bool handled = false;
  std::optional<std::string> message;  // a status message the key leaves
};
GridKeyAnswer grid_handle_key(GridView& grid, const orvo::KeyEvent& key, std::vector<PendingCellWrite>& pending);

// Delete and Backspace with the editor closed: an empty write for every
// selected cell that holds an input, or, over the most one action may
// write, the message saying so and no writes.
std::optional<std::string> clear_selected_cells(const GridView& grid, std::vector<PendingCellWrite>& pending);

}  // namespace cadrel
