// The cells of one XLSX worksheet as we write them: the dimension reference,
// the cell-format (xf) index of each number format, and each row's <row>
// element, appended to the caller's buffer one row at a time so that a
// worksheet can be streamed into its package part.
//
// Every text goes through xlsx_escape_text ("_xHHHH_" for what XML cannot
// hold) and every number is its shortest round-trip text, so each cell reads
// back as it was. Pure functions apart from XlsxCellStyles::add; one thread
// at a time per XlsxCellStyles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/number_format.h"
#include "model/sheet_grid.h"

namespace cadrel {

// A cell's "t" attribute. A formula's follows the kind of its result: ""
// for a number, "str" for a text, "b" for a boolean, "e" for an error (and a
// number without a numeric form), none ("") without a result. A value's: ""
// for a number (a text in a Text-formatted cell), "b" for a boolean,
// "inlineStr" for a text. Only a finite number has a numeric form in the
// file; "inf" and "nan" stay texts rather than becoming a corrupt or zero cell.
std::string_view xlsx_cell_type(const GridCell& cell);

// The number-format codes the cells use, in order of first use: the code at
// position i is cell format (xf) i + 1 of the styles part; xf 0 is the
// default, for every format without a code.
class XlsxCellStyles {
 public:
  // The xf index of `format`, made on first use.
  std::int32_t add(NumberFormat format);
  // The xf index of a format added before; 0 for one without a code.
  std::int32_t of(NumberFormat format) const;
  const std::vector<std::string_view>& codes() const { return codes_; }

 private:
  std::vector<std::pair<NumberFormat, std::int32_t>> by_format_;
  std::vector<std::string_view> codes_;
};

// "A1" for an empty grid, else the used range ("B2:D7").
std::string xlsx_dimension(const SheetGrid& grid);

// Appends the row's <row> element; a row without cells appends nothing.
// Cells must lie on the grid and their formats be added to `styles`.
void append_xlsx_row(std::string& out, const GridRow& row, const XlsxCellStyles& styles);

}  // namespace cadrel
