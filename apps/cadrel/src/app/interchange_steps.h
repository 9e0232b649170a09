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

// Starts an import or export job; for exports the sheets are copied out of
// the document first (the active one for CSV, every one otherwise).
[[nodiscard]] orvo::Expected<void, std::string> start_interchange_job(CadrelApp& app,
                                                                      const WorkbookDocument& document,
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
