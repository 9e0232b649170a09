#include "app/app_commands.h"

#include <charconv>
#include <limits>

#include "actions/action_builders.h"
#include "app/action_specs.h"
#include "formula/reference_rewrite.h"
#include "grid/selection.h"
#include "model/cell_address.h"
#include "model/unicode.h"

namespace cadrel {

namespace {

constexpr std::uint32_t kLastRow = std::numeric_limits<std::uint32_t>::max();

std::string sum_formula(std::uint32_t col, std::uint32_t top, std::uint32_t bottom) {
  return "=SUM(" + cell_address_text(col, top) + ":" + cell_address_text(col, bottom) + ")";
}

// A number as a 64-bit float reads it (after trimming), or a formula.
bool sums_into_autosum(std::string_view input) {
  if (input.empty()) return false;
  if (input.front() == '=') return true;
  std::string_view text = trim_white_space(input);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The top row of the block of numbers and formulas directly above the cursor.
std::optional<std::uint32_t> autosum_top(const GridView& grid) {
  CellAddress cursor = grid.cursor;
  if (cursor.row == 0) return std::nullopt;
  std::optional<std::uint32_t> top;
  for (std::uint32_t row = cursor.row; row-- > 0;) {
    if (!sums_into_autosum(grid.cell_raw_text(cursor.col, row))) break;
    top = row;
  }
  return top;
}

std::vector<FormatInput> selected_formats(const GridView& grid, NumberFormat format) {
  std::vector<FormatInput> inputs;
  for (CellRange range : selection_ranges(grid)) {
    range = normalized(range);
    for (std::uint32_t col = range.c0;; ++col) {
      for (std::uint32_t row = range.r0;; ++row) {
        inputs.push_back(FormatInput{col, row, format});
        if (row == range.r1) break;
      }
      if (col == range.c1) break;
    }
  }
  return inputs;
}

CellInput moved_input(const GridView& grid, std::uint32_t from_col, std::uint32_t from_row, std::uint32_t col,
                      std::uint32_t row) {
  std::string moved = offset_formula_references(grid.cell_raw_text(from_col, from_row),
                                                static_cast<std::int64_t>(col) - from_col,
                                                static_cast<std::int64_t>(row) - from_row);
  return CellInput{std::move(moved), col, row, grid.cell_format_at(from_col, from_row)};
}

}  // namespace

AppCommands app_commands(const CadrelApp& app) {
  const GridView& grid = app.grid;
  const CellRange bounds = selection_bounds(grid);
  const auto [c0, r0, c1, r1] = bounds;
  const std::uint64_t sheet = app.active_sheet;
  const std::string sheet_id = app.sheet_id_at(app.active_sheet);
  const CellAddress cursor = grid.cursor;

  AppCommands answer;
  answer.sheet_names = app.view.sheet_names;
  answer.sheet_entries = app.view.sheet_entries;
  answer.active_range.sheet_identity = sheet_id;
  answer.active_range.selection_text = c0 == c1 && r0 == r1
                                           ? cell_address_text(c0, r0)
                                           : cell_address_text(c0, r0) + ":" + cell_address_text(c1, r1);

  std::vector<orvo::ActionSpec>& list = answer.commands;
  list.push_back(encode_action("insert-column-chart", "Create column chart from selection",
                               put_chart_action(sheet, sheet_id, "Selection chart", false, c0, r0, c1, r1)));
  list.push_back(encode_action("insert-line-chart", "Create line chart from selection",
                               put_chart_action(sheet, sheet_id, "Selection chart", true, c0, r0, c1, r1)));
  list.push_back(encode_action("comment-selection", "Comment on selection",
                               put_comment_action(sheet, sheet_id, c0, r0, c1, r1, "You", "New comment")));

  std::vector<CellInput> sums;
  const std::uint32_t below = r1 == kLastRow ? kLastRow : r1 + 1;
  for (std::uint32_t col = c0;; ++col) {
    sums.push_back(CellInput{sum_formula(col, r0, r1), col, below, std::nullopt});
    if (col == c1) break;
  }
  list.push_back(encode_action("sum-selection", "Sum selection", set_cells_action(sheet, sheet_id, std::move(sums))));

  list.push_back(encode_action("insert-row-active", "Insert row above", InsertRow{sheet, sheet_id, cursor.row}));
  list.push_back(
      encode_action("delete-row-active", "Delete row", DeleteRow{sheet, sheet_id, cursor.row}).destructive());
  list.push_back(
      encode_action("insert-column-active", "Insert column left", InsertColumn{sheet, sheet_id, cursor.col}));
  list.push_back(
      encode_action("delete-column-active", "Delete column", DeleteColumn{sheet, sheet_id, cursor.col}).destructive());

  const std::vector<FormatInput> currency = selected_formats(grid, NumberFormat::currency(app.default_currency()));
  list.push_back(encode_action("format-currency", "Format as currency", set_formats_action(sheet, sheet_id, currency)));
  const std::vector<FormatInput> percent = selected_formats(grid, NumberFormat::percent());
  list.push_back(encode_action("format-percent", "Format as percent", set_formats_action(sheet, sheet_id, percent)));
  const std::vector<FormatInput> general = selected_formats(grid, NumberFormat::general());
  list.push_back(encode_action("clear-format", "Clear formatting", set_formats_action(sheet, sheet_id, general)));

  std::vector<CellInput> down;
  for (std::uint32_t col = c0; r1 > r0; ++col) {
    for (std::uint32_t row = r0 + 1;; ++row) {
      down.push_back(moved_input(grid, col, r0, col, row));
      if (row == r1) break;
    }
    if (col == c1) break;
  }
  list.push_back(encode_action("fill-down", "Fill down", set_cells_action(sheet, sheet_id, std::move(down))));

  std::vector<CellInput> right;
  for (std::uint32_t row = r0; c1 > c0; ++row) {
    for (std::uint32_t col = c0 + 1;; ++col) {
      right.push_back(moved_input(grid, c0, row, col, row));
      if (col == c1) break;
    }
    if (row == r1) break;
  }
  list.push_back(encode_action("fill-right", "Fill right", set_cells_action(sheet, sheet_id, std::move(right))));

  if (std::optional<std::uint32_t> top = autosum_top(grid)) {
    list.push_back(encode_action(
        "autosum-active", "AutoSum column",
        set_cell_action(sheet, sheet_id, cursor.col, cursor.row, sum_formula(cursor.col, *top, cursor.row - 1),
                        std::nullopt)));
  }

  orvo::ActionSpec go_to{"go-to-cell", "Go to cell…", orvo::OperationKind::View,
                         orvo::ActionBuilder([](const orvo::ActionArgs& args) {
                           return try_encode_operation(GoToCell{std::string(argument_text(args))});
                         }),
                         value_parameter("Cell reference", "e.g. B12")};
  list.push_back(std::move(go_to));
  list.push_back(operation_action("toggle-formula-view", grid.show_formulas ? "Hide formulas" : "Show formulas",
                                  orvo::OperationKind::View, ToggleFormulaView{}));
  return answer;
}

}  // namespace cadrel
