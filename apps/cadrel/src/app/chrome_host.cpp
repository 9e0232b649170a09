/*
 * Implements the application's two views used by the chrome. ChromeLook is a set of read-only
 * accessors forwarding to the app's fields. ChromeHost is the set of operations that change the
 * app or the document state. Most host calls forward to a free function. dispatch, show_sheet,
 * select and the editor helpers add the steps that keep the grid view in step with the document
 * after a change.
 */
#include "app/chrome/chrome_host.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/cadrel_app.h"
#include "app/commands/action_dispatch.h"
#include "app/commands/app_resources.h"
#include "app/document_sync.h"
#include "grid/cell_editor.h"
#include "grid/selection.h"
#include "model/typed_input.h"

namespace cadrel {

const Chrome& ChromeLook::chrome() const { return app_.chrome; }
const WorkbookView& ChromeLook::view() const { return app_.view; }
std::size_t ChromeLook::active_sheet() const { return app_.active_sheet; }
std::string ChromeLook::sheet_id_at(std::size_t position) const { return app_.sheet_id_at(position); }
const GridView& ChromeLook::grid() const { return app_.grid; }
const FrameEnvironment& ChromeLook::frame() const { return app_.env; }
const LayoutMetrics& ChromeLook::metrics() const { return app_.env.metrics; }
orvo::Point ChromeLook::pointer() const { return app_.input.pointer; }
NumberFormat ChromeLook::active_cell_format() const { return app_.active_cell_format(); }
EffectiveLocale ChromeLook::effective_locale() const { return app_.effective_locale(); }
orvo::StatusBubble::Clock::time_point ChromeLook::status_now() const { return app_.status_now(); }

Chrome& ChromeHost::chrome() { return app_.chrome; }
const crdt::Document& ChromeHost::document() const { return state_.document; }

orvo::Expected<void, orvo::ActionError> ChromeHost::dispatch(const CadrelAction& action,
                                                             std::optional<SheetTurn> turn) {
  // A refused action returns its error at once: no sync and no sheet change happen.
  auto done = dispatch_cadrel_action(app_, state_, action);
  if (!done) return done;
  // With a sheet turn, show_sheet does the sync itself; without one the view is reread here.
  // Either way the view is synced once after a successful action.
  if (turn) show_sheet(turn->position, turn->select_a1);
  else sync_from_document(app_, state_.document);
  return done;
}

void ChromeHost::run_command(CommandId id, std::uint8_t param) { cadrel::run_command(app_, state_, id, param); }

std::vector<orvo::Resource> ChromeHost::action_resources() const {
  return sheet_resource_commands(app_, state_.document);
}

void ChromeHost::show_status(std::string text) { app_.chrome.bubble.show_status(std::move(text)); }

void ChromeHost::show_refusal(std::string_view what, std::string_view refusal) {
  app_.chrome.bubble.show_refusal(what, refusal);
}

void ChromeHost::request_repaint() { app_.env.repaint = true; }

void ChromeHost::relayout() { layout_frame(app_); }

bool ChromeHost::commit_open_editor() { return cadrel::commit_open_editor(app_, state_); }

void ChromeHost::show_sheet(std::size_t position, bool select_a1) {
  // The read brings a position past the end back to the last sheet.
  app_.active_sheet = position;
  // The sync runs after the position is stored so the read can bring it back into range. Selecting
  // A1 comes after the sync so it lands on the sheet just shown.
  sync_from_document(app_, state_.document);
  if (select_a1) app_.grid.select_cell({0, 0});
}

void ChromeHost::select(CellRange range) {
  // A one-cell range selects that cell as both anchor and cursor, and any larger range goes
  // through select_range. Both are then scrolled into view and repainted.
  if (range.c0 == range.c1 && range.r0 == range.r1) app_.grid.select_cell({range.c0, range.r0});
  else select_range(app_.grid, range);
  app_.grid.scroll_into_view();
  app_.grid.repaint = true;
}

void ChromeHost::edit_active_cell(std::size_t caret, bool extend) {
  // The editor is opened before its fields are touched, because the next line dereferences
  // grid.editor.
  begin_cell_edit(app_.grid);
  app_.grid.editor->typed_into = false;  // placing a caret makes it an edit of the text
  set_editor_cursor(app_.grid, caret, extend);
  app_.input.formula_bar_drag = true;
}

void ChromeHost::begin_formula() {
  GridView& grid = app_.grid;
  begin_cell_edit(grid);
  // A leading "=" is added only when the text is not already formula input, and it is inserted at
  // position 0. SIZE_MAX then asks for the caret past any text length.
  if (!is_formula_input(grid.editor->text)) {
    set_editor_cursor(grid, 0, false);
    editor_insert_text(grid, "=");
  }
  set_editor_cursor(grid, SIZE_MAX, false);
}

// The raw pointer comes from the app's clipboard owner with .get(), so it is null when no system
// clipboard was set. The test fixture sets one in memory.
orvo::text_selection::Clipboard* ChromeHost::clipboard() { return app_.clipboard.system.get(); }

}  // namespace cadrel
