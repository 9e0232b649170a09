// Pieces shared by the XLSX and ODS readers: charging and placing a cell
// under the import budget, and the value texts of the import conversion.
//
// Internal to the interchange library. Pure helpers; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/sheet_grid.h"
#include "interchange/formats/import_limits.h"

namespace cadrel {

// What holding one copy of a cell costs: the bytes of the input it becomes,
// and for a formula the bytes of its cached value, which the grid holds too.
struct ImportCellCost {
  std::uint64_t input_bytes = 0;
  std::uint64_t cached_value_bytes = 0;
};

// Charges one copy of `cell` placed at (column, row) and answers its cost
// for any further copies. Fails for a position outside the grid, an input
// over 32768 bytes, and at the first limit of the budget crossed.
[[nodiscard]] orvo::Expected<ImportCellCost, std::string> charge_imported_cell(ImportBudget& budget,
                                                                               const GridCell& cell,
                                                                               std::uint64_t column, std::uint64_t row);
// Charges `copies` more copies of a cell of that cost, before any is made.
[[nodiscard]] orvo::Expected<void, std::string> charge_imported_cells(ImportBudget& budget, ImportCellCost cost,
                                                                      std::uint64_t copies);

// Fails for a position outside the grid.
[[nodiscard]] orvo::Expected<void, std::string> check_grid_position(std::uint64_t column, std::uint64_t row);

// Gathers a reader's cells into a grid in the order the file lists them.
// Cells past every cell placed so far (row-major order, as most files hold
// them) go straight into the grid; any other (a file that stores its rows
// bottom-up or its cells in any order) waits, and `finish` sorts the waiting
// cells once and merges them in, so reading stays n log n instead of
// shifting the grid once per cell. Of two cells at one position the later
// in the file wins. Owns nothing but the waiting cells; the grid is the
// caller's and is complete only after `finish`.
class GridCollector {
 public:
  explicit GridCollector(SheetGrid& grid) : grid_(grid) {}
  void put(CellAddress at, GridCell cell);
  void finish();

 private:
  struct LateCell {
    CellAddress at;
    GridCell cell;
  };
  SheetGrid& grid_;
  std::vector<LateCell> late_;
};

// Charges the cell as charge_imported_cell does and places it.
[[nodiscard]] orvo::Expected<void, std::string> place_imported_cell(GridCollector& cells, ImportBudget& budget,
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
// A duration as its number of days: a time of day (from 0 up to a day)
// under Time, any other (36 hours, minus 6) a number, General, that
// computes as the days it is and shows no time of day it is not.
GridCell duration_cell(double days);
// An error as a file names it ("#DIV/0!", "#N/A", ...) as a Text cell; an
// unknown name becomes "#VALUE!".
GridCell error_cell(std::string_view name);
std::optional<GridCell> with_formula(std::optional<GridCell> cell, std::optional<std::string> formula);

}  // namespace cadrel
