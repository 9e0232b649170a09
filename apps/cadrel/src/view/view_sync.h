// The workbook view: what layout, painting, the sheet tabs, the status
// bubble and the search read instead of the document, and the sync that
// brings it in step with the document.
//
// Valid for the heads stored with it: the sheet list and its derived data at
// `list_heads`, the active sheet's view at `view_record->heads`. Two head
// comparisons keep a sync cheap: the sheet list with its derived data (names,
// tab colours, settings, search entries) is reread only when the document's
// heads changed, and the active sheet's view only when the heads or the
// active sheet changed. A sync without change reads only the heads and the
// sheet count. Within a reread, each sheet's evaluation is updated in place:
// the cells that differ from it (the edit hint of a dispatched edit gives
// them, a change from elsewhere is found from the document's touched keys or
// by comparing the sheet as read) are recalculated with what depends on
// them, and only those cells' display formats, shown texts and search
// entries are rewritten. After an edit hinted to one sheet's cells the other
// sheets are not even read again. Results are those of recalculating every
// sheet.
//
// Owned by the application; main thread only, except the search catalog
// (search_index.h). Cannot fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doc/document_settings.h"
#include "doc/document_values.h"
#include "model/locale.h"
#include "view/edit_hint.h"
#include "view/search_index.h"
#include "view/view_cache.h"

namespace cadrel {

// The active sheet's charts and comment threads as read (active_annotations.h).
// Kept behind a pointer so that this header does not carry the document's
// annotation records into every user of the view.
struct ActiveAnnotations;

// What the active sheet's view became in a sync that changed it.
struct ActiveSheetChange {
  SheetEvaluationPtr sheet;
  // Only the sheet's `touched` cells differ from the version last handed
  // out; otherwise the whole sheet is to be taken again.
  bool only_touched = false;
};

class WorkbookView {
 public:
  WorkbookView();  // an empty search catalog

  // Brings the view in step with `document`, showing the sheet at
  // `active_sheet` (which must be below the sheet count, or 0 without
  // sheets), reading cells with the currency `user_locale` and the
  // document's settings give. Takes the edit hint. Answers what became of
  // the active sheet's view, or nothing when it did not change.
  std::optional<ActiveSheetChange> sync(WorkbookDocument& document, std::size_t active_sheet,
                                        const Locale& user_locale);

  std::vector<std::string> sheet_names;
  std::vector<std::optional<std::uint32_t>> tab_colors;
  std::vector<SheetSearchEntry> sheet_entries;
  DocSettings doc_settings;
  std::optional<crdt::Heads> list_heads;
  Currency list_currency = Currency::USD;  // the effective currency the sheets were read with
  std::optional<ViewRecord> view_record;
  std::size_t view_sheet = 0;
  std::shared_ptr<const ActiveAnnotations> annotations;

  // The evaluations of the sheet list at `list_heads`, by position, and by
  // identity for reuse (identities seen twice are not reused without reading).
  std::vector<SheetEvaluationPtr> evaluations;
  std::map<std::string, SheetEvaluationPtr, std::less<>> by_identity;
  std::map<std::string, int, std::less<>> identity_count;

  // Left by the dispatch of an edit to one sheet's cells, taken by the next sync.
  std::optional<SheetEditHint> edit_hint;
  SearchHandles search;

 private:
  void reread_workbook(WorkbookDocument& document, const crdt::Heads& heads, std::size_t count,
                       const Locale& user_locale);
};

}  // namespace cadrel
