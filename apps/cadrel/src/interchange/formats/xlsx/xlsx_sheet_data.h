// The cells of one XLSX worksheet as we write them: the <sheetData> element
// and the <dimension> reference of a grid.
//
// libxlsxwriter writes the package around them (see xlsx_writer.h) but cuts
// texts at a NUL, leaves formulas and cached texts unescaped and prints
// numbers with 16 digits, so the cells are ours: every text goes through
// xlsx_escape_text ("_xHHHH_" for what XML cannot hold) and every number is
// its shortest round-trip text. Pure functions, safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/number_format.h"
#include "model/sheet_grid.h"

namespace cadrel {

// A cell's "t" attribute: "str" for a formula with a text (or no) result,
// "" for a number (a formula's or a value's), "b" for a boolean, "inlineStr"
// for a text. Only a finite number has a numeric form in the file; "inf" and
// "nan" stay texts rather than becoming a corrupt or zero cell.
std::string_view xlsx_cell_type(const GridCell& cell);

struct XlsxSheetData {
  std::string dimension;   // "A1" for an empty grid, else the used range ("B2:D7")
  std::string sheet_data;  // the whole <sheetData> element
};

// The worksheet's cells, rows in order; `style_of` gives the cell-format
// (xf) index of a cell's format, 0 for none. Cells must lie on the grid.
XlsxSheetData xlsx_sheet_data(const SheetGrid& grid, const std::function<std::int32_t(NumberFormat)>& style_of);

}  // namespace cadrel
