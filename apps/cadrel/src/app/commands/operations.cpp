// Operations: the requests that do not change the document themselves. A view
// operation runs at once; an import or export is begun under an operation id
// and its outcome is handed out later, once the poll has carried it through
// (interchange_steps.h). Main thread only.
#include <algorithm>
#include <utility>

#include "actions/record_json.h"
#include "app/commands/action_kind.h"
#include "app/commands/app_resources.h"
#include "app/cadrel_app.h"
#include "app/app_input.h"
#include "app/interchange_steps.h"
#include "model/cell_address.h"
#include "model/unicode.h"

namespace cadrel {
namespace {

// The payload of an operation request, read: not ours, an operation, or the
// JSON error's text.
struct DecodedOperation {
  bool ours = false;
  std::optional<CadrelOperation> operation;
  std::string error;
};

DecodedOperation decode_operation_payload(std::string_view ns, std::span<const std::uint8_t> payload) {
  DecodedOperation decoded;
  if (ns != kOperationNamespace) return decoded;
  decoded.ours = true;
  auto read = operation_from_json(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
  if (read) decoded.operation.emplace(std::move(*read));
  else decoded.error = read.error().text();
  return decoded;
}

orvo::OperationKind kind_of(const CadrelOperation& operation) {
  return interchange_request(operation) ? orvo::OperationKind::Effect : orvo::OperationKind::View;
}

std::optional<std::string> kind_mismatch(orvo::OperationKind given, const CadrelOperation& operation) {
  const orvo::OperationKind own = kind_of(operation);
  if (given == own) return std::nullopt;
  return "operation kind " + std::string(orvo::operation_kind_name(given)) + " does not match cadrel operation kind " +
         std::string(orvo::operation_kind_name(own));
}

std::string invalid_reference_message(std::string_view reference) {
  std::string message = "'";
  message.append(reference);
  message.append("' is not a valid cell reference");
  return message;
}

// A reference past the grid's last column or row names no cell, however
// well-formed its text.
void go_to_cell(CadrelApp& app, std::string_view reference) {
  const std::string_view whole = trim_white_space(reference);
  const std::string_view first = trim_white_space(whole.substr(0, whole.find(':')));
  std::optional<CellAddress> cell = parse_cell_address(first);
  if (cell && on_grid(*cell)) {
    app.grid.select_cell(*cell);
    std::string shown(first);
    std::transform(shown.begin(), shown.end(), shown.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    app.chrome.bubble.show_status("Jumped to " + shown);
  } else {
    app.chrome.bubble.show_status(invalid_reference_message(whole));
  }
  app.env.repaint = true;
}

}  // namespace

void toggle_formula_view(CadrelApp& app) {
  app.grid.show_formulas = !app.grid.show_formulas;
  // Formulas and results differ in width: the columns are measured again.
  app.grid.measure = true;
  app.grid.repaint = true;
  app.chrome.bubble.show_status(app.grid.show_formulas ? "Showing formulas" : "Showing results");
  app.env.repaint = true;
}

namespace {

const SheetSearchEntry* sheet_entry(const CadrelApp& app, std::string_view identity) {
  for (const SheetSearchEntry& entry : app.view.sheet_entries)
    if (entry.identity == identity) return &entry;
  return nullptr;
}

orvo::RunAnswer run_decoded(CadrelApp& app, const CadrelOperation& operation, const crdt::Document& document) {
  if (std::optional<InterchangeRequest> request = interchange_request(operation)) {
    if (request->path) return orvo::RunError{"direct spreadsheet I/O requires lifecycle dispatch"};
    if (request->direction == InterchangeDirection::Import) request_import_path(app, request->format);
    else request_export_path(app, request->format);
    return orvo::RunHandled{};
  }
  if (const auto* go = std::get_if<GoToCell>(&operation)) {
    go_to_cell(app, go->reference);
    return orvo::RunHandled{};
  }
  if (std::holds_alternative<ToggleFormulaView>(operation)) {
    toggle_formula_view(app);
    return orvo::RunHandled{};
  }
  if (const auto* reveal = std::get_if<RevealSheet>(&operation)) {
    if (!sheet_entry(app, reveal->sheet_id)) return orvo::RunError{"sheet no longer exists"};
    app.ops.parked_reveal = ParkedReveal{reveal->sheet_id, CellAddress{0, 0}};
    return orvo::RunHandled{};
  }
  if (const auto* reveal = std::get_if<RevealCell>(&operation)) {
    // A stored cell off the grid (a hand-made file) is found by search but
    // cannot be shown. Any cell on the grid of a sheet that still exists can
    // be revealed, empty or not: a comment's or a chart's anchor usually is.
    const CellAddress cell{reveal->col, reveal->row};
    if (!on_grid(cell)) return orvo::RunError{invalid_reference_message(cell_address_text(cell))};
    if (!sheet_entry(app, reveal->sheet_id)) return orvo::RunError{"cell no longer exists"};
    app.ops.parked_reveal = ParkedReveal{reveal->sheet_id, cell};
    return orvo::RunHandled{};
  }
  if (std::holds_alternative<OpenCommandPalette>(operation)) {
    open_command_palette(app, document);
    return orvo::RunHandled{};
  }
  return orvo::RunNotHandled{};
}

}  // namespace

std::optional<orvo::OperationKind> CadrelApp::operation_kind(std::string_view ns,
                                                            std::span<const std::uint8_t> payload) const {
  DecodedOperation decoded = decode_operation_payload(ns, payload);
  if (!decoded.operation) return std::nullopt;
  return kind_of(*decoded.operation);
}

orvo::RunAnswer CadrelApp::run_operation(orvo::OperationKind kind, std::string_view ns,
                                         std::span<const std::uint8_t> payload, const crdt::Document& document) {
  if (kind == orvo::OperationKind::Document) return orvo::RunNotHandled{};
  DecodedOperation decoded = decode_operation_payload(ns, payload);
  if (!decoded.ours) return orvo::RunNotHandled{};
  if (!decoded.operation) return orvo::RunError{std::move(decoded.error)};
  if (auto mismatch = kind_mismatch(kind, *decoded.operation)) return orvo::RunError{std::move(*mismatch)};
  return run_decoded(*this, *decoded.operation, document);
}

orvo::BeginAnswer CadrelApp::begin_operation(const orvo::OperationId& id, orvo::OperationKind kind,
                                             std::string_view ns, std::span<const std::uint8_t> payload,
                                             const crdt::Document& document) {
  DecodedOperation decoded = decode_operation_payload(ns, payload);
  if (!decoded.ours) return orvo::BeginNotHandled{};
  if (!decoded.operation) return orvo::BeginFailed{std::move(decoded.error)};
  if (auto mismatch = kind_mismatch(kind, *decoded.operation)) return orvo::BeginFailed{std::move(*mismatch)};
  if (std::optional<InterchangeRequest> request = interchange_request(*decoded.operation)) {
    if (ops.interchange_pending()) return orvo::BeginFailed{std::string(InterchangeRunner::kBusyMessage)};
    if (request->path) {
      ops.lifecycle.park_direct(id, std::move(*decoded.operation));
      return orvo::BeginStarted{};
    }
  }
  orvo::RunAnswer ran = run_operation(kind, ns, payload, document);
  if (auto* error = std::get_if<orvo::RunError>(&ran)) return orvo::BeginFailed{std::move(error->message)};
  if (std::holds_alternative<orvo::RunNotHandled>(ran)) return orvo::BeginNotHandled{};
  // An operation that opened the file chooser (or found it open with no
  // operation waiting for it) waits for its answer.
  if (ops.lifecycle.await_chooser(id)) return orvo::BeginStarted{};
  return orvo::BeginCompleted{};
}

std::optional<orvo::OperationOutcome> CadrelApp::operation_outcome(const orvo::OperationId& id, bool cancel) {
  if (cancel && ops.lifecycle.cancel(id)) {
    // A job already running ends in the background; its result is discarded.
    ops.interchange.cancel_running();
    chrome.bubble.show_status("Spreadsheet operation cancelled");
  }
  if (std::optional<orvo::OperationOutcome> outcome = ops.lifecycle.take_outcome(id)) return outcome;
  ops.lifecycle.request_outcome(id);
  return std::nullopt;
}

}  // namespace cadrel
