#include "interchange/formats/value_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interchange/formats/reader_cells.h"

namespace cadrel {
namespace {

// The import charges a cell by the length of the input it becomes, counted
// without building it: the two must agree for every kind of cell.
TEST(ImportedCellInput, SizeIsTheLengthOfTheInput) {
  const GridCell cells[] = {
      number_cell(0),
      number_cell(-1.5),
      number_cell(1e300),
      number_cell(2.2250738585072014e-308),
      number_cell(123456.789),
      number_cell(std::numeric_limits<double>::infinity()),
      number_cell(std::nan("")),
      text_cell(""),
      text_cell("'"),
      text_cell("'quoted"),
      text_cell("plain text"),
      bool_cell(true),
      error_cell("#N/A"),
      *with_formula(number_cell(2), "=A1*2"),
      *with_formula(std::nullopt, "=B2"),
  };
  for (const GridCell& cell : cells) {
    EXPECT_EQ(imported_cell_input_size(cell), imported_cell_input(cell).size()) << imported_cell_input(cell);
  }
}

}  // namespace
}  // namespace cadrel
