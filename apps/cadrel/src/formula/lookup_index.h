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
// recalculation's cache (EvalContext::shared_cache); one thread. An open
// sheet keeps the index of a line of literals alone (KeptLineIndexes) from
// one recalculation to the next, until a cell of that line is written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "formula/function_api.h"
#include "formula/lookup_scan.h"

namespace cadrel {

class LineIndex;

// The indexes of lines whose cells are all literals, kept by an open sheet
// between recalculations: a literal's value follows from its input alone, so
// such an index stays right until a cell of its line is written (forget).
// Owned by the sheet; one thread; shared with the contexts it lends them to.
class KeptLineIndexes {
 public:
  // The kept index of column (vertical) or row `line`, or null.
  const LineIndex* find(bool vertical, std::uint32_t line) const;
  void keep(bool vertical, std::uint32_t line, std::shared_ptr<const LineIndex> index);
  // A write to `cell`, whatever it was: its column's and its row's indexes go.
  void forget(CellAddress cell);
  void clear() { lines_.clear(); }

 private:
  static std::uint64_t key(bool vertical, std::uint32_t line) { return std::uint64_t{line} << 1 | (vertical ? 1 : 0); }
  std::unordered_map<std::uint64_t, std::shared_ptr<const LineIndex>> lines_;
};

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
