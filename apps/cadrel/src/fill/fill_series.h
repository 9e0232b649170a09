// The fill handle's series: the cells that continue one line of source cells
// (one column when filling down, one row when filling right).
//
// Numbers continue their progression (arithmetic, else the least-squares
// line), dates continue by months or days, month and weekday names continue
// through their list, text with a trailing number counts on, formulas are
// copied with their relative references moved, and anything else repeats.
//
// Pure functions over owned values; safe on any thread; nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/cell_value.h"
#include "model/number_format.h"

namespace cadrel {

// One source cell as the view knows it.
struct FillSource {
  std::string raw;                              // the stored input, "" when none
  CellValue value;                              // the computed value, Empty when none
  NumberFormat format = NumberFormat::general();
};

// One generated cell: the input to write and its format.
struct FilledCell {
  std::string raw;
  NumberFormat format = NumberFormat::general();
  friend bool operator==(const FilledCell&, const FilledCell&) = default;
};

// `count` new cells continuing `sources` (given in fill order). The steps are
// how far one copy of the sources moves: (0, 1) down, (1, 0) right; they move
// the relative references of copied formulas.
std::vector<FilledCell> fill_series(std::span<const FillSource> sources, std::size_t count,
                                    std::int64_t col_step, std::int64_t row_step);

// The input, without leading white space, begins with "=".
bool is_formula_text(std::string_view raw);
// The value's formula text when there is a value, else the input trimmed.
std::string source_cell_text(const FillSource& source);
// The series value at `position` (sources at 0 .. n-1): one number repeats,
// an arithmetic series continues, anything else follows the least-squares line.
double fill_numeric_value(std::span<const double> numbers, double position);
// As fill_numeric_value, but one number counts up by one per position.
double fill_step_value(std::span<const double> numbers, double position);
// A series number as input text: the canonical text typing stores
// (number_to_input_text), which reads back as the same double.
std::string format_series_number(double x);

}  // namespace cadrel
