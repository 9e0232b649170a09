/*
 * Builds the list of commands offered for the active sheet from the current selection and cursor,
 * along with the sheet lists and the active range text. Most commands are encoded at once as ready
 * actions: charts, comment, sums, row and column edits, AutoSum and formula view. Formats, fill
 * down and fill right write one value per cell, so they capture shared data now and build their
 * writes only when performed. They refuse with too_many_writes when the count, known from the
 * selection's shape, exceeds kMaxWritesPerAction.
 */
#include "app/app_commands.h"

#include <limits>
#include <memory>

#include "actions/action_builders.h"
#include "actions/cell_write_check.h"
#include "app/action_specs.h"
#include "formula/reference_rewrite.h"
#include "grid/selection.h"
#include "model/cell_address.h"
#include "model/decimal_number.h"
#include "model/typed_input.h"
#include "model/unicode.h"

namespace cadrel {

namespace {

}  // namespace

// The refusal text starts with kTooManyCells, followed by the write count and the per-action
// limit.
orvo::ActionError too_many_writes(std::uint64_t writes) {
  return orvo::ActionError::refused(std::string(kTooManyCells) + ": this would change " + std::to_string(writes) +
                                    " cells, at most " + std::to_string(kMaxWritesPerAction) + " at once");
}

namespace {

// Largest row index. A sum row below a selection that ends here stays on this row instead of
// wrapping to 0.
constexpr std::uint32_t kLastRow = std::numeric_limits<std::uint32_t>::max();

// For example, (1, 0, 3) gives "=SUM(B1:B4)".
std::string sum_formula(std::uint32_t col, std::uint32_t top, std::uint32_t bottom) {
  return "=SUM(" + cell_address_text(col, top) + ":" + cell_address_text(col, bottom) + ")";
}

// A number in the decimal grammar (after trimming), or a formula.
}  // namespace

// Any formula input qualifies; other text qualifies when, after trimming, it parses as a decimal
// number.
bool sums_into_autosum(std::string_view input) {
  if (is_formula_input(input)) return true;
  return parse_decimal_number(trim_white_space(input)).has_value();
}

namespace {

// The top row of the block of numbers and formulas directly above the cursor.
std::optional<std::uint32_t> autosum_top(const GridView& grid) {
  CellAddress cursor = grid.cursor;
  if (cursor.row == 0) return std::nullopt;
  std::optional<std::uint32_t> top;
  for (std::uint32_t row = cursor.row; row-- > 0;) {
    if (!sums_into_autosum(grid.cell_raw_text({cursor.col, row}))) break;
    top = row;
  }
  return top;
}

// A command whose action holds one write per cell: it is built when the
// command is performed, from what was captured (the ranges, the source
// inputs) when the list was made, so listing commands over a large
// selection costs no more than over one cell. The number of writes is known
// from the selection's shape alone; over the limit of one action the command
// is refused with that number before any list is built.
template <typename Make>
orvo::ActionSpec deferred_action(std::string_view id, std::string_view label, std::uint64_t writes, Make make) {
  // The limit check runs when the command is performed, not when it is listed, and the builder
  // ignores its arguments.
  return orvo::ActionSpec{std::string(id), std::string(label), orvo::OperationKind::Document,
                          orvo::ActionBuilder([writes, make = std::move(make)](const orvo::ActionArgs&)
                                                  -> orvo::Expected<orvo::EncodedAction, orvo::ActionError> {
                            if (writes > kMaxWritesPerAction) return orvo::unexpected(too_many_writes(writes));
                            return try_encode_action(make());
                          }),
                          std::nullopt};
}

using Ranges = std::shared_ptr<const std::vector<CellRange>>;

// One format write per selected cell, each cell once (the first range that
// holds it), range by range, each row by row.
}  // namespace

// For example, ranges A1:B2 then B2:C2 give four writes for the first range and one, C2, for the
// second, since B2 was already written. Each loop ends by comparing with the last index, so a
// range ending at the largest index does not wrap.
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

namespace {

// The input and format a fill copies from.
struct CopySource {
  std::string input;
  NumberFormat format;
};
using CopySources = std::shared_ptr<const std::vector<CopySource>>;

// Returns the source input with its references shifted by (dcol, drow), keeping the source's
// format.
CellInput moved_input(const CopySource& source, std::int64_t dcol, std::int64_t drow, CellAddress cell) {
  return CellInput{cell, offset_formula_references(source.input, dcol, drow), source.format};
}

}  // namespace

AppCommands app_commands(const CadrelApp& app) {
  const GridView& grid = app.grid;
  // The chart, comment, sum and fill commands all work on the single range that selection_bounds
  // returns.
  const CellRange bounds = selection_bounds(grid);
  const auto [c0, r0, c1, r1] = bounds;
  const std::uint64_t sheet = app.active_sheet;
  const std::string sheet_id = app.sheet_id_at(app.active_sheet);
  const CellAddress cursor = grid.cursor;

  AppCommands answer;
  answer.sheet_names = app.view.sheet_names;
  answer.sheet_entries = app.view.sheet_entries;
  answer.active_range.sheet_identity = sheet_id;
  // A single cell reads like "C3", and any larger range like "A1:B4".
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
  // Sums go in the row below the bounds, one per column. For example, B2:C5 writes =SUM(B2:B5)
  // into B6 and =SUM(C2:C5) into C6.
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

  // Built once and shared by the three format commands, which read it only when performed.
  // selected_cell_count gives the write count without listing the cells.
  const Ranges ranges = std::make_shared<const std::vector<CellRange>>(selection_ranges(grid));
  const std::uint64_t selected = selected_cell_count(grid);
  auto formats_command = [&](std::string_view id, std::string_view label, NumberFormat format) {
    return deferred_action(id, label, selected, [sheet, sheet_id, ranges, format]() -> CadrelAction {
      return set_formats_action(sheet, sheet_id, selected_formats(*ranges, format));
    });
  };
  list.push_back(formats_command("format-currency", "Format as currency",
                                 NumberFormat::currency(app.default_currency())));
  list.push_back(formats_command("format-percent", "Format as percent", NumberFormat::percent()));
  list.push_back(formats_command("clear-format", "Clear formatting", NumberFormat::general()));

  // Fill down copies the top row of the bounds into the rows below it, fill
  // right its left column into the columns right of it. Their sources are
  // captured only when the fill can be performed.
  const std::uint64_t width = std::uint64_t{c1} - c0 + 1;
  const std::uint64_t height = std::uint64_t{r1} - r0 + 1;
  const std::uint64_t down_writes = width * (height - 1);
  const std::uint64_t right_writes = height * (width - 1);
  auto top_row = std::make_shared<std::vector<CopySource>>();
  // Sources stay empty when there is no row to fill or the fill would be refused, so an oversized
  // selection reads no cells here.
  for (std::uint32_t col = c0; r1 > r0 && down_writes <= kMaxWritesPerAction; ++col) {
    top_row->push_back(CopySource{grid.cell_raw_text({col, r0}), grid.cell_format_at({col, r0})});
    if (col == c1) break;
  }
  list.push_back(deferred_action(
      "fill-down", "Fill down", down_writes, [sheet, sheet_id, bounds, sources = CopySources(top_row)]() -> CadrelAction {
        std::vector<CellInput> writes;
        for (std::size_t i = 0; i < sources->size(); ++i) {
          const std::uint32_t col = bounds.c0 + static_cast<std::uint32_t>(i);
          for (std::uint32_t row = bounds.r0 + 1;; ++row) {
            // The row offset from the source row shifts the references. For example, with r0 = 1,
            // the write to row 3 moves them down by 2 rows.
            writes.push_back(moved_input((*sources)[i], 0, std::int64_t{row} - bounds.r0, {col, row}));
            if (row == bounds.r1) break;
          }
        }
        return set_cells_action(sheet, sheet_id, std::move(writes));
      }));

  auto left_column = std::make_shared<std::vector<CopySource>>();
  for (std::uint32_t row = r0; c1 > c0 && right_writes <= kMaxWritesPerAction; ++row) {
    left_column->push_back(CopySource{grid.cell_raw_text({c0, row}), grid.cell_format_at({c0, row})});
    if (row == r1) break;
  }
  list.push_back(deferred_action(
      "fill-right", "Fill right", right_writes, [sheet, sheet_id, bounds, sources = CopySources(left_column)]() -> CadrelAction {
        std::vector<CellInput> writes;
        for (std::size_t i = 0; i < sources->size(); ++i) {
          const std::uint32_t row = bounds.r0 + static_cast<std::uint32_t>(i);
          for (std::uint32_t col = bounds.c0 + 1;; ++col) {
            writes.push_back(moved_input((*sources)[i], std::int64_t{col} - bounds.c0, 0, {col, row}));
            if (col == bounds.c1) break;
          }
        }
        return set_cells_action(sheet, sheet_id, std::move(writes));
      }));

  // Listed only when a block of numbers or formulas sits directly above the cursor. The sum covers
  // top through the row above the cursor and is written into the cursor cell.
  if (std::optional<std::uint32_t> top = autosum_top(grid)) {
    list.push_back(encode_action(
        "autosum-active", "AutoSum column",
        set_cell_action(sheet, sheet_id, cursor, sum_formula(cursor.col, *top, cursor.row - 1),
                        std::nullopt)));
  }

  // The cell reference comes from the argument text at perform time, so the listed command has no
  // target yet.
  orvo::ActionSpec go_to{"go-to-cell", "Go to cell…", orvo::OperationKind::View,
                         orvo::ActionBuilder([](const orvo::ActionArgs& args) {
                           return try_encode_operation(GoToCell{std::string(argument_text(args))});
                         }),
                         value_parameter("Cell reference", "e.g. B12")};
  list.push_back(std::move(go_to));
  // The label names the effect of toggling, so it flips with show_formulas.
  list.push_back(operation_action("toggle-formula-view", grid.show_formulas ? "Hide formulas" : "Show formulas",
                                  orvo::OperationKind::View, ToggleFormulaView{}));
  return answer;
}

}  // namespace cadrel
