// Recalculation of one sheet: raw inputs in, one computed value per input out.
//
// Every call starts from an empty cache and evaluates the whole sheet; a call
// keeps no state and shares nothing, so calls may run on several threads at
// once (the main thread's view sync and the interchange worker's export).
// Never fails: every problem is an error value in the cell it belongs to.
#pragma once

#include "formula/cell_maps.h"

namespace cadrel {

// A map with exactly one entry for every key of `inputs` (an empty raw text
// gives Empty). `inputs` is read, not copied, and must not change meanwhile.
CellValueMap recalculate_cells(const CellInputMap& inputs);

}  // namespace cadrel
