// Action dispatch: the one path by which the application changes the
// workbook. An action is labelled for the history, encoded under
// "cadrel.action", and handed with the document's actor id and a local
// transport to the runtime's executor, which validates and applies it.
//
// A refused action changes nothing: no write, no history entry, no report.
// After the first successful dispatch since the runtime last took it, the
// application's dispatch report holds the heads from before that change.
// commit_cell_writes turns committed cell edits into one SetCells action for
// the active sheet. Main thread only, inside the runtime's calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "actions/action_records.h"
#include "app/cadrel_app.h"
#include "model/cell_address.h"
#include "grid/cell_editor.h"
#include "runtime/actions/state.h"

namespace cadrel {

[[nodiscard]] orvo::Expected<void, orvo::ActionError> dispatch_typed_action(CadrelApp& app, orvo::State& state,
                                                                            std::string_view kind,
                                                                            CadrelAction action,
                                                                            const orvo::ActionContext& context);
[[nodiscard]] orvo::Expected<void, orvo::ActionError> dispatch_cadrel_action(CadrelApp& app, orvo::State& state,
                                                                             const CadrelAction& action);
// The same, the action moved in rather than copied (an import's cells).
[[nodiscard]] orvo::Expected<void, orvo::ActionError> dispatch_cadrel_action(CadrelApp& app, orvo::State& state,
                                                                             CadrelAction&& action);
// dispatch_cadrel_action where a refusal needs no message.
void submit_cadrel_action(CadrelApp& app, orvo::State& state, const CadrelAction& action);

// The SetCells action of the edits, or nothing when no entry has text. The
// entries are for one sheet: the one an entry names (the sheet an editor
// was opened on), else the active sheet.
std::optional<SetCells> cell_writes_action(const CadrelApp& app, std::span<const PendingCellWrite> pending);
// Dispatches the edits and syncs the view; the refusal, when refused.
orvo::Expected<void, orvo::ActionError> commit_cell_writes(CadrelApp& app, orvo::State& state,
                                                           std::span<const PendingCellWrite> pending);
// commit_cell_writes from an input path: a refusal is shown, and the editor
// that was open before the event (`editor_before`) is opened again with its
// text, on its cell when it is on the shown sheet.
void commit_edits_keeping_editor(CadrelApp& app, orvo::State& state, std::span<const PendingCellWrite> pending,
                                 const std::optional<CellEditor>& editor_before);
// Closes the cell editor and commits its text before a command; false (the
// refusal shown as "Commit failed: ...") when the commit was refused, the
// editor then kept open.
bool commit_open_editor(CadrelApp& app, orvo::State& state);

}  // namespace cadrel
