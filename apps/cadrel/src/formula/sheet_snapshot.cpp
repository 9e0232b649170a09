#include "formula/sheet_snapshot.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <utility>
#include <vector>

#include "formula/recalculate.h"
#include "formula/result_kind.h"
#include "formula/value_conversions.h"
#include "model/value_display.h"

namespace cadrel {
namespace {

bool is_formula_input(std::string_view raw) { return !raw.empty() && raw.front() == '='; }

GridValueKind kind_of(const CellValue& value) {
  return static_cast<GridValueKind>(value.index());  // Empty, Number, Text, Bool, Error in both
}

GridCell grid_cell(const std::string& raw, const CellValue& value, NumberFormat format) {
  GridCell cell;
  cell.format = format;
  cell.kind = kind_of(value);
  const bool formula = is_formula_input(raw);
  if (const double* number = std::get_if<double>(&value)) {
    cell.number = *number;
    cell.value = general_number_text(*number);
  } else if (formula) {
    cell.value = value_to_text(value);
  } else {
    cell.value = raw;
  }
  if (formula) cell.formula = raw;
  return cell;
}

// Builds the grid row by row from inputs held column by column; `format_of`
// gives a cell's final format.
template <class FormatOf>
SheetGrid build_grid(std::string_view name, const CellInputMap& raw, const CellValueMap& values,
                     FormatOf&& format_of) {
  static_assert(static_cast<int>(GridValueKind::Error) == 4, "kinds follow the CellValue order");
  SheetGrid grid;
  grid.name = std::string(name);
  grid.width = std::uint64_t{max_cell_column(raw)} + 1;
  grid.height = std::uint64_t{max_cell_row(raw)} + 1;

  struct Placed {
    std::uint64_t row_major = 0;
    const CellInputMap::Entry* input = nullptr;
    const CellValue* value = nullptr;
  };
  std::vector<Placed> order;
  order.reserve(raw.size());
  // Values come one per input, in the same (column, row) order.
  const bool aligned = values.size() == raw.size();
  auto value_it = values.begin();
  static const CellValue kEmpty;
  for (const auto& entry : raw) {
    const CellValue* value = nullptr;
    if (aligned) {
      assert(value_it->first == entry.first && "values follow the inputs");
      value = &(value_it++)->second;
    } else {
      value = values.find(entry.first);
    }
    order.push_back({(std::uint64_t{entry.first.row} << 32) | entry.first.col, &entry, value ? value : &kEmpty});
  }
  std::sort(order.begin(), order.end(), [](const Placed& a, const Placed& b) { return a.row_major < b.row_major; });

  for (const Placed& p : order) {
    const CellAddress at = p.input->first;
    if (grid.rows.empty() || grid.rows.back().index != at.row) grid.rows.push_back(GridRow{at.row, {}});
    grid.rows.back().cells.push_back(PlacedCell{at.col, grid_cell(p.input->second, *p.value, format_of(at, p.input->second))});
  }
  return grid;
}

}  // namespace

std::uint32_t max_cell_column(const CellInputMap& cells) {
  // Keys are ordered by column first: the last key has the largest column.
  return cells.empty() ? 0 : cells.entries().back().first.col;
}

std::uint32_t max_cell_row(const CellInputMap& cells) {
  std::uint32_t row = 0;
  for (const auto& entry : cells) row = std::max(row, entry.first.row);
  return row;
}

SheetGrid sheet_snapshot(std::string_view name, const CellInputMap& raw, const CellFormatMap& final_formats,
                         const CellValueMap& values) {
  return build_grid(name, raw, values, [&](CellAddress at, const std::string&) {
    const NumberFormat* format = final_formats.find(at);
    return format ? *format : NumberFormat::general();
  });
}

SheetGrid evaluate_sheet_snapshot(std::string_view name, const CellInputMap& raw, const CellFormatMap& formats) {
  const CellValueMap values = recalculate_cells(raw);
  // Inference reads only the explicit formats, so one formula's inferred
  // format never feeds another's.
  return build_grid(name, raw, values, [&](CellAddress at, const std::string& input) {
    if (const NumberFormat* format = formats.find(at)) return *format;
    if (is_formula_input(input)) {
      if (std::optional<NumberFormat> inferred = formula_result_kind(std::string_view(input).substr(1), formats)) {
        return *inferred;
      }
    }
    return NumberFormat::general();
  });
}

}  // namespace cadrel
