// Pieces shared by the XLSX and ODS readers: placing a cell under the import
// budget, and the value texts of the import conversion.
//
// Internal to the interchange library. Pure helpers; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/sheet_grid.h"
#include "interchange/import_limits.h"

namespace cadrel {

// Charges one cell to the budget and places it; fails at the 65,537th cell
// and for a position outside the grid.
[[nodiscard]] orvo::Expected<void, std::string> place_imported_cell(SheetGrid& grid, ImportBudget& budget,
                                                                    std::uint64_t column, std::uint64_t row,
                                                                    GridCell cell);

// The cell of a value read from a file; a formula (already converted) joins
// it, and a formula without a value gives a cell whose value is "".
GridCell number_cell(double number, NumberFormat format = NumberFormat::general());
GridCell text_cell(std::string text);
GridCell bool_cell(bool value);
// A date-time as a serial number: a time of day (its day part zero, as a
// file stores a time without a date) under Time, any other under Date.
GridCell date_time_cell(double serial);
// An error as a file names it ("#DIV/0!", "#N/A", ...) as a Text cell; an
// unknown name becomes "#VALUE!".
GridCell error_cell(std::string_view name);
std::optional<GridCell> with_formula(std::optional<GridCell> cell, std::optional<std::string> formula);

}  // namespace cadrel
