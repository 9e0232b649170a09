#include "formula/sheet_snapshot.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

#include "formula/recalculate.h"
#include "formula/result_kind.h"
#include "formula/value_conversions.h"
#include "model/typed_input.h"
#include "model/value_display.h"

namespace cadrel {
namespace {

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
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    cell.value = *text;  // forced text ("'007") shows without its apostrophe
  } else {
    cell.value = raw;
  }
  if (formula) cell.formula = raw;
  return cell;
}

// The input entries in row-major order. Inputs are held column by column,
// each column's run ordered by row, so the runs are merged rather than the
// whole sorted again.
std::vector<std::uint32_t> row_major_order(const CellInputMap& raw) {
  const auto& entries = raw.entries();
  struct Run {
    std::uint32_t next;
    std::uint32_t end;
  };
  std::vector<Run> runs;
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    if (runs.empty() || entries[runs.back().next].first.col != entries[i].first.col) runs.push_back({i, i});
    runs.back().end = i + 1;
  }
  auto later = [&](const Run& a, const Run& b) {
    const CellAddress x = entries[a.next].first;
    const CellAddress y = entries[b.next].first;
    return x.row != y.row ? x.row > y.row : x.col > y.col;
  };
  std::priority_queue<Run, std::vector<Run>, decltype(later)> heap(later, std::move(runs));
  std::vector<std::uint32_t> order;
  order.reserve(entries.size());
  while (!heap.empty()) {
    Run run = heap.top();
    heap.pop();
    order.push_back(run.next++);
    if (run.next < run.end) heap.push(run);
  }
  return order;
}

// The explicit format of every input, in the inputs' order: one walk over
// both maps, which share the (column, row) order.
std::vector<const NumberFormat*> explicit_formats(const CellInputMap& raw, const CellFormatMap& formats) {
  std::vector<const NumberFormat*> out(raw.size(), nullptr);
  auto f = formats.begin();
  std::size_t i = 0;
  for (const auto& [at, input] : raw) {
    while (f != formats.end() && f->first < at) ++f;
    if (f != formats.end() && f->first == at) out[i] = &f->second;
    ++i;
  }
  return out;
}

// Builds the grid row by row; `format_of(index, input)` gives the final
// format of the index-th input.
template <class FormatOf>
SheetGrid build_grid(std::string_view name, const CellInputMap& raw, const CellValueMap& values,
                     FormatOf&& format_of) {
  static_assert(static_cast<int>(GridValueKind::Error) == 4, "kinds follow the CellValue order");
  SheetGrid grid;
  grid.name = std::string(name);
  grid.width = std::uint64_t{max_cell_column(raw)} + 1;
  grid.height = std::uint64_t{max_cell_row(raw)} + 1;

  const auto& entries = raw.entries();
  // Values come one per input, in the same (column, row) order.
  const bool aligned = values.size() == raw.size();
  static const CellValue kEmpty;
  auto value_of = [&](std::uint32_t i) -> const CellValue& {
    if (aligned) {
      assert(values.entries()[i].first == entries[i].first && "values follow the inputs");
      return values.entries()[i].second;
    }
    const CellValue* v = values.find(entries[i].first);
    return v ? *v : kEmpty;
  };

  const std::vector<std::uint32_t> order = row_major_order(raw);
  for (std::size_t start = 0; start < order.size();) {
    const std::uint32_t row = entries[order[start]].first.row;
    std::size_t end = start;
    while (end < order.size() && entries[order[end]].first.row == row) ++end;
    GridRow& out = grid.rows.emplace_back(GridRow{row, {}});
    out.cells.reserve(end - start);
    for (std::size_t k = start; k < end; ++k) {
      const auto& [at, input] = entries[order[k]];
      out.cells.push_back(PlacedCell{at.col, grid_cell(input, value_of(order[k]), format_of(order[k], input))});
    }
    start = end;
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
  const std::vector<const NumberFormat*> formats = explicit_formats(raw, final_formats);
  return build_grid(name, raw, values, [&](std::uint32_t i, const std::string&) {
    return formats[i] ? *formats[i] : NumberFormat::general();
  });
}

SheetGrid evaluate_sheet_snapshot(std::string_view name, const CellInputMap& raw, const CellFormatMap& formats) {
  const CellValueMap values = recalculate_cells(raw);
  // Inference reads only the explicit formats, so one formula's inferred
  // format never feeds another's.
  const std::vector<const NumberFormat*> explicit_of = explicit_formats(raw, formats);
  return build_grid(name, raw, values, [&](std::uint32_t i, const std::string& input) {
    if (explicit_of[i]) return *explicit_of[i];
    if (is_formula_input(input)) {
      if (std::optional<NumberFormat> inferred = formula_result_kind(std::string_view(input).substr(1), formats)) {
        return *inferred;
      }
    }
    return NumberFormat::general();
  });
}

}  // namespace cadrel
