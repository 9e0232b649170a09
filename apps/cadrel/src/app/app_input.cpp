#include "app/app_input.h"

#include <algorithm>
#include <cctype>

#include "actions/action_builders.h"
#include "actions/cell_write_check.h"
#include "app/annotation_cards.h"
#include "app/app_resources.h"
#include "app/cadrel_app.h"
#include "app/dispatch.h"
#include "app/settings_panel.h"
#include "app/menus.h"
#include "app/name_box.h"
#include "app/sheet_tabs.h"
#include "app/view_sync.h"
#include "formula/reference_rewrite.h"
#include "grid/cell_editor.h"
#include "grid/grid_input.h"
#include "grid/selection.h"
#include "model/typed_input.h"
#include "model/value_display.h"

namespace cadrel {

namespace {

// The writes of one action in the order they are listed: row by row where
// the selection is walked, column by column for a fill down, tile by tile
// for a paste. No path lists a cell twice.
using Writes = std::vector<CellInput>;

std::string too_many(std::string_view verb, std::uint64_t count, std::uint64_t most) {
  return "Cannot " + std::string(verb) + " " + std::to_string(count) + " cells at once; " + std::string(verb) +
         " at most " + std::to_string(most);
}
constexpr std::string_view kPastTheGrid = "That would reach past the edge of the grid";

// The SetCells of `inputs` (one per cell) for the sheet at `position`; the refusal, if any.
orvo::Expected<void, orvo::ActionError> dispatch_inputs(CadrelApp& app, orvo::State& state, std::size_t position,
                                                        std::string_view identity, std::vector<CellInput> inputs) {
  return dispatch_cadrel_action(app, state, CadrelAction(set_cells_action(position, identity, std::move(inputs))));
}

orvo::Expected<void, orvo::ActionError> dispatch_writes(CadrelApp& app, orvo::State& state, std::size_t position,
                                                        std::string_view identity, Writes writes) {
  return dispatch_inputs(app, state, position, identity, std::move(writes));
}

orvo::Expected<void, orvo::ActionError> dispatch_active(CadrelApp& app, orvo::State& state, Writes writes) {
  return dispatch_writes(app, state, app.active_sheet, app.sheet_id_at(app.active_sheet), std::move(writes));
}

void put(Writes& writes, std::uint32_t col, std::uint32_t row, std::string raw, NumberFormat format) {
  writes.push_back(CellInput{{col, row}, std::move(raw), format});
}

// Commits the pending edits; a refusal is shown and the editor that was
// open before the event is opened again with its text.
void commit_edits(CadrelApp& app, orvo::State& state, const std::vector<PendingCellWrite>& pending,
                  const std::optional<CellEditor>& editor_before) {
  auto done = commit_cell_writes(app, state, pending);
  if (done) return;
  app.status_message = done.error().text();
  if (editor_before && !app.grid.editor) {
    GridView& grid = app.grid;
    grid.editor = editor_before;
    if (editor_before->sheet == grid.sheet_identity) {
      grid.extra_ranges.clear();
      grid.anchor = grid.cursor = editor_before->cell;
      grid.scroll_into_view();
    }
  }
  app.repaint = true;
}

// --- the grid press and double click --------------------------------------------------

bool grid_press(CadrelApp& app, orvo::State& state, const orvo::PointerEvent& event) {
  GridView& grid = app.grid;
  const orvo::Point p = event.position;
  const std::optional<CellAddress> hit = grid.grid_rect.contains(p) ? grid.cell_at_point(p.x, p.y) : std::nullopt;
  const auto now = app.input_clock();
  if (!editor_is_formula(grid) && app.last_press && hit && *hit == app.last_press->cell &&
      std::chrono::duration_cast<std::chrono::milliseconds>(now - app.last_press->at).count() <= kDoubleClickMs) {
    edit_cell_at_point(grid, p.x, p.y);
    app.last_press.reset();
    app.repaint = true;
    return true;
  }
  const std::optional<CellEditor> editor_before = grid.editor;
  std::vector<PendingCellWrite> pending;
  const bool shift = (event.modifiers & orvo::kModShift) != 0;
  if (grid_pointer_down(grid, shift, shortcut_held(event.modifiers), pending, p.x, p.y)) {
    if (hit) app.last_press = PressRecord{now, *hit};
    else app.last_press.reset();
  }
  commit_edits(app, state, pending, editor_before);
  app.repaint = true;
  return true;
}

// --- the formula row -------------------------------------------------------------------

bool formula_row_press(CadrelApp& app, const orvo::PointerEvent& event) {
  if (app.fx_rect.contains(event.position)) {
    start_formula(app);
    return true;
  }
  if (app.formula_field_rect.contains(event.position)) {
    begin_cell_edit(app.grid);
    app.grid.editor->typed_into = false;  // placing a caret makes it an edit of the text
    set_editor_cursor(app.grid, nearest_caret_position(app, event.position.x),
                      (event.modifiers & orvo::kModShift) != 0);
    app.formula_bar_drag = true;
    app.repaint = true;
    return true;
  }
  return false;
}

// --- keys -------------------------------------------------------------------------------

std::string lower(std::string_view key) {
  std::string out(key);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Ctrl or Super with a character: the shortcuts; false when the key is none.
bool shortcut_key(CadrelApp& app, orvo::State& state, const orvo::KeyEvent& key) {
  const std::string k = lower(key.key);
  GridView& grid = app.grid;
  if (!grid.editor) {
    if (k == "c" || k == "x") copy_selection(app, k == "x");
    else if (k == "v") paste_into_selection(app, state);
    else if (k == "a") select_all_cells(grid);
    else if (k == "d") fill_selection_down(app, state);
    else if (k == "r") fill_selection_right(app, state);
    else return false;
  } else {
    if (k == "a") {
      editor_select_all(grid);
    } else if (k == "c") {
      if (auto text = editor_selection_text(grid)) app.text_clipboard->clipboard_copy(*text);
    } else if (k == "x") {
      if (auto text = cut_editor_selection(grid)) app.text_clipboard->clipboard_copy(*text);
    } else if (k == "v") {
      if (auto text = app.text_clipboard->clipboard_paste()) editor_paste(grid, *text);
    } else {
      return false;
    }
  }
  app.repaint = true;
  return true;
}

bool key_event(CadrelApp& app, orvo::State& state, const orvo::KeyEvent& key) {
  GridView& grid = app.grid;
  const bool shortcut = shortcut_held(key.modifiers);
  const bool character = is_character_key(key.key);
  if (key.pressed && shortcut && character && !grid.editor) {
    const std::string k = lower(key.key);
    if ((key.modifiers & orvo::kModShift) != 0 && k == "f") {
      toggle_formula_view(app);
      return true;
    }
    if (k == "g") {
      focus_name_box(app);
      return true;
    }
    // Ctrl+F searches the workbook: the palette lists the cells that match
    // below the commands.
    if (k == "k" || k == "f") {
      open_command_palette(app, state.document);
      return true;
    }
  }
  if (close_popups_on_escape(app, key)) return true;
  if (key.pressed && shortcut && character && shortcut_key(app, state, key)) return true;

  const std::optional<CellEditor> editor_before = grid.editor;
  std::vector<PendingCellWrite> pending;
  const GridKeyAnswer answer = grid_handle_key(grid, key, pending);
  if (answer.message) app.status_message = *answer.message;
  commit_edits(app, state, pending, editor_before);
  app.repaint = true;
  return answer.handled;
}

// --- fills -------------------------------------------------------------------------------

void fill_selection(CadrelApp& app, orvo::State& state, bool down) {
  std::vector<PendingCellWrite> pending;
  const std::optional<CellEditor> editor_before = app.grid.editor;
  take_editor_write(app.grid, pending);
  commit_edits(app, state, pending, editor_before);
  if (app.grid.editor) return;  // the edit was refused: the editor stays

  const auto [c0, r0, c1, r1] = selection_bounds(app.grid);
  app.repaint = true;
  if (down ? r1 == r0 : c1 == c0) {
    app.status_message = down ? "Select two or more rows to fill down" : "Select two or more columns to fill right";
    return;
  }
  const std::uint64_t width = std::uint64_t{c1} - c0 + 1, height = std::uint64_t{r1} - r0 + 1;
  const std::uint64_t count = down ? width * (height - 1) : height * (width - 1);
  if (count > kMaxWritesPerAction) {
    app.status_message = too_many("fill", count, kMaxWritesPerAction);
    return;
  }
  Writes writes;
  const GridView& grid = app.grid;
  for (std::uint32_t line = down ? c0 : r0;; ++line) {
    const std::uint32_t sc = down ? line : c0, sr = down ? r0 : line;
    const std::string source = grid.cell_raw_text({sc, sr});
    const NumberFormat format = grid.cell_format_at({sc, sr});
    for (std::uint32_t at = (down ? r0 : c0) + 1;; ++at) {
      const std::uint32_t col = down ? sc : at, row = down ? at : sr;
      put(writes, col, row, offset_formula_references(source, std::int64_t{col} - sc, std::int64_t{row} - sr), format);
      if (at == (down ? r1 : c1)) break;
    }
    if (line == (down ? c1 : r1)) break;
  }
  auto done = dispatch_active(app, state, std::move(writes));
  if (!done) {
    app.status_message = done.error().text();
    return;
  }
  sync_from_document(app, state.document);
  app.status_message = std::string(down ? "Filled down " : "Filled right ") + selection_reference_text(app.grid);
}

std::uint32_t saturating_add(std::uint32_t a, std::uint64_t b) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{a} + b, UINT32_MAX));
}

// A sheet's current inputs and formats as the view shows them (formats
// inferred for formulas included, as a copy takes them), on whichever sheet
// it is.
struct ShownCells {
  const CellInputMap* raw = nullptr;
  const CellFormatMap* formats = nullptr;
};
ShownCells shown_cells(const CadrelApp& app, std::string_view identity) {
  if (identity == app.grid.sheet_identity) return {&app.grid.raw_inputs(), &app.grid.formats()};
  for (const SheetSearchEntry& entry : app.view.sheet_entries)
    if (entry.identity == identity && entry.position < app.view.evaluations.size() &&
        app.view.evaluations[entry.position]) {
      const SheetEvaluation& sheet = *app.view.evaluations[entry.position];
      return {&sheet.raw(), &sheet.display_formats};
    }
  return {};
}

std::optional<std::size_t> sheet_position(const CadrelApp& app, std::string_view identity) {
  for (const SheetSearchEntry& entry : app.view.sheet_entries)
    if (entry.identity == identity) return entry.position;
  return std::nullopt;
}

std::uint64_t overlap(std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1) {
  const std::uint64_t lo = std::max(a0, b0), hi = std::min(a1, b1);
  return hi >= lo ? hi - lo + 1 : 0;
}

void paste_internal(CadrelApp& app, orvo::State& state, InternalClipboard clip, std::uint32_t c0, std::uint32_t r0,
                    const CellRange& bounds) {
  const std::uint64_t rows = clip.cells.size();
  const std::uint64_t cols = rows ? clip.cells.front().size() : 0;
  if (rows == 0 || cols == 0) {
    app.clipboard = std::move(clip);
    return;
  }
  const std::uint64_t w = std::uint64_t{bounds.c1} - bounds.c0 + 1, h = std::uint64_t{bounds.r1} - bounds.r0 + 1;
  const std::uint64_t across = !clip.cut && w > cols ? (w + cols - 1) / cols : 1;
  const std::uint64_t down = !clip.cut && h > rows ? (h + rows - 1) / rows : 1;
  const std::uint64_t last_col = c0 + across * cols - 1, last_row = r0 + down * rows - 1;
  const std::string active = app.sheet_id_at(app.active_sheet);
  const bool same_sheet = clip.sheet == active;

  // Count and bound the writes before listing any.
  std::uint64_t count = across * down * rows * cols;
  if (clip.cut && same_sheet)
    count += rows * cols - overlap(clip.origin.col, clip.origin.col + cols - 1, c0, last_col) *
                               overlap(clip.origin.row, clip.origin.row + rows - 1, r0, last_row);
  auto refuse = [&](std::string message) {
    app.status_message = std::move(message);
    app.clipboard = std::move(clip);
    app.repaint = true;
  };
  if (count > kMaxWritesPerAction) return refuse(too_many("paste", count, kMaxWritesPerAction));
  if (last_col >= kGridColumns || last_row >= kGridRows) return refuse(std::string(kPastTheGrid));

  // Every cut cell returns to empty and General on its own sheet, row by
  // row, but only where it still holds what was cut (input and format): a
  // cell edited since keeps the edit. On the same sheet the pasted cells win
  // where the two overlap, so such a cell is written once, pasted.
  Writes clears;
  if (clip.cut) {
    const ShownCells now = shown_cells(app, clip.sheet);
    for (std::uint64_t i = 0; i < rows; ++i)
      for (std::uint64_t j = 0; j < cols; ++j) {
        const InternalClipboard::Cell& cut = clip.cells[i][j];
        if (cut.raw.empty() && cut.format.is_general()) continue;  // nothing was there
        const CellAddress at{saturating_add(clip.origin.col, j), saturating_add(clip.origin.row, i)};
        if (same_sheet && c0 <= at.col && at.col <= last_col && r0 <= at.row && at.row <= last_row) continue;
        const std::string* raw = now.raw ? now.raw->find(at) : nullptr;
        const NumberFormat* format = now.formats ? now.formats->find(at) : nullptr;
        if ((raw ? *raw : std::string()) == cut.raw && (format ? *format : NumberFormat::general()) == cut.format)
          put(clears, at.col, at.row, std::string(), NumberFormat::general());
      }
  }
  Writes writes = same_sheet ? clears : Writes{};
  CellAddress last{c0, r0};
  for (std::uint64_t ty = 0; ty < down; ++ty)
    for (std::uint64_t tx = 0; tx < across; ++tx)
      for (std::uint64_t i = 0; i < rows; ++i)
        for (std::uint64_t j = 0; j < cols; ++j) {
          const InternalClipboard::Cell& cell = clip.cells[i][j];
          const std::uint32_t col = saturating_add(c0, tx * cols + j), row = saturating_add(r0, ty * rows + i);
          const std::int64_t dc = std::int64_t{c0} - clip.origin.col + static_cast<std::int64_t>(tx * cols);
          const std::int64_t dr = std::int64_t{r0} - clip.origin.row + static_cast<std::int64_t>(ty * rows);
          put(writes, col, row, clip.cut ? cell.raw : offset_formula_references(cell.raw, dc, dr), cell.format);
          last = {col, row};
        }
  auto done = dispatch_active(app, state, std::move(writes));
  if (!done) return refuse(done.error().text());
  if (clip.cut && !same_sheet && !clears.empty()) {
    if (std::optional<std::size_t> position = sheet_position(app, clip.sheet))
      (void)dispatch_writes(app, state, *position, clip.sheet, std::move(clears));
  }
  if (!clip.cut) app.clipboard = std::move(clip);
  select_range(app.grid, {c0, r0, last.col, last.row});
  sync_from_document(app, state.document);
  app.status_message = "Pasted into " + selection_reference_text(app.grid);
}

void paste_text(CadrelApp& app, orvo::State& state, std::string text, std::uint32_t c0, std::uint32_t r0) {
  std::erase(text, '\r');
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty()) {
    app.status_message = "Clipboard is empty";
    return;
  }
  std::vector<std::vector<std::string_view>> lines;
  std::uint64_t count = 0, widest = 0;
  for (std::string_view rest = text;;) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    std::vector<std::string_view>& fields = lines.emplace_back();
    for (std::string_view f = line;;) {
      const std::size_t tab = f.find('\t');
      fields.push_back(f.substr(0, tab));
      if (tab == std::string_view::npos) break;
      f.remove_prefix(tab + 1);
    }
    count += fields.size();
    widest = std::max<std::uint64_t>(widest, fields.size());
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (count > kMaxWritesPerAction) {
    app.status_message = too_many("paste", count, kMaxWritesPerAction);
    return;
  }
  if (c0 + widest - 1 >= kGridColumns || r0 + lines.size() - 1 >= kGridRows) {
    app.status_message = std::string(kPastTheGrid);
    return;
  }
  // Every field has a cell of its own: no merging needed.
  const Currency currency = app.default_currency();
  std::vector<CellInput> inputs;
  inputs.reserve(count);
  for (std::size_t i = 0; i < lines.size(); ++i)
    for (std::size_t j = 0; j < lines[i].size(); ++j) {
      const std::uint32_t col = saturating_add(c0, j), row = saturating_add(r0, i);
      if (lines[i][j].empty()) {
        inputs.push_back(CellInput{{col, row}, std::string(), NumberFormat::general()});
      } else {
        TypedInput typed = parse_typed_input(lines[i][j], currency);
        inputs.push_back(CellInput{{col, row}, std::move(typed.raw), typed.number_format});
      }
    }
  auto done = dispatch_inputs(app, state, app.active_sheet, app.sheet_id_at(app.active_sheet), std::move(inputs));
  if (!done) {
    app.status_message = done.error().text();
    return;
  }
  select_range(app.grid, {c0, r0, saturating_add(c0, lines.back().size() - 1), saturating_add(r0, lines.size() - 1)});
  sync_from_document(app, state.document);
  app.status_message = "Pasted into " + selection_reference_text(app.grid);
}

}  // namespace

namespace {

// The widgets that take events before the grid: the rename field, the
// name box, then, for keys and typed text, the open command palette.
bool overlay_event(CadrelApp& app, orvo::State& state, const orvo::InputEvent& event) {
  if (rename_event(app, state, event)) return true;
  if (name_box_event(app, event)) return true;
  if (app.palette.is_open() && !std::holds_alternative<orvo::PointerEvent>(event)) {
    app.repaint = true;
    return app.palette.handle(event, app.text_clipboard.get());
  }
  return false;
}

// A primary press over the open popups and the chrome, in their order; false
// when it goes on to the grid.
bool chrome_press(CadrelApp& app, orvo::State& state, const orvo::PointerEvent& press) {
  if (app.palette.is_open()) {
    app.palette.press(press, app.palette_rect);
    app.repaint = true;
    return true;
  }
  if (tab_menu_press(app, state, press)) return true;
  if (app.settings_open) {
    press_settings_panel(app, state, press.position);
    return true;
  }
  if (menu_press(app, state, press)) return true;
  if (toolbar_press(app, state, press)) return true;
  if (app.name_box_rect.contains(press.position)) {
    focus_name_box(app);
    return true;
  }
  if (formula_row_press(app, press)) return true;
  if (tab_strip_press(app, state, press)) return true;
  return press_card_target(app, state, press.position);
}

}  // namespace

bool handle_app_event(CadrelApp& app, orvo::State& state, const orvo::InputEvent& event) {
  GridView& grid = app.grid;
  if (overlay_event(app, state, event)) return true;
  if (const auto* key = std::get_if<orvo::KeyEvent>(&event)) return key_event(app, state, *key);
  if (const auto* typed = std::get_if<orvo::TextEvent>(&event)) {
    if (typed->text.empty()) return false;
    if (!grid.editor) type_into_cell(grid, typed->text);
    else editor_insert_text(grid, typed->text);
    app.repaint = true;
    return true;
  }
  const auto& pointer = std::get<orvo::PointerEvent>(event);
  using Phase = orvo::PointerEvent::Phase;
  switch (pointer.phase) {
    case Phase::Move: {
      app.pointer = pointer.position;
      if (app.formula_bar_drag) {
        set_editor_cursor(grid, nearest_caret_position(app, pointer.position.x), true);
        app.repaint = true;
        return true;
      }
      if (app.open_menu != kNoMenu || app.settings_open || app.tab_menu) app.repaint = true;
      if (grid_pointer_drag(grid, pointer.position.x, pointer.position.y)) {
        app.repaint = true;
        return true;
      }
      return false;
    }
    case Phase::Wheel:
      if (tab_strip_wheel(app, pointer)) return true;
      grid.scroll_by(pointer.wheel.x, pointer.wheel.y);
      app.repaint = true;
      return true;
    case Phase::Release:
      if (pointer.button != 1) return false;
      finish_fill_drag(grid);
      grid.point.drag = false;
      commit_fill_drag(app, state);
      app.formula_bar_drag = false;
      app.repaint = true;
      return true;
    case Phase::Press:
      break;
  }
  app.pointer = pointer.position;
  if (pointer.button == 3) return tab_secondary_press(app, pointer);
  if (pointer.button != 1) return false;
  if (chrome_press(app, state, pointer)) return true;
  return grid_press(app, state, pointer);
}

bool CadrelApp::handle_event(orvo::State& state, const orvo::InputEvent& event) {
  // Behind the veil of the first read no sheet is shown yet: input waits for
  // the sheets (the poll hands it on in order) instead of acting on nothing.
  if (view.reading()) {
    held_input.push_back(event);
    return true;
  }
  return handle_app_event(*this, state, event);
}

// --- clipboard ----------------------------------------------------------------------------

void copy_selection(CadrelApp& app, bool cut) {
  const GridView& grid = app.grid;
  const auto [c0, r0, c1, r1] = selection_bounds(grid);
  const std::uint64_t count = (std::uint64_t{c1} - c0 + 1) * (std::uint64_t{r1} - r0 + 1);
  app.repaint = true;
  if (count > kMaxCopyCells) {
    app.status_message = too_many(cut ? "cut" : "copy", count, kMaxCopyCells);
    return;
  }
  InternalClipboard clip;
  clip.origin = {c0, r0};
  clip.cut = cut;
  clip.sheet = app.sheet_id_at(app.active_sheet);
  for (std::uint32_t row = r0;; ++row) {
    std::vector<InternalClipboard::Cell>& cells = clip.cells.emplace_back();
    for (std::uint32_t col = c0;; ++col) {
      const NumberFormat format = grid.cell_format_at({col, row});
      cells.push_back({grid.cell_raw_text({col, row}), format});
      if (col != c0) clip.text.push_back('\t');
      if (const CellValue* value = grid.cell_value_at({col, row})) {
        std::string shown = format_cell_value(*value, format);
        std::replace_if(shown.begin(), shown.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
        clip.text += shown;
      }
      if (col == c1) break;
    }
    if (row == r1) break;
    clip.text.push_back('\n');
  }
  app.text_clipboard->clipboard_copy(clip.text);
  app.clipboard = std::move(clip);
  const std::string label = cut ? "Cut" : "Copied";
  app.status_message = grid.extra_ranges.empty()
                           ? label + " " + selection_reference_text(grid)
                           : label + " bounding range " + cell_address_text(c0, r0);
}

void paste_into_selection(CadrelApp& app, orvo::State& state) {
  const CellRange bounds = selection_bounds(app.grid);
  std::optional<std::string> system = app.text_clipboard->clipboard_paste();
  app.repaint = true;
  if (app.clipboard && (!system || *system == app.clipboard->text)) {
    InternalClipboard clip = std::move(*app.clipboard);
    app.clipboard.reset();
    paste_internal(app, state, std::move(clip), bounds.c0, bounds.r0, bounds);
    return;
  }
  if (!system) {
    app.status_message = "Clipboard is empty";
    return;
  }
  paste_text(app, state, std::move(*system), bounds.c0, bounds.r0);
}

void fill_selection_down(CadrelApp& app, orvo::State& state) { fill_selection(app, state, true); }
void fill_selection_right(CadrelApp& app, orvo::State& state) { fill_selection(app, state, false); }

// --- the fill handle's commit ---------------------------------------------------------------

FillSource fill_source_cell(const CadrelApp& app, std::uint32_t col, std::uint32_t row) {
  const CellValue* value = app.grid.cell_value_at({col, row});
  return FillSource{app.grid.cell_raw_text({col, row}), value ? *value : CellValue{}, app.grid.cell_format_at({col, row})};
}

void commit_fill_drag(CadrelApp& app, orvo::State& state) {
  std::optional<PendingFill> fill = std::exchange(app.grid.pending_fill, std::nullopt);
  if (!fill) return;
  const CellRange s = fill->source, t = fill->target;
  const bool down = t.r0 > s.r1;
  const std::uint64_t count = down ? std::uint64_t{t.r1} - t.r0 + 1 : std::uint64_t{t.c1} - t.c0 + 1;
  const std::uint64_t lines = down ? std::uint64_t{s.c1} - s.c0 + 1 : std::uint64_t{s.r1} - s.r0 + 1;
  auto keep_source = [&](std::string message) {
    app.status_message = std::move(message);
    select_range(app.grid, s);
    app.repaint = true;
  };
  if (count * lines > kMaxWritesPerAction) return keep_source(too_many("fill", count * lines, kMaxWritesPerAction));

  Writes writes;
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
  if (writes.empty()) return;
  auto done = dispatch_active(app, state, std::move(writes));
  if (!done) return keep_source(done.error().text());
  sync_from_document(app, state.document);
  select_range(app.grid, {s.c0, s.r0, t.c1, t.r1});
  app.status_message = "Filled " + selection_reference_text(app.grid);
  app.repaint = true;
}

void fill_in_one_step(CadrelApp& app, orvo::State& state, CellAddress pointer) {
  start_fill_drag(app.grid);
  app.grid.fill_drag.pointer = pointer;
  finish_fill_drag(app.grid);
  commit_fill_drag(app, state);
}

// --- the formula row --------------------------------------------------------------------------

void start_formula(CadrelApp& app) {
  GridView& grid = app.grid;
  begin_cell_edit(grid);
  if (!grid.editor->text.starts_with('=')) {
    set_editor_cursor(grid, 0, false);
    editor_insert_text(grid, "=");
  }
  set_editor_cursor(grid, SIZE_MAX, false);
  app.status_message = "Editing formula";
  app.repaint = true;
}

std::size_t nearest_caret_position(const CadrelApp& app, double x) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < app.caret_positions.size(); ++i)
    if (std::abs(app.caret_positions[i] - x) < std::abs(app.caret_positions[best] - x)) best = i;
  return best;
}

}  // namespace cadrel
