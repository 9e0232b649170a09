// CSV reading and writing: UTF-8 text, "," between fields, '"' for quoting,
// LF after every row.
//
// The parser turns text into a sparse map of non-empty fields and never
// fails; `read_csv` adds the import's limits and builds the sheet. The
// writer turns the rectangle of an evaluated grid into text. Pure functions
// over owned values, safe on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/sheet_grid.h"
#include "runtime/base/result.h"

namespace cadrel {

// (row, column) of a field; ordered row first, as the sheet is built.
using CsvPosition = std::pair<std::uint32_t, std::uint32_t>;
using CsvFields = std::map<CsvPosition, std::string>;

// Non-empty fields by position. Outside quotes a line ends at LF, CR LF or a
// CR alone (as old Mac files end theirs). `max_fields` stops the scan once the map
// holds that many fields plus one, and `max_field_bytes` once a field is
// longer (that field is kept, cut after max_field_bytes + 1 bytes), so a
// hostile file cannot fill memory with fields that the import refuses anyway.
CsvFields parse_csv(std::string_view text, std::size_t max_fields = SIZE_MAX,
                    std::size_t max_field_bytes = SIZE_MAX);

// A field with a comma, a double quote, LF or CR, or one that begins with
// U+FEFF (which a reader takes for the byte-order mark at the start of a
// file), in double quotes with inner quotes doubled; any other field (the
// empty one too) unchanged.
std::string quote_csv_field(std::string_view field);

// The field a number cell is written as, so that it reads back as the same
// value: under a Date or Time format its ISO text ("2024-03-05",
// "2024-03-05 12:00:00", "12:00:00") where that text brings it back, else
// the shortest text that reads back as the same double, positional from 1e-7
// up to 1e21 ("12345678.9", "0.30000000000000004", "-0") and with an
// exponent beyond ("1e-11", "6.02e+23"). Nothing for any other cell (a text,
// boolean or error, or a number that is not finite), which is written as its
// value text.
std::optional<std::string> csv_number_field(const GridCell& cell);
std::string csv_text_from_rows(const std::vector<std::vector<std::string>>& rows);

// The sheet of one CSV import, named `sheet_name`: one GridCell per
// non-empty field with its text as value and General format; a leading
// byte-order mark is dropped. Fails on text
// that is not UTF-8 and on the import limits (65,536 fields, the grid's
// bounds, 1,000,000 cells in the dense rectangle, 32768 bytes in a cell's
// input and 8 MiB in all).
[[nodiscard]] orvo::Expected<SheetGrid, std::string> read_csv(std::string_view bytes, std::string sheet_name);

// Above this many cells in the rectangle from A1 to the last used cell, a CSV
// export is refused: every empty cell costs at least its comma, so one value
// at XFD1048576 would make a file of 17 GB.
inline constexpr std::uint64_t kCsvExportCellLimit = 50000000;

// The whole CSV text of the grid's rectangle, every row with `width` fields:
// each number cell as csv_number_field gives it, each other cell as its value
// text; fails only when the rectangle is above the export limit.
[[nodiscard]] orvo::Expected<std::string, std::string> write_csv(const SheetGrid& grid);

// The file at `path` checked and read (see import_file.h), then read_csv
// with the file's stem as the sheet name.
[[nodiscard]] orvo::Expected<SheetGrid, std::string> read_csv_file(const std::string& path);

// The sheet name of a file: its stem (the name before the last "." that is
// not a leading one) when that is valid UTF-8 and not empty, else "Imported".
std::string import_sheet_name(std::string_view path);

}  // namespace cadrel
