/*
 * Carries imports and exports from request to outcome on the main thread. A menu command opens the
 * file chooser, or a parked operation supplies its own path; either way start_interchange_job
 * hands the runner the direction, format, path and a callback that copies the sheets. Each poll,
 * run_operation_poll_steps reads the chooser's answer and then the runner's result in a fixed
 * order. The result of a job whose operation the runtime awaits is parked in the lifecycle and
 * completed later by apply_requested_result, while a menu-started job is completed at once.
 * Failures become status text and, for an awaited operation, a failed outcome through
 * record_io_failure.
 */
#include "app/interchange_steps.h"

#include <utility>
#include <variant>

#include "app/cadrel_app.h"
#include "app/chrome/sheet_tabs.h"
#include "app/commands/action_dispatch.h"
#include "app/commands/interchange_commands.h"
#include "app/document_sync.h"
#include "doc/action_validation.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "interchange/import_conversion.h"
#include "interchange/formats/import_file.h"
#include "model/cell_address.h"

namespace cadrel {
namespace {

// Prefix for refusals shown through show_refusal, which appends the reason after "failed:".
constexpr std::string_view kOperation = "Spreadsheet operation";  // "… failed: {why}"

std::string extension_text(InterchangeFormat format) { return std::string(interchange_extension(format)); }

// Applies an import or saves an export; answers the status of a success.
orvo::Expected<std::string, std::string> complete_result(CadrelApp& app, orvo::State& state,
                                                         InterchangeResult& result) {
  // The format's extension without its dot, used in every status text, as in "Imported 12 cells
  // from .csv".
  const std::string ext = extension_text(result.format);
  // An export was written to a temporary file by the worker and is moved to the chosen path here.
  // If that move fails, its error text becomes the failure.
  if (auto* exported = std::get_if<ExportedTempFile>(&result.outcome)) {
    if (auto written = write_export_atomically(exported->temp_path, result.path); !written)
      return orvo::unexpected(std::move(written.error()));
    std::string status = "Exported ." + ext + " to " + path_display_name(result.path);
    // Sheets renamed for the export are appended after a semicolon. An empty rename text adds
    // nothing.
    if (const std::string renamed = renamed_sheets_text(exported->renamed); !renamed.empty()) status += "; " + renamed;
    return status;
  }
  if (auto* imported = std::get_if<ImportedGridList>(&result.outcome)) {
    // An import is applied as document action here, so it can still be refused by the dispatch.
    auto count = apply_imported_sheets(app, state, imported->grids);
    if (!count) return orvo::unexpected(std::move(count.error()));
    std::string status = "Imported " + std::to_string(*count) + " cells from ." + ext + " " + path_display_name(result.path);
    if (const std::string left_out = left_out_text(imported->left_out); !left_out.empty()) status += "; left out " + left_out;
    return status;
  }
  // The only alternative left in the outcome is InterchangeFailure, whose message becomes the
  // error.
  return orvo::unexpected(std::get<InterchangeFailure>(result.outcome).message);
}

void start_parked_direct(CadrelApp& app, orvo::State& state) {
  // take_direct hands over a parked direct-path operation at most once; without one this step does
  // nothing.
  std::optional<CadrelOperation> parked = app.ops.lifecycle.take_direct();
  if (!parked) return;
  // A parked operation that is not an import or export, or has no path, cannot start and is
  // refused with a fixed text.
  std::optional<InterchangeRequest> request = interchange_request(*parked);
  orvo::Expected<void, std::string> started =
      request && request->path
          ? start_interchange_job(app, state.document, request->direction, request->format, *request->path)
          : orvo::Expected<void, std::string>(orvo::unexpected(std::string("the parked operation names no file")));
  if (!started) {
    app.chrome.bubble.show_refusal(kOperation, started.error());
    // The refusal is also recorded as the awaited operation's failed outcome, so the runtime does
    // not wait on it forever.
    record_io_failure(app, app.chrome.bubble.message());
  }
}

void perform_parked_reveal(CadrelApp& app, orvo::State& state) {
  // The reveal is cleared before use, so it runs only once even if the sheet is gone.
  std::optional<ParkedReveal> reveal = std::exchange(app.ops.parked_reveal, std::nullopt);
  if (!reveal) return;
  // The sheet is found by id rather than position, because sheets may have been added or removed
  // since the reveal was parked.
  std::optional<std::size_t> position = find_sheet_by_id(state.document, reveal->sheet_id);
  if (!position) {
    app.chrome.bubble.show_status("That sheet no longer exists");
    return;
  }
  ChromeHost host(app, state);
  switch_to_sheet(host, *position);
  app.grid.select_cell(reveal->cell);
  // A position past the view's name list gives an empty name instead of reading out of range.
  const std::string name = *position < app.view.sheet_names.size() ? app.view.sheet_names[*position] : "";
  app.chrome.bubble.show_status("Went to " + name + "!" + cell_address_text(reveal->cell));
  app.env.repaint = true;
}

void take_portal_answer(CadrelApp& app, orvo::State& state) {
  InterchangeLifecycle& lifecycle = app.ops.lifecycle;
  orvo::portal::PendingPick* pick = lifecycle.chooser();
  if (!pick) return;
  orvo::Received<orvo::portal::PickAnswer> received = pick->try_recv();
  // No answer yet: the chooser stays open and is polled again next frame.
  if (std::holds_alternative<orvo::ChannelEmpty>(received)) return;
  // The chooser is closed before anything else; the operation that waited
  // for it, if any, now waits for its job or is finished below.
  const ClosedChooser closed = *lifecycle.close_chooser();
  if (std::holds_alternative<orvo::ChannelDisconnected>(received)) {
    app.chrome.bubble.show_status("File chooser disconnected before returning a selection");
    lifecycle.finish(orvo::OperationFailed{"cadrel.portal_disconnected", app.chrome.bubble.message(), true});
    return;
  }
  orvo::portal::PickAnswer answer = std::move(std::get<orvo::portal::PickAnswer>(received));
  if (auto* picked = std::get_if<orvo::portal::PickedPath>(&answer)) {
    // A picked path starts the job. The lifecycle is not finished here; the outcome comes from the
    // job's result or from the refusal below.
    auto started = start_interchange_job(app, state.document, closed.direction, closed.format, std::move(picked->path));
    if (!started) {
      app.chrome.bubble.show_refusal(kOperation, started.error());
      record_io_failure(app, started.error());
    }
  } else if (std::holds_alternative<orvo::portal::PickCancelled>(answer)) {
    // Cancelling the chooser ends the operation as cancelled, not as failed.
    lifecycle.finish(orvo::OperationCancelled{"spreadsheet file selection was cancelled"});
  } else {
    const std::string& error = std::get<orvo::portal::PickFailed>(answer).message;
    app.chrome.bubble.show_status("File chooser unavailable: " + error);
    lifecycle.finish(orvo::OperationFailed{"cadrel.portal_failed", error, false});
  }
}

void take_interchange_result(CadrelApp& app, orvo::State& state) {
  InterchangePoll polled = app.ops.interchange.poll();
  // Nothing to do when no result is waiting or the result was discarded.
  if (std::holds_alternative<InterchangeIdle>(polled) || std::holds_alternative<InterchangeDiscarded>(polled)) return;
  if (std::holds_alternative<InterchangeDisconnected>(polled)) {
    app.chrome.bubble.show_status("Spreadsheet worker disconnected");
    record_io_failure(app, app.chrome.bubble.message());
    return;
  }
  InterchangeResult result = std::move(std::get<InterchangeResult>(polled));
  // An awaited job's result waits for the runtime to ask for its outcome; a
  // job that a menu started is applied at once.
  if (std::holds_alternative<JobRunning>(app.ops.lifecycle.stage())) {
    if (const auto* failure = std::get_if<InterchangeFailure>(&result.outcome)) {
      app.chrome.bubble.show_refusal("Spreadsheet ." + extension_text(result.format) + " operation", failure->message);
      record_io_failure(app, app.chrome.bubble.message());
    } else {
      const bool exported = std::holds_alternative<ExportedTempFile>(result.outcome);
      app.ops.lifecycle.park_result(result);
      app.chrome.bubble.show_status(exported ? "Spreadsheet export is ready to save" : "Spreadsheet import is ready to apply");
    }
    return;
  }
  // A menu-started job is completed straight away. Its status is shown, but no outcome is recorded
  // because no operation awaits it.
  auto done = complete_result(app, state, result);
  if (done) app.chrome.bubble.show_status(std::move(*done));
  else app.chrome.bubble.show_refusal(kOperation, done.error());
  app.env.repaint = true;
}

void apply_requested_result(CadrelApp& app, orvo::State& state) {
  std::optional<InterchangeResult> parked = app.ops.lifecycle.take_requested_result();
  if (!parked) return;
  // A result whose generation was cancelled in the meantime is discarded instead of applied.
  if (app.ops.interchange.take_cancelled(parked->generation)) {
    discard_interchange_result(*parked);
    return;
  }
  auto done = complete_result(app, state, *parked);
  if (done) {
    app.chrome.bubble.show_status(std::move(*done));
    // Passing no message records a success for the awaited operation.
    record_io_failure(app, std::nullopt);
  } else {
    app.chrome.bubble.show_refusal(kOperation, done.error());
    record_io_failure(app, done.error());
  }
  app.env.repaint = true;
}

}  // namespace

std::optional<InterchangeRequest> interchange_request(const CadrelOperation& operation) {
  // The command is looked up by the operation's variant index. Only import and export operations
  // have one.
  const InterchangeCommand* command = interchange_command_of(operation.index());
  if (!command) return std::nullopt;
  std::optional<std::string> path = std::visit(
      [](const auto& op) -> std::optional<std::string> {
        // Alternatives with a path member give it; the others give no path.
        if constexpr (requires { op.path; }) return op.path;
        else return std::nullopt;
      },
      operation);
  return InterchangeRequest{command->direction, command->format, std::move(path)};
}

std::vector<ExportSheet> export_sheets(const WorkbookView& view, WorkbookDocument& document,
                                       const std::vector<std::size_t>& positions, Currency currency) {
  // The view's evaluations are reused only when its first read is done and it was read at the
  // document's current heads with the same currency.
  const bool current = !view.reading() && view.list_heads && *view.list_heads == document.heads() &&
                       view.list_currency == currency;
  std::vector<ExportSheet> sheets;
  sheets.reserve(positions.size());
  for (std::size_t position : positions) {
    const SheetEvaluation* evaluation =
        current && position < view.evaluations.size() ? view.evaluations[position].get() : nullptr;
    // Volatile sheets are read fresh so their values are recomputed by the export job rather than
    // copied stale.
    if (evaluation && !evaluation->is_volatile && position < view.sheet_names.size()) {
      sheets.push_back(EvaluatedSheet{view.sheet_names[position], evaluation->raw(), evaluation->display_formats,
                                      evaluation->values()});
    } else {
      sheets.push_back(read_sheet_contents(document, position, currency));
    }
  }
  return sheets;
}

orvo::Expected<void, std::string> start_interchange_job(CadrelApp& app, WorkbookDocument& document,
                                                        InterchangeDirection direction, InterchangeFormat format,
                                                        std::string path) {
  const Currency currency = app.default_currency();
  const std::size_t active = app.active_sheet;
  auto copy_sheets = [&] {
    std::vector<std::size_t> positions;
    // CSV holds one sheet, so only the active one is copied; other formats take every sheet in
    // order.
    if (format == InterchangeFormat::Csv) {
      positions.push_back(active);
    } else {
      for (std::size_t position = 0, count = sheet_count(document); position < count; ++position)
        positions.push_back(position);
    }
    return export_sheets(app.view, document, positions, currency);
  };
  auto started = app.ops.interchange.start(direction, format, std::move(path), copy_sheets);
  // A refused start returns before any status is shown, so the caller's refusal text is the only
  // message.
  if (!started) return started;
  app.chrome.bubble.show_status(std::string(direction == InterchangeDirection::Import ? "Importing ." : "Exporting .") +
                       extension_text(format) + "\u2026");
  return {};
}

orvo::Expected<std::uint64_t, std::string> apply_imported_sheets(CadrelApp& app, orvo::State& state,
                                                                 const std::vector<SheetGrid>& grids) {
  // Conversion uses the default currency. A conversion error is returned before anything reaches
  // the document.
  auto sheets = convert_imported_sheets(grids, app.default_currency());
  if (!sheets) return orvo::unexpected(std::move(sheets.error()));
  // An imported sheet is named apart from the workbook's sheets and from
  // the import's earlier ones ("Data 2").
  SheetNamer namer(sheet_names(state.document));
  // Each name is taken in turn, so two imported sheets named "Data" become "Data" and "Data 2"
  // when the workbook has neither.
  for (ImportedSheet& sheet : *sheets) sheet.name = namer.take(sheet.name);
  // The count and the last sheet id are read before the sheets are moved into the action.
  const std::uint64_t count = imported_cell_count(*sheets);
  std::optional<std::string> last_id;
  if (!sheets->empty()) last_id = sheets->back().sheet_id;
  // All sheets go in one ImportSheets action, so a refusal leaves the document without any of
  // them.
  if (auto done = dispatch_cadrel_action(app, state, CadrelAction(ImportSheets{std::move(*sheets)})); !done)
    return orvo::unexpected(done.error().text());
  // The last imported sheet becomes active. An import with no sheets leaves the active sheet as it
  // was.
  if (last_id) {
    std::optional<std::size_t> position = find_sheet_by_id(state.document, *last_id);
    if (!position) return orvo::unexpected(std::string("the imported sheet was not created"));
    app.active_sheet = *position;
  }
  sync_from_document(app, state.document);
  return count;
}

void record_io_failure(CadrelApp& app, std::optional<std::string> message) {
  // A message makes the outcome a failure "cadrel.io_failed"; no message makes it a success.
  if (message) app.ops.lifecycle.finish(orvo::OperationFailed{"cadrel.io_failed", std::move(*message), false});
  else app.ops.lifecycle.finish(orvo::OperationSucceeded{});
}

orvo::portal::FileFilter format_file_filter(InterchangeFormat format) {
  // Ods breaks out of the switch and shares the final return, which also covers any value outside
  // the listed cases.
  switch (format) {
    case InterchangeFormat::Csv:
      return orvo::portal::FileFilter::make("CSV").glob("*.csv");
    case InterchangeFormat::Xlsx:
      return orvo::portal::FileFilter::make("Excel workbook").glob("*.xlsx");
    case InterchangeFormat::Ods:
      break;
  }
  return orvo::portal::FileFilter::make("Calc spreadsheet").glob("*.ods");
}

namespace {

// Whether the file chooser may open: not while another import or export
// stands between its start and its outcome (an open chooser is left as it
// is, anything else is said).
bool chooser_may_open(CadrelApp& app) {
  // Only an idle lifecycle lets a new chooser open. When a chooser is already open the press is
  // ignored silently; any other stage shows the busy refusal.
  if (app.ops.lifecycle.idle()) return true;
  if (!app.ops.lifecycle.choosing_file())
    app.chrome.bubble.show_refusal(kOperation, InterchangeRunner::kBusyMessage);
  return false;
}

}  // namespace

void request_import_path(CadrelApp& app, InterchangeFormat format) {
  if (!chooser_may_open(app)) return;
  // The import chooser offers the format's filter and also an all-files choice.
  app.ops.lifecycle.open_chooser(orvo::portal::PickRequest::open("Import spreadsheet", "Import")
                                     .thread_name("cadrel-portal-import")
                                     .filter(format_file_filter(format))
                                     .all_files()
                                     .send(app.ops.file_chooser),
                                 InterchangeDirection::Import, format);
  app.chrome.bubble.show_status("Choose a ." + extension_text(format) + " file to import\u2026");
}

void request_export_path(CadrelApp& app, InterchangeFormat format) {
  if (!chooser_may_open(app)) return;
  // The suggested file name is the active sheet's name with the format's extension, such as
  // "Sheet1.csv". "Sheet" is used when the active position has no name.
  const std::string name =
      app.active_sheet < app.view.sheet_names.size() ? app.view.sheet_names[app.active_sheet] : "Sheet";
  app.ops.lifecycle.open_chooser(orvo::portal::PickRequest::save("Export spreadsheet", "Export",
                                                                 name + "." + extension_text(format))
                                     .thread_name("cadrel-portal-export")
                                     .filter(format_file_filter(format))
                                     .send(app.ops.file_chooser),
                                 InterchangeDirection::Export, format);
  app.chrome.bubble.show_status("Choose where to save\u2026");
}

void run_operation_poll_steps(CadrelApp& app, orvo::State& state) {
  // The order matters: a parked direct job starts before the chooser's answer is read, and a
  // result parked by take_interchange_result is applied by apply_requested_result only once the
  // runtime asks for it.
  start_parked_direct(app, state);
  perform_parked_reveal(app, state);
  take_portal_answer(app, state);
  take_interchange_result(app, state);
  apply_requested_result(app, state);
}

}  // namespace cadrel
