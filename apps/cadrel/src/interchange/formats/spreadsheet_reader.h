// The XLSX and ODS readers: every sheet of a workbook file as a SheetGrid,
// in the file's order, for the import.
//
// Readers stream each part through an XML reader (see xml_stream.h) out of a ZIP
// package held in memory (see zip_input.h), place cells sparsely as they
// come, and hold the import budget: at most 64 sheets (the read ends at the
// 65th, before it is held), at most 65,536 populated cells, no cell
// outside the 16384 x 1048576 grid, at most 32768 bytes in a cell's input and
// 8 MiB in all, capped inflated and text bytes; repeated cells and shared
// strings are charged before they are copied, so a repeat count of billions
// or one long text in every cell is refused before it takes the memory. Cell values follow the
// import conversion: numbers General, texts Text, booleans "TRUE"/"FALSE"
// Boolean, dates (XLSX) their serial number in the Date format, errors their
// "#" name as Text; formulas in this program's syntax. A number keeps the
// format its file's style gives it where this program has one (the number
// formats our writers write, percent, currency, dates and times); a duration
// is its number of days, under Time only when it is a time of day. Pure functions over
// owned bytes, safe on any thread; a fault is a message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interchange/formats/import_left_out.h"
#include "model/sheet_grid.h"
#include "runtime/base/result.h"

namespace cadrel {

using ImportedGrids = orvo::Expected<std::vector<SheetGrid>, std::string>;

// A workbook as read: its sheets, and what of the file they do not hold.
struct ImportedBook {
  std::vector<SheetGrid> grids;
  ImportLeftOut left_out;
};
using ImportedBookResult = orvo::Expected<ImportedBook, std::string>;

[[nodiscard]] ImportedBookResult read_xlsx_book(std::string_view bytes);
[[nodiscard]] ImportedBookResult read_ods_book(std::string_view bytes);

// The sheets alone.
[[nodiscard]] ImportedGrids read_xlsx_bytes(std::string_view bytes);
[[nodiscard]] ImportedGrids read_ods_bytes(std::string_view bytes);

// The file at `path`, checked and read (see import_file.h), then read as above.
[[nodiscard]] ImportedGrids read_xlsx(const std::string& path);
[[nodiscard]] ImportedGrids read_ods(const std::string& path);

}  // namespace cadrel
