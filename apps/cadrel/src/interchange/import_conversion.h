// The sheets of one import action from the grids of an import.
//
// Every present cell becomes a CellWrite whose input is its formula or its
// value; a General cell takes the format that typed-input recognition finds
// for its input (with the locale's currency). A number recognised under
// Number, Percent, Currency, Date or Time is stored as typing stores it
// ("1,234.50" as "1234.5", "2024-03-05" as "45356"), and so is a date with a
// time of day ("2024-03-05 12:00:00" as "45356.5" under the Date format), so
// that it computes as the number it shows; any other input is kept unchanged.
// The caller dispatches the result as one ImportSheets action and makes the
// last sheet active. Pure apart from the fresh sheet identities; safe on any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions/action_builders.h"
#include "actions/action_records.h"
#include "model/sheet_grid.h"
#include "model/number_format.h"
#include "runtime/base/result.h"

namespace cadrel {

// The sheets of the action, in the grids' order, each with a fresh identity;
// fails with "an import must contain between one and 64 sheets" for more
// than 64 grids, "the workbook contains more than 65536 populated cells",
// and for an input over 32768 bytes or inputs over 8 MiB in all, before the
// action is built.
[[nodiscard]] orvo::Expected<std::vector<ImportedSheet>, std::string> convert_imported_sheets(
    const std::vector<SheetGrid>& grids, Currency default_currency);

// The CellWrites of one sheet's cells, sorted stably by (row, column).
std::vector<CellWrite> cell_writes_from_import_cells(std::vector<CellInput> cells);

// The sheet name for an imported name (a sheet's in the file, or a CSV file's
// base name): always valid, so an import is never refused over its name.
// Ill-formed UTF-8 and control characters become U+FFFD, an empty or
// all-white-space name "Imported", and a name past 100 characters is cut on
// a character boundary.
std::string imported_sheet_name(std::string_view name);

std::uint64_t imported_cell_count(const std::vector<ImportedSheet>& sheets);

}  // namespace cadrel
