// The evaluated sheet snapshot: one sheet's raw inputs and explicit formats,
// copied out of the document, turned into the SheetGrid that every file
// writer reads: each formula computed, each cell given its value text, its
// formula text and a format (the inferred one for a formula cell without
// its own).
//
// Pure: reads only its arguments and returns an owned grid, so it runs on the
// interchange worker as well as the main thread. Never fails; the grid holds
// only the cells that have input (see sheet_grid.h), whatever their spread.
#pragma once

#include <cstdint>
#include <string_view>

#include "formula/cell_maps.h"
#include "model/sheet_grid.h"

namespace cadrel {

// The sheet `name` with its inputs (`raw`, non-empty texts) and its explicit
// non-General formats, as a document's SheetContents holds them.
SheetGrid evaluate_sheet_snapshot(std::string_view name, const CellInputMap& raw, const CellFormatMap& formats);

// The grid of already computed values under the final formats (explicit
// formats and those inferred for formula cells).
SheetGrid sheet_snapshot(std::string_view name, const CellInputMap& raw, const CellFormatMap& final_formats,
                         const CellValueMap& values);

// The largest column / row among the keys of a cell map; 0 for an empty map.
std::uint32_t max_cell_column(const CellInputMap& cells);
std::uint32_t max_cell_row(const CellInputMap& cells);

}  // namespace cadrel
