/*
 * Keeps a sparse sheet's rows sorted by index and each row's cells sorted by column. Lookup is
 * therefore two binary searches, and insertion keeps both orders. put_grid_cell grows the extent
 * and replaces any cell already at the address.
 */
#include "model/sheet_grid.h"

#include <algorithm>

namespace cadrel {
namespace {

bool row_before(const GridRow& r, std::uint32_t index) { return r.index < index; }
bool cell_before(const PlacedCell& c, std::uint32_t column) { return c.column < column; }

}  // namespace

const GridCell* grid_cell_at(const SheetGrid& grid, CellAddress at) {
  const auto [column, row] = at;
  auto r = std::lower_bound(grid.rows.begin(), grid.rows.end(), row, row_before);
  if (r == grid.rows.end() || r->index != row) return nullptr;
  auto c = std::lower_bound(r->cells.begin(), r->cells.end(), column, cell_before);
  if (c == r->cells.end() || c->column != column) return nullptr;
  return &c->cell;
}

void put_grid_cell(SheetGrid& grid, CellAddress at, GridCell cell) {
  const auto [column, row] = at;
  // The index is widened to 64 bits so that adding one to the largest 32-bit row or column does
  // not wrap to zero.
  grid.height = std::max<std::uint64_t>(grid.height, std::uint64_t{row} + 1);
  grid.width = std::max<std::uint64_t>(grid.width, std::uint64_t{column} + 1);
  // When the new row lies past the last row, the search is skipped and the row goes at the end, so
  // row-major input only ever appends rows and cells.
  auto r = (!grid.rows.empty() && grid.rows.back().index < row)
               ? grid.rows.end()
               : std::lower_bound(grid.rows.begin(), grid.rows.end(), row, row_before);
  if (r == grid.rows.end() || r->index != row) r = grid.rows.insert(r, GridRow{row, {}});
  std::vector<PlacedCell>& cells = r->cells;
  auto c = (!cells.empty() && cells.back().column < column)
               ? cells.end()
               : std::lower_bound(cells.begin(), cells.end(), column, cell_before);
  if (c != cells.end() && c->column == column) {
    c->cell = std::move(cell);
  } else {
    cells.insert(c, PlacedCell{column, std::move(cell)});
  }
}

}  // namespace cadrel
