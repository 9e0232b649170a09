/*
 * Finds the unbroken run of numeric or formula cells directly above the cursor and writes a SUM
 * over it into the cursor cell. The palette gets this as an action spec, while the direct command
 * dispatches it at once and reports the result in the status bubble. Callers pass in the cell
 * reader, so the palette reads the view grid and the command reads the document.
 */
#include "app/autosum.h"

#include "actions/action_builders.h"
#include "app/commands/action_specs.h"
#include "app/cadrel_app.h"
#include "app/commands/command_table.h"
#include "app/commands/action_dispatch.h"
#include "app/document_sync.h"
#include "doc/sheet_cells.h"
#include "model/decimal_number.h"
#include "model/typed_input.h"
#include "model/unicode.h"

namespace cadrel {

bool sums_into_autosum(std::string_view input) {
  if (is_formula_input(input)) return true;
  return parse_decimal_number(trim_white_space(input)).has_value();
}

std::optional<std::uint32_t> autosum_top(CellAddress cursor,
                                         const std::function<std::string(CellAddress)>& input_at) {
  std::optional<std::uint32_t> top;
  // The scan starts on the row above and climbs. `row-- > 0` ends after row 0 without wrapping.
  // With the cursor on row 5, rows 4 and 3 numeric and row 2 text, top is 3. On row 0 the loop
  // never runs.
  for (std::uint32_t row = cursor.row; row-- > 0;) {
    if (!sums_into_autosum(input_at({cursor.col, row}))) break;
    top = row;
  }
  return top;
}

std::string autosum_formula(CellAddress cursor, std::uint32_t top) {
  // The range runs from top down to cursor.row-1, which requires top < cursor.row; autosum_top
  // always meets that.
  return "=SUM(" + cell_address_text(cursor.col, top) + ":" + cell_address_text(cursor.col, cursor.row - 1) + ")";
}

std::optional<orvo::ActionSpec> autosum_palette_action(const CadrelApp& app) {
  const CellAddress cursor = app.grid.cursor;
  const std::optional<std::uint32_t> top =
      autosum_top(cursor, [&](CellAddress cell) { return app.grid.cell_raw_text(cell); });
  if (!top) return std::nullopt;
  const CommandSpec& autosum = command_spec(CommandId::AutoSum);
  // Nothing is written until the palette entry is invoked.
  return encode_action(autosum.palette_id, autosum.palette_label,
                       set_cell_action(app.active_sheet, app.sheet_id_at(app.active_sheet), cursor,
                                       autosum_formula(cursor, *top), std::nullopt));
}

void autosum_active_cell(CadrelApp& app, orvo::State& state) {
  // An edit in progress is committed first so the sum sees it. A refused commit ends the command
  // silently.
  if (!commit_open_editor(app, state)) return;
  const CellAddress at = app.grid.cursor;
  // Row 0 is checked before scanning so the user gets a specific message.
  if (at.row == 0) {
    app.chrome.bubble.show_status("Nothing above to sum");
    return;
  }
  const std::optional<std::uint32_t> top = autosum_top(
      at, [&](CellAddress cell) { return read_cell_raw(state.document, app.active_sheet, cell); });
  if (!top) {
    app.chrome.bubble.show_status("No numeric run above");
    return;
  }
  const std::string formula = autosum_formula(at, *top);
  auto done = dispatch_cadrel_action(
      app, state, CadrelAction(set_cell_action(app.active_sheet, app.sheet_id_at(app.active_sheet), at, formula,
                                               std::nullopt)));
  if (!done) {
    app.command_refused("AutoSum", done.error().text());
    return;
  }
  // The view is resynced only after a successful dispatch.
  sync_from_document(app, state.document);
  app.chrome.bubble.show_status("Inserted " + formula);
}

}  // namespace cadrel
