// What the chrome's widgets see of the application and what they may ask of
// it. A widget keeps its own state in its record (chrome.h) and reaches the
// rest of the application only through these two:
//
// - ChromeLook, a read-only look at the workbook view, the grid and the
//   frame, which layout and drawing get;
// - ChromeHost, which presses and events get: the widgets' records, the
//   same look, and the few changes a widget asks for (an action on the
//   document, a command of the command table, the status message, the
//   active sheet, the grid's selection and editor, a repaint).
//
// Both are defined beside the application (app/chrome_host.cpp), so no
// widget includes the application object. They borrow it for one call and
// are never kept. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/action_records.h"
#include "app/commands/command_table.h"
#include "app/frame_layout.h"
#include "crdt/document.h"
#include "grid/grid_view.h"
#include "model/cell_address.h"
#include "model/locale.h"
#include "model/number_format.h"
#include "runtime/actions/resource.h"
#include "runtime/actions/state.h"
#include "runtime/ui/core/status_bubble.h"
#include "runtime/ui/core/text_selection.h"
#include "runtime/ui/core/ui_records.h"
#include "view/view_sync.h"

namespace cadrel {

class CadrelApp;
struct Chrome;

// The sheet the view turns to once an action is taken, and whether A1 is
// selected there.
struct SheetTurn {
  std::size_t position = 0;
  bool select_a1 = false;
};

class ChromeLook {
 public:
  explicit ChromeLook(const CadrelApp& app) : app_(app) {}

  const Chrome& chrome() const;
  const WorkbookView& view() const;
  std::size_t active_sheet() const;
  // The identity of the sheet at `position`; empty when none.
  std::string sheet_id_at(std::size_t position) const;
  const GridView& grid() const;
  // The metrics, the content rectangle and the host's options.
  const FrameEnvironment& frame() const;
  const LayoutMetrics& metrics() const;
  // Where the pointer was last seen, for hover.
  orvo::Point pointer() const;
  NumberFormat active_cell_format() const;
  EffectiveLocale effective_locale() const;
  // The instant the status bubble is shown and looked at (fixed in the
  // screenshot mode).
  orvo::StatusBubble::Clock::time_point status_now() const;

 private:
  const CadrelApp& app_;
};

class ChromeHost {
 public:
  ChromeHost(CadrelApp& app, orvo::State& state) : app_(app), state_(state) {}

  Chrome& chrome();
  ChromeLook look() const { return ChromeLook(app_); }
  const crdt::Document& document() const;

  // --- the document ---
  // Applies one action through the application's dispatch and reads the
  // view again, turned to `turn`'s sheet when given (so it is read once, at
  // the sheet the user sees next); the refusal, when refused (nothing
  // changed then).
  [[nodiscard]] orvo::Expected<void, orvo::ActionError> dispatch(const CadrelAction& action,
                                                                 std::optional<SheetTurn> turn = std::nullopt);
  // Runs a command of the command table, with its parameter (a number
  // format's style; 0 for the others).
  void run_command(CommandId id, std::uint8_t param = 0);
  // The commands the palette and the cards' prompts offer.
  std::vector<orvo::Resource> action_resources() const;

  // --- the status message ---
  void show_status(std::string text);
  // "{what} failed: {refusal}".
  void show_refusal(std::string_view what, std::string_view refusal);

  // --- the frame ---
  void request_repaint();
  // Lays the whole frame out again, before the next press or frame.
  void relayout();

  // --- the active sheet and the grid ---
  // Commits the open cell editor; false when the commit was refused, which
  // is then shown and leaves the editor open.
  bool commit_open_editor();
  // Makes the sheet at `position` active (the last when past the end),
  // reads the view again, and with `select_a1` selects A1.
  void show_sheet(std::size_t position, bool select_a1);
  // Selects the range (one cell when its corners meet) and scrolls it into view.
  void select(CellRange range);
  // Opens the cell editor on the active cell as an edit of its text, the
  // caret at `caret` (extending the selection with `extend`), and lets a
  // drag over the formula field move the caret.
  void edit_active_cell(std::size_t caret, bool extend);
  // Opens the cell editor on the active cell with its input as a formula
  // ("=" put in front when it is not one), the caret at the end.
  void begin_formula();
  orvo::text_selection::Clipboard* clipboard();

 private:
  CadrelApp& app_;
  orvo::State& state_;
};

}  // namespace cadrel
