// Input: the routing of pointer, wheel and key events to the palette, the
// formula row and the grid; the shortcut keys; the keyboard fills; the fill
// handle's commit; the clipboard of cells.
//
// Every edit goes through the application's dispatch; an edit that is
// refused shows the refusal's text and leaves the clipboard, the selection
// and an open editor as they were. Main thread only, inside the runtime's
// input call (handle_event) or a caller holding the State.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fill/fill_series.h"
#include "model/cell_address.h"
#include "model/number_format.h"
#include "runtime/actions/state.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

class CadrelApp;

// Presses on the same cell within this many milliseconds (inclusive) open the editor.
inline constexpr std::int64_t kDoubleClickMs = 349;
// The most cells one copy takes.
inline constexpr std::uint64_t kMaxCopyCells = 1'000'000;

// The last press the grid handled on a cell.
struct PressRecord {
  std::chrono::steady_clock::time_point at;
  CellAddress cell;
};

// The application's own copy of the cells last copied or cut, beside the
// text it gave the system clipboard. It remembers the sheet it was taken
// from, so a cut is cleared there, whichever sheet it is pasted on.
struct InternalClipboard {
  struct Cell {
    std::string raw;
    NumberFormat format = NumberFormat::general();
  };
  std::vector<std::vector<Cell>> cells;  // rows of the copied box, top first
  std::string text;
  CellAddress origin;
  bool cut = false;
  std::string sheet;  // the identity of the sheet copied from
};

bool handle_app_event(CadrelApp& app, orvo::State& state, const orvo::InputEvent& event);

void copy_selection(CadrelApp& app, bool cut);
void paste_into_selection(CadrelApp& app, orvo::State& state);

// Ctrl+D and Ctrl+R: the top row (left column) of the selection copied down
// (right) over it, formulas moved.
void fill_selection_down(CadrelApp& app, orvo::State& state);
void fill_selection_right(CadrelApp& app, orvo::State& state);

FillSource fill_source_cell(const CadrelApp& app, std::uint32_t col, std::uint32_t row);
// Writes the series of the fill the last fill drag left, if any.
void commit_fill_drag(CadrelApp& app, orvo::State& state);
// Fills at once as a fill drag from the selection to `pointer` would.
void fill_in_one_step(CadrelApp& app, orvo::State& state, CellAddress pointer);

// The formula row's "fx" press and its caret placement.
void start_formula(CadrelApp& app);
std::size_t nearest_caret_position(const CadrelApp& app, double x);

void toggle_formula_view(CadrelApp& app);

}  // namespace cadrel
