// Recalculation of whole sheets: the shapes a spreadsheet meets every day.
// Each iteration is one full recalculate_cells call from an empty cache;
// building the input map is outside the timing.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "formula/function_api.h"
#include "formula/recalculate.h"
#include "sheet_text.h"

namespace cadrel {
namespace {

using bench::cat;
using bench::row;
using bench::u;

void run(benchmark::State& state, const CellInputMap& in) {
  for (auto _ : state) {
    CellValueMap out = recalculate_cells(in);
    benchmark::DoNotOptimize(out);
  }
  state.counters["cells"] = static_cast<double>(in.size());
}

// (a) A = 1..n, B = A{n}*2+1.
void BM_ArithmeticColumn(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<CellInputMap::Entry> in;
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{0, u(r - 1)}, row(r));
    in.emplace_back(CellAddress{1, u(r - 1)}, cat({"=A", row(r), "*2+1"}));
  }
  run(state, CellInputMap::from_unsorted(std::move(in)));
}
BENCHMARK(BM_ArithmeticColumn)->Arg(100000)->Unit(benchmark::kMillisecond);

// (b) Running totals B{n} = B{n-1} + A{n}.
void BM_RunningTotals(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<CellInputMap::Entry> in;
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{0, u(r - 1)}, row(r));
    in.emplace_back(CellAddress{1, u(r - 1)}, r == 1 ? std::string("=A1") : cat({"=B", row(r - 1), "+A", row(r)}));
  }
  run(state, CellInputMap::from_unsorted(std::move(in)));
}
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
  run(state, CellInputMap::from_unsorted(std::move(in)));
}
BENCHMARK(BM_RunningTotalsFromBelow)->Arg(100000)->Unit(benchmark::kMillisecond);

// (c) Prefix sums =SUM(A$1:A{n}) over n numbers.
void BM_PrefixSums(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<CellInputMap::Entry> in;
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{0, u(r - 1)}, row(r));
    in.emplace_back(CellAddress{1, u(r - 1)}, cat({"=SUM(A$1:A", row(r), ")"}));
  }
  run(state, CellInputMap::from_unsorted(std::move(in)));
}
BENCHMARK(BM_PrefixSums)->Arg(1000)->Unit(benchmark::kMillisecond);

// (d) Exact VLOOKUP of n keys into an n-row table.
void BM_ExactVlookup(benchmark::State& state) {
  if (!find_function("VLOOKUP")) {
    state.SkipWithError("VLOOKUP not built");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  std::vector<CellInputMap::Entry> in;
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{0, u(r - 1)}, cat({"k", row(r)}));                       // table keys
    in.emplace_back(CellAddress{1, u(r - 1)}, row(r * 3));                         // table values
    in.emplace_back(CellAddress{2, u(r - 1)}, cat({"k", row((r * 7919) % n + 1)}));      // keys to find, scattered
    in.emplace_back(CellAddress{3, u(r - 1)}, cat({"=VLOOKUP(C", row(r), ",$A$1:$B$", row(n), ",2,FALSE)"}));
  }
  run(state, CellInputMap::from_unsorted(std::move(in)));
}
BENCHMARK(BM_ExactVlookup)->Arg(10000)->Unit(benchmark::kMillisecond);

// (e) Text building: =CONCATENATE(UPPER(LEFT(C{n},3)),"-",TEXT(A{n},"0.00")).
void BM_TextBuilding(benchmark::State& state) {
  if (!find_function("CONCATENATE") || !find_function("TEXT")) {
    state.SkipWithError("text functions not built");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  std::vector<CellInputMap::Entry> in;
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{0, u(r - 1)}, cat({row(r), ".125"}));
    in.emplace_back(CellAddress{2, u(r - 1)}, cat({"item", row(r)}));
    in.emplace_back(CellAddress{3, u(r - 1)}, cat({"=CONCATENATE(UPPER(LEFT(C", row(r), ",3)),\"-\",TEXT(A", row(r), ",\"0.00\"))"}));
  }
  run(state, CellInputMap::from_unsorted(std::move(in)));
}
BENCHMARK(BM_TextBuilding)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cadrel
