// The persistence steps of the per-frame poll, on the application: starting
// the load, handling each worker's result, initialising the document once the
// load is settled, and starting a save when one is due.
//
// They drive the application's WorkbookPersistence and carry its answers
// into the application: status messages, the import of a stored workbook
// through the ordinary dispatch, the first sheet (or the screenshot mode's
// sample workbook) and the first selection. Main thread, inside the poll;
// nothing fails to the caller: every failure is a status message.
#pragma once

#include <optional>

#include "app/cadrel_app.h"
#include "runtime/actions/state.h"

namespace cadrel {

// The first poll's start of the load (in the screenshot mode: the sample
// workbook at once, nothing read).
void start_workbook_load(CadrelApp& app, orvo::State& state);

// Takes the persistence worker's result, if any, and acts on it.
void handle_persistence_result(CadrelApp& app, orvo::State& state);

// Makes the document usable once loading is settled: a workbook without
// sheets gets "Sheet1" (or the sample workbook in the screenshot mode); the
// active sheet and the first cell are selected; the heads that count as saved
// are decided; saving is switched on.
void init_loaded_document(CadrelApp& app, WorkbookDocument& document, const std::optional<crdt::Heads>& loaded_heads);

// In a read-only copy: takes the workbook file as the copy that writes it
// saved it, when it changed since last read, in place of the document shown
// (which holds no edit of its own: every edit is refused here), and starts
// the next look at the file when one is due.
void follow_workbook_file(CadrelApp& app, orvo::State& state);

// The poll's last step: a save when the document changed since the last one
// (never in the screenshot mode), and the check of a loaded history; neither
// while the first read of the sheets runs.
void start_workbook_save(CadrelApp& app, WorkbookDocument& document);

}  // namespace cadrel
