// Whole-sheet copies: moving a sheet to another tab position, duplicating it
// beside itself, and copying every sheet of one document into another.
//
// Both copy only what the readers return (inputs, formats other than
// General, readable charts, threads with their replies, the tab colour), the
// cells in address order; cells that read as empty, entries the readers skip and
// replies without a thread are not carried over. A moved sheet keeps its
// identity text, even one that was its old map's object id. Nothing fails;
// a position without a sheet map makes either a no-op that answers false.
// Main thread only.
#pragma once

#include <cstddef>
#include <string_view>

#include "doc/document_values.h"

namespace cadrel {

// Moves the sheet at `from` so that it stands at `to` in the tab order
// (positions counted with the sheet in place before, and without it after);
// nothing when they are equal or either is past the end.
bool move_sheet_object(WorkbookDocument& doc, std::size_t from, std::size_t to);

// Inserts a copy of the sheet at `position` right after it, named
// "{name} copy", with the identity `new_identity` and the same chart,
// comment and reply ids.
bool duplicate_sheet_object(WorkbookDocument& doc, std::size_t position, std::string_view new_identity);

// Appends every sheet of `from`, in order, to `to`, with its name, identity
// (when stored as a resource id), cells, charts, comments and tab colour,
// and the document settings: a workbook as it reads, in a history of its own.
// No cap applies: this is the program's own workbook, not an import.
void copy_workbook_sheets(const WorkbookDocument& from, WorkbookDocument& to);

}  // namespace cadrel
