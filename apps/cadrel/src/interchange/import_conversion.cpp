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

std::vector<CellWrite> cell_writes_from_import_cells(std::vector<ImportCell> cells) {
  std::stable_sort(cells.begin(), cells.end(), [](const ImportCell& a, const ImportCell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  std::vector<CellWrite> writes;
  writes.reserve(cells.size());
  for (ImportCell& c : cells) {
    std::optional<std::string> fmt;
    if (c.format) fmt = format_key_text(*c.format);
    writes.push_back(CellWrite{c.col, c.row, std::move(c.input), std::move(fmt)});
  }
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

    std::vector<ImportCell> cells;
    cells.reserve(count);
    for (const GridRow& row : grid.rows) {
      for (const PlacedCell& placed : row.cells) {
        const GridCell& cell = placed.cell;
        std::string input = cell.formula ? *cell.formula : cell.value;
        // A stored input that begins with an apostrophe marks forced text;
        // an imported text that begins with one keeps it.
        if (!cell.formula && input.size() > 1 && input.front() == '\'') input.insert(0, 1, '\'');
        NumberFormat format = cell.format;
        if (format.is_general()) format = parse_typed_input(input, default_currency).number_format;
        std::optional<NumberFormat> kept;
        if (!format.is_general()) kept = format;
        cells.push_back(ImportCell{std::move(input), placed.column, row.index, kept});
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
