// The workbook document store under the loads it meets: a full SetCells
// batch, a row inserted at the top of a large sheet full of formulas, the
// read of a large sheet that every view sync makes, and how much the saved
// file grows with each structural edit; then every structural edit, a
// duplicated and a deleted sheet on a sheet of 316,000 cells, and the saved
// file after six edits there.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doc/action_apply.h"
#include "doc/sheet_copy.h"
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

// --- a sheet of 316,000 cells: 100 columns (A..CV) by 3,160 rows --------------
// Every tenth column holds a formula over the row, the rest numbers. A second,
// small sheet stands after it, so the large one can be deleted.

constexpr std::uint32_t kWide = 100;
constexpr std::uint32_t kTall = 3160;
constexpr const char* kSmallSheet = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";

std::string wide_input(std::uint32_t col, std::uint32_t row) {
  if (col % 10 == 9) return "=A" + std::to_string(row + 1) + "+B" + std::to_string(row + 1);
  return std::to_string(row * kWide + col);
}

// Built once; each benchmark works on forks of it.
WorkbookDocument& wide_sheet() {
  static WorkbookDocument* shared = [] {
    auto* doc = new WorkbookDocument(one_sheet());
    if (!apply_cadrel_action(AddSheet{"Notes", kSmallSheet}, *doc)) std::abort();
    std::vector<CellWrite> batch;
    for (std::uint32_t row = 0; row < kTall; ++row) {
      for (std::uint32_t col = 0; col < kWide; ++col) batch.push_back(CellWrite{col, row, wide_input(col, row), {}});
      if (batch.size() >= 16000) {
        if (!apply_cadrel_action(SetCells{0, kSheet, std::move(batch)}, *doc)) std::abort();
        batch.clear();
      }
    }
    if (!apply_cadrel_action(SetCells{0, kSheet, std::move(batch)}, *doc)) std::abort();
    return doc;
  }();
  return *shared;
}

// Where the number first written at `at` is after `action`, or nothing when
// it is gone (the number columns only).
struct Moved {
  CadrelAction action;
  CellAddress from, to;
};

Moved structural_case(std::int64_t which) {
  switch (which) {
    case 0: return {InsertRow{0, kSheet, 0}, {3, 0}, {3, 1}};
    case 1: return {DeleteRow{0, kSheet, 0}, {3, 1}, {3, 0}};
    case 2: return {InsertColumn{0, kSheet, 0}, {3, 7}, {4, 7}};
    default: return {DeleteColumn{0, kSheet, 0}, {4, 7}, {3, 7}};
  }
}

// Inserting or deleting the first row or column: every cell moves.
void BM_StructuralEdit316k(benchmark::State& state) {
  WorkbookDocument& base = wide_sheet();
  const Moved edit = structural_case(state.range(0));
  std::string moved;
  for (auto _ : state) {
    state.PauseTiming();
    WorkbookDocument doc = base.fork();
    state.ResumeTiming();
    if (!apply_cadrel_action(edit.action, doc)) state.SkipWithError("the edit was refused");
    state.PauseTiming();
    moved = read_cell_raw(doc, 0, edit.to);
    { WorkbookDocument gone = std::move(doc); }
    state.ResumeTiming();
  }
  if (moved != wide_input(edit.from.col, edit.from.row)) state.SkipWithError("the cells did not move");
}
BENCHMARK(BM_StructuralEdit316k)
    ->ArgName("insert_row_delete_row_insert_column_delete_column")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);

void BM_DuplicateSheet316k(benchmark::State& state) {
  WorkbookDocument& base = wide_sheet();
  std::string copied;
  for (auto _ : state) {
    state.PauseTiming();
    WorkbookDocument doc = base.fork();
    state.ResumeTiming();
    if (!apply_cadrel_action(DuplicateSheet{0, kSheet, "cccccccc-cccc-4ccc-8ccc-cccccccccccc"}, doc))
      state.SkipWithError("the duplicate was refused");
    state.PauseTiming();
    copied = read_cell_raw(doc, 1, {kWide - 1, kTall - 1});
    { WorkbookDocument gone = std::move(doc); }
    state.ResumeTiming();
  }
  if (copied != wide_input(kWide - 1, kTall - 1)) state.SkipWithError("the copy lacks the last cell");
}
BENCHMARK(BM_DuplicateSheet316k)->Unit(benchmark::kMillisecond);

void BM_DeleteSheet316k(benchmark::State& state) {
  WorkbookDocument& base = wide_sheet();
  std::size_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WorkbookDocument doc = base.fork();
    state.ResumeTiming();
    if (!apply_cadrel_action(DeleteSheet{0, kSheet}, doc)) state.SkipWithError("the delete was refused");
    state.PauseTiming();
    count = sheet_count(doc);
    { WorkbookDocument gone = std::move(doc); }
    state.ResumeTiming();
  }
  if (count != 1) state.SkipWithError("the sheet was not deleted");
}
BENCHMARK(BM_DeleteSheet316k)->Unit(benchmark::kMillisecond);

// Six edits in turn (a row and a column inserted and deleted at the top,
// then a row inserted and deleted), each one change; the counters give the
// saved file before and after them.
void BM_SixEditsSavedFile316k(benchmark::State& state) {
  WorkbookDocument& base = wide_sheet();
  const double bytes_before = static_cast<double>(base.save().size());
  const CadrelAction edits[] = {InsertRow{0, kSheet, 0}, DeleteRow{0, kSheet, 0}, InsertColumn{0, kSheet, 0},
                                DeleteColumn{0, kSheet, 0}, InsertRow{0, kSheet, 5}, DeleteRow{0, kSheet, 5}};
  double bytes_after = 0;
  std::string last;
  for (auto _ : state) {
    state.PauseTiming();
    WorkbookDocument doc = base.fork();
    state.ResumeTiming();
    for (const CadrelAction& edit : edits) {
      if (!apply_cadrel_action(edit, doc)) state.SkipWithError("an edit was refused");
    }
    state.PauseTiming();
    bytes_after = static_cast<double>(doc.save().size());
    last = read_cell_raw(doc, 0, {kWide - 2, kTall - 1});
    { WorkbookDocument gone = std::move(doc); }
    state.ResumeTiming();
  }
  if (last != wide_input(kWide - 2, kTall - 1)) state.SkipWithError("the edits did not undo each other");
  state.counters["file_bytes_before"] = bytes_before;
  state.counters["file_bytes_after"] = bytes_after;
}
BENCHMARK(BM_SixEditsSavedFile316k)->Unit(benchmark::kMillisecond);

// What follows a row inserted at the top besides the edit itself: the save
// (the history saved before is copied; the edit's change and the state
// image are encoded) ...
void BM_SaveAfterInsertRow316k(benchmark::State& state) {
  WorkbookDocument& base = wide_sheet();
  const std::size_t bytes_before = base.save().size();
  std::size_t bytes_after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WorkbookDocument doc = base.fork();
    if (!apply_cadrel_action(InsertRow{0, kSheet, 0}, doc)) state.SkipWithError("the edit was refused");
    state.ResumeTiming();
    bytes_after = doc.save().size();
    state.PauseTiming();
    { WorkbookDocument gone = std::move(doc); }
    state.ResumeTiming();
  }
  if (bytes_after <= bytes_before) state.SkipWithError("the edit was not saved");
  state.counters["file_bytes_before"] = static_cast<double>(bytes_before);
  state.counters["file_bytes_after"] = static_cast<double>(bytes_after);
}
BENCHMARK(BM_SaveAfterInsertRow316k)->Unit(benchmark::kMillisecond);

// ... and the check of that saved history, which the next open runs off the
// user's thread.
void BM_CheckAfterInsertRow316k(benchmark::State& state) {
  WorkbookDocument doc = wide_sheet().fork();
  if (!apply_cadrel_action(InsertRow{0, kSheet, 0}, doc)) state.SkipWithError("the edit was refused");
  const std::vector<std::uint8_t> bytes = doc.save();
  for (auto _ : state) {
    state.PauseTiming();
    auto opened = crdt::Document::open(bytes);
    if (!opened || !opened->check) {
      state.SkipWithError("the saved file did not open from its image");
      break;
    }
    state.ResumeTiming();
    auto checked = opened->check->run();
    if (!checked) state.SkipWithError(checked.error().message.c_str());
    state.PauseTiming();
    { auto gone = std::move(checked); }
    { auto gone = std::move(opened); }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CheckAfterInsertRow316k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cadrel
