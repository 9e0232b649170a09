// Recalculation of whole sheets: the shapes a spreadsheet meets every day,
// the same sheets that office suites are timed on. Two kinds: from text, one
// full recalculate_cells call from an empty cache per iteration (what reading
// a file costs; building the input map is outside the timing), and
// BM_OpenSheet*, every formula of a sheet already read into a
// SheetRecalculation evaluated again (what the office suites' "recalculate
// all" of a loaded workbook does). After the runs every formula's value is checked
// (formula_sheets.h), so a broken engine fails its benchmark instead of
// timing well.
#include <benchmark/benchmark.h>

#include <vector>

#include "formula/function_api.h"
#include "formula/recalculate.h"
#include "formula_sheets.h"

namespace cadrel {
namespace {

using bench::arithmetic_column;
using bench::cat;
using bench::exact_vlookup;
using bench::fail_on_wrong;
using bench::FormulaSheet;
using bench::prefix_sums;
using bench::row;
using bench::running_totals;
using bench::text_building;
using bench::triangle;
using bench::u;

void run(benchmark::State& state, const FormulaSheet& sheet) {
  CellValueMap out;
  for (auto _ : state) {
    out = recalculate_cells(sheet.inputs);
    benchmark::DoNotOptimize(out);
  }
  state.counters["cells"] = static_cast<double>(sheet.inputs.size());
  fail_on_wrong(state, sheet, out);
}

void run_open_sheet(benchmark::State& state, const FormulaSheet& sheet) {
  SheetRecalculation recalculation(sheet.inputs);
  for (auto _ : state) {
    recalculation.recalculate_all();
    benchmark::DoNotOptimize(recalculation.values());
  }
  state.counters["cells"] = static_cast<double>(sheet.inputs.size());
  fail_on_wrong(state, sheet, recalculation.values());
}

void BM_ArithmeticColumn(benchmark::State& state) { run(state, arithmetic_column(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ArithmeticColumn)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RunningTotals(benchmark::State& state) { run(state, running_totals(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_RunningTotals)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// (b') The same chain read the other way: each cell needs all the cells below
// it, so the first visited cell is 100,000 references deep.
void BM_RunningTotalsFromBelow(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<CellInputMap::Entry> in;
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{0, u(r - 1)}, row(r));
    in.emplace_back(CellAddress{1, u(r - 1)}, r == n ? cat({"=A", row(r)}) : cat({"=B", row(r + 1), "+A", row(r)}));
  }
  // B{r} sums A{r}..A{n}.
  run(state, {CellInputMap::from_unsorted(std::move(in)),
              [n](CellAddress c) { return CellValue(triangle(n) - triangle(c.row)); }});
}
BENCHMARK(BM_RunningTotalsFromBelow)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PrefixSums(benchmark::State& state) { run(state, prefix_sums(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_PrefixSums)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ExactVlookup(benchmark::State& state) {
  if (!find_function("VLOOKUP")) {
    state.SkipWithError("VLOOKUP not built");
    return;
  }
  run(state, exact_vlookup(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ExactVlookup)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TextBuilding(benchmark::State& state) {
  if (!find_function("CONCATENATE") || !find_function("TEXT")) {
    state.SkipWithError("text functions not built");
    return;
  }
  run(state, text_building(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_TextBuilding)->Arg(50000)->Unit(benchmark::kMillisecond);

// The same sheets, already open: (a), (b), (d) and (e).
void BM_OpenSheetArithmeticColumn(benchmark::State& state) {
  run_open_sheet(state, arithmetic_column(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OpenSheetArithmeticColumn)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OpenSheetRunningTotals(benchmark::State& state) {
  run_open_sheet(state, running_totals(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OpenSheetRunningTotals)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OpenSheetExactVlookup(benchmark::State& state) {
  if (!find_function("VLOOKUP")) {
    state.SkipWithError("VLOOKUP not built");
    return;
  }
  run_open_sheet(state, exact_vlookup(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OpenSheetExactVlookup)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OpenSheetTextBuilding(benchmark::State& state) {
  if (!find_function("CONCATENATE") || !find_function("TEXT")) {
    state.SkipWithError("text functions not built");
    return;
  }
  run_open_sheet(state, text_building(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OpenSheetTextBuilding)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cadrel
