#include "interchange/import_conversion.h"

#include <algorithm>

#include "actions/identity.h"
#include "interchange/import_limits.h"
#include "model/typed_input.h"
#include "model/unicode.h"

namespace cadrel {

std::string imported_sheet_name(std::string_view name) {
  if (trim_white_space(name).empty()) return "Imported";
  return std::string(name);
}

std::vector<CellWrite> cell_writes_from_import_cells(std::vector<CellInput> cells) {
  std::stable_sort(cells.begin(), cells.end(), [](const CellInput& a, const CellInput& b) {
    return a.cell.row != b.cell.row ? a.cell.row < b.cell.row : a.cell.col < b.cell.col;
  });
  std::vector<CellWrite> writes;
  writes.reserve(cells.size());
  for (CellInput& c : cells) writes.push_back(cell_write_from_input(std::move(c)));
  return writes;
}

orvo::Expected<std::vector<ImportedSheet>, std::string> convert_imported_sheets(const std::vector<SheetGrid>& grids,
                                                                                 Currency default_currency) {
  std::vector<ImportedSheet> sheets;
  sheets.reserve(grids.size());
  std::uint64_t total = 0;
  for (const SheetGrid& grid : grids) {
    std::uint64_t count = 0;
    for (const GridRow& row : grid.rows) count += row.cells.size();
    if (total + count > kImportCellLimit) return orvo::unexpected(too_many_cells_message());
    total += count;

    std::vector<CellInput> cells;
    cells.reserve(count);
    for (const GridRow& row : grid.rows) {
      for (const PlacedCell& placed : row.cells) {
        const GridCell& cell = placed.cell;
        std::string input = cell.formula ? *cell.formula : cell.value;
        NumberFormat format = cell.format;
        if (format.is_general()) format = parse_typed_input(input, default_currency).number_format;
        std::optional<NumberFormat> kept;
        if (!format.is_general()) kept = format;
        cells.push_back(CellInput{{placed.column, row.index}, std::move(input), kept});
      }
    }
    sheets.push_back(ImportedSheet{imported_sheet_name(grid.name), new_identity(),
                                   cell_writes_from_import_cells(std::move(cells))});
  }
  return sheets;
}

std::uint64_t imported_cell_count(const std::vector<ImportedSheet>& sheets) {
  std::uint64_t n = 0;
  for (const auto& s : sheets) n += s.cells.size();
  return n;
}

}  // namespace cadrel
