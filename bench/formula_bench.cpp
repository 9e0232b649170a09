// Recalculation of whole sheets: the shapes a spreadsheet meets every day,
// the same sheets that office suites are timed on. Each iteration is one full
// recalculate_cells call from an empty cache; building the input map is
// outside the timing. After the runs a few results are checked, so a broken
// engine fails its benchmark instead of timing well.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "formula/function_api.h"
#include "formula/recalculate.h"
#include "formula/value_conversions.h"
#include "model/value_display.h"
#include "sheet_text.h"

namespace cadrel {
namespace {

using bench::cat;
using bench::row;
using bench::u;

// One expected result: the cell (column, 1-based row) and its value.
struct Expect {
  std::uint32_t col;
  int row;
  CellValue value;
};

void run(benchmark::State& state, const CellInputMap& in, std::initializer_list<Expect> expected) {
  CellValueMap out;
  for (auto _ : state) {
    out = recalculate_cells(in);
    benchmark::DoNotOptimize(out);
  }
  state.counters["cells"] = static_cast<double>(in.size());
  for (const Expect& e : expected) {
    const CellValue* got = out.find(CellAddress{e.col, u(e.row - 1)});
    if (!got || *got != e.value) {
      state.SkipWithError(("wrong result in column " + std::to_string(e.col) + " row " + std::to_string(e.row) + ": " +
                           (got ? value_to_text(*got) : std::string("nothing")))
                              .c_str());
      return;
    }
  }
}

double triangle(int n) { return static_cast<double>(n) * (n + 1) / 2; }

// (a) A = 1..n, B = A{n}*2+1.
void BM_ArithmeticColumn(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<CellInputMap::Entry> in;
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{0, u(r - 1)}, row(r));
    in.emplace_back(CellAddress{1, u(r - 1)}, cat({"=A", row(r), "*2+1"}));
  }
  run(state, CellInputMap::from_unsorted(std::move(in)), {{1, 1, 3.0}, {1, 777, 1555.0}, {1, n, 2.0 * n + 1}});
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
  run(state, CellInputMap::from_unsorted(std::move(in)), {{1, 1, 1.0}, {1, 500, triangle(500)}, {1, n, triangle(n)}});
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
  run(state, CellInputMap::from_unsorted(std::move(in)),
      {{1, n, static_cast<double>(n)}, {1, 1, triangle(n)}, {1, 2, triangle(n) - 1}});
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
  run(state, CellInputMap::from_unsorted(std::move(in)), {{1, 1, 1.0}, {1, 321, triangle(321)}, {1, n, triangle(n)}});
}
BENCHMARK(BM_PrefixSums)->Arg(1000)->Unit(benchmark::kMillisecond);

// (d) Exact VLOOKUP of n numeric keys, (n * 7919) % 10000 + 1, into the table
// D1:E10000 holding n and n * 3.
void BM_ExactVlookup(benchmark::State& state) {
  if (!find_function("VLOOKUP")) {
    state.SkipWithError("VLOOKUP not built");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  constexpr int kTable = 10000;
  std::vector<CellInputMap::Entry> in;
  for (int r = 1; r <= kTable; ++r) {
    in.emplace_back(CellAddress{3, u(r - 1)}, row(r));      // D: table keys
    in.emplace_back(CellAddress{4, u(r - 1)}, row(r * 3));  // E: table values
  }
  auto key = [](int r) { return (r * 7919) % kTable + 1; };
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{0, u(r - 1)}, row(key(r)));  // A: keys to find, scattered
    in.emplace_back(CellAddress{1, u(r - 1)}, cat({"=VLOOKUP(A", row(r), ",$D$1:$E$10000,2,FALSE)"}));
  }
  run(state, CellInputMap::from_unsorted(std::move(in)),
      {{1, 1, 3.0 * key(1)}, {1, 4242, 3.0 * key(4242)}, {1, n, 3.0 * key(n)}});
}
BENCHMARK(BM_ExactVlookup)->Arg(10000)->Unit(benchmark::kMillisecond);

// (e) Text building over A = n * 1.5 and C = "item{n}":
// =CONCATENATE(UPPER(LEFT(C{n},3)),"-",TEXT(A{n},"0.00")).
void BM_TextBuilding(benchmark::State& state) {
  if (!find_function("CONCATENATE") || !find_function("TEXT")) {
    state.SkipWithError("text functions not built");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  std::vector<CellInputMap::Entry> in;
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{0, u(r - 1)}, general_number_text(r * 1.5));
    in.emplace_back(CellAddress{2, u(r - 1)}, cat({"item", row(r)}));
    in.emplace_back(CellAddress{3, u(r - 1)}, cat({"=CONCATENATE(UPPER(LEFT(C", row(r), ",3)),\"-\",TEXT(A", row(r), ",\"0.00\"))"}));
  }
  run(state, CellInputMap::from_unsorted(std::move(in)),
      {{3, 1, std::string("ITE-1.50")}, {3, 3, std::string("ITE-4.50")}, {3, n, std::string("ITE-75000.00")}});
}
BENCHMARK(BM_TextBuilding)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cadrel
