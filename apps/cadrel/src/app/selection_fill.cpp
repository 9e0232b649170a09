/*
 * Fills of the active sheet, each dispatched as one SetCells. Ctrl+D and Ctrl+R first commit any
 * open edit, then read the top row or left column from the grid view and copy it over the rest of
 * the selection with formula references moved. The palette's action captures those same sources up
 * front and builds its writes only when it runs. The fill handle takes the fill the drag left, has
 * fill_series continue each source line, and writes the cells it returns into the target. After a
 * successful dispatch the view is synced from the document before the status names the selection.
 */
#include "app/selection_fill.h"

#include <algorithm>
#include <memory>

#include "actions/action_builders.h"
#include "actions/cell_write_check.h"
#include "app/commands/action_specs.h"
#include "app/cadrel_app.h"
#include "app/commands/command_table.h"
#include "app/commands/action_dispatch.h"
#include "app/document_sync.h"
#include "formula/reference_rewrite.h"
#include "grid/cell_editor.h"
#include "grid/selection.h"

namespace cadrel {

namespace {

// The writes of one fill in the order they are listed: column by column for
// a fill down, row by row for a fill right. No path lists a cell twice.
using Writes = std::vector<CellInput>;

void put(Writes& writes, std::uint32_t col, std::uint32_t row, std::string raw, NumberFormat format) {
  writes.push_back(CellInput{{col, row}, std::move(raw), format});
}

orvo::Expected<void, orvo::ActionError> dispatch_active(CadrelApp& app, orvo::State& state, Writes writes) {
  return dispatch_cadrel_action(app, state,
                                CadrelAction(set_cells_action(app.active_sheet, app.sheet_id_at(app.active_sheet),
                                                              std::move(writes))));
}

// Clamps instead of wrapping: with a = UINT32_MAX - 1 and b = 5 the result is UINT32_MAX, not 3,
// so a target past the last index stays at that index.
std::uint32_t saturating_add(std::uint32_t a, std::uint64_t b) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{a} + b, UINT32_MAX));
}


void fill_selection(CadrelApp& app, orvo::State& state, bool down) {
  // The open editor's text is committed first so the fill copies what was typed; a refused commit
  // keeps the editor and fills nothing.
  std::vector<PendingCellWrite> pending;
  const std::optional<CellEditor> editor_before = app.grid.editor;
  take_editor_write(app.grid, pending);
  commit_edits_keeping_editor(app, state, pending, editor_before);
  if (app.grid.editor) return;  // the edit was refused: the editor stays

  const auto [c0, r0, c1, r1] = selection_bounds(app.grid);
  app.env.repaint = true;
  // A one-row selection has nothing below its top row to fill down (a one-column one nothing to
  // its right).
  if (down ? r1 == r0 : c1 == c0) {
    app.chrome.bubble.show_status(
        down ? "Select two or more rows to fill down" : "Select two or more columns to fill right");
    return;
  }
  // Counted before any cell is read, so an oversized selection reads no sources.
  const std::uint64_t count = fill_copy_count({c0, r0, c1, r1}, down);
  if (count > kMaxWritesPerAction) {
    app.chrome.bubble.show_status(std::string(kTooManyCells));
    return;
  }
  const CellRange bounds{c0, r0, c1, r1};
  Writes writes = fill_copy_writes(bounds, down, fill_copy_sources(app.grid, bounds, down));
  auto done = dispatch_active(app, state, std::move(writes));
  if (!done) {
    app.chrome.bubble.show_status(done.error().text());
    return;
  }
  sync_from_document(app, state.document);
  app.chrome.bubble.show_status(std::string(down ? "Filled down " : "Filled right ") + selection_reference_text(app.grid));
}

}  // namespace

std::uint64_t fill_copy_count(CellRange bounds, bool down) {
  // Widened to 64 bits so a span over the whole 32-bit range does not overflow. Example: columns
  // 1..3 and rows 2..5 filled down give width 3, height 4 and 3 × 3 = 9 writes.
  const std::uint64_t width = std::uint64_t{bounds.c1} - bounds.c0 + 1;
  const std::uint64_t height = std::uint64_t{bounds.r1} - bounds.r0 + 1;
  return down ? width * (height - 1) : height * (width - 1);
}

std::vector<FillCopySource> fill_copy_sources(const GridView& grid, CellRange bounds, bool down) {
  std::vector<FillCopySource> sources;
  // The loop breaks after the last line rather than testing <=, so a last index of UINT32_MAX ends
  // the loop without the counter wrapping.
  for (std::uint32_t line = down ? bounds.c0 : bounds.r0;; ++line) {
    const CellAddress at = down ? CellAddress{line, bounds.r0} : CellAddress{bounds.c0, line};
    sources.push_back(FillCopySource{grid.cell_raw_text(at), grid.cell_format_at(at)});
    if (line == (down ? bounds.c1 : bounds.r1)) break;
  }
  return sources;
}

std::vector<CellInput> fill_copy_writes(CellRange bounds, bool down, std::span<const FillCopySource> sources) {
  std::vector<CellInput> writes;
  // Without this the inner loop would start one past the only row (column) and never meet its
  // break.
  if (down ? bounds.r1 == bounds.r0 : bounds.c1 == bounds.c0) return writes;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::uint32_t line = (down ? bounds.c0 : bounds.r0) + static_cast<std::uint32_t>(i);
    const CellAddress from = down ? CellAddress{line, bounds.r0} : CellAddress{bounds.c0, line};
    for (std::uint32_t at = (down ? bounds.r0 : bounds.c0) + 1;; ++at) {
      const CellAddress to = down ? CellAddress{line, at} : CellAddress{at, line};
      // For a fill down dcol is 0 and drow is the distance from the top row: copying from B3 to B5
      // moves references two rows down.
      const std::int64_t dcol = std::int64_t{to.col} - from.col, drow = std::int64_t{to.row} - from.row;
      writes.push_back(CellInput{to, offset_formula_references(sources[i].input, dcol, drow), sources[i].format});
      if (at == (down ? bounds.r1 : bounds.c1)) break;
    }
  }
  return writes;
}

void fill_selection_down(CadrelApp& app, orvo::State& state) { fill_selection(app, state, true); }
void fill_selection_right(CadrelApp& app, orvo::State& state) { fill_selection(app, state, false); }

orvo::ActionSpec fill_palette_action(const CadrelApp& app, bool down) {
  const CellRange bounds = selection_bounds(app.grid);
  const std::uint64_t sheet = app.active_sheet;
  std::string sheet_id = app.sheet_id_at(app.active_sheet);
  const std::uint64_t writes = fill_copy_count(bounds, down);
  // Captured now, as the grid shows them when the palette is built, and shared so the deferred
  // closure holds them without copying; a zero or over-limit count captures none.
  auto sources = std::make_shared<const std::vector<FillCopySource>>(
      writes > 0 && writes <= kMaxWritesPerAction ? fill_copy_sources(app.grid, bounds, down)
                                                  : std::vector<FillCopySource>{});
  const CommandSpec& spec = command_spec(down ? CommandId::FillDown : CommandId::FillRight);
  return deferred_action(spec.palette_id, spec.palette_label, writes,
                         [sheet, sheet_id = std::move(sheet_id), bounds, down, sources]() -> CadrelAction {
                           return set_cells_action(sheet, sheet_id, fill_copy_writes(bounds, down, *sources));
                         });
}

// --- the fill handle's commit ---------------------------------------------------------------

FillSource fill_source_cell(const CadrelApp& app, std::uint32_t col, std::uint32_t row) {
  const CellValue* value = app.grid.cell_value_at({col, row});
  return FillSource{app.grid.cell_raw_text({col, row}), value ? *value : CellValue{}, app.grid.cell_format_at({col, row})};
}

void commit_fill_drag(CadrelApp& app, orvo::State& state) {
  // Taken out of the grid at once, so a drag's fill is committed at most once, even when it is
  // refused.
  std::optional<PendingFill> fill = std::exchange(app.grid.pending_fill, std::nullopt);
  if (!fill) return;
  const CellRange s = fill->source, t = fill->target;
  // A target starting below the source's last row is a fill down; any other is taken as a fill
  // right.
  const bool down = t.r0 > s.r1;
  const std::uint64_t count = down ? std::uint64_t{t.r1} - t.r0 + 1 : std::uint64_t{t.c1} - t.c0 + 1;
  const std::uint64_t lines = down ? std::uint64_t{s.c1} - s.c0 + 1 : std::uint64_t{s.r1} - s.r0 + 1;
  auto keep_source = [&](std::string message) {
    app.chrome.bubble.show_status(std::move(message));
    select_range(app.grid, s);
    app.env.repaint = true;
  };
  // Example: a source two columns wide dragged three rows down makes 3 × 2 = 6 writes.
  if (count * lines > kMaxWritesPerAction) return keep_source(std::string(kTooManyCells));

  Writes writes;
  // One pass per source column (down) or row (right): its cells are gathered along the drag's
  // direction and fill_series continues them for count cells, stepping by row or by column.
  for (std::uint32_t line = down ? s.c0 : s.r0;; ++line) {
    std::vector<FillSource> sources;
    for (std::uint32_t at = down ? s.r0 : s.c0;; ++at) {
      sources.push_back(down ? fill_source_cell(app, line, at) : fill_source_cell(app, at, line));
      if (at == (down ? s.r1 : s.c1)) break;
    }
    const std::vector<FilledCell> cells = fill_series(sources, count, down ? 0 : 1, down ? 1 : 0);
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const std::uint32_t col = down ? line : saturating_add(t.c0, k);
      const std::uint32_t row = down ? saturating_add(t.r0, k) : line;
      put(writes, col, row, cells[k].raw, cells[k].format);
    }
    if (line == (down ? s.c1 : s.r1)) break;
  }
  // Nothing to write: no dispatch and no status.
  if (writes.empty()) return;
  auto done = dispatch_active(app, state, std::move(writes));
  if (!done) return keep_source(done.error().text());
  sync_from_document(app, state.document);
  // The source and the filled cells end up selected together.
  select_range(app.grid, {s.c0, s.r0, t.c1, t.r1});
  app.chrome.bubble.show_status("Filled " + selection_reference_text(app.grid));
  app.env.repaint = true;
}

void fill_in_one_step(CadrelApp& app, orvo::State& state, CellAddress pointer) {
  // Start, pointer, finish, then commit: the commit works on the pending fill that
  // finish_fill_drag leaves in the grid.
  start_fill_drag(app.grid);
  app.grid.fill_drag.pointer = pointer;
  finish_fill_drag(app.grid);
  commit_fill_drag(app, state);
}

}  // namespace cadrel
