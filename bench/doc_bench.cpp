// The workbook document store under the loads it meets: a full SetCells
// batch, a row inserted at the top of a large sheet full of formulas, the
// read of a large sheet that every view sync makes, and how much the saved
// file grows with each structural edit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doc/action_apply.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"

namespace cadrel {
namespace {

constexpr const char* kSheet = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";

WorkbookDocument one_sheet() {
  WorkbookDocument doc;
  append_sheet_object(doc, "Data", kSheet);
  doc.commit();
  return doc;
}

std::string number_text(std::uint64_t i) { return std::to_string(i * 7 % 100003) + "." + std::to_string(i % 10); }

// `rows` rows of 10 columns: A..H numbers, I and J formulas over the row.
WorkbookDocument sheet_with_formulas(std::uint32_t rows) {
  WorkbookDocument doc = one_sheet();
  std::vector<CellWrite> batch;
  auto flush = [&] {
    if (batch.empty()) return;
    const CheckResult done = apply_cadrel_action(SetCells{0, kSheet, std::move(batch)}, doc);
    if (!done) std::abort();
    batch.clear();
  };
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::string n = std::to_string(r + 1);
    for (std::uint32_t c = 0; c < 8; ++c) batch.push_back(CellWrite{c, r, number_text(r * 10 + c), {}});
    batch.push_back(CellWrite{8, r, "=A" + n + "*B" + n + "+C" + n, {}});
    batch.push_back(CellWrite{9, r, "=SUM(A" + n + ":H" + n + ")", std::string("number")});
    if (batch.size() >= 16000) flush();
  }
  flush();
  return doc;
}

void BM_SetCells16384(benchmark::State& state) {
  std::vector<CellWrite> writes;
  for (std::uint32_t i = 0; i < 16384; ++i) writes.push_back(CellWrite{i % 64, i / 64, number_text(i), {}});
  const SetCells action{0, kSheet, writes};
  for (auto _ : state) {
    state.PauseTiming();
    WorkbookDocument doc = one_sheet();
    state.ResumeTiming();
    const CheckResult done = apply_cadrel_action(action, doc);
    benchmark::DoNotOptimize(done.has_value());
    state.PauseTiming();
    { WorkbookDocument gone = std::move(doc); }  // not part of the measure
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 16384);
}
BENCHMARK(BM_SetCells16384)->Unit(benchmark::kMillisecond);

// 5,000 rows of 10 cells: 50,000 cells of which 10,000 are formulas.
void BM_InsertRowAtTop50k(benchmark::State& state) {
  WorkbookDocument base = sheet_with_formulas(5000);
  const double bytes_before = static_cast<double>(base.save().size());
  double bytes_after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WorkbookDocument doc = base.fork();
    state.ResumeTiming();
    const CheckResult done = apply_cadrel_action(InsertRow{0, kSheet, 0}, doc);
    benchmark::DoNotOptimize(done.has_value());
    state.PauseTiming();
    bytes_after = static_cast<double>(doc.save().size());
    { WorkbookDocument gone = std::move(doc); }
    state.ResumeTiming();
  }
  state.counters["saved_bytes_per_insert"] = bytes_after - bytes_before;
  state.counters["saved_bytes_per_moved_cell"] = (bytes_after - bytes_before) / 50000;
  state.counters["file_bytes_before"] = bytes_before;
}
BENCHMARK(BM_InsertRowAtTop50k)->Unit(benchmark::kMillisecond);

// The same sheet, a row deleted at the top: every formula gets "#REF!".
void BM_DeleteRowAtTop50k(benchmark::State& state) {
  WorkbookDocument base = sheet_with_formulas(5000);
  const double bytes_before = static_cast<double>(base.save().size());
  double bytes_after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WorkbookDocument doc = base.fork();
    state.ResumeTiming();
    const CheckResult done = apply_cadrel_action(DeleteRow{0, kSheet, 0}, doc);
    benchmark::DoNotOptimize(done.has_value());
    state.PauseTiming();
    bytes_after = static_cast<double>(doc.save().size());
    { WorkbookDocument gone = std::move(doc); }
    state.ResumeTiming();
  }
  state.counters["saved_bytes_per_delete"] = bytes_after - bytes_before;
}
BENCHMARK(BM_DeleteRowAtTop50k)->Unit(benchmark::kMillisecond);

// 10,000 rows of 10 cells.
void BM_ReadSheetContents100k(benchmark::State& state) {
  const WorkbookDocument doc = sheet_with_formulas(10000);
  for (auto _ : state) {
    SheetContents contents = read_sheet_contents(doc, 0, Currency::USD);
    benchmark::DoNotOptimize(contents.raw.size());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ReadSheetContents100k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cadrel
