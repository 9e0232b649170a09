#include "interchange/import_conversion.h"

#include <algorithm>
#include <cmath>

#include "actions/cell_write_check.h"
#include "actions/identity.h"
#include "doc/action_validation.h"
#include "interchange/formats/import_limits.h"
#include "interchange/formats/value_number.h"
#include "model/date_time_text.h"
#include "model/typed_input.h"
#include "model/unicode.h"

namespace cadrel {

// The readers charge imports with limits of their own, which are the action's.
static_assert(kImportCellInputLimitBytes == kMaxCellInputBytes);
static_assert(kImportInputLimitBytes == kMaxImportInputBytes);
static_assert(kImportSheetLimit == kMaxImportSheets && kImportSheetCountMessage == kImportSheetCount);

namespace {

bool is_number_format_kind(NumberFormat format) {
  return format.kind == FormatKind::Number || format.kind == FormatKind::Percent ||
         format.kind == FormatKind::Currency || format.kind == FormatKind::Date || format.kind == FormatKind::Time;
}

}  // namespace

std::string imported_sheet_name(std::string_view name) {
  // Ill-formed bytes and control characters (a file name may hold any)
  // become U+FFFD, as the writers write what they cannot hold.
  const std::string repaired = repair_utf8(name);
  if (trim_white_space(repaired).empty()) return "Imported";
  std::string clean;
  for (const char c : repaired) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      clean += "\xEF\xBF\xBD";
    } else if (clean.size() && static_cast<unsigned char>(clean.back()) == 0xC2 && b >= 0x80 && b <= 0x9F) {
      clean.back() = '\xEF';  // U+0080..U+009F: C2 xx becomes EF BF BD
      clean += "\xBF\xBD";
    } else {
      clean.push_back(c);
    }
  }
  return derived_sheet_name(clean);
}

std::vector<CellWrite> cell_writes_from_import_cells(std::vector<CellInput> cells) {
  auto by_row = [](const CellInput& a, const CellInput& b) {
    return a.cell.row != b.cell.row ? a.cell.row < b.cell.row : a.cell.col < b.cell.col;
  };
  // A grid's cells come in row order already.
  if (!std::is_sorted(cells.begin(), cells.end(), by_row)) std::stable_sort(cells.begin(), cells.end(), by_row);
  std::vector<CellWrite> writes;
  writes.reserve(cells.size());
  for (CellInput& c : cells) writes.push_back(cell_write_from_input(std::move(c)));
  return writes;
}

orvo::Expected<std::vector<ImportedSheet>, std::string> convert_imported_sheets(const std::vector<SheetGrid>& grids,
                                                                                 Currency default_currency) {
  // The readers stop at the limit; grids from elsewhere are held to it too,
  // before anything is converted or named.
  if (grids.size() > kImportSheetLimit) return orvo::unexpected(std::string(kImportSheetCountMessage));
  std::vector<ImportedSheet> sheets;
  sheets.reserve(grids.size());
  std::uint64_t total = 0;
  std::uint64_t input_bytes = 0;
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
        std::string input = imported_cell_input(cell);
        // The action would refuse these; refusing them here spares encoding
        // and sending an import that cannot be written.
        if (input.size() > kMaxCellInputBytes) return orvo::unexpected(cell_too_large_message(placed.column, row.index));
        input_bytes += input.size();
        if (input_bytes > kMaxImportInputBytes) return orvo::unexpected(too_much_input_message());
        NumberFormat format = cell.format;
        if (format.is_general()) {
          TypedInput typed = parse_typed_input(input, default_currency);
          // A date with a time of day, as a CSV export writes one, is its
          // date's serial plus the time's fraction of a day.
          if (typed.number_format.kind == FormatKind::Text) {
            if (std::optional<TypedInput> date_time = parse_date_time_input(input)) typed = std::move(*date_time);
          }
          format = typed.number_format;
          // A number the recognition reads through grouping, a sign or a
          // symbol ("1,234.50", "$12", "50%") or as a date or a time
          // ("2024-03-05", "12:30") is stored as typing stores it, so that
          // formulas read it as the number its format shows.
          if (is_number_format_kind(format)) input = std::move(typed.raw);
        }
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
