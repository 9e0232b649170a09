// Fills of the selection: Ctrl+D and Ctrl+R copy the top row (left column)
// of the selection down (right) over it with formulas moved, and the fill
// handle's drag writes the series the fill library makes from its source.
//
// A fill is one SetCells on the active sheet; one over more cells than an
// action may write, or refused by validation, shows why and writes nothing.
// Main thread only, inside the runtime's input call or a caller holding the
// State.
#pragma once

#include <cstdint>

#include "fill/fill_series.h"
#include "model/cell_address.h"
#include "runtime/actions/state.h"

namespace cadrel {

class CadrelApp;

// Ctrl+D and Ctrl+R: the top row (left column) of the selection copied down
// (right) over it, formulas moved.
void fill_selection_down(CadrelApp& app, orvo::State& state);
void fill_selection_right(CadrelApp& app, orvo::State& state);

FillSource fill_source_cell(const CadrelApp& app, std::uint32_t col, std::uint32_t row);
// Writes the series of the fill the last fill drag left, if any.
void commit_fill_drag(CadrelApp& app, orvo::State& state);
// Fills at once as a fill drag from the selection to `pointer` would.
void fill_in_one_step(CadrelApp& app, orvo::State& state, CellAddress pointer);

}  // namespace cadrel
