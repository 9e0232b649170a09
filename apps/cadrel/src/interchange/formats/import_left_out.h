// What of a workbook file an import does not carry over, counted by the
// readers so that the user hears of it: comments, charts and other drawings,
// merged areas (the content stays in the top-left cell), the hidden state
// of hidden sheets (they arrive visible), references to other sheets
// (they become "#REF!") and the number formats of cells that no format of
// this program shows (grouping with other than two decimals, fractions,
// exponents, text sections, literal units, elapsed hours: the number
// arrives with the nearest format, or none).
//
// A plain record and a pure function; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

namespace cadrel {

struct ImportLeftOut {
  std::uint64_t comments = 0;
  std::uint64_t charts = 0;
  std::uint64_t drawings = 0;
  std::uint64_t merged_areas = 0;
  std::uint64_t hidden_sheets = 0;
  std::uint64_t other_sheet_references = 0;
  std::uint64_t number_formats = 0;  // cells whose number format was left out

  ImportLeftOut& operator+=(const ImportLeftOut& more);
  friend bool operator==(const ImportLeftOut&, const ImportLeftOut&) = default;
};

// "1 comment, 2 charts, 1 merged area, hidden state of 1 sheet, 3 references
// to other sheets, number format of 4 cells", in the record's order, naming only what was left out; ""
// when nothing was.
std::string left_out_text(const ImportLeftOut& left_out);

}  // namespace cadrel
