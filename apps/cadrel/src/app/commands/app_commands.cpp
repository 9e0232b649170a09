/*
 * Builds the selection's command list fresh on each call. It copies the sheet lists from the view,
 * names the active sheet and the selection's A1 text, then asks each command-table row that has a
 * selection entry and is available for an entry, keeping those that give one, in table order.
 * selected_formats expands a multi-range selection into one format write per distinct cell.
 */
#include "app/commands/app_commands.h"

#include <memory>

#include "app/commands/command_table.h"
#include "grid/selection.h"
#include "model/cell_address.h"

namespace cadrel {

// One format write per selected cell, each cell once (the first range that
// holds it), range by range, each row by row.
std::vector<FormatInput> selected_formats(const std::vector<CellRange>& ranges, NumberFormat format) {
  std::vector<FormatInput> inputs;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const CellRange range = normalized(ranges[i]);
    // The row and column loops end by testing equality after the write rather than with <=, so a
    // range whose last row or column is the largest uint32_t still stops instead of wrapping to 0.
    for (std::uint32_t row = range.r0;; ++row) {
      for (std::uint32_t col = range.c0;; ++col) {
        bool seen = false;
        // Each cell is checked against every earlier range, so a cell in an overlap is written
        // only for the first range that holds it: B2:C3 plus C3:D4 gives 4 + 4 - 1 = 7 writes.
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
  const CellRange bounds = selection_bounds(grid);
  const auto [c0, r0, c1, r1] = bounds;

  AppCommands answer;
  answer.sheet_names = app.view.sheet_names;
  answer.sheet_entries = app.view.sheet_entries;
  answer.active_range.sheet_identity = app.sheet_id_at(app.active_sheet);
  answer.active_range.selection_text = c0 == c1 && r0 == r1
                                           ? cell_address_text(c0, r0)
                                           : cell_address_text(c0, r0) + ":" + cell_address_text(c1, r1);

  const PaletteSelection selection{app,
                                   app.active_sheet,
                                   answer.active_range.sheet_identity,
                                   bounds,
                                   grid.cursor,
                                   std::make_shared<const std::vector<CellRange>>(selection_ranges(grid)),
                                   selected_cell_count(grid)};
  for (const CommandSpec& spec : command_table()) {
    // Rows without a selection entry, or unavailable for this app, are passed over, and an entry
    // that returns no value is left out of the list.
    if (!spec.selection_entry || !spec.available(app)) continue;
    if (std::optional<orvo::ActionSpec> entry = spec.selection_entry(selection, spec))
      answer.commands.push_back(std::move(*entry));
  }
  return answer;
}

}  // namespace cadrel
