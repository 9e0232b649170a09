// View sync: brings the application's view cache in step with the document.
//
// Two head comparisons keep it cheap: the sheet list with its derived data
// (names, tab colours, settings, search entries) is reread only when the
// document's heads changed, and the active sheet's view only when the heads
// or the active sheet changed. A poll without change reads only the heads and
// the sheet count. Within a reread, each sheet's evaluation is updated in
// place: the cells that differ from it (the application's own edit gives
// them, a change from elsewhere is found by comparing the sheet as read) are
// recalculated with what depends on them, and only those cells' display
// formats, shown texts, search entries and grid cells are rewritten. After an
// edit that the application itself dispatched to one sheet's cells the other
// sheets are not even read again. Results are those of recalculating every
// sheet. Main thread; cannot fail.
#pragma once

#include "app/cadrel_app.h"
#include "doc/document_values.h"

namespace cadrel {

void sync_from_document(CadrelApp& app, WorkbookDocument& document);

}  // namespace cadrel
