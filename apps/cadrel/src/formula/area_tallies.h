// AreaTallies: one recalculation's kept counts of the areas that the counting
// and criteria functions read, and of the lines that lookups scan, while
// those hold formulas not evaluated yet.
//
// A formula that counts a range over its own cell (=COUNTBLANK(A1:XFD1048576)
// in each of thousands of cells) reads every other formula of that range, and
// each of those reads it back: walked cell by cell at every count, that costs
// the square of the formulas. Instead each distinct area gets one tally, made
// by one walk: its cells with input counted by what their final values are,
// and the list of its formulas not final yet, row by row. A count of the area
// then evaluates what is still pending on that list, in that order (a union-
// find over the list skips what is final or in progress, and a cell never
// becomes pending again within a recalculation), and reads the counts; a
// formula of the list adds itself to the tallies that wait for it when its
// value becomes final. The work is linear in the cells of the distinct areas.
//
// The criteria functions (SUMIF, COUNTIFS, AVERAGEIFS, ...) whose ranges all
// name one area read it the same way: a tally per list of criteria keeps the
// matches and the sum of their numbers. A walk adds those numbers in the
// area's order, and rounding makes a sum depend on that order, so the kept
// sum answers only while every sum of them in any order is exact; past that
// the function walks the area (settled already) as it would without tallies.
//
// A budget bounds the entries of all tallies together: areas that overlap in
// part, each one different, would otherwise hold the square of the formulas.
// Past it a count walks its area cell by cell, as without tallies. Owned by
// one EvalContext; not shared.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "formula/criteria.h"
#include "formula/eval_context.h"
#include "model/cell_address.h"
#include "model/cell_value.h"

namespace cadrel {

// The numbers (value_to_number) of some values, added in whatever order
// they come, with what tells whether that order can change their sum.
struct NumberTally {
  std::uint64_t count = 0;
  double sum = 0;        // from +0, as the criteria functions add
  double magnitude = 0;  // the sum of the finite ones' magnitudes
  int low_bit = INT_MAX;  // the exponent of the lowest bit set in any finite one but zero
  std::uint64_t nans = 0;
  std::uint64_t positive_infinities = 0;
  std::uint64_t negative_infinities = 0;

  void add(double x);
  // The sum of the numbers added one by one from +0 in any order, or nothing
  // when orders may differ: a sum of them rounds (every partial sum is exact
  // while their magnitudes add up below 2^53 units of the lowest bit), or a
  // NaN comes out of them.
  std::optional<double> order_free_sum() const;
};

// The final values of one area that match each of a list of criteria (one
// for COUNTIF and SUMIF, one per pair for COUNTIFS and SUMIFS).
struct CriteriaTally {
  std::vector<CellValue> criteria;
  std::vector<Criterion> compiled;
  std::uint64_t matches = 0;
  NumberTally numbers;  // of the matching values

  bool matches_all(const CellValue& value) const;
  void count(const CellValue& value);
};

struct AreaTally {
  // The lists of criteria one area keeps tallies for; past them a count with
  // another list walks the area's final values once.
  static constexpr std::size_t kMaxCriteria = 8;

  bool kept = false;  // false: over the budget, counts walk the area
  std::uint64_t with_input = 0;
  std::uint64_t final_values = 0;  // cells with input whose value is final
  std::uint64_t empty_values = 0;  // of those, Empty
  std::uint64_t numbers = 0;       // of those, a Number
  std::vector<std::uint32_t> order;  // slots of the formulas not final when made, row by row
  std::vector<std::uint32_t> next;   // union-find over order: the next index that may be pending
  std::vector<CriteriaTally> criteria;

  // Counts one final value.
  void count(const CellValue& value);
  // The first index of order at or after `i` that may still be pending.
  std::uint32_t next_open(std::uint32_t i);
};

// The first of the cells along one line (a column's or a row's span) whose
// final value ends one lookup's scan (equal to its key, or past it): a
// MATCH or VLOOKUP over a line that holds its own cell scans the line at
// every formula otherwise. Made by one walk like an AreaTally: the
// positions of the final values that end the scan, and the formulas not
// final yet in line order, with a union-find over them that skips those
// already passed.
struct LineTally {
  CellValue key;
  EvalContext::LineStop stop = EvalContext::LineStop::EqualToKey;
  bool vertical = true;  // a column's span, positions are rows; else a row's, positions are columns
  std::vector<std::uint32_t> order;  // slots of the formulas not final when made, in line order
  std::vector<std::uint32_t> next;   // union-find over order: the next index that may be pending
  std::set<std::uint32_t> stops;     // positions along the line of final values that end the scan

  std::uint32_t position_of(CellAddress cell) const { return vertical ? cell.row : cell.col; }
  bool stops_at(const CellValue& value) const;
};

struct AreaRangeHash {
  std::size_t operator()(const CellRange& r) const {
    std::uint64_t h = (std::uint64_t{r.c0} << 32 | r.r0) * 0x9E3779B97F4A7C15ull;
    h ^= (std::uint64_t{r.c1} << 32 | r.r1) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

struct AreaTallies {
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct Wait {
    std::uint32_t tally = 0;
    std::uint32_t next = kNone;  // the next wait for the same slot
  };

  explicit AreaTallies(std::size_t slots);

  // The keys one line keeps tallies for; past them a lookup scans.
  static constexpr std::size_t kMaxKeys = 8;

  std::unordered_map<CellRange, std::uint32_t, AreaRangeHash> by_area;  // index into tallies
  std::vector<std::unique_ptr<AreaTally>> tallies;
  std::vector<std::uint32_t> first_wait;  // by slot: the first tally waiting for it, kNone when none
  std::vector<Wait> waits;
  std::unordered_map<CellRange, std::vector<std::uint32_t>, AreaRangeHash> by_line;  // indexes into lines
  std::vector<std::unique_ptr<LineTally>> lines;
  std::vector<std::uint32_t> first_line_wait;  // by slot: the first line tally waiting for it
  std::vector<Wait> line_waits;
  std::size_t budget = 0;  // entries of order lists that all tallies may hold together
  std::size_t used = 0;    // entries they hold
};

}  // namespace cadrel
