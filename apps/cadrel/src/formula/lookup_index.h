// The index of one whole line of cells (a column or a row) that the lookup
// functions share within one recalculation: where each value first stands,
// where the cells without input are, and which stretches hold sorted numbers.
//
// Built only once the lookups into a line have walked it a few times over
// (fewer lookups walk it for less than an index costs), and only for a
// settled line, one whose formula cells are all evaluated:
// evaluating a literal never depends on order, so building the index cannot
// change any value or cycle outcome. Answers are those of the plain walks of
// lookup_scan.h restricted to an area's positions lo .. hi. Owned by the
// recalculation's cache (EvalContext::shared_cache); one thread.
#pragma once

#include <cstdint>
#include <optional>

#include "formula/function_api.h"
#include "formula/lookup_scan.h"

namespace cadrel {

class LineIndex;

// The index of the line under `area_line` when it is settled and worth it for
// an area of that size; null otherwise (the caller walks the area).
const LineIndex* line_index_for(EvalContext& ctx, const LookupLine& area_line);

// The first position in lo .. hi whose cell equals the key.
std::optional<std::uint32_t> indexed_exact(const LineIndex& index, const CellValue& key, std::uint32_t lo,
                                           std::uint32_t hi);

// Where an ordered walk over lo .. hi stops (the first cell that ends it;
// nothing when it passes them all), when the index can tell: a numeric key
// over a stretch of numbers sorted the walk's way. Nothing when it cannot.
struct OrderedStop {
  std::optional<std::uint32_t> stop;
};
std::optional<OrderedStop> indexed_ordered(const LineIndex& index, const CellValue& key, LookupOrder order,
                                           std::uint32_t lo, std::uint32_t hi);

}  // namespace cadrel
