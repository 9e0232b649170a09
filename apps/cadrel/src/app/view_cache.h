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
#include "model/locale.h"

namespace cadrel {

// One sheet's contents as read and what its recalculation gave.
struct SheetEvaluation {
  CellInputMap raw;
  CellFormatMap formats;          // explicit, non-General
  CellValueMap values;
  CellFormatMap display_formats;  // explicit, and inferred for formula cells
  SearchCells cells;              // input and shown text of every cell with input
  bool is_volatile = false;       // a formula may call TODAY or NOW
};
using SheetEvaluationPtr = std::shared_ptr<const SheetEvaluation>;

// The active sheet's charts and comment threads as read (active_annotations.h).
// Kept behind a pointer so that this header does not carry the document's
// annotation records into every user of the cache.
struct ActiveAnnotations;

struct ViewRecord {
  crdt::Heads heads;
  SheetEvaluationPtr sheet;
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
// With the sheet's previous evaluation, inferred formats of unchanged
// formulas (when no explicit format changed) and shown texts of unchanged
// values are taken over instead of derived again; the result is the same.
SheetEvaluationPtr evaluate_sheet(CellInputMap raw, CellFormatMap formats, const SheetEvaluation* previous = nullptr);

// The inputs and explicit formats after the patches, as reading the sheet
// again would give them.
void apply_cell_patches(CellInputMap& raw, CellFormatMap& formats, const std::vector<CellPatch>& patches);

}  // namespace cadrel
