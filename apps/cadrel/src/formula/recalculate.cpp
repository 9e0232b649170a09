// Recalculation of one sheet from an empty cache.
#include "formula/recalculate.h"

#include "formula/eval_context.h"

namespace cadrel {

CellValueMap recalculate_cells(const CellInputMap& inputs) {
  EvalContext context(inputs);
  return context.evaluate_all_cells();
}

}  // namespace cadrel
