// Imports and exports on the application: starting the interchange job and
// the file chooser, applying an import as one ImportSheets action, and the
// poll's steps that carry parked operations, the chooser's answer and the
// job's result through to a status message and an operation outcome.
//
// Main thread only, inside the runtime's calls. Nothing fails to the caller
// except where a text is returned: every failure becomes a status message
// and, for an awaited operation, its outcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions/operation_records.h"
#include "doc/document_values.h"
#include "model/sheet_grid.h"
#include "interchange/interchange_job.h"
#include "runtime/actions/state.h"
#include "runtime/base/result.h"
#include "runtime/portal/file_chooser.h"
#include "view/view_sync.h"

namespace cadrel {

class CadrelApp;

// The direction, format and optional path of an import or export operation.
struct InterchangeRequest {
  InterchangeDirection direction = InterchangeDirection::Import;
  InterchangeFormat format = InterchangeFormat::Csv;
  std::optional<std::string> path;
};
// Nothing for an operation that is not an import or export.
std::optional<InterchangeRequest> interchange_request(const CadrelOperation& operation);

// The sheets at `positions` as an export takes them: the view's evaluation of
// each sheet it holds current (read at the document's heads with `currency`,
// its first read done, and calling neither TODAY nor NOW, whose values age),
// copied; else the sheet's contents, which the export job evaluates.
std::vector<ExportSheet> export_sheets(const WorkbookView& view, WorkbookDocument& document,
                                       const std::vector<std::size_t>& positions, Currency currency);

// Starts an import or export job; for exports the sheets are copied first
// (the active one for CSV, every one otherwise; see export_sheets).
[[nodiscard]] orvo::Expected<void, std::string> start_interchange_job(CadrelApp& app, WorkbookDocument& document,
                                                                      InterchangeDirection direction,
                                                                      InterchangeFormat format, std::string path);

// Dispatches the grids as one ImportSheets action and shows the last new
// sheet; answers the number of imported cells.
[[nodiscard]] orvo::Expected<std::uint64_t, std::string> apply_imported_sheets(CadrelApp& app, orvo::State& state,
                                                                                const std::vector<SheetGrid>& grids);

// Ends the awaited operation, if any: a failure "cadrel.io_failed" with the
// message, or a success without one.
void record_io_failure(CadrelApp& app, std::optional<std::string> message);

orvo::portal::FileFilter format_file_filter(InterchangeFormat format);
void request_import_path(CadrelApp& app, InterchangeFormat format);
void request_export_path(CadrelApp& app, InterchangeFormat format);

// The poll's steps between the two persistence steps, in order: a parked
// direct-path job, a parked reveal, the chooser's answer, the job's result,
// and a parked result whose outcome the runtime asked for.
void run_operation_poll_steps(CadrelApp& app, orvo::State& state);

}  // namespace cadrel
