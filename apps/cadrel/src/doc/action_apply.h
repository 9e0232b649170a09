// Applying an action to the workbook: `apply_cadrel_action` is the apply
// operation of the decoded "cadrel.action" that the action framework's
// executor calls with the live document.
//
// It checks the whole action first (action_validation.h), then finds its
// sheet again by identity (and, for the reply, edit, delete and resolve of a
// comment, the thread), and only then writes; a refusal at any of these
// steps leaves the document untouched. After the first write nothing
// refuses. A successful action is committed as one change of the history.
// The position fields of the records are never read. Main thread only, with
// the document held mutably for the whole call.
#pragma once

#include <cstddef>
#include <span>

#include "actions/action_records.h"
#include "actions/cell_write_check.h"
#include "doc/document_values.h"

namespace cadrel {

[[nodiscard]] CheckResult apply_cadrel_action(const CadrelAction& action, WorkbookDocument& doc);

// For each write in order: its input, then its format when it has one
// (format keys read with USD for a currency without a code).
void write_cell_batch(WorkbookDocument& doc, std::size_t position, std::span<const CellWrite> writes);

}  // namespace cadrel
