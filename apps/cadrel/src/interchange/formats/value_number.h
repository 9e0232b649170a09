// Numbers in the value texts that the file writers meet: whether a value is
// written as a number (read by the one decimal grammar, model/decimal_number.h)
// and the texts a number is written in; and the input a read cell becomes.
//
// Pure functions, safe on any thread; none fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/sheet_grid.h"

namespace cadrel {

// The value as a file may store it as a number: only a finite one. An "inf"
// or "nan" has no numeric form in XLSX or ODS and is written as text.
std::optional<double> finite_value_number(std::string_view text);

// The number a writer stores for a cell: its computed number when it has one
// (exact, where the value text of a computed number is rounded for display),
// else its value text's; nothing when that is not finite.
std::optional<double> grid_cell_number(const GridCell& cell);

// The shortest text that reads back as the same number, in exponent form when
// that is shorter ("0.5", "12345678901234568", "1e+300", "5e-324"); `number`
// must be finite.
std::string shortest_number_text(double number);

// The input an imported cell becomes: its formula, else its value (a number
// with every digit it was read with, a text beginning with an apostrophe
// with a second one, and a text the file marks as text that typing would
// read as a number, date, boolean or formula as forced text, "'007").
std::string imported_cell_input(const GridCell& cell);
// Its length in bytes, without building it.
std::size_t imported_cell_input_size(const GridCell& cell);

}  // namespace cadrel
