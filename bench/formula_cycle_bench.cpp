// Sheets of formulas that count a range over their own cell: a square of
// side x side cells, each =COUNTBLANK(A1:XFD1048576) (or COUNTA, COUNT,
// COUNTIF), so every formula reads every other and itself. Timed three ways:
// the cells written as one change into an empty sheet (what applying a paste
// or an import costs), an edit elsewhere on the sheet afterwards (every
// formula's range holds it), and the sheet recalculated from text (what a
// start or a reopen costs). After the runs every formula's value is checked
// against what depth-first evaluation gives, worked out here: the first cell
// in the map's order (A1) reads the range row by row, so the formulas nest in
// row order, and the one at row-major rank k finds the formulas of ranks up
// to k in progress (#CYCLE!) and those after it final. The same square (a
// column for the lookups) is timed with the criteria functions and with the
// other functions that read a range over their own cell, applied and edited.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "formula/recalculate.h"
#include "formula_sheets.h"

namespace cadrel {
namespace {

using bench::fail_on_wrong;
using bench::FormulaSheet;

enum Counting : int { kCountBlank, kCountA, kCount, kCountIfCycle };

const char* formula_of(int counting) {
  switch (counting) {
    case kCountBlank: return "=COUNTBLANK(A1:XFD1048576)";
    case kCountA: return "=COUNTA(A1:XFD1048576)";
    case kCount: return "=COUNT(A1:XFD1048576)";
    default: return "=COUNTIF(A1:XFD1048576,\"#CYCLE!\")";
  }
}

FormulaSheet self_counting(int counting, int cells) {
  int side = 1;
  while (side * side < cells) ++side;
  std::vector<CellInputMap::Entry> in;
  for (int c = 0; c < side; ++c) {
    for (int r = 0; r < side; ++r) in.emplace_back(CellAddress{bench::u(c), bench::u(r)}, formula_of(counting));
  }
  const double n = static_cast<double>(side) * side;
  return {CellInputMap::from_unsorted(std::move(in)), [=](CellAddress a) -> CellValue {
            const double rank = static_cast<double>(a.row) * side + a.col;
            switch (counting) {
              case kCountBlank: return 4294967295.0;  // 16384 x 1048576 cells less n, saturated
              case kCountA: return n;                  // every formula, final or in progress
              case kCount: return n - 1 - rank;        // the final ones, after it in row order
              default: return rank + 1;                // the ones in progress, itself included
            }
          }};
}

std::vector<InputChange> writes_of(const CellInputMap& inputs) {
  std::vector<InputChange> changes;
  for (const auto& [cell, raw] : inputs) changes.push_back(InputChange{cell, raw});
  return changes;
}

void set_label(benchmark::State& state) {
  static const char* const kNames[] = {"COUNTBLANK", "COUNTA", "COUNT", "COUNTIF"};
  state.SetLabel(kNames[state.range(0)]);
  state.counters["cells"] = static_cast<double>(state.range(1));
}

// Every cell written into an empty sheet as one change.
void BM_SelfCountingApply(benchmark::State& state) {
  const FormulaSheet sheet = self_counting(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::vector<InputChange> writes = writes_of(sheet.inputs);
  std::optional<SheetRecalculation> recalculation;
  for (auto _ : state) {
    recalculation.emplace();
    benchmark::DoNotOptimize(recalculation->apply(writes));
  }
  set_label(state);
  fail_on_wrong(state, sheet, recalculation->values());
}

// A number written at a cell away from the square, then taken out again:
// both are inside every formula's range.
void BM_SelfCountingEdit(benchmark::State& state) {
  const FormulaSheet sheet = self_counting(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  SheetRecalculation recalculation;
  (void)recalculation.apply(writes_of(sheet.inputs));
  const CellAddress elsewhere{300, 5000};
  bool written = false;
  for (auto _ : state) {
    written = !written;
    auto touched = recalculation.apply({InputChange{elsewhere, written ? std::optional<std::string>("5") : std::nullopt}});
    benchmark::DoNotOptimize(touched);
  }
  set_label(state);
  if (written) (void)recalculation.apply({InputChange{elsewhere, std::nullopt}});
  if (!(recalculation.values() == recalculate_cells(recalculation.inputs()))) {
    state.SkipWithError("the values after an edit differ from a full recalculation");
    return;
  }
  fail_on_wrong(state, sheet, recalculation.values());
}

// The sheet recalculated from its text, as a start or a reopen does.
void BM_SelfCountingFromText(benchmark::State& state) {
  const FormulaSheet sheet = self_counting(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  CellValueMap out;
  for (auto _ : state) {
    out = recalculate_cells(sheet.inputs);
    benchmark::DoNotOptimize(out);
  }
  set_label(state);
  fail_on_wrong(state, sheet, out);
}

// The criteria functions, and the other functions that read a range over
// their own cell, in the same square (or, for the lookups, down column A).
// The criteria are chosen so that the edit's 5 changes the values yet keeps
// every sum small and whole: the last formula in row order finds only the 5
// final, each earlier one finds the later ones final too.
struct SelfReading {
  const char* name;
  const char* formula;
  bool column;  // 16384 cells down column A instead of a square
  // The value of the formula at row-major rank `rank` of `n`, before the edit.
  CellValue (*expected)(double rank, double n);
};

CellValue zero(double, double) { return 0.0; }
CellValue div_zero(double, double) { return ErrorValue::DivZero; }
// A walk that stops at its first error meets the first cell, in progress.
CellValue cycle(double, double) { return ErrorValue::Cycle; }
CellValue not_found(double, double) { return ErrorValue::NA; }
// The innermost formula passes every cell (in progress, then Empty) to the
// last row; each earlier one stops at the next formula's larger position.
CellValue next_row(double rank, double n) { return rank + 1 < n ? rank + 1 : 1048576.0; }
CellValue empty(double, double) { return CellValue{}; }

constexpr SelfReading kSelfReading[] = {
    {"SUMIF", "=SUMIF(A1:XFD1048576,\"<10\")", false, zero},
    {"SUMIFS", "=SUMIFS(A1:XFD1048576,A1:XFD1048576,\">0\",A1:XFD1048576,\"<10\")", false, zero},
    {"AVERAGEIF", "=AVERAGEIF(A1:XFD1048576,\">0\")", false, div_zero},
    {"AVERAGEIFS", "=AVERAGEIFS(A1:XFD1048576,A1:XFD1048576,\">0\",A1:XFD1048576,\"<10\")", false, div_zero},
    {"COUNTIFS", "=COUNTIFS(A1:XFD1048576,\">0\",A1:XFD1048576,\"<>\")", false, zero},
    {"AND", "=AND(A1:XFD1048576)", false, cycle},
    {"OR", "=OR(A1:XFD1048576)", false, cycle},
    {"TEXTJOIN", "=TEXTJOIN(\",\",TRUE,A1:XFD1048576)", false, cycle},
    {"MIN", "=MIN(A1:XFD1048576)", false, cycle},
    {"MAX", "=MAX(A1:XFD1048576)", false, cycle},
    {"AVERAGE", "=AVERAGE(A1:XFD1048576)", false, cycle},
    {"MATCH exact", "=MATCH(1,A1:A1048576,0)", true, not_found},
    {"VLOOKUP exact", "=VLOOKUP(1,A1:B1048576,2,FALSE)", true, not_found},
    {"MATCH ordered", "=MATCH(1,A1:A1048576)", true, next_row},
    {"VLOOKUP ordered", "=VLOOKUP(1,A1:B1048576,2)", true, empty},
};

FormulaSheet self_reading(const SelfReading& f, int cells) {
  int side = 1;
  while (side * side < cells) ++side;
  const int width = f.column ? 1 : side, height = f.column ? cells : side;
  std::vector<CellInputMap::Entry> in;
  for (int c = 0; c < width; ++c) {
    for (int r = 0; r < height; ++r) in.emplace_back(CellAddress{bench::u(c), bench::u(r)}, f.formula);
  }
  const double n = static_cast<double>(width) * height;
  return {CellInputMap::from_unsorted(std::move(in)), [=](CellAddress a) -> CellValue {
            return f.expected(static_cast<double>(a.row) * width + a.col, n);
          }};
}

// Every cell written into an empty sheet as one change.
void BM_SelfReadingApply(benchmark::State& state) {
  const SelfReading& f = kSelfReading[state.range(0)];
  const FormulaSheet sheet = self_reading(f, static_cast<int>(state.range(1)));
  const std::vector<InputChange> writes = writes_of(sheet.inputs);
  std::optional<SheetRecalculation> recalculation;
  for (auto _ : state) {
    recalculation.emplace();
    benchmark::DoNotOptimize(recalculation->apply(writes));
  }
  state.SetLabel(f.name);
  fail_on_wrong(state, sheet, recalculation->values());
}

// A 5 written inside every formula's range, away from the formulas, then
// taken out again.
void BM_SelfReadingEdit(benchmark::State& state) {
  const SelfReading& f = kSelfReading[state.range(0)];
  const FormulaSheet sheet = self_reading(f, static_cast<int>(state.range(1)));
  SheetRecalculation recalculation;
  (void)recalculation.apply(writes_of(sheet.inputs));
  const CellAddress elsewhere = f.column ? CellAddress{0, 50000} : CellAddress{300, 5000};
  bool written = false;
  for (auto _ : state) {
    written = !written;
    auto touched = recalculation.apply({InputChange{elsewhere, written ? std::optional<std::string>("5") : std::nullopt}});
    benchmark::DoNotOptimize(touched);
  }
  state.SetLabel(f.name);
  if (written) (void)recalculation.apply({InputChange{elsewhere, std::nullopt}});
  if (!(recalculation.values() == recalculate_cells(recalculation.inputs()))) {
    state.SkipWithError("the values after an edit differ from a full recalculation");
    return;
  }
  fail_on_wrong(state, sheet, recalculation.values());
}

void self_reading_args(benchmark::internal::Benchmark* b) {
  for (int f = 0; f < static_cast<int>(std::size(kSelfReading)); ++f) b->Args({f, 16384});
}

BENCHMARK(BM_SelfReadingApply)->Apply(self_reading_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelfReadingEdit)->Apply(self_reading_args)->Unit(benchmark::kMillisecond);

void counting_args(benchmark::internal::Benchmark* b) {
  for (int counting : {kCountBlank, kCountA, kCount, kCountIfCycle}) b->Args({counting, 16384});
  b->Args({kCountBlank, 65536});
}

BENCHMARK(BM_SelfCountingApply)->Apply(counting_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelfCountingEdit)->Apply(counting_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelfCountingFromText)->Apply(counting_args)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cadrel
