#include "app/commands/app_commands.h"

#include <limits>
#include <memory>

#include "actions/action_builders.h"
#include "app/commands/action_specs.h"
#include "app/autosum.h"
#include "app/commands/command_table.h"
#include "app/selection_fill.h"
#include "grid/selection.h"
#include "model/cell_address.h"

namespace cadrel {

namespace {

constexpr std::uint32_t kLastRow = std::numeric_limits<std::uint32_t>::max();

std::string sum_formula(std::uint32_t col, std::uint32_t top, std::uint32_t bottom) {
  return "=SUM(" + cell_address_text(col, top) + ":" + cell_address_text(col, bottom) + ")";
}

using Ranges = std::shared_ptr<const std::vector<CellRange>>;

}  // namespace

// One format write per selected cell, each cell once (the first range that
// holds it), range by range, each row by row.
std::vector<FormatInput> selected_formats(const std::vector<CellRange>& ranges, NumberFormat format) {
  std::vector<FormatInput> inputs;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const CellRange range = normalized(ranges[i]);
    for (std::uint32_t row = range.r0;; ++row) {
      for (std::uint32_t col = range.c0;; ++col) {
        bool seen = false;
        for (std::size_t j = 0; j < i && !seen; ++j) seen = range_contains_cell(ranges[j], {col, row});
        if (!seen) inputs.push_back(FormatInput{{col, row}, format});
        if (col == range.c1) break;
      }
      if (row == range.r1) break;
    }
  }
  return inputs;
}

AppCommands app_commands(const CadrelApp& app) {
  const GridView& grid = app.grid;
  const auto [c0, r0, c1, r1] = selection_bounds(grid);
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
                               put_chart_action(sheet, sheet_id, "Selection chart", ChartKind::Column, {c0, r0, c1, r1})));
  list.push_back(encode_action("insert-line-chart", "Create line chart from selection",
                               put_chart_action(sheet, sheet_id, "Selection chart", ChartKind::Line, {c0, r0, c1, r1})));
  list.push_back(encode_action("comment-selection", "Comment on selection",
                               put_comment_action(sheet, sheet_id, {c0, r0, c1, r1}, "You", "New comment")));

  std::vector<CellInput> sums;
  const std::uint32_t below = r1 == kLastRow ? kLastRow : r1 + 1;
  for (std::uint32_t col = c0;; ++col) {
    sums.push_back(CellInput{{col, below}, sum_formula(col, r0, r1), std::nullopt});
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

  const Ranges ranges = std::make_shared<const std::vector<CellRange>>(selection_ranges(grid));
  const std::uint64_t selected = selected_cell_count(grid);
  auto formats_command = [&](CommandId id, NumberFormat format) {
    const CommandSpec& spec = command_spec(id);
    return deferred_action(spec.palette_id, spec.palette_label, selected,
                           [sheet, sheet_id, ranges, format]() -> CadrelAction {
      return set_formats_action(sheet, sheet_id, selected_formats(*ranges, format));
    });
  };
  list.push_back(formats_command(CommandId::FormatCurrency, NumberFormat::currency(app.default_currency())));
  list.push_back(formats_command(CommandId::FormatPercent, NumberFormat::percent()));
  list.push_back(formats_command(CommandId::ClearFormat, NumberFormat::general()));

  list.push_back(fill_palette_action(app, true));
  list.push_back(fill_palette_action(app, false));
  if (std::optional<orvo::ActionSpec> autosum = autosum_palette_action(app)) list.push_back(std::move(*autosum));

  const CommandSpec& go_to_cell = command_spec(CommandId::GoToCell);
  orvo::ActionSpec go_to{std::string(go_to_cell.palette_id), std::string(go_to_cell.palette_label),
                         orvo::OperationKind::View,
                         orvo::ActionBuilder([](const orvo::ActionArgs& args) {
                           return try_encode_operation(GoToCell{std::string(argument_text(args))});
                         }),
                         value_parameter("Cell reference", "e.g. B12")};
  list.push_back(std::move(go_to));
  list.push_back(operation_action(command_spec(CommandId::FormulaView).palette_id, formula_view_label(app.grid),
                                  orvo::OperationKind::View, ToggleFormulaView{}));
  return answer;
}

}  // namespace cadrel
