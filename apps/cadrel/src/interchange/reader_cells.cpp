/*
 * Builds grid cells from the values a spreadsheet reader finds and places them in a SheetGrid
 * under an ImportBudget. place_imported_cell runs charge_imported_cell, which checks the position,
 * measures the cell, refuses an oversized one and then charges the budget through
 * charge_imported_cells. put_grid_cell runs only after every check and charge has passed, so a
 * refused cell never reaches the grid. The value builders make typed cells, and with_formula then
 * attaches a converted formula to them.
 */
#include "interchange/reader_cells.h"

#include <array>

#include "interchange/import_conversion.h"
#include "model/integer_math.h"
#include "model/value_display.h"

namespace cadrel {

orvo::Expected<void, std::string> check_grid_position(std::uint64_t column, std::uint64_t row) {
  // Both limits are exclusive: column 16383 and row 1048575 pass, while column 16384 fails.
  if (column >= kGridColumns || row >= kGridRows) return orvo::unexpected(outside_grid_message());
  return {};
}

orvo::Expected<void, std::string> charge_imported_cells(ImportBudget& budget, ImportCellCost cost,
                                                        std::uint64_t copies) {
  // Cells are charged before text, and the byte total is a saturating product, so a huge copy
  // count pins at the top instead of wrapping to a small charge.
  if (auto ok = budget.add_cells(copies, saturating_mul(cost.input_bytes, copies)); !ok) return ok;
  if (cost.cached_value_bytes == 0) return {};
  return budget.add_text(saturating_mul(cost.cached_value_bytes, copies));
}

orvo::Expected<ImportCellCost, std::string> charge_imported_cell(ImportBudget& budget, const GridCell& cell,
                                                                 std::uint64_t column, std::uint64_t row) {
  if (auto ok = check_grid_position(column, row); !ok) return orvo::unexpected(std::move(ok).error());
  // Only a formula cell charges its value bytes as cached text, and a plain cell reports 0 there,
  // so the text charge below is skipped.
  const ImportCellCost cost{imported_cell_input(cell).size(), cell.formula ? cell.value.size() : 0};
  // The size limit is tested before anything is charged, so an oversized cell leaves the budget as
  // it was.
  if (cost.input_bytes > kMaxCellInputBytes) return orvo::unexpected(cell_too_large_message(column, row));
  if (auto ok = charge_imported_cells(budget, cost, 1); !ok) return orvo::unexpected(std::move(ok).error());
  return cost;
}

orvo::Expected<void, std::string> place_imported_cell(SheetGrid& grid, ImportBudget& budget, std::uint64_t column,
                                                      std::uint64_t row, GridCell cell) {
  auto charged = charge_imported_cell(budget, cell, column, row);
  if (!charged) return orvo::unexpected(std::move(charged).error());
  // The narrowing casts keep the value because check_grid_position has already bounded both
  // coordinates below the grid size.
  put_grid_cell(grid, {static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)}, std::move(cell));
  return {};
}

GridCell number_cell(double number, NumberFormat format) {
  GridCell c{general_number_text(number), std::nullopt, format};
  c.kind = GridValueKind::Number;
  c.number = number;
  return c;
}

GridCell text_cell(std::string text) { return GridCell{std::move(text), std::nullopt, NumberFormat::text()}; }

GridCell date_time_cell(double serial) {
  // Only serials in [0, 1) count as a time of day: 0.5 becomes Time, 1.5 becomes Date, and so does
  // a negative serial.
  if (serial >= 0 && serial < 1) return number_cell(serial, NumberFormat::time(TimeFormat::H24));
  return number_cell(serial, NumberFormat::date(DateFormat::ISO));
}

GridCell bool_cell(bool value) {
  GridCell c{value ? "TRUE" : "FALSE", std::nullopt, NumberFormat::boolean()};
  c.kind = GridValueKind::Bool;
  return c;
}

GridCell error_cell(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kKnown = {"#DIV/0!", "#N/A",  "#NAME?",  "#NULL!",
                                                             "#NUM!",   "#REF!", "#VALUE!", "#GETTING_DATA"};
  std::string text = "#VALUE!";
  // Every known name is compared exactly and case-sensitively, so "#n/a" does not match and stays
  // "#VALUE!".
  for (std::string_view k : kKnown) {
    if (name == k) text = std::string(k);
  }
  return text_cell(std::move(text));
}

std::optional<GridCell> with_formula(std::optional<GridCell> cell, std::optional<std::string> formula) {
  if (!formula) return cell;
  // With a formula but no value, the cell is built with an empty value, General format and the
  // Empty kind.
  if (!cell) return GridCell{"", std::move(formula), NumberFormat::general(), GridValueKind::Empty, 0};
  cell->formula = std::move(formula);
  return cell;
}

}  // namespace cadrel
