// The application's commands, each once: its menu label, its key chord, the
// control id the toolbar and assistive tools name it by, its palette entry,
// when it is offered and what it runs. The menus, the toolbar, the palette's
// entries, the shortcut keys, control activation and the accessibility tree
// all read this table. The palette's chart, comment, sum, row and column
// entries are not in it: the selection's command list (app_commands.cpp)
// and the sheet resources (app_resources.cpp) still list those themselves.
//
// The table is constant. Running a command changes the application (and,
// through its dispatch, the document) and shows one status message; a
// refusal shows "{what} failed: {refusal}" and skips the follow-ups. Main
// thread only, inside the runtime's input and control calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "model/number_format.h"
#include "runtime/actions/state.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

class CadrelApp;
class GridView;

// The number-format commands come first, in the order of the format kinds,
// so that a format's kind names its command.
enum class CommandId : std::uint8_t {
  FormatGeneral,
  FormatNumber,
  FormatCurrency,
  FormatPercent,
  FormatDate,
  FormatTime,
  FormatBoolean,
  FormatText,
  NewSheet,
  ImportCsv,
  ExportCsv,
  ImportXlsx,
  ExportXlsx,
  ImportOds,
  ExportOds,
  ClearFormat,
  DocSettings,
  FormulaView,
  AutoSum,
  Copy,
  Cut,
  Paste,
  SelectAll,
  FillDown,
  FillRight,
  GoToCell,
  OpenPalette,
  Search,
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
  // Runs it; `param` is a number format's parameter, 0 for the others.
  void (*run)(CadrelApp& app, orvo::State& state, std::uint8_t param);
};

std::span<const CommandSpec> command_table();
const CommandSpec& command_spec(CommandId id);
// The command whose control id this is.
const CommandSpec* command_for_control(std::string_view control_id);
// The command whose chord this key press is; none while the cell editor is
// open, whose keys edit its text. The first in table order wins, so a chord
// naming Shift goes before the same letter without it.
const CommandSpec* command_for_key(const CadrelApp& app, const orvo::KeyEvent& key);

// The number-format command of `format`'s kind.
CommandId format_command_id(NumberFormat format);
// The palette's and the More menu's label of the formula view: "Show
// formulas", or "Hide formulas" while they are shown.
std::string_view formula_view_label(const GridView& grid);

void run_command(CadrelApp& app, orvo::State& state, CommandId id, std::uint8_t param = 0);

}  // namespace cadrel
