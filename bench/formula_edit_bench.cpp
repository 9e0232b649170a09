// One input changed, then recalculated: SheetRecalculation::apply, as the
// view does after an edit, on the sheets of formula_bench and on edits that
// reach 100,000 formulas. The sheet is built, recalculated and indexed (its
// first change) outside the timing; each iteration gives the one cell the
// other of two inputs. After the runs the kept values must equal a full
// recalculation of the same inputs, and, with the cell's first input back,
// what the sheet's formulas must hold.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "formula/recalculate.h"
#include "formula_sheets.h"

namespace cadrel {
namespace {

using bench::arithmetic_column;
using bench::cat;
using bench::exact_vlookup;
using bench::fail_on_wrong;
using bench::FormulaSheet;
using bench::row;
using bench::running_totals;
using bench::text_building;
using bench::triangle;
using bench::u;

void run_edits(benchmark::State& state, FormulaSheet sheet, CellAddress cell, std::string other) {
  const std::string first = sheet.inputs.value_at(cell);
  SheetRecalculation recalculation(sheet.inputs);
  // The first change indexes the sheet's formulas; the view pays that once.
  (void)recalculation.apply({InputChange{cell, other}});
  (void)recalculation.apply({InputChange{cell, first}});
  bool at_first = true;
  for (auto _ : state) {
    auto touched = recalculation.apply({InputChange{cell, at_first ? other : first}});
    benchmark::DoNotOptimize(touched);
    at_first = !at_first;
  }
  state.counters["cells"] = static_cast<double>(sheet.inputs.size());
  if (!(recalculation.values() == recalculate_cells(recalculation.inputs()))) {
    state.SkipWithError("the values after an edit differ from a full recalculation");
    return;
  }
  if (!at_first) (void)recalculation.apply({InputChange{cell, first}});
  fail_on_wrong(state, sheet, recalculation.values());
}

// (a) A50000 changed: one formula names it.
void BM_EditArithmeticColumn(benchmark::State& state) {
  run_edits(state, arithmetic_column(static_cast<int>(state.range(0))), {0, 49999}, "7");
}
BENCHMARK(BM_EditArithmeticColumn)->Arg(100000)->Unit(benchmark::kMillisecond);

// (b) A1 changed: every running total moves.
void BM_EditRunningTotals(benchmark::State& state) {
  run_edits(state, running_totals(static_cast<int>(state.range(0))), {0, 0}, "2");
}
BENCHMARK(BM_EditRunningTotals)->Arg(10000)->Unit(benchmark::kMillisecond);

// (d) A key changed: one lookup; a table value changed: every lookup names the table.
void BM_EditVlookupKey(benchmark::State& state) {
  run_edits(state, exact_vlookup(static_cast<int>(state.range(0))), {0, 0}, "17");
}
BENCHMARK(BM_EditVlookupKey)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_EditVlookupTable(benchmark::State& state) {
  run_edits(state, exact_vlookup(static_cast<int>(state.range(0))), {4, 4999}, "1");
}
BENCHMARK(BM_EditVlookupTable)->Arg(10000)->Unit(benchmark::kMillisecond);

// (e) C25000 changed: one formula names it.
void BM_EditTextBuilding(benchmark::State& state) {
  run_edits(state, text_building(static_cast<int>(state.range(0))), {2, 24999}, "thing");
}
BENCHMARK(BM_EditTextBuilding)->Arg(50000)->Unit(benchmark::kMillisecond);

// A1 = 2, C{n} = n, B{n} = C{n}*$A$1: every formula reads A1, which changes.
void BM_EditReadByAll(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<CellInputMap::Entry> in{{CellAddress{0, 0}, "2"}};
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{1, u(r - 1)}, cat({"=C", row(r), "*$A$1"}));
    in.emplace_back(CellAddress{2, u(r - 1)}, row(r));
  }
  run_edits(state, {CellInputMap::from_unsorted(std::move(in)), [](CellAddress c) { return CellValue(2.0 * (c.row + 1)); }},
            {0, 0}, "3");
}
BENCHMARK(BM_EditReadByAll)->Arg(100000)->Unit(benchmark::kMillisecond);

// A1 = 1, A{n} = A{n-1}+1 down 100,000 rows: the change runs down the chain.
void BM_EditChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<CellInputMap::Entry> in{{CellAddress{0, 0}, "1"}};
  for (int r = 2; r <= n + 1; ++r) in.emplace_back(CellAddress{0, u(r - 1)}, cat({"=A", row(r - 1), "+1"}));
  run_edits(state, {CellInputMap::from_unsorted(std::move(in)), [](CellAddress c) { return CellValue(c.row + 1.0); }},
            {0, 0}, "5");
}
BENCHMARK(BM_EditChain)->Arg(100000)->Unit(benchmark::kMillisecond);

// The running totals (b) over n rows with whole-column criteria and lookups
// beside them, D1:D4; A1 changes, so every total and all four move.
void BM_EditUnderWholeColumnFunctions(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FormulaSheet sheet = running_totals(n);
  const std::string middle = row(n / 2);
  std::vector<CellInputMap::Entry> in = std::move(sheet.inputs).release();
  in.emplace_back(CellAddress{3, 0}, "=SUMIF(B1:B1048576,\">1000000\")");
  in.emplace_back(CellAddress{3, 1}, "=COUNTIF(B1:B1048576,\">1000000\")");
  in.emplace_back(CellAddress{3, 2}, cat({"=VLOOKUP(B", middle, ",B1:B1048576,1,FALSE)"}));
  in.emplace_back(CellAddress{3, 3}, cat({"=MATCH(B", middle, ",B1:B1048576,0)"}));
  double above_sum = 0, above_count = 0;
  for (int r = 1; r <= n; ++r) {
    if (triangle(r) > 1000000) above_sum += triangle(r), above_count += 1;
  }
  const double expected_d[] = {above_sum, above_count, triangle(n / 2), static_cast<double>(n / 2)};
  sheet.inputs = CellInputMap::from_unsorted(std::move(in));
  sheet.expected = [&expected_d](CellAddress c) {
    return c.col == 3 ? CellValue(expected_d[c.row]) : CellValue(triangle(c.row + 1.0));
  };
  run_edits(state, std::move(sheet), {0, 0}, "2");
}
BENCHMARK(BM_EditUnderWholeColumnFunctions)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cadrel
