// The evaluated sheet snapshot that every export writes, and the function
// shapes whose cost depends on how ranges are walked. Building the inputs is
// outside the timing.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "formula/recalculate.h"
#include "formula/sheet_snapshot.h"
#include "sheet_text.h"

namespace cadrel {
namespace {

using bench::cat;
using bench::row;
using bench::u;

// 100,000 cells with input: a number, a text, a formula and a currency
// formula per row, 25,000 rows; a few explicit formats.
void BM_EvaluateSheetSnapshot(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)) / 4;
  CellInputMap raw;
  CellFormatMap formats;
  for (int r = 1; r <= rows; ++r) {
    raw[{0, u(r - 1)}] = cat({row(r), ".5"});
    formats[{0, u(r - 1)}] = NumberFormat::currency(Currency::EUR);
  }
  for (int r = 1; r <= rows; ++r) raw[{1, u(r - 1)}] = cat({"item ", row(r)});
  for (int r = 1; r <= rows; ++r) raw[{2, u(r - 1)}] = cat({"=A", row(r), "*2"});
  for (int r = 1; r <= rows; ++r) raw[{3, u(r - 1)}] = cat({"=IF(C", row(r), ">100,B", row(r), ",\"small\")"});
  for (auto _ : state) {
    SheetGrid grid = evaluate_sheet_snapshot("Sheet1", raw, formats);
    benchmark::DoNotOptimize(grid);
  }
  state.counters["cells"] = static_cast<double>(raw.size());
}
BENCHMARK(BM_EvaluateSheetSnapshot)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same sheet's recalculation alone: the snapshot's own share is the difference.
void BM_SnapshotSheetRecalculation(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)) / 4;
  CellInputMap raw;
  for (int r = 1; r <= rows; ++r) raw[{0, u(r - 1)}] = cat({row(r), ".5"});
  for (int r = 1; r <= rows; ++r) raw[{1, u(r - 1)}] = cat({"item ", row(r)});
  for (int r = 1; r <= rows; ++r) raw[{2, u(r - 1)}] = cat({"=A", row(r), "*2"});
  for (int r = 1; r <= rows; ++r) raw[{3, u(r - 1)}] = cat({"=IF(C", row(r), ">100,B", row(r), ",\"small\")"});
  for (auto _ : state) {
    CellValueMap values = recalculate_cells(raw);
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(BM_SnapshotSheetRecalculation)->Arg(100000)->Unit(benchmark::kMillisecond);

// Approximate VLOOKUP of n keys into a sorted n-row table: halving in the
// shared index instead of walking down to each key.
void BM_ApproximateVlookup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CellInputMap raw;
  for (int r = 1; r <= n; ++r) raw[{0, u(r - 1)}] = row(r * 10);
  for (int r = 1; r <= n; ++r) raw[{1, u(r - 1)}] = cat({"band ", row(r)});
  for (int r = 1; r <= n; ++r) raw[{2, u(r - 1)}] = row((r * 7919) % (n * 10) + 5);
  for (int r = 1; r <= n; ++r) raw[{3, u(r - 1)}] = cat({"=VLOOKUP(C", row(r), ",$A$1:$B$", row(n), ",2)"});
  for (auto _ : state) {
    CellValueMap out = recalculate_cells(raw);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ApproximateVlookup)->Arg(10000)->Unit(benchmark::kMillisecond);

// Exact VLOOKUP with a relative table range, as a copied formula without "$"
// gives: every lookup has its own area in the same column, and all share the
// column's index.
void BM_RelativeRangeVlookup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CellInputMap raw;
  for (int r = 1; r <= n; ++r) raw[{0, u(r - 1)}] = cat({"k", row(r)});
  for (int r = 1; r <= n; ++r) raw[{1, u(r - 1)}] = row(r * 3);
  for (int r = 1; r <= n; ++r) raw[{2, u(r - 1)}] = cat({"k", row((r * 7919) % n + 1)});
  for (int r = 1; r <= n; ++r) raw[{3, u(r - 1)}] = cat({"=VLOOKUP(C", row(r), ",A1:B", row(n + r - 1), ",2,FALSE)"});
  for (auto _ : state) {
    CellValueMap out = recalculate_cells(raw);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RelativeRangeVlookup)->Arg(10000)->Unit(benchmark::kMillisecond);

// Criteria over whole columns with few cells: the cost is the cells' own.
void BM_CountifWholeColumns(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CellInputMap raw;
  for (int r = 1; r <= n; ++r) raw[{0, u(r - 1)}] = row(r % 10);
  for (int r = 1; r <= 100; ++r) {
    raw[{1, u(r - 1)}] = cat({"=COUNTIF(A1:A1048576,", row(r % 10), ")+COUNTBLANK(A1:A1048576)"});
  }
  for (auto _ : state) {
    CellValueMap out = recalculate_cells(raw);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_CountifWholeColumns)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cadrel
