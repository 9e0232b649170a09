// The per-sheet pieces of the workbook view (view_sync.h): one sheet's
// evaluation as read and recalculated, the record of what the active sheet's
// view was built from, and the functions that build and patch an evaluation.
//
// An evaluation keeps the sheet's inputs, explicit formats, values, display
// formats and search cells, so a sheet whose contents did not change is not
// recalculated again. Owned by the workbook view (shared with the sheet list
// and the view record); main thread only. Cannot fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crdt/ids.h"
#include "formula/cell_maps.h"
#include "formula/recalculate.h"
#include "view/edit_hint.h"
#include "view/search_index.h"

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

struct ViewRecord {
  crdt::Heads heads;
  SheetEvaluationPtr sheet;
  std::shared_ptr<const void> version;  // the sheet's version the grid was given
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
