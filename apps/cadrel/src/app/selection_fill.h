// Fills of the selection: Ctrl+D and Ctrl+R copy the top row (left column)
// of the selection down (right) over it with formulas moved (the palette's
// "Fill down" and "Fill right" build the same writes), and the fill handle's
// drag writes the series the fill library makes from its source.
//
// A fill is one SetCells on the active sheet; one over more cells than an
// action may write, or refused by validation, shows why and writes nothing.
// Main thread only, inside the runtime's input call or a caller holding the
// State.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "actions/action_builders.h"

#include "fill/fill_series.h"
#include "grid/grid_view.h"
#include "model/cell_address.h"
#include "model/number_format.h"
#include "runtime/actions/resource.h"
#include "runtime/actions/state.h"

namespace cadrel {

class CadrelApp;

// Ctrl+D and Ctrl+R: the top row (left column) of the selection copied down
// (right) over it, formulas moved.
void fill_selection_down(CadrelApp& app, orvo::State& state);
void fill_selection_right(CadrelApp& app, orvo::State& state);

// The input and format a fill down or right copies from one cell.
struct FillCopySource {
  std::string input;
  NumberFormat format;
};
// The cells a fill down (right) over `bounds` writes: every cell below its
// top row (right of its left column).
std::uint64_t fill_copy_count(CellRange bounds, bool down);
// What it copies, as the view shows it: the top row's cells left to right
// for a fill down, the left column's top to bottom for a fill right.
std::vector<FillCopySource> fill_copy_sources(const GridView& grid, CellRange bounds, bool down);
// Its writes, each source's input with its formula references moved by the
// target's offset, and the source's format; column by column for a fill
// down, row by row for a fill right. None over a single row (column).
std::vector<CellInput> fill_copy_writes(CellRange bounds, bool down, std::span<const FillCopySource> sources);

// The palette's "Fill down" (`down`) or "Fill right" over the selection's
// bounds on the active sheet. Its sources are captured only when the fill
// can be performed, and its writes built only when it is (see
// deferred_action).
orvo::ActionSpec fill_palette_action(const CadrelApp& app, bool down);

FillSource fill_source_cell(const CadrelApp& app, std::uint32_t col, std::uint32_t row);
// Writes the series of the fill the last fill drag left, if any.
void commit_fill_drag(CadrelApp& app, orvo::State& state);
// Fills at once as a fill drag from the selection to `pointer` would.
void fill_in_one_step(CadrelApp& app, orvo::State& state, CellAddress pointer);

}  // namespace cadrel
