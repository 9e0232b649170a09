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
// The first read. With no sheet read yet (as after opening a workbook) and
// kBackgroundReadCells cells or more, the sheets are read and evaluated on
// threads "cadrel-view-read" (up to kFirstReadThreads, the sheets shared out
// among them), all reading one fork of the document, so that no frame waits
// for them: until every one has answered (each on a channel of its own)
// every sync answers nothing and `reading` is true. The answers hold the
// evaluations as of the fork's heads; the sync that takes them brings
// them up to date with whatever the document took meanwhile (an edit, a
// merge) as any later sync would, so nothing done meanwhile is lost or laid
// over stale values. A worker that cannot start or dies leaves its sheets to
// the sync on this thread.
//
// Search. The sheets' cell lists feed the search index (search_index.h). A
// pass on the indexing thread (the first over a large workbook, the entries
// of a large paste or of a large new sheet) reads the lists it was given until it ends: a sync never
// waits for it, but changes a copy of such a list instead, and leaves the
// catalog to one pass after it ends (`index_behind`), so that no edit waits
// for indexing and the catalog still ends as a full pass would give.
//
// Owned by the application; main thread only, except the search catalog
// (search_index.h) and the first read's fork, which its threads only read.
// Cannot fail.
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
#include "runtime/threads/channel.h"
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

// From this many cells on, the first read runs on threads of its own, at
// most this many, each reading a share of the sheets.
inline constexpr std::size_t kBackgroundReadCells = 20000;
inline constexpr std::size_t kFirstReadThreads = 4;

// The first read's answer: every sheet evaluated as of `heads`, with the
// currency the sheets were read with, by identity (an identity seen twice
// is read once; the sync reads such sheets again itself).
struct FirstRead {
  crdt::Heads heads;
  Currency currency = Currency::USD;
  std::map<std::string, SheetEvaluationPtr, std::less<>> by_identity;
  std::map<std::string, int, std::less<>> identity_count;
};

// One first-read thread's answer: the sheets it was given, evaluated, by identity.
using SheetsRead = std::map<std::string, SheetEvaluationPtr, std::less<>>;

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
  // The first read runs on its own thread: nothing is shown yet.
  bool reading() const { return !first_reads_.empty(); }
  // The search catalog misses changes made while a pass ran on the indexing
  // thread; the first sync after that pass ends indexes them.
  bool index_behind() const { return index_behind_; }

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
  // Starts the first read on its threads; false when none started.
  bool start_first_read(WorkbookDocument& document, const Locale& user_locale);
  // Takes the first read's answers into the kept evaluations; false while
  // any is still to come.
  bool take_first_read();

  // Before a sheet's cell list is changed in place: a list that a pass on
  // the indexing thread holds is copied first, and the copy changed.
  void keep_from_indexer(SheetEvaluation& evaluation);
  // After a pass was given `lists`: remembers them while it runs.
  void note_indexer_lists(std::vector<SearchCells> lists);
  // A pass over the sheet entries as they are now.
  void index_entries();
  // The pass that follows one that ran on the indexing thread meanwhile.
  void catch_up_index();

  std::vector<orvo::Receiver<SheetsRead>> first_reads_;  // the threads still to answer
  FirstRead first_read_;  // what they answered so far
  std::vector<SearchCells> indexer_lists_;  // held by the pass on the indexing thread
  bool index_behind_ = false;
  void reread_workbook(WorkbookDocument& document, const crdt::Heads& heads, std::size_t count,
                       const Locale& user_locale);
};

}  // namespace cadrel
