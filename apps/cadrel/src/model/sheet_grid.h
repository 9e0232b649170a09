// SheetGrid: one sheet as the file formats exchange it, a name and rows of
// cells, each cell holding its value text, its formula text and its format.
//
// Held sparsely: the grid stands for the rectangle from A1 to `width` by
// `height`, but stores only the rows and cells that exist, so its memory grows
// with its cells, never with its area (one input at XFD1048576 costs one
// cell). Readers and writers that need the rectangle (CSV) produce the empty
// cells as they go. A grid owns all its texts and may move between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/cell_address.h"
#include "model/number_format.h"

namespace cadrel {

// What a cell's value text spells; writers use it to decide how to store the
// value (a Number whose `number` is not finite has no numeric form in a file).
enum class GridValueKind : std::uint8_t { Empty, Number, Text, Bool, Error };

struct GridCell {
  std::string value;                     // always present, may be empty
  std::optional<std::string> formula;    // the whole input, beginning with "="
  NumberFormat format = NumberFormat::general();
  GridValueKind kind = GridValueKind::Text;
  double number = 0;                     // the computed number when kind is Number

  friend bool operator==(const GridCell&, const GridCell&) = default;
};

struct PlacedCell {
  std::uint32_t column = 0;
  GridCell cell;
  friend bool operator==(const PlacedCell&, const PlacedCell&) = default;
};

// One row that holds at least one cell; cells in ascending column order.
struct GridRow {
  std::uint32_t index = 0;
  std::vector<PlacedCell> cells;
  friend bool operator==(const GridRow&, const GridRow&) = default;
};

struct SheetGrid {
  std::string name;
  // The rectangle's extent in rows and columns (an imported grid's longest
  // row for the width). A grid without cells of an evaluated sheet is 1 by 1.
  std::uint64_t height = 0;
  std::uint64_t width = 0;
  std::vector<GridRow> rows;  // ascending `index`, no empty rows

  friend bool operator==(const SheetGrid&, const SheetGrid&) = default;
};

// The cell at `at`, or nothing for an empty position.
const GridCell* grid_cell_at(const SheetGrid& grid, CellAddress at);

// Places a cell, keeping rows and cells ordered and growing the extent to
// cover it; a cell already at that position is replaced. Cheapest when cells
// arrive in row-major order, as every reader produces them.
void put_grid_cell(SheetGrid& grid, CellAddress at, GridCell cell);

}  // namespace cadrel
