/*
 * Clamps the active sheet to the document's sheet count, syncs the view, and when the active sheet
 * changed hands the grid either only the touched cells or a full replacement, then records that
 * sheet's identity and requests a frame.
 */
#include "app/document_sync.h"

#include <algorithm>

#include "doc/workbook_layout.h"

namespace cadrel {

void sync_from_document(CadrelApp& app, WorkbookDocument& document) {
  const std::size_t count = sheet_count(document);
  // With 3 sheets an active index of 5 becomes 2; with no sheets it is 0, so count - 1 never
  // underflows.
  app.active_sheet = count == 0 ? 0 : std::min(app.active_sheet, count - 1);
  std::optional<ActiveSheetChange> change = app.view.sync(document, app.active_sheet, app.env.user_locale);
  // No change to the active sheet leaves the grid, its identity and the repaint flag untouched.
  if (!change) return;
  const SheetEvaluation& sheet = *change->sheet;
  if (change->only_touched)
    app.grid.update_grid_cells(sheet.raw(), sheet.display_formats, sheet.values(), *sheet.touched);
  else
    app.grid.replace_grid_cells(sheet.raw(), sheet.display_formats, sheet.values());
  app.grid.sheet_identity = app.sheet_id_at(app.active_sheet);
  app.env.repaint = true;
}

}  // namespace cadrel
