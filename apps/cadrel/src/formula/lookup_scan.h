// The scans behind VLOOKUP, HLOOKUP and MATCH over one line of cells (the
// first column or row of an area), visiting only the cells with input.
//
// Cells without input are Empty; the scans decide for all of them at once
// from the key, so a line as long as a whole column costs what its cells
// with input cost. A scan evaluates exactly the cells a plain top-to-bottom
// walk would evaluate before it stops, so reference cycles end the same way.
//
// Lookups into a large part of a line whose cells cannot depend on evaluation
// order (literals, or formulas already evaluated) go through the line's index
// (lookup_index.h), built once per recalculation (an open sheet keeps a line
// of literals' index while the line is unchanged) and shared by every lookup
// into the same column or row, whatever its area.
#pragma once

#include <cstdint>
#include <optional>

#include "formula/function_api.h"

namespace cadrel {

// Positions lo .. hi along column `line` (vertical) or row `line`.
struct LookupLine {
  bool vertical = true;
  std::uint32_t line = 0;
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
  friend bool operator==(const LookupLine&, const LookupLine&) = default;
};

// The first position whose cell equals the key (lookup_values_equal).
std::optional<std::uint32_t> exact_lookup(EvalContext& ctx, const LookupLine& line, const CellValue& key);

// The ordered walks of the approximate lookups: while each cell is at most
// the key (VLOOKUP, HLOOKUP, MATCH type 1), or at least the key (MATCH -1).
enum class LookupOrder : std::uint8_t { CellAtMostKey, CellAtLeastKey };

// Walks while the order holds and answers the last position passed; nothing
// when the first cell already fails. A settled line of sorted numbers is
// answered by halving for a numeric key, with the walk's own result.
std::optional<std::uint32_t> ordered_lookup(EvalContext& ctx, const LookupLine& line, const CellValue& key,
                                            LookupOrder order);

}  // namespace cadrel
