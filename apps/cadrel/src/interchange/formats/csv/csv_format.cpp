#include "interchange/formats/csv/csv_format.h"

#include <algorithm>
#include <cmath>

#include "interchange/formats/import_file.h"
#include "interchange/formats/import_limits.h"
#include "interchange/formats/reader_cells.h"
#include "interchange/formats/value_number.h"
#include "model/cell_address.h"
#include "model/date_time_text.h"
#include "model/round_trip_text.h"
#include "model/unicode.h"

namespace cadrel {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // U+FEFF in UTF-8

}  // namespace

CsvFields parse_csv(std::string_view text, std::size_t max_fields, std::size_t max_field_bytes) {
  CsvFields fields;
  std::string buffer;
  std::uint32_t row = 0, col = 0;
  bool in_quotes = false;
  auto finish = [&] {
    if (!buffer.empty()) fields.emplace(CsvPosition{row, col}, std::move(buffer));
    buffer.clear();
  };
  // Byte by byte: every delimiter is ASCII, and a byte of a multi-byte UTF-8
  // sequence is never ASCII, so this reads the same as by characters.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (buffer.size() > max_field_bytes) break;
    const char c = text[i];
    if (in_quotes) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          buffer.push_back('"');
          ++i;
        } else {
          in_quotes = false;
        }
      } else {
        buffer.push_back(c);
      }
      continue;
    }
    switch (c) {
      case '\r':
        // CR LF ends a line at its LF; a CR alone ends one too (old Mac files).
        if (i + 1 < text.size() && text[i + 1] == '\n') break;
        [[fallthrough]];
      case '\n':
        finish();
        ++row;  // a row index past the grid is refused by the caller; it cannot wrap in 64 MiB
        col = 0;
        break;
      case '"':
        in_quotes = true;
        break;
      case ',':
        finish();
        ++col;
        break;
      default:
        buffer.push_back(c);
    }
    if (fields.size() > max_fields) return fields;
  }
  finish();
  return fields;
}

std::string quote_csv_field(std::string_view field) {
  // A text that begins with U+FEFF is quoted, so that at the start of a file
  // it is not read as the byte-order mark.
  if (field.find_first_of(",\"\n\r") == std::string_view::npos && !field.starts_with(kByteOrderMark)) {
    return std::string(field);
  }
  std::string out;
  out.reserve(field.size() + 2);
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::optional<std::string> csv_number_field(const GridCell& cell) {
  if (cell.kind != GridValueKind::Number || !std::isfinite(cell.number)) return std::nullopt;
  if (cell.format.kind == FormatKind::Date || cell.format.kind == FormatKind::Time) {
    if (std::optional<std::string> text = iso_date_time_text(cell.number, cell.format.kind)) return text;
  }
  // The value text is rounded for display; the file keeps every digit. Where
  // the positional form would run to many zeros, an exponent is shorter, and
  // every spreadsheet reads it.
  const double magnitude = std::fabs(cell.number);
  if (magnitude == 0 || (magnitude >= 1e-7 && magnitude < 1e21)) return round_trip_decimal_text(cell.number);
  return shortest_number_text(cell.number);
}

std::string csv_text_from_rows(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) out.push_back(',');
      out += quote_csv_field(row[i]);
    }
    out.push_back('\n');
  }
  return out;
}

orvo::Expected<SheetGrid, std::string> read_csv(std::string_view bytes, std::string sheet_name) {
  if (!is_valid_utf8(bytes)) return orvo::unexpected(std::string("the file is not valid UTF-8 text"));
  // A byte-order mark at the start (as other spreadsheets write one) marks
  // the encoding; it is no part of the first field.
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  CsvFields fields = parse_csv(bytes, kImportCellLimit, kImportCellInputLimitBytes);
  if (fields.size() > kImportCellLimit) {
    return orvo::unexpected("more than " + std::to_string(kImportCellLimit) + " populated cells");
  }
  std::uint32_t max_col = 0, max_row = 0;
  for (const auto& [at, text] : fields) {
    max_row = std::max(max_row, at.first);
    max_col = std::max(max_col, at.second);
  }
  if (max_col >= kGridColumns || max_row >= kGridRows) return orvo::unexpected(outside_grid_message());
  const std::uint64_t dense = (std::uint64_t{max_col} + 1) * (std::uint64_t{max_row} + 1);
  if (dense > kCsvDenseCellLimit) {
    return orvo::unexpected("CSV dimensions require " + std::to_string(dense) + " cells, above the " +
                            std::to_string(kCsvDenseCellLimit) + " import limit");
  }
  SheetGrid grid;
  grid.name = std::move(sheet_name);
  grid.width = std::uint64_t{max_col} + 1;
  grid.height = std::uint64_t{max_row} + 1;
  ImportBudget budget;
  for (auto& [at, text] : fields) {
    GridCell cell{std::move(text), std::nullopt, NumberFormat::general()};
    if (auto charged = charge_imported_cell(budget, cell, at.second, at.first); !charged)
      return orvo::unexpected(std::move(charged).error());
    if (grid.rows.empty() || grid.rows.back().index != at.first) grid.rows.push_back(GridRow{at.first, {}});
    grid.rows.back().cells.push_back(PlacedCell{at.second, std::move(cell)});
  }
  return grid;
}

orvo::Expected<std::string, std::string> write_csv(const SheetGrid& grid) {
  const std::uint64_t width = std::max<std::uint64_t>(grid.width, 1);
  const std::uint64_t height = std::max<std::uint64_t>(grid.height, 1);
  if (width > kGridColumns || height > kGridRows || width * height > kCsvExportCellLimit) {
    const std::string corner = cell_address_text(static_cast<std::uint32_t>(std::min<std::uint64_t>(width, kGridColumns) - 1),
                                                 static_cast<std::uint32_t>(std::min<std::uint64_t>(height, kGridRows) - 1));
    return orvo::unexpected("the sheet spans A1:" + corner + " (" + std::to_string(width * height) +
                            " cells), more than the " + std::to_string(kCsvExportCellLimit) +
                            " cells a CSV export can hold");
  }
  std::string out;
  const std::string empty_row(width - 1, ',');
  std::uint64_t next_row = 0;
  for (const GridRow& row : grid.rows) {
    for (; next_row < row.index; ++next_row) out.append(empty_row).push_back('\n');
    std::uint64_t next_col = 0;
    for (const PlacedCell& placed : row.cells) {
      for (; next_col < placed.column; ++next_col) out.push_back(',');
      if (std::optional<std::string> number = csv_number_field(placed.cell)) {
        out += *number;  // digits, signs, points, "e", "-", ":" and spaces: never quoted
      } else {
        out += quote_csv_field(placed.cell.value);
      }
      if (++next_col < width) out.push_back(',');
    }
    for (; next_col + 1 < width; ++next_col) out.push_back(',');
    out.push_back('\n');
    next_row = row.index + 1;
  }
  for (; next_row < height; ++next_row) out.append(empty_row).push_back('\n');
  return out;
}

orvo::Expected<SheetGrid, std::string> read_csv_file(const std::string& path) {
  auto bytes = read_import_file(path);
  if (!bytes) return orvo::unexpected(std::move(bytes).error());
  return read_csv(*bytes, import_sheet_name(path));
}

std::string import_sheet_name(std::string_view path) {
  std::string_view name = path;
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string_view stem = name;
  if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) stem = name.substr(0, dot);
  if (stem.empty() || !is_valid_utf8(stem)) return "Imported";
  return std::string(stem);
}

}  // namespace cadrel
