// Test fixture for the function groups: a small sheet given as A1-style
// cells, one formula evaluated in it, and the value's General display.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "formula/recalculate.h"
#include "model/cell_address.h"
#include "model/value_display.h"

namespace cadrel::testing {

using Cells = std::vector<std::pair<const char*, const char*>>;

struct FormulaCase {
  Cells cells;
  const char* formula;
  const char* expected;  // the General display of the value
};

// Far from every area the cases use.
inline constexpr CellAddress kFormulaCell{1000, 100000};

inline CellInputMap sheet_of(const Cells& cells) {
  CellInputMap inputs;
  for (const auto& [a1, raw] : cells) {
    const std::optional<CellAddress> at = parse_cell_address(a1);
    EXPECT_TRUE(at.has_value()) << a1;
    if (at) inputs[*at] = raw;
  }
  return inputs;
}

inline CellValue value_in_sheet(const Cells& cells, const std::string& formula) {
  CellInputMap inputs = sheet_of(cells);
  inputs[kFormulaCell] = formula;
  return recalculate_cells(inputs).value_at(kFormulaCell);
}

inline std::string display_in_sheet(const Cells& cells, const std::string& formula) {
  return format_cell_value(value_in_sheet(cells, formula), NumberFormat::general());
}

inline void expect_cases(std::initializer_list<FormulaCase> cases) {
  for (const FormulaCase& c : cases) {
    EXPECT_EQ(display_in_sheet(c.cells, c.formula), c.expected) << c.formula;
  }
}

}  // namespace cadrel::testing
