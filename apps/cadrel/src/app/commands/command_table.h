// The application's commands, each once: its menu label, its key chord, the
// control id the toolbar and assistive tools name it by, its palette entry,
// when it is offered and what it runs. The menus, the toolbar, the palette,
// the shortcut keys, control activation and the accessibility tree all read
// this table. The selection's palette entries (charts, comment, sum, rows and
// columns, formats, fills, AutoSum, go to cell, the formula view) are its
// rows that build an entry from the selection, listed in table order; the
// workbook's own entries (imports, exports, the palette, a new sheet) take
// their ids and labels from their rows.
//
// The table is constant. Running a command changes the application (and,
// through its dispatch, the document) and shows one status message; a
// refusal shows "{what} failed: {refusal}" and skips the follow-ups. Main
// thread only, inside the runtime's input and control calls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/cell_address.h"
#include "model/number_format.h"
#include "runtime/actions/resource.h"
#include "runtime/actions/state.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

class CadrelApp;
class GridView;

// In the palette's order of the selection's entries. The number formats
// follow each other in the order of the format kinds, so that a format's
// kind names its command; the imports and exports follow each other in the
// File menu's order.
enum class CommandId : std::uint8_t {
  InsertColumnChart,
  InsertLineChart,
  CommentSelection,
  SumSelection,
  InsertRowActive,
  DeleteRowActive,
  InsertColumnActive,
  DeleteColumnActive,
  FormatGeneral,
  FormatNumber,
  FormatCurrency,
  FormatPercent,
  FormatDate,
  FormatTime,
  FormatBoolean,
  FormatText,
  ClearFormat,
  FillDown,
  FillRight,
  AutoSum,
  GoToCell,
  FormulaView,
  NewSheet,
  ImportCsv,
  ExportCsv,
  ImportXlsx,
  ExportXlsx,
  ImportOds,
  ExportOds,
  DocSettings,
  Copy,
  Cut,
  Paste,
  SelectAll,
  OpenPalette,
  Search,
};

// What the selection's palette entries are built from, read once per
// listing. Borrows the application for the listing only.
struct PaletteSelection {
  const CadrelApp& app;
  std::uint64_t sheet;  // the active sheet's position
  std::string sheet_id;
  CellRange bounds;  // the smallest range holding the whole selection, normalised
  CellAddress cursor;
  std::shared_ptr<const std::vector<CellRange>> ranges;  // shared by the entries that write every cell
  std::uint64_t selected_cells;  // each cell once, however the ranges overlap
};

struct CommandSpec {
  CommandId id;
  std::string_view label;         // as menus draw it; empty for a command no menu offers
  std::string_view button_label;  // on the toolbar; empty when it has no button
  // "Ctrl+D": with Ctrl or Super (interchangeable), and Shift only where the
  // chord names it; empty for a command without a key.
  std::string_view chord;
  std::string_view control_id;  // "cadrel.toolbar.autosum"; empty when none
  std::string_view access_label;
  std::string_view access_description;
  std::string_view palette_id;  // the palette's action id; empty when it lists none
  std::string_view palette_label;
  // Whether its palette entry is offered now; menus, buttons and keys
  // always run it, and it says why it did nothing.
  bool (*available)(const CadrelApp& app);
  // Runs it; `param` is a number format's parameter, 0 for the others. Null
  // for an entry only the palette offers: the palette dispatches the action
  // its entry carries.
  void (*run)(CadrelApp& app, orvo::State& state, std::uint8_t param);
  // Its palette entry over `selection`, listed where it is available; none
  // where the selection gives it nothing to act on. Null for a command the
  // selection's list does not hold.
  std::optional<orvo::ActionSpec> (*selection_entry)(const PaletteSelection& selection, const CommandSpec& spec);
};

std::span<const CommandSpec> command_table();
const CommandSpec& command_spec(CommandId id);
// The command whose control id this is.
const CommandSpec* command_for_control(std::string_view control_id);
// The command whose chord this key press is. While the cell editor is open
// its own chords (select all, copy, cut, paste) edit its text and answer
// none; the others find their command. The first in table order wins, so a
// chord naming Shift goes before the same letter without it.
const CommandSpec* command_for_key(const CadrelApp& app, const orvo::KeyEvent& key);

// The number-format command of `format`'s kind.
CommandId format_command_id(NumberFormat format);
// The palette's and the More menu's label of the formula view: "Show
// formulas", or "Hide formulas" while they are shown.
std::string_view formula_view_label(const GridView& grid);

void run_command(CadrelApp& app, orvo::State& state, CommandId id, std::uint8_t param = 0);

}  // namespace cadrel
