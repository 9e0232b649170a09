// The application's cache of the document, which layout, painting, the
// sheet tabs, the status bubble and the search read instead of the document.
//
// Valid for the heads stored with it: the sheet list and its derived data at
// `list_heads`, the active sheet's view at `view_record->heads`. Per sheet it
// keeps the last evaluation (inputs, explicit formats, values, display
// formats and search cells), so a sheet whose contents did not change is not
// recalculated again. Main thread only; owned by CadrelApp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/search_index.h"
#include "crdt/ids.h"
#include "formula/cell_maps.h"
#include "formula/recalculate.h"
#include "model/locale.h"

namespace cadrel {

// One sheet's contents as read and what its recalculation gave. The cache
// updates it in place when the sheet changes (only the changed cells and
// what depends on them are touched), and renews `version` at every change:
// whoever keeps results derived from it compares versions, not pointers.
struct SheetEvaluation {
  SheetRecalculation recalculation;  // the inputs and their values
  CellFormatMap formats;             // explicit, non-General
  CellFormatMap display_formats;     // explicit, and inferred for formula cells
  std::shared_ptr<std::vector<SearchCell>> cells;  // input and shown text of every cell with input
  bool is_volatile = false;          // a formula may call TODAY or NOW
  std::shared_ptr<const void> version = std::make_shared<char>();
  // What the last change did: the version it started from and the cells it
  // touched (inputs, formats, values or shown texts), or nothing when the
  // whole sheet may have changed.
  std::shared_ptr<const void> previous_version;
  std::optional<std::vector<CellAddress>> touched;

  const CellInputMap& raw() const { return recalculation.inputs(); }
  const CellValueMap& values() const { return recalculation.values(); }
};
using SheetEvaluationPtr = std::shared_ptr<SheetEvaluation>;

// The active sheet's charts and comment threads as read (active_annotations.h).
// Kept behind a pointer so that this header does not carry the document's
// annotation records into every user of the cache.
struct ActiveAnnotations;

struct ViewRecord {
  crdt::Heads heads;
  SheetEvaluationPtr sheet;
  std::shared_ptr<const void> version;  // the sheet's version the grid was given
};

// One cell write of a dispatched action, as the document reads back after
// it: an input (empty: the input is cleared) and/or a format.
struct CellPatch {
  CellAddress cell;
  std::optional<std::string> raw;
  std::optional<NumberFormat> format;
};

// Left by a dispatch of an action that changed cells of one sheet only: the
// document moved from `before` to `after` by exactly these writes.
struct SheetEditHint {
  crdt::Heads before;
  crdt::Heads after;
  std::string identity;
  std::vector<CellPatch> patches;
};

struct ViewCache {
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
};

// Recalculates one sheet and derives its display formats and search cells.
SheetEvaluationPtr evaluate_sheet(CellInputMap raw, CellFormatMap formats);

// Brings an evaluation up to date with cell writes (an empty input clears
// the cell, a General format clears the format), touching only the written
// cells and what depends on them; the result is what evaluate_sheet of the
// written inputs and formats gives. Without writes, only formulas that call
// TODAY or NOW and what depends on them are evaluated again. Sets version,
// previous_version and touched.
void update_sheet_evaluation(SheetEvaluation& evaluation, const std::vector<CellPatch>& patches);

// The writes that turn `evaluation`'s inputs and formats into these.
std::vector<CellPatch> cell_patches_between(const SheetEvaluation& evaluation, const CellInputMap& raw,
                                            const CellFormatMap& formats);

}  // namespace cadrel
