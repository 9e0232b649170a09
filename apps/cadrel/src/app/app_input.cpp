/*
 * Routes each input event to whatever should take it. handle_app_event gives the rename field, the
 * name box and an open palette the first chance; key events then go to key_event and typed text to
 * the grid or its open editor. Pointer events are split by phase, and a primary press goes through
 * the chrome before the grid. The grid press and key paths gather pending cell writes and commit
 * them through commit_edits_keeping_editor, along with the editor as it was before the event.
 * While the first read runs, CadrelApp::handle_event holds events in input.held.
 */
#include "app/app_input.h"

#include <algorithm>

#include "app/commands/app_resources.h"
#include "app/cadrel_app.h"
#include "app/chrome/annotation_cards.h"
#include "app/chrome/formula_bar.h"
#include "app/chrome/menus.h"
#include "app/chrome/name_box.h"
#include "app/chrome/settings_panel.h"
#include "app/chrome/sheet_tabs.h"
#include "app/commands/command_table.h"
#include "app/commands/action_dispatch.h"
#include "app/selection_fill.h"
#include "grid/cell_editor.h"
#include "grid/grid_input.h"
#include "grid/selection.h"
#include "model/typed_input.h"
#include "runtime/base/ascii.h"

namespace cadrel {

namespace {

// --- the grid press and double click --------------------------------------------------

bool grid_press(CadrelApp& app, orvo::State& state, const orvo::PointerEvent& event) {
  GridView& grid = app.grid;
  const orvo::Point p = event.position;
  // A press outside the grid rectangle yields no cell, so it can never match the last press.
  const std::optional<CellAddress> hit = grid.grid_rect.contains(p) ? grid.cell_at_point(p.x, p.y) : std::nullopt;
  const auto now = app.input.clock();
  // A double click needs no formula being edited, the same cell as the recorded press and at most
  // kDoubleClickMs between them: 349 ms opens the editor, 350 ms does not. While a formula is
  // edited, quick presses insert references instead.
  if (!editor_is_formula(grid) && app.input.last_press && hit && *hit == app.input.last_press->cell &&
      std::chrono::duration_cast<std::chrono::milliseconds>(now - app.input.last_press->at).count() <= kDoubleClickMs) {
    edit_cell_at_point(grid, p.x, p.y);
    // Cleared so that a third quick press does not count as another double click.
    app.input.last_press.reset();
    app.env.repaint = true;
    return true;
  }
  // Copied before the press changes the editor, for the commit below.
  const std::optional<CellEditor> editor_before = grid.editor;
  std::vector<PendingCellWrite> pending;
  const bool shift = (event.modifiers & orvo::kModShift) != 0;
  if (grid_pointer_down(grid, shift, shortcut_held(event.modifiers), pending, p.x, p.y)) {
    // A press is recorded only when the grid handled it and it landed on a cell; otherwise any
    // older record is dropped.
    if (hit) app.input.last_press = PressRecord{now, *hit};
    else app.input.last_press.reset();
  }
  commit_edits_keeping_editor(app, state, pending, editor_before);
  app.env.repaint = true;
  return true;
}

// --- keys -------------------------------------------------------------------------------

// Ctrl or Super with a character while the cell editor is open: its own
// select all, copy, cut and paste; false when the key is none of them.
bool editor_shortcut_key(CadrelApp& app, const orvo::KeyEvent& key) {
  // A key of more than one byte, such as "€", is never one of these shortcuts, even with Ctrl or
  // Super held.
  if (!app.grid.editor || !key.pressed || !shortcut_held(key.modifiers) || !is_character_key(key.key) ||
      key.key.size() != 1)
    return false;
  GridView& grid = app.grid;
  // Lower-cased so that Super with an upper-case letter matches too.
  switch (orvo::ascii_lower(key.key.front())) {
    case 'a': editor_select_all(grid); break;
    case 'c':
      if (auto text = editor_selection_text(grid)) app.clipboard.system->clipboard_copy(*text);
      break;
    case 'x':
      if (auto text = cut_editor_selection(grid)) app.clipboard.system->clipboard_copy(*text);
      break;
    case 'v':
      if (auto text = app.clipboard.system->clipboard_paste()) editor_paste(grid, *text);
      break;
    // Any other letter falls through to the grid, which types nothing for a chord.
    default: return false;
  }
  app.env.repaint = true;
  return true;
}

bool key_event(CadrelApp& app, orvo::State& state, const orvo::KeyEvent& key) {
  GridView& grid = app.grid;
  // Keys bound in the command table run before the editor's own shortcuts, so Ctrl+D fills even
  // while an entry is open.
  if (const CommandSpec* command = command_for_key(app, key)) {
    run_command(app, state, command->id);
    return true;
  }
  // Escape closes an open popup first; a later Escape reaches the editor.
  if (ChromeHost host(app, state); close_popups_on_escape(host, key)) return true;
  if (editor_shortcut_key(app, key)) return true;

  const std::optional<CellEditor> editor_before = grid.editor;
  std::vector<PendingCellWrite> pending;
  const GridKeyAnswer answer = grid_handle_key(grid, key, pending);
  if (answer.message) app.chrome.bubble.show_status(*answer.message);
  commit_edits_keeping_editor(app, state, pending, editor_before);
  app.env.repaint = true;
  // Repaint is requested either way; the grid's answer decides whether the key counts as handled.
  return answer.handled;
}

}  // namespace

namespace {

// The widgets that take events before the grid: the rename field, the
// name box, then, for keys and typed text, the open command palette.
bool overlay_event(CadrelApp& app, orvo::State& state, const orvo::InputEvent& event) {
  ChromeHost host(app, state);
  if (rename_event(host, event)) return true;
  if (name_box_event(host, event)) return true;
  // Pointer events skip the palette here; a press on it arrives through chrome_press.
  if (app.chrome.palette.widget.is_open() && !std::holds_alternative<orvo::PointerEvent>(event)) {
    app.env.repaint = true;
    return app.chrome.palette.widget.handle(event, app.clipboard.system.get());
  }
  return false;
}

// A primary press over the open popups and the chrome, in their order; false
// when it goes on to the grid.
bool chrome_press(CadrelApp& app, orvo::State& state, const orvo::PointerEvent& press) {
  // An open palette takes every primary press, so nothing behind it sees one.
  if (app.chrome.palette.widget.is_open()) {
    app.chrome.palette.widget.press(press, app.chrome.palette.rect);
    app.env.repaint = true;
    return true;
  }
  ChromeHost host(app, state);
  if (tab_menu_press(host, press)) return true;
  // An open settings panel swallows the press wherever it lands.
  if (app.chrome.settings.open) {
    press_settings_panel(host, press.position);
    return true;
  }
  if (menu_press(host, press)) return true;
  if (toolbar_press(host, press)) return true;
  if (app.chrome.name_box.rect.contains(press.position)) {
    focus_name_box(host);
    return true;
  }
  if (formula_row_press(host, press)) return true;
  if (tab_strip_press(host, press)) return true;
  // The card target is tried last; only when it declines does the grid get the press.
  return press_card_target(host, press.position);
}

}  // namespace

bool handle_app_event(CadrelApp& app, orvo::State& state, const orvo::InputEvent& event) {
  GridView& grid = app.grid;
  if (overlay_event(app, state, event)) return true;
  if (const auto* key = std::get_if<orvo::KeyEvent>(&event)) return key_event(app, state, *key);
  if (const auto* typed = std::get_if<orvo::TextEvent>(&event)) {
    // Empty text is reported as unhandled.
    if (typed->text.empty()) return false;
    // With no editor open, typing starts a new entry in the cell; otherwise it is inserted at the
    // caret.
    if (!grid.editor) type_into_cell(grid, typed->text);
    else editor_insert_text(grid, typed->text);
    app.env.repaint = true;
    return true;
  }
  // Key and text events have returned above, so what remains is read as a pointer event.
  const auto& pointer = std::get<orvo::PointerEvent>(event);
  using Phase = orvo::PointerEvent::Phase;
  switch (pointer.phase) {
    case Phase::Move: {
      app.input.pointer = pointer.position;
      // During a formula bar drag, moves steer the editor's caret rather than the grid.
      if (app.input.formula_bar_drag) {
        set_editor_cursor(grid, nearest_caret_position(app.chrome.formula_bar, pointer.position.x), true);
        app.env.repaint = true;
        return true;
      }
      // Hover over an open popup needs a repaint even when nothing handles the move.
      if (popup_open(app.chrome)) app.env.repaint = true;
      if (grid_pointer_drag(grid, pointer.position.x, pointer.position.y)) {
        app.env.repaint = true;
        return true;
      }
      return false;
    }
    case Phase::Wheel:
      if (ChromeHost host(app, state); tab_strip_wheel(host, pointer)) return true;
      grid.scroll_by(pointer.wheel.x, pointer.wheel.y);
      app.env.repaint = true;
      return true;
    case Phase::Release:
      // Only the primary button ends a drag: the fill drag is finished, dragging cleared and the
      // fill committed, in that order.
      if (pointer.button != 1) return false;
      finish_fill_drag(grid);
      grid.point.drag = false;
      commit_fill_drag(app, state);
      app.input.formula_bar_drag = false;
      app.env.repaint = true;
      return true;
    case Phase::Press:
      break;
  }
  app.input.pointer = pointer.position;
  // A secondary press goes only to the sheet tabs.
  if (pointer.button == 3) {
    ChromeHost host(app, state);
    return tab_secondary_press(host, pointer);
  }
  if (pointer.button != 1) return false;
  if (chrome_press(app, state, pointer)) return true;
  return grid_press(app, state, pointer);
}

bool CadrelApp::handle_event(orvo::State& state, const orvo::InputEvent& event) {
  // Behind the veil of the first read no sheet is shown yet: input waits for
  // the sheets (the poll hands it on in order) instead of acting on nothing.
  if (view.reading()) {
    // Held events are reported as handled so that nothing else acts on them meanwhile.
    input.held.push_back(event);
    return true;
  }
  return handle_app_event(*this, state, event);
}

// --- clipboard ----------------------------------------------------------------------------

}  // namespace cadrel
