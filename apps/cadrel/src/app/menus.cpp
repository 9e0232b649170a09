/*
 * Builds and runs the toolbar's menus. A toolbar press sets open_menu; build_main_menus then
 * rebuilds the open menu's entries and lays them out under the button that anchors them, along
 * with the tab menu and settings panel. A press on an entry closes the menu and then runs its
 * command through run_menu_command. Commands with codes 0 to 7 are number formats keyed by
 * FormatKind, and higher codes are workbook, interchange and view commands. Refusals are shown as
 * "<what> failed: <reason>" in the status message.
 */
#include "app/menus.h"

#include <algorithm>
#include <array>

#include "actions/action_builders.h"
#include "actions/cell_write_check.h"
#include "app/app_commands.h"
#include "app/app_input.h"
#include "app/cadrel_app.h"
#include "app/dispatch.h"
#include "app/interchange_steps.h"
#include "app/settings_panel.h"
#include "app/sheet_tabs.h"
#include "app/view_sync.h"
#include "doc/sheet_cells.h"
#include "grid/cell_editor.h"
#include "grid/selection.h"
#include "model/cell_address.h"

namespace cadrel {

namespace {

// Indexed by command code. Codes below the array's size, 0 to 7, are read as format kinds
// everywhere in this file.
constexpr std::array<std::string_view, 8> kFormatLabels = {"General", "Number", "Currency", "Percent",
                                                           "Date",    "Time",   "Boolean",  "Text"};

// The menu's entries with the width it asks for.
std::vector<MenuEntry> menu_of(const CadrelApp& app, std::uint8_t menu, double& requested) {
  std::vector<MenuEntry> entries;
  auto add = [&](std::uint8_t code, std::string_view sizing) {
    entries.push_back(MenuEntry{{}, MenuCommand{code, 0}, std::string(sizing)});
  };
  switch (menu) {
    case kFileMenu:
      requested = 196.0;
      // File menu commands are the contiguous codes 8 to 14, each sized by its own label.
      for (std::uint8_t code = 8; code <= 14; ++code) add(code, menu_command_label(MenuCommand{code, 0}));
      break;
    case kFormatMenu:
      requested = 160.0;
      entries = build_format_menu(app);
      break;
    case kMoreMenu:
      requested = 190.0;
      add(kAutoSumCommand, "AutoSum");
      add(kDocSettingsCommand, "Document settings");
      // The entry is sized by the label matching the current formula view.
      add(kFormulaViewCommand, app.grid.show_formulas ? "Hide formulas" : "Show formulas");
      break;
    default:
      break;
  }
  return entries;
}

void show_refusal(CadrelApp& app, std::string_view what, const orvo::ActionError& error) {
  app.status_message = std::string(what) + " failed: " + error.text();
}

// Closes the cell editor and commits its text; false (with the refusal
// shown) when the commit was refused, the editor then kept open.
bool commit_open_editor(CadrelApp& app, orvo::State& state) {
  if (!app.grid.editor) return true;
  // The editor is copied before its write is taken, so a refused commit can put it back as it was.
  const std::optional<CellEditor> before = app.grid.editor;
  std::vector<PendingCellWrite> pending;
  take_editor_write(app.grid, pending);
  auto done = commit_cell_writes(app, state, pending);
  if (done) return true;
  app.grid.editor = before;
  show_refusal(app, "Commit", done.error());
  return false;
}

void set_selection_formats(CadrelApp& app, orvo::State& state, NumberFormat format, bool clearing) {
  const std::string_view what = clearing ? "Clear format" : "Format";
  const std::uint64_t count = selected_cell_count(app.grid);
  // Refused by its size alone: a whole-grid selection never lists its cells.
  if (count > kMaxWritesPerAction) {
    show_refusal(app, what, too_many_writes(count));
    return;
  }
  const std::vector<FormatInput> inputs = selected_formats(selection_ranges(app.grid), format);
  auto done = dispatch_cadrel_action(
      app, state, CadrelAction(set_formats_action(app.active_sheet, app.sheet_id_at(app.active_sheet), inputs)));
  if (!done) {
    show_refusal(app, what, done.error());
    return;
  }
  sync_from_document(app, state.document);
  const std::string where = selection_reference_text(app.grid);
  // For example "Applied Percent to B2:C4", or "Cleared format on B2:C4" when clearing.
  app.status_message = clearing ? "Cleared format on " + where : "Applied " + format_label(format) + " to " + where;
}

}  // namespace

// The format kind becomes the command code and its parameter rides along, so run_menu_command can
// rebuild the same format.
MenuCommand format_command(NumberFormat format) { return MenuCommand{static_cast<std::uint8_t>(format.kind), format.param}; }

std::string_view menu_command_label(MenuCommand command) {
  // Codes with no case below, such as 15, give an empty label.
  if (command.code < kFormatLabels.size()) return kFormatLabels[command.code];
  switch (command.code) {
    case 8: return "New sheet";
    case 9: return "Import CSV";
    case 10: return "Export CSV";
    case 11: return "Import Excel (.xlsx)";
    case 12: return "Export Excel (.xlsx)";
    case 13: return "Import Calc (.ods)";
    case 14: return "Export Calc (.ods)";
    case 16: return "Clear format";
    case 17: return "Document settings";
    case 18: return "Show/hide formulas";
    case 19: return "AutoSum";
    default: return "";
  }
}

std::vector<MenuEntry> build_format_menu(const CadrelApp& app) {
  // Currency, date and time take their parameters from the effective locale, so those entries
  // carry locale-specific params.
  const EffectiveLocale locale = app.effective_locale();
  const NumberFormat formats[] = {NumberFormat::general(),          NumberFormat::number(),
                                  NumberFormat::currency(locale.currency), NumberFormat::percent(),
                                  NumberFormat::date(locale.date_format),  NumberFormat::time(locale.time_format),
                                  NumberFormat::boolean(),          NumberFormat::text()};
  std::vector<MenuEntry> entries;
  for (NumberFormat format : formats) {
    const MenuCommand command = format_command(format);
    entries.push_back(MenuEntry{{}, command, std::string(menu_command_label(command))});
  }
  entries.push_back(MenuEntry{{}, MenuCommand{kClearFormatCommand, 0}, "Clear format"});
  return entries;
}

orvo::Rect layout_menu_entries(CadrelApp& app, orvo::Rect anchor, std::vector<MenuEntry>& entries,
                               double requested_width) {
  const LayoutMetrics& m = app.layout_metrics;
  const orvo::Rect& c = app.content_rect;
  // Rows are at least 30 high even when the body line and spacing are smaller.
  const double h = std::max(m.body_line + m.space_md, 30.0);
  double widest = 0.0;
  for (const MenuEntry& e : entries) widest = std::max(widest, label_width(m, e.sizing_label));
  const double width =
      std::min(std::max(widest + 4.0 * m.space_sm, requested_width), std::max(c.width() - 2.0 * m.space_xs, 1.0));
  // The menu starts under its anchor but is moved left to fit the content's right edge and never
  // past its left margin.
  const double x0 = std::max(std::min(anchor.x0, c.x1 - width - m.space_xs), c.x0 + m.space_xs);
  const double y0 = anchor.y1 + m.space_xs;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double top = y0 + m.space_sm + static_cast<double>(i) * h;
    entries[i].rect = {x0 + m.space_sm, top, x0 + width - m.space_sm, top + h};
  }
  // The returned menu rect adds space_sm of padding above and below the rows.
  return {x0, y0, x0 + width, y0 + 2.0 * m.space_sm + static_cast<double>(entries.size()) * h};
}

void build_main_menus(CadrelApp& app) {
  // Entries and rect are cleared first, so no open menu, or no toolbar button matching it, leaves
  // nothing laid out.
  app.menu_entries.clear();
  app.menu_rect = {};
  if (app.open_menu != kNoMenu) {
    auto anchor = std::find_if(app.toolbar_buttons.begin(), app.toolbar_buttons.end(),
                               [&](const ToolbarButton& b) { return b.menu == app.open_menu; });
    if (anchor != app.toolbar_buttons.end()) {
      double requested = 0.0;
      app.menu_entries = menu_of(app, app.open_menu, requested);
      app.menu_rect = layout_menu_entries(app, anchor->rect, app.menu_entries, requested);
    }
  }
  if (app.tab_menu) layout_tab_menu(app);
  layout_settings_panel(app);
}

void autosum_active_cell(CadrelApp& app, orvo::State& state) {
  if (!commit_open_editor(app, state)) return;
  const CellAddress at = app.grid.cursor;
  // Row 0 has nothing above it to sum.
  if (at.row == 0) {
    app.status_message = "Nothing above to sum";
    return;
  }
  std::uint32_t run = 0;
  // Counts consecutive cells upward from the one above the cursor while they qualify. The run <
  // at.row check stops at row 0 so the unsigned row never wraps. With the cursor on row 5 and rows
  // 2 to 4 qualifying but row 1 not, run is 3 and the range is rows 2 to 4.
  while (run < at.row &&
         sums_into_autosum(read_cell_raw(state.document, app.active_sheet, {at.col, at.row - 1 - run})))
    ++run;
  if (run == 0) {
    app.status_message = "No numeric run above";
    return;
  }
  const std::string formula =
      "=SUM(" + cell_address_text(at.col, at.row - run) + ":" + cell_address_text(at.col, at.row - 1) + ")";
  auto done = dispatch_cadrel_action(
      app, state, CadrelAction(set_cell_action(app.active_sheet, app.sheet_id_at(app.active_sheet), at, formula,
                                               std::nullopt)));
  if (!done) {
    show_refusal(app, "AutoSum", done.error());
    return;
  }
  sync_from_document(app, state.document);
  app.status_message = "Inserted " + formula;
}

void run_menu_command(CadrelApp& app, orvo::State& state, MenuCommand command) {
  // Every command asks for a repaint, even one that is then refused.
  app.repaint = true;
  const std::uint8_t code = command.code;
  if (code < kFormatLabels.size()) {
    // The open editor is committed before formatting, so a refused commit stops the format.
    if (!commit_open_editor(app, state)) return;
    set_selection_formats(app, state, NumberFormat{static_cast<FormatKind>(code), command.param}, false);
    return;
  }
  switch (code) {
    case kNewSheetCommand: add_sheet(app, state); break;
    case 9: request_import_path(app, InterchangeFormat::Csv); break;
    case 10: request_export_path(app, InterchangeFormat::Csv); break;
    case 11: request_import_path(app, InterchangeFormat::Xlsx); break;
    case 12: request_export_path(app, InterchangeFormat::Xlsx); break;
    case 13: request_import_path(app, InterchangeFormat::Ods); break;
    case 14: request_export_path(app, InterchangeFormat::Ods); break;
    case kClearFormatCommand: set_selection_formats(app, state, NumberFormat::general(), true); break;
    case kDocSettingsCommand:
      // Opening settings closes the menu, and the rebuild lays out the panel.
      app.open_menu = kNoMenu;
      app.settings_open = true;
      build_main_menus(app);
      break;
    case kFormulaViewCommand: toggle_formula_view(app); break;
    case kAutoSumCommand: autosum_active_cell(app, state); break;
    default: break;
  }
}

bool menu_press(CadrelApp& app, orvo::State& state, const orvo::PointerEvent& press) {
  if (app.open_menu == kNoMenu) return false;
  for (const MenuEntry& entry : app.menu_entries) {
    if (!entry.rect.contains(press.position)) continue;
    const MenuCommand command = entry.command;
    // The menu is closed and rebuilt before the command runs, so the command sees no open menu.
    app.open_menu = kNoMenu;
    build_main_menus(app);
    run_menu_command(app, state, command);
    return true;
  }
  // A press in the menu's padding is consumed without running anything.
  if (app.menu_rect.contains(press.position)) return true;
  // A press outside both the menu and the toolbar closes the menu but returns false, so the press
  // still reaches whatever lies under it.
  if (!app.toolbar_rect.contains(press.position)) {
    app.open_menu = kNoMenu;
    build_main_menus(app);
    app.repaint = true;
  }
  return false;
}

bool toolbar_press(CadrelApp& app, orvo::State& state, const orvo::PointerEvent& press) {
  for (const ToolbarButton& button : app.toolbar_buttons) {
    if (!button.rect.contains(press.position)) continue;
    if (button.menu != kNoMenuOnButton) {
      // Pressing the button of the open menu closes it; any other menu button switches to its
      // menu.
      app.open_menu = app.open_menu == button.menu ? kNoMenu : button.menu;
      build_main_menus(app);
      app.repaint = true;
    } else {
      app.open_menu = kNoMenu;
      build_main_menus(app);
      run_menu_command(app, state, MenuCommand{button.command, 0});
    }
    return true;
  }
  // A press in the toolbar between buttons is consumed.
  return app.toolbar_rect.contains(press.position);
}

bool close_popups_on_escape(CadrelApp& app, const orvo::KeyEvent& key) {
  if (!key.pressed || key.key != "Escape") return false;
  // Escape is passed on when no menu, settings panel or tab menu is open.
  if (app.open_menu == kNoMenu && !app.settings_open && !app.tab_menu) return false;
  app.open_menu = kNoMenu;
  app.settings_open = false;
  app.tab_menu.reset();
  build_main_menus(app);
  app.repaint = true;
  return true;
}

}  // namespace cadrel
