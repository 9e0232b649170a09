/*
 * Builds the constant command table at compile time by joining three arrays: the selection and
 * format commands, one spec per interchange row, and the clipboard and palette commands. It then
 * checks that each entry sits at the index of its CommandId. command_spec indexes the table
 * directly, command_for_control and command_for_key scan it in order, and run_command calls an
 * entry's run pointer. Run functions act on the live application, grid and document. The selection
 * entries only build ActionSpecs from a PaletteSelection, for the palette to dispatch later.
 * Format commands rely on CommandId and FormatKind sharing one order.
 */
#include "app/commands/command_table.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>

#include "actions/action_builders.h"
#include "actions/cell_write_check.h"
#include "app/commands/app_commands.h"
#include "app/app_input.h"
#include "app/commands/app_resources.h"
#include "app/autosum.h"
#include "app/cadrel_app.h"
#include "app/chrome/name_box.h"
#include "app/chrome/sheet_tabs.h"
#include "app/clipboard.h"
#include "app/commands/action_dispatch.h"
#include "app/commands/action_specs.h"
#include "app/commands/interchange_commands.h"
#include "app/interchange_steps.h"
#include "app/selection_fill.h"
#include "app/document_sync.h"
#include "grid/grid_input.h"
#include "grid/selection.h"
#include "runtime/base/ascii.h"

namespace cadrel {

namespace {

// Every cell of the selection to `format` (General when clearing), as one
// SetFormats; a selection over the limit of one action is refused by its
// size alone, so a whole-grid selection never lists its cells.
void set_selection_formats(CadrelApp& app, orvo::State& state, NumberFormat format, bool clearing) {
  // `what` becomes the subject of any refusal, so a failed clear names "Clear format" rather than
  // "Format".
  const std::string_view what = clearing ? "Clear format" : "Format";
  const std::uint64_t count = selected_cell_count(app.grid);
  // The limit is strict: a selection of exactly kMaxWritesPerAction cells still goes through.
  if (count > kMaxWritesPerAction) {
    app.command_refused(what, kTooManyCells);
    return;
  }
  // The FormatInputs are built only once the count is within the limit, one per selected cell.
  const std::vector<FormatInput> inputs = selected_formats(selection_ranges(app.grid), format);
  // The action carries both the sheet's position and its id.
  auto done = dispatch_cadrel_action(
      app, state, CadrelAction(set_formats_action(app.active_sheet, app.sheet_id_at(app.active_sheet), inputs)));
  // On a refusal the view is not synced and no success status is shown; the refusal text replaces
  // it.
  if (!done) {
    app.command_refused(what, done.error().text());
    return;
  }
  // Only a successful dispatch reaches here, so the view is refreshed from the document before the
  // status appears.
  sync_from_document(app, state.document);
  const std::string where = selection_reference_text(app.grid);
  app.chrome.bubble.show_status(
      clearing ? "Cleared format on " + where : "Applied " + format_label(format) + " to " + where);
}

// There is one instantiation per format kind, so each table row holds its own function pointer;
// `param` completes the NumberFormat of that kind.
template <FormatKind kind>
void run_format(CadrelApp& app, orvo::State& state, std::uint8_t param) {
  // A typed entry is committed first so the format lands on the value it holds; if committing
  // fails, nothing is formatted.
  if (!commit_open_editor(app, state)) return;
  set_selection_formats(app, state, NumberFormat{kind, param}, false);
}

// Asks for the row's file; its job starts with the answer.
template <std::size_t row>
void run_interchange(CadrelApp& app, orvo::State&, std::uint8_t) {
  // `row` is a template parameter so that each interchange row gets a distinct pointer with the
  // common run signature; the state and param go unused.
  const InterchangeCommand& command = kInterchangeCommands[row];
  if (command.direction == InterchangeDirection::Import) request_import_path(app, command.format);
  else request_export_path(app, command.format);
}

// This is the availability of every command offered in all states.
bool always(const CadrelApp&) { return true; }
// The palette offers AutoSum only where it would find a run, in the view.
bool run_above_cursor(const CadrelApp& app) {
  // autosum_top gets the cursor and a reader of each cell's raw text from the grid; a value back
  // means a run was found.
  return autosum_top(app.grid.cursor, [&](CellAddress cell) { return app.grid.cell_raw_text(cell); }).has_value();
}

void new_sheet(CadrelApp& app, orvo::State& state, std::uint8_t) {
  // A ChromeHost pairing the application and state is built for each call, for the chrome
  // functions that take one.
  ChromeHost host(app, state);
  add_sheet(host);
}
void clear_format(CadrelApp& app, orvo::State& state, std::uint8_t) {
  set_selection_formats(app, state, NumberFormat::general(), true);
}
void document_settings(CadrelApp& app, orvo::State& state, std::uint8_t) {
  ChromeHost host(app, state);
  open_settings_panel(host);
}
void formula_view(CadrelApp& app, orvo::State&, std::uint8_t) { toggle_formula_view(app); }
void autosum(CadrelApp& app, orvo::State& state, std::uint8_t) { autosum_active_cell(app, state); }
// Copy and cut share copy_selection; the flag is false for a copy and true for a cut.
void copy(CadrelApp& app, orvo::State&, std::uint8_t) { copy_selection(app, false); }
void cut(CadrelApp& app, orvo::State&, std::uint8_t) { copy_selection(app, true); }
void paste(CadrelApp& app, orvo::State& state, std::uint8_t) { paste_into_selection(app, state); }
void select_all(CadrelApp& app, orvo::State&, std::uint8_t) { select_all_cells(app.grid); }
void fill_down(CadrelApp& app, orvo::State& state, std::uint8_t) { fill_selection_down(app, state); }
void fill_right(CadrelApp& app, orvo::State& state, std::uint8_t) { fill_selection_right(app, state); }
void go_to_cell(CadrelApp& app, orvo::State& state, std::uint8_t) {
  ChromeHost host(app, state);
  focus_name_box(host);
}
// The palette's entries act on the cells as the view holds them: an entry
// being typed is committed first, as Enter would.
void open_palette(CadrelApp& app, orvo::State& state, std::uint8_t) {
  if (!commit_open_editor(app, state)) return;
  open_command_palette(app, state.document);
}

using enum CommandId;

// --- the selection's palette entries ---------------------------------------------------------

std::string sum_formula(std::uint32_t col, std::uint32_t top, std::uint32_t bottom) {
  // Both ends lie in column `col`, from row `top` to row `bottom`, each written by
  // cell_address_text.
  return "=SUM(" + cell_address_text(col, top) + ":" + cell_address_text(col, bottom) + ")";
}

// There is one instantiation per chart kind. The chart covers `bounds`, the range enclosing the
// whole selection, so cells between separate ranges are included too.
template <ChartKind kind>
std::optional<orvo::ActionSpec> chart_entry(const PaletteSelection& at, const CommandSpec& spec) {
  return encode_action(spec.palette_id, spec.palette_label,
                       put_chart_action(at.sheet, at.sheet_id, "Selection chart", kind, at.bounds));
}

std::optional<orvo::ActionSpec> comment_entry(const PaletteSelection& at, const CommandSpec& spec) {
  // The author and the text are fixed, and the comment is put over the selection's bounds.
  return encode_action(spec.palette_id, spec.palette_label,
                       put_comment_action(at.sheet, at.sheet_id, at.bounds, "You", "New comment"));
}

// A SUM of each column of the selection, in the row below it.
std::optional<orvo::ActionSpec> sum_entry(const PaletteSelection& at, const CommandSpec& spec) {
  // At the maximum row, r1 + 1 would wrap to row 0, so `below` stays at kLastRow there instead.
  constexpr std::uint32_t kLastRow = std::numeric_limits<std::uint32_t>::max();
  const auto [c0, r0, c1, r1] = at.bounds;
  std::vector<CellInput> sums;
  const std::uint32_t below = r1 == kLastRow ? kLastRow : r1 + 1;
  // The loop breaks after c1 rather than testing col <= c1, so a c1 at the largest column cannot
  // wrap the counter. For example, columns 2..4 over rows 0..9 give three formulas in row 10.
  for (std::uint32_t col = c0;; ++col) {
    sums.push_back(CellInput{{col, below}, sum_formula(col, r0, r1), std::nullopt});
    if (col == c1) break;
  }
  // One SetCells action writes every column's sum, so the whole row of sums is performed as a
  // single action.
  return encode_action(spec.palette_id, spec.palette_label, set_cells_action(at.sheet, at.sheet_id, std::move(sums)));
}

// The cursor's row or column; a deletion is marked destructive.
std::optional<orvo::ActionSpec> insert_row_entry(const PaletteSelection& at, const CommandSpec& spec) {
  // The new row takes the cursor's row number, which is why the label says "above"; columns work
  // the same way, to the left.
  return encode_action(spec.palette_id, spec.palette_label, InsertRow{at.sheet, at.sheet_id, at.cursor.row});
}
std::optional<orvo::ActionSpec> delete_row_entry(const PaletteSelection& at, const CommandSpec& spec) {
  return encode_action(spec.palette_id, spec.palette_label, DeleteRow{at.sheet, at.sheet_id, at.cursor.row})
      .destructive();
}
std::optional<orvo::ActionSpec> insert_column_entry(const PaletteSelection& at, const CommandSpec& spec) {
  return encode_action(spec.palette_id, spec.palette_label, InsertColumn{at.sheet, at.sheet_id, at.cursor.col});
}
std::optional<orvo::ActionSpec> delete_column_entry(const PaletteSelection& at, const CommandSpec& spec) {
  return encode_action(spec.palette_id, spec.palette_label, DeleteColumn{at.sheet, at.sheet_id, at.cursor.col})
      .destructive();
}

// Every selected cell to `format`, its writes listed only when performed.
orvo::ActionSpec formats_entry(const PaletteSelection& at, const CommandSpec& spec, NumberFormat format) {
  // Only the cell count goes in now. The lambda holds the shared range list, a copy of the sheet
  // id and the format, and builds the per-cell FormatInputs when the entry is performed.
  return deferred_action(spec.palette_id, spec.palette_label, at.selected_cells,
                         [sheet = at.sheet, sheet_id = at.sheet_id, ranges = at.ranges, format]() -> CadrelAction {
                           return set_formats_action(sheet, sheet_id, selected_formats(*ranges, format));
                         });
}
std::optional<orvo::ActionSpec> currency_entry(const PaletteSelection& at, const CommandSpec& spec) {
  // The default currency is read when the palette is listed, not when the entry runs.
  return formats_entry(at, spec, NumberFormat::currency(at.app.default_currency()));
}
std::optional<orvo::ActionSpec> percent_entry(const PaletteSelection& at, const CommandSpec& spec) {
  return formats_entry(at, spec, NumberFormat::percent());
}
std::optional<orvo::ActionSpec> clear_format_entry(const PaletteSelection& at, const CommandSpec& spec) {
  return formats_entry(at, spec, NumberFormat::general());
}

// Fills and AutoSum build their entries elsewhere from the application; true asks for down, false
// for right.
std::optional<orvo::ActionSpec> fill_down_entry(const PaletteSelection& at, const CommandSpec&) {
  return fill_palette_action(at.app, true);
}
std::optional<orvo::ActionSpec> fill_right_entry(const PaletteSelection& at, const CommandSpec&) {
  return fill_palette_action(at.app, false);
}
std::optional<orvo::ActionSpec> autosum_entry(const PaletteSelection& at, const CommandSpec&) {
  return autosum_palette_action(at.app);
}

// Its argument is the reference typed into the palette. (cadrel::GoToCell is
// the operation record, which the command id of that name hides here.)
std::optional<orvo::ActionSpec> go_to_cell_entry(const PaletteSelection&, const CommandSpec& spec) {
  // The entry is built by hand because it takes an argument. The typed text goes whole into the
  // GoToCell record when the entry runs, and it is not parsed here.
  return orvo::ActionSpec{std::string(spec.palette_id), std::string(spec.palette_label), orvo::OperationKind::View,
                          orvo::ActionBuilder([](const orvo::ActionArgs& args) {
                            return try_encode_operation(cadrel::GoToCell{std::string(argument_text(args))});
                          }),
                          value_parameter("Cell reference", "e.g. B12")};
}

std::optional<orvo::ActionSpec> formula_view_entry(const PaletteSelection& at, const CommandSpec& spec) {
  // The label is read from the grid at listing time, so it names the switch that running it would
  // make.
  return operation_action(spec.palette_id, formula_view_label(at.app.grid), orvo::OperationKind::View,
                          ToggleFormulaView{});
}

// --- the table ------------------------------------------------------------------------------

// In the order of CommandId (command_spec looks an entry up by its number),
// with the import and export entries between these and the later ones. The
// selection's palette entries are listed in this order. Ctrl+Shift+F comes
// before Ctrl+F, as command_for_key takes the first match.
constexpr std::array kEarlierCommands = {
    // id, menu label, button label, chord, control id, accessible label and
    // description, palette id and label, availability, run, selection entry
    CommandSpec{InsertColumnChart, {}, {}, {}, {}, {}, {}, "insert-column-chart", "Create column chart from selection",
                always, nullptr, chart_entry<ChartKind::Column>},
    CommandSpec{InsertLineChart, {}, {}, {}, {}, {}, {}, "insert-line-chart", "Create line chart from selection",
                always, nullptr, chart_entry<ChartKind::Line>},
    CommandSpec{CommentSelection, {}, {}, {}, {}, {}, {}, "comment-selection", "Comment on selection", always, nullptr,
                comment_entry},
    CommandSpec{SumSelection, {}, {}, {}, {}, {}, {}, "sum-selection", "Sum selection", always, nullptr, sum_entry},
    CommandSpec{InsertRowActive, {}, {}, {}, {}, {}, {}, "insert-row-active", "Insert row above", always, nullptr,
                insert_row_entry},
    CommandSpec{DeleteRowActive, {}, {}, {}, {}, {}, {}, "delete-row-active", "Delete row", always, nullptr,
                delete_row_entry},
    CommandSpec{InsertColumnActive, {}, {}, {}, {}, {}, {}, "insert-column-active", "Insert column left", always,
                nullptr, insert_column_entry},
    CommandSpec{DeleteColumnActive, {}, {}, {}, {}, {}, {}, "delete-column-active", "Delete column", always, nullptr,
                delete_column_entry},
    CommandSpec{FormatGeneral, "General", {}, {}, {}, {}, {}, {}, {}, always, run_format<FormatKind::General>,
                nullptr},
    CommandSpec{FormatNumber, "Number", {}, {}, {}, {}, {}, {}, {}, always, run_format<FormatKind::Number>, nullptr},
    CommandSpec{FormatCurrency, "Currency", {}, {}, {}, {}, {}, "format-currency", "Format as currency", always,
                run_format<FormatKind::Currency>, currency_entry},
    CommandSpec{FormatPercent, "Percent", {}, {}, {}, {}, {}, "format-percent", "Format as percent", always,
                run_format<FormatKind::Percent>, percent_entry},
    CommandSpec{FormatDate, "Date", {}, {}, {}, {}, {}, {}, {}, always, run_format<FormatKind::Date>, nullptr},
    CommandSpec{FormatTime, "Time", {}, {}, {}, {}, {}, {}, {}, always, run_format<FormatKind::Time>, nullptr},
    CommandSpec{FormatBoolean, "Boolean", {}, {}, {}, {}, {}, {}, {}, always, run_format<FormatKind::Boolean>,
                nullptr},
    CommandSpec{FormatText, "Text", {}, {}, {}, {}, {}, {}, {}, always, run_format<FormatKind::Text>, nullptr},
    CommandSpec{ClearFormat, "Clear format", {}, {}, {}, {}, {}, "clear-format", "Clear formatting", always,
                clear_format, clear_format_entry},
    CommandSpec{FillDown, {}, {}, "Ctrl+D", {}, {}, {}, "fill-down", "Fill down", always, fill_down, fill_down_entry},
    CommandSpec{FillRight, {}, {}, "Ctrl+R", {}, {}, {}, "fill-right", "Fill right", always, fill_right,
                fill_right_entry},
    CommandSpec{AutoSum, "AutoSum", "Σ Sum", {}, "cadrel.toolbar.autosum", "AutoSum",
                "Insert a sum for the numeric run above the active cell", "autosum-active", "AutoSum column",
                run_above_cursor, autosum, autosum_entry},
    CommandSpec{GoToCell, {}, {}, "Ctrl+G", "cadrel.name-box", "Name box", "Go to a cell or range; shortcut Control+G",
                "go-to-cell", "Go to cell…", always, go_to_cell, go_to_cell_entry},
    // Its palette label follows the view (formula_view_label).
    CommandSpec{FormulaView, "Show/hide formulas", {}, "Ctrl+Shift+F", "cadrel.toolbar.formula-view", {},
                "Toggle calculated values and raw formulas; shortcut Control+Shift+F", "toggle-formula-view", {},
                always, formula_view, formula_view_entry},
    CommandSpec{NewSheet, "New sheet", {}, {}, "cadrel.new-sheet", "Add sheet", {}, "new-sheet", "New sheet", always,
                new_sheet, nullptr},
};

// The import and export entries, made from their rows.
template <std::size_t row>
constexpr CommandSpec interchange_spec() {
  // `row` indexes kInterchangeCommands at compile time; the spec takes its id, menu label, palette
  // id and palette label from that row.
  const InterchangeCommand& command = kInterchangeCommands[row];
  return CommandSpec{command.id, command.label, {}, {}, {}, {}, {}, command.resource_id, command.resource_label,
                     always, run_interchange<row>, nullptr};
}

// An immediately invoked lambda expands row indices 0..N-1 into one spec each. The static_assert
// below passes only if the rows' ids fill the places between NewSheet and DocSettings.
constexpr auto kInterchangeSpecs = []<std::size_t... row>(std::index_sequence<row...>) {
  return std::array{interchange_spec<row>()...};
}(std::make_index_sequence<kInterchangeCommands.size()>{});

// Search and OpenPalette share open_palette, but only OpenPalette has a palette entry of its own.
constexpr std::array kLaterCommands = {
    CommandSpec{DocSettings, "Document settings", "Doc settings", {}, "cadrel.toolbar.settings", "Document settings",
                "Set workbook-wide currency, date, and time conventions", {}, {}, always, document_settings, nullptr},
    CommandSpec{Copy, {}, {}, "Ctrl+C", {}, {}, {}, {}, {}, always, copy, nullptr},
    CommandSpec{Cut, {}, {}, "Ctrl+X", {}, {}, {}, {}, {}, always, cut, nullptr},
    CommandSpec{Paste, {}, {}, "Ctrl+V", {}, {}, {}, {}, {}, always, paste, nullptr},
    CommandSpec{SelectAll, {}, {}, "Ctrl+A", {}, {}, {}, {}, {}, always, select_all, nullptr},
    CommandSpec{OpenPalette, {}, {}, "Ctrl+K", {}, {}, {}, "commands", "Open command palette", always, open_palette,
                nullptr},
    // Searching the workbook is the palette too: it lists the cells that
    // match below the commands.
    CommandSpec{Search, {}, {}, "Ctrl+F", {}, {}, {}, {}, {}, always, open_palette, nullptr},
};

// Each part is copied in at its running offset. The comma fold runs left to right, so `at` grows
// by each part's size in order.
template <std::size_t... sizes>
constexpr auto joined(const std::array<CommandSpec, sizes>&... parts) {
  std::array<CommandSpec, (sizes + ...)> all{};
  // For example, parts of sizes 23, 6 and 7 land at offsets 0, 23 and 29.
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), all.begin() + at), at += sizes), ...);
  return all;
}

constexpr auto kCommands = joined(kEarlierCommands, kInterchangeSpecs, kLaterCommands);
// This runs at compile time, so an entry out of order, missing or doubled fails the build rather
// than misrouting command_spec.
static_assert([] {
  for (std::size_t i = 0; i < kCommands.size(); ++i)
    if (static_cast<std::size_t>(kCommands[i].id) != i) return false;
  return true;
}(), "the command table is in the order of CommandId");

// Whether `key` (Ctrl or Super held, a character) is `chord`: its last
// character in either case, with Shift only where the chord names it.
bool chord_matches(std::string_view chord, const orvo::KeyEvent& key) {
  // An empty chord never matches, nor does a key naming more than one character.
  if (chord.empty() || key.key.size() != 1) return false;
  // Shift is demanded only by a chord that names it. A chord without Shift still matches with
  // Shift held, so Ctrl+Shift+F has to come before Ctrl+F. Ctrl and Super are checked by the
  // caller.
  if (chord.find("Shift+") != std::string_view::npos && (key.modifiers & orvo::kModShift) == 0) return false;
  // Only the chord's last character is compared, case-folded; "Ctrl+Shift+F" compares 'f' with the
  // key.
  return orvo::ascii_lower(key.key.front()) == orvo::ascii_lower(chord.back());
}

}  // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec& command_spec(CommandId id) {
  // This is a direct index, with no search; the static_assert makes the check below hold in every
  // build.
  const CommandSpec& spec = kCommands[static_cast<std::size_t>(id)];
  assert(spec.id == id && "the command table is in the order of CommandId");
  return spec;
}

const CommandSpec* command_for_control(std::string_view control_id) {
  // Many entries have an empty control id, so an empty argument answers null instead of the first
  // of them.
  if (control_id.empty()) return nullptr;
  for (const CommandSpec& spec : kCommands)
    if (spec.control_id == control_id) return &spec;
  return nullptr;
}

namespace {

// In an open cell editor these chords select, copy, cut and paste its text.
bool editor_owns(CommandId id) { return id == Copy || id == Cut || id == Paste || id == SelectAll; }

}  // namespace

const CommandSpec* command_for_key(const CadrelApp& app, const orvo::KeyEvent& key) {
  // A release, a key without Ctrl or Super, or a non-character key answers null before any scan.
  if (!key.pressed || !shortcut_held(key.modifiers) || !is_character_key(key.key)) return nullptr;
  for (const CommandSpec& spec : kCommands) {
    // An entry whose availability is false is passed over, so a later entry with the same chord
    // can still match.
    if (!chord_matches(spec.chord, key) || !spec.available(app)) continue;
    // The first match ends the search. While the editor is open, an editor-owned chord answers
    // null rather than falling through to a later entry.
    return app.grid.editor && editor_owns(spec.id) ? nullptr : &spec;
  }
  return nullptr;
}

// A format's kind names its command: the format commands follow each other
// in the order of the kinds.
static_assert(static_cast<int>(CommandId::FormatCurrency) - static_cast<int>(CommandId::FormatGeneral) ==
                  static_cast<int>(FormatKind::Currency) - static_cast<int>(FormatKind::General) &&
              static_cast<int>(CommandId::FormatText) - static_cast<int>(CommandId::FormatGeneral) ==
                  static_cast<int>(FormatKind::Text) - static_cast<int>(FormatKind::General));
// The format's offset from General is added to FormatGeneral, so Currency gives FormatCurrency.
// The static_assert above checks only the Currency and Text offsets.
CommandId format_command_id(NumberFormat format) {
  return static_cast<CommandId>(static_cast<int>(CommandId::FormatGeneral) + static_cast<int>(format.kind) -
                                static_cast<int>(FormatKind::General));
}

std::string_view formula_view_label(const GridView& grid) {
  return grid.show_formulas ? "Hide formulas" : "Show formulas";
}

void run_command(CadrelApp& app, orvo::State& state, CommandId id, std::uint8_t param) {
  // Only a command with a run function may come here; palette-only entries are dispatched as their
  // actions.
  assert(command_spec(id).run && "a command only the palette offers runs through its entry's action");
  // The repaint is requested before the command runs, so a command that refuses still repaints its
  // status.
  app.env.repaint = true;
  command_spec(id).run(app, state, param);
}

}  // namespace cadrel
