/*
 * Turns values read from a spreadsheet file into grid cells, charges each cell against an import
 * budget, and collects placed cells into a sheet grid. place_imported_cell checks the position and
 * size through charge_imported_cell, which charges one copy, and only then hands the cell to a
 * GridCollector. The collector appends each cell that comes after everything the grid holds and
 * keeps any other aside until finish merges them, so the grid is complete only after finish. The
 * value helpers pick each cell's kind and number format, and with_formula attaches a converted
 * formula to a cell or to no cell.
 */
#include "interchange/formats/reader_cells.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "interchange/formats/value_number.h"
#include "model/integer_math.h"
#include "model/value_display.h"

namespace cadrel {

// Both bounds are exclusive: a column equal to kGridColumns is already outside, so valid indices
// run from 0 to kGridColumns - 1.
orvo::Expected<void, std::string> check_grid_position(std::uint64_t column, std::uint64_t row) {
  if (column >= kGridColumns || row >= kGridRows) return orvo::unexpected(outside_grid_message());
  return {};
}

orvo::Expected<void, std::string> charge_imported_cells(ImportBudget& budget, ImportCellCost cost,
                                                        std::uint64_t copies) {
  // The bytes of all copies are charged in the same call as the cell count, so a failure there
  // returns before any text is charged.
  if (auto ok = budget.add_cells(copies, saturating_mul(cost.input_bytes, copies)); !ok) return ok;
  // Only a formula cell has a cached value cost, so for a plain value the text charge is skipped.
  if (cost.cached_value_bytes == 0) return {};
  return budget.add_text(saturating_mul(cost.cached_value_bytes, copies));
}

orvo::Expected<ImportCellCost, std::string> charge_imported_cell(ImportBudget& budget, const GridCell& cell,
                                                                 std::uint64_t column, std::uint64_t row) {
  // The position is checked first, so a cell outside the grid fails without touching the budget.
  if (auto ok = check_grid_position(column, row); !ok) return orvo::unexpected(std::move(ok).error());
  const ImportCellCost cost{imported_cell_input_size(cell), cell.formula ? cell.value.size() : 0};
  // The size limit is checked before charging, so an oversized cell leaves the budget unchanged.
  if (cost.input_bytes > kImportCellInputLimitBytes) return orvo::unexpected(cell_too_large_message(column, row));
  // Exactly one copy is charged here; for a cell repeated 5 times, a caller charges the remaining
  // 4 through charge_imported_cells with the returned cost.
  if (auto ok = charge_imported_cells(budget, cost, 1); !ok) return orvo::unexpected(std::move(ok).error());
  return cost;
}

void GridCollector::put(CellAddress at, GridCell cell) {
  // True when the cell comes strictly after the last held cell in row-major order. After (row 3,
  // col 2), the cells (3,5) and (4,0) append, while (3,2) and (2,9) wait. Reading cells.back()
  // needs the last row to be non-empty, which every row this collector adds is, because each gets
  // a cell at once.
  const bool in_order = grid_.rows.empty() || grid_.rows.back().index < at.row ||
                        (grid_.rows.back().index == at.row && grid_.rows.back().cells.back().column < at.col);
  if (in_order) {
    // Rows mostly hold as many cells as the one before: room for that many
    // spares a row its regrowth.
    if (grid_.rows.empty() || grid_.rows.back().index < at.row) {
      const std::size_t expected = grid_.rows.empty() ? 0 : grid_.rows.back().cells.size();
      grid_.rows.push_back(GridRow{at.row, {}});
      grid_.rows.back().cells.reserve(expected);
    }
    grid_.rows.back().cells.push_back(PlacedCell{at.col, std::move(cell)});
    // Height and width are one past the largest row and column seen; widening to 64 bits keeps row
    // + 1 from wrapping at the 32-bit maximum.
    grid_.height = std::max<std::uint64_t>(grid_.height, std::uint64_t{at.row} + 1);
    grid_.width = std::max<std::uint64_t>(grid_.width, std::uint64_t{at.col} + 1);
    return;
  }
  // A waiting cell always arrived after any cell the grid holds at its
  // position: the grid only takes positions past all it holds.
  grid_.height = std::max<std::uint64_t>(grid_.height, std::uint64_t{at.row} + 1);
  grid_.width = std::max<std::uint64_t>(grid_.width, std::uint64_t{at.col} + 1);
  // Waiting cells stay in file order, which finish needs so that a later duplicate wins.
  late_.push_back(LateCell{at, std::move(cell)});
}

void GridCollector::finish() {
  if (late_.empty()) return;
  // Stable, so that of equal positions the last in the file sorts last.
  std::stable_sort(late_.begin(), late_.end(), [](const LateCell& a, const LateCell& b) {
    return a.at.row != b.at.row ? a.at.row < b.at.row : a.at.col < b.at.col;
  });
  // The loop walks the held rows and the sorted waiting cells together as a two-way merge and
  // builds a fresh row list in ascending row order.
  std::vector<GridRow> merged;
  merged.reserve(grid_.rows.size() + late_.size());
  auto old_row = grid_.rows.begin();
  std::size_t i = 0;
  while (old_row != grid_.rows.end() || i < late_.size()) {
    // A held row is taken whole when no waiting cells remain or when its index comes before the
    // next waiting row.
    if (i == late_.size() || (old_row != grid_.rows.end() && old_row->index < late_[i].at.row)) {
      merged.push_back(std::move(*old_row++));
      continue;
    }
    // Otherwise the next waiting cells start a row, which is merged with the held row of the same
    // index when there is one.
    const std::uint32_t row = late_[i].at.row;
    std::vector<PlacedCell> old_cells;
    if (old_row != grid_.rows.end() && old_row->index == row) old_cells = std::move((old_row++)->cells);
    GridRow out{row, {}};
    out.cells.reserve(old_cells.size());
    auto old_cell = old_cells.begin();
    while (i < late_.size() && late_[i].at.row == row) {
      std::size_t last = i;  // the last of the cells at this position
      while (last + 1 < late_.size() && late_[last + 1].at == late_[i].at) ++last;
      const std::uint32_t column = late_[i].at.col;
      while (old_cell != old_cells.end() && old_cell->column < column) out.cells.push_back(std::move(*old_cell++));
      if (old_cell != old_cells.end() && old_cell->column == column) ++old_cell;  // replaced by the later cell
      // Only the last of the duplicates is kept. For waiting cells A then B at (2,1), the stable
      // sort keeps A before B, last points at B, and A is dropped.
      out.cells.push_back(PlacedCell{column, std::move(late_[last].cell)});
      i = last + 1;
    }
    // Held cells past the last waiting column in this row keep their order.
    std::move(old_cell, old_cells.end(), std::back_inserter(out.cells));
    merged.push_back(std::move(out));
  }
  // Clearing late_ makes a second finish return at once until more cells wait.
  grid_.rows = std::move(merged);
  late_.clear();
}

orvo::Expected<void, std::string> place_imported_cell(GridCollector& cells, ImportBudget& budget,
                                                      std::uint64_t column, std::uint64_t row, GridCell cell) {
  // The cell is charged before it is placed, so a failed charge leaves the grid unchanged.
  auto charged = charge_imported_cell(budget, cell, column, row);
  if (!charged) return orvo::unexpected(std::move(charged).error());
  // The positions that reach this point were checked against kGridColumns and kGridRows in
  // charge_imported_cell before they are narrowed to 32 bits.
  cells.put({static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)}, std::move(cell));
  return {};
}

GridCell number_cell(double number, NumberFormat format) {
  // The shown text is general_number_text whatever format is passed; the kind and the number are
  // set after construction.
  GridCell c{general_number_text(number), std::nullopt, format};
  c.kind = GridValueKind::Number;
  c.number = number;
  return c;
}

GridCell text_cell(std::string text) { return GridCell{std::move(text), std::nullopt, NumberFormat::text()}; }

GridCell date_time_cell(double serial) {
  // A serial in [0, 1) has no day part and shows as a 24-hour time (0.25 as 06:00). 45292.5 or any
  // negative serial shows as an ISO date.
  if (serial >= 0 && serial < 1) return number_cell(serial, NumberFormat::time(TimeFormat::H24));
  return number_cell(serial, NumberFormat::date(DateFormat::ISO));
}

GridCell duration_cell(double days) {
  // This uses the same [0, 1) test as date_time_cell, but any other value keeps General: 1.5 days
  // (36 hours) stays 1.5 rather than a date.
  if (days >= 0 && days < 1) return number_cell(days, NumberFormat::time(TimeFormat::H24));
  return number_cell(days);
}

GridCell bool_cell(bool value) {
  GridCell c{value ? "TRUE" : "FALSE", std::nullopt, NumberFormat::boolean()};
  c.kind = GridValueKind::Bool;
  return c;
}

GridCell error_cell(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kKnown = {"#DIV/0!", "#N/A",  "#NAME?",  "#NULL!",
                                                             "#NUM!",   "#REF!", "#VALUE!", "#GETTING_DATA"};
  // The comparison is exact, so any name not in the list, including a lower-case "#n/a", keeps
  // this default.
  std::string text = "#VALUE!";
  for (std::string_view k : kKnown) {
    if (name == k) text = std::string(k);
  }
  // The cell is built as a Text cell and only then marked Error, so it keeps the text format.
  GridCell c = text_cell(std::move(text));
  c.kind = GridValueKind::Error;
  return c;
}

std::optional<GridCell> with_formula(std::optional<GridCell> cell, std::optional<std::string> formula) {
  // Without a formula, the cell or its absence passes through unchanged.
  if (!formula) return cell;
  // A formula with no value still yields a cell: empty value text, General format, marked Empty.
  if (!cell) return GridCell{"", std::move(formula), NumberFormat::general(), GridValueKind::Empty, 0};
  // An existing cell keeps its value, format and kind; only the formula is set.
  cell->formula = std::move(formula);
  return cell;
}

}  // namespace cadrel
