#include "app/commands/action_dispatch.h"

#include <vector>

#include "actions/action_builders.h"
#include "app/commands/action_kind.h"
#include "app/commands/action_labels.h"
#include "app/commands/action_messages.h"
#include "app/document_sync.h"
#include "model/typed_input.h"
#include "runtime/actions/dispatch.h"
#include "view/edit_hint.h"

namespace cadrel {

orvo::Expected<void, orvo::ActionError> dispatch_typed_action(CadrelApp& app, orvo::State& state,
                                                              std::string_view kind, CadrelAction action,
                                                              const orvo::ActionContext& context) {
  auto encoded = encode_for_dispatch(kind, action);
  if (!encoded) return orvo::unexpected(std::move(encoded).error());
  std::optional<orvo::TypedActionBefore> before = orvo::typed_action_before(state);
  crdt::Heads heads_before = before ? before->heads : state.document.heads();
  const auto& actor_bytes = state.document.actor().bytes;
  std::vector<std::uint8_t> actor(actor_bytes.begin(), actor_bytes.end());

  // The action moves into its typed form: an import's cells are not copied.
  const CadrelTypedAction typed(std::move(action));
  orvo::LocalTransport transport;
  auto done = orvo::dispatch_by_with_context(state, typed, *encoded, transport, actor, context);
  if (!done) return done;

  crdt::Heads heads_after = state.document.heads();
  if (before) orvo::report_typed_action(state, *before, heads_after);
  if (!app.dispatch_report) app.dispatch_report = heads_before;
  app.view.edit_hint = edit_hint_for(typed.action(), heads_before, std::move(heads_after));
  return {};
}

orvo::Expected<void, orvo::ActionError> dispatch_cadrel_action(CadrelApp& app, orvo::State& state,
                                                               CadrelAction&& action) {
  // Another copy of the program saves the workbook: an edit accepted here
  // would be lost on close, so it is refused while the user types it.
  if (app.persistence.read_only()) {
    app.chrome.bubble.show_status(app.persistence.read_only_status());
    return orvo::unexpected(orvo::ActionError::refused(std::string(app.persistence.read_only_refusal())));
  }
  const orvo::ActionContext label = action_history_label(action);
  return dispatch_typed_action(app, state, kActionKind, std::move(action), label);
}

orvo::Expected<void, orvo::ActionError> dispatch_cadrel_action(CadrelApp& app, orvo::State& state,
                                                               const CadrelAction& action) {
  return dispatch_cadrel_action(app, state, CadrelAction(action));
}

std::optional<orvo::Expected<void, orvo::ActionError>> CadrelApp::perform_action(orvo::State& state,
                                                                                 const orvo::EncodedAction& action) {
  if (action.kind != kActionKind) return std::nullopt;
  auto decoded = decode_action_payload(action.payload);
  if (!decoded) return orvo::unexpected(std::move(decoded).error());
  const CadrelAction& cadrel = static_cast<const CadrelTypedAction&>(**decoded).action();
  auto done = dispatch_cadrel_action(*this, state, cadrel);
  if (!done) return done;
  sync_from_document(*this, state.document);
  // A palette entry says what it did, as the menu or card for it does.
  chrome.bubble.show_status(action_done_message(*this, cadrel));
  env.repaint = true;
  return done;
}

void submit_cadrel_action(CadrelApp& app, orvo::State& state, const CadrelAction& action) {
  (void)dispatch_cadrel_action(app, state, action);
}

std::optional<SetCells> cell_writes_action(const CadrelApp& app, std::span<const PendingCellWrite> pending) {
  Currency currency = app.default_currency();
  std::vector<CellInput> inputs;
  for (const PendingCellWrite& entry : pending) {
    if (!entry.text) continue;
    if (entry.text->empty()) {
      inputs.push_back(CellInput{entry.cell, std::string(), std::nullopt});
      continue;
    }
    TypedInput typed = parse_typed_input(*entry.text, currency);
    std::optional<NumberFormat> format;
    if (typed.number_format.kind != FormatKind::General) format = typed.number_format;
    inputs.push_back(CellInput{entry.cell, std::move(typed.raw), format});
  }
  if (inputs.empty()) return std::nullopt;
  // An edit typed on another sheet than the one now active goes to its own
  // sheet; a sheet that is gone keeps its identity, so the edit is refused.
  for (const PendingCellWrite& entry : pending) {
    if (!entry.text || !entry.sheet || *entry.sheet == app.sheet_id_at(app.active_sheet)) continue;
    for (const SheetSearchEntry& sheet : app.view.sheet_entries)
      if (sheet.identity == *entry.sheet) return set_cells_action(sheet.position, sheet.identity, std::move(inputs));
    return set_cells_action(app.active_sheet, *entry.sheet, std::move(inputs));
  }
  return set_cells_action(app.active_sheet, app.sheet_id_at(app.active_sheet), std::move(inputs));
}

orvo::Expected<void, orvo::ActionError> commit_cell_writes(CadrelApp& app, orvo::State& state,
                                                           std::span<const PendingCellWrite> pending) {
  std::optional<SetCells> action = cell_writes_action(app, pending);
  if (!action) return {};
  auto done = dispatch_cadrel_action(app, state, CadrelAction(std::move(*action)));
  sync_from_document(app, state.document);
  return done;
}

void commit_edits_keeping_editor(CadrelApp& app, orvo::State& state, std::span<const PendingCellWrite> pending,
                                 const std::optional<CellEditor>& editor_before) {
  auto done = commit_cell_writes(app, state, pending);
  if (done) return;
  app.chrome.bubble.show_status(done.error().text());
  // A read-only window refuses whatever is typed: the entry leaves the
  // editor, as keeping it open could not make it go in.
  if (editor_before && !app.grid.editor && !app.persistence.read_only()) {
    GridView& grid = app.grid;
    grid.editor = editor_before;
    if (editor_before->sheet == grid.sheet_identity) {
      grid.extra_ranges.clear();
      grid.anchor = grid.cursor = editor_before->cell;
      grid.scroll_into_view();
    }
  }
  app.env.repaint = true;
}


bool commit_open_editor(CadrelApp& app, orvo::State& state) {
  if (!app.grid.editor) return true;
  const std::optional<CellEditor> before = app.grid.editor;
  std::vector<PendingCellWrite> pending;
  take_editor_write(app.grid, pending);
  auto done = commit_cell_writes(app, state, pending);
  if (done) return true;
  app.command_refused("Commit", done.error().text());
  // A read-only window refuses whatever is typed: the entry leaves the
  // editor and the refusal says why.
  if (app.persistence.read_only()) return true;
  app.grid.editor = before;
  return false;
}

}  // namespace cadrel
