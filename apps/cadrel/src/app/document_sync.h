// The application's side of the view sync: brings its workbook view in step
// with the document (view/view_sync.h) with the active sheet kept in the
// list, then hands the grid what changed of the active sheet (only the
// touched cells after one change of it) and asks for a frame. Main thread;
// cannot fail.
#pragma once

#include "app/cadrel_app.h"
#include "doc/document_values.h"

namespace cadrel {

void sync_from_document(CadrelApp& app, WorkbookDocument& document);

}  // namespace cadrel
