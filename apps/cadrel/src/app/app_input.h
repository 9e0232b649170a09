// Input: the routing of pointer, wheel and key events to the open widgets,
// the chrome, the formula row and the grid, and the shortcut keys. The
// clipboard of cells is clipboard.h's, the fills selection_fill.h's.
//
// Every edit goes through the application's dispatch; an edit that is
// refused shows the refusal's text and leaves the clipboard, the selection
// and an open editor as they were. Main thread only, inside the runtime's
// input call (handle_event) or a caller holding the State.
#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/cell_address.h"
#include "runtime/actions/state.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

class CadrelApp;

// Presses on the same cell within this many milliseconds (inclusive) open the editor.
inline constexpr std::int64_t kDoubleClickMs = 349;
// The last press the grid handled on a cell.
struct PressRecord {
  std::chrono::steady_clock::time_point at;
  CellAddress cell;
};

// The pointer and the press history input is routed with.
struct InputState {
  orvo::Point pointer;
  std::optional<PressRecord> last_press;
  // The clock presses are timed with (a test sets its own).
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
  bool formula_bar_drag = false;
  std::vector<orvo::InputEvent> held;  // while the first read runs (view.reading())
};

bool handle_app_event(CadrelApp& app, orvo::State& state, const orvo::InputEvent& event);

void toggle_formula_view(CadrelApp& app);

}  // namespace cadrel
