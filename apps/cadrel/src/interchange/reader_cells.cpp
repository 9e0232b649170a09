#include "interchange/reader_cells.h"

#include <array>

#include "model/value_display.h"

namespace cadrel {

orvo::Expected<void, std::string> place_imported_cell(SheetGrid& grid, ImportBudget& budget, std::uint64_t column,
                                                      std::uint64_t row, GridCell cell) {
  if (column >= kGridColumns || row >= kGridRows) return orvo::unexpected(outside_grid_message());
  if (auto ok = budget.add_cell(); !ok) return ok;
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
  for (std::string_view k : kKnown) {
    if (name == k) text = std::string(k);
  }
  return text_cell(std::move(text));
}

std::optional<GridCell> with_formula(std::optional<GridCell> cell, std::optional<std::string> formula) {
  if (!formula) return cell;
  if (!cell) return GridCell{"", std::move(formula), NumberFormat::general(), GridValueKind::Empty, 0};
  cell->formula = std::move(formula);
  return cell;
}

}  // namespace cadrel
