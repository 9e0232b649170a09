// The workbook file: saving and loading a workbook of 100,000 cells (time
// and file size); opening, checking and saving again a workbook whose
// history holds 100 row insertions into 50,000 cells; and the main thread's
// per-frame poll on an idle frame (time and heap allocations per frame).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "alloc_counter.h"
#include "app/cadrel_app.h"
#include "doc/action_apply.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_file.h"
#include "doc/workbook_layout.h"
#include "untimed_free.h"

namespace cadrel {
namespace {

namespace fs = std::filesystem;

fs::path temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "cadrel-persist-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// 100,000 cells in one sheet: numbers, texts and formulas over 20 columns.
WorkbookDocument workbook_100k() {
  WorkbookDocument doc;
  const std::size_t sheet = append_sheet_named(doc, "Data");
  std::vector<CellWrite> writes;
  writes.reserve(100000);
  for (std::uint32_t i = 0; i < 100000; ++i) {
    const std::uint32_t col = i % 20, row = i / 20;
    std::string raw = col == 0 ? "item " + std::to_string(row)
                      : col == 19 ? "=SUM(B" + std::to_string(row + 1) + ":S" + std::to_string(row + 1) + ")"
                                  : std::to_string(row * 7 + col);
    writes.push_back(CellWrite{col, row, std::move(raw), std::nullopt});
  }
  write_cell_batch(doc, sheet, writes);
  doc.commit();
  return doc;
}

void BM_SaveWorkbook100k(benchmark::State& state) {
  WorkbookDocument doc = workbook_100k();
  const fs::path dir = temp_dir();
  const fs::path path = dir / workbook_file_name();
  std::uint64_t generation = 0;
  for (auto _ : state) {
    WorkbookDocument fork = doc.fork();
    auto saved = write_workbook_file(path, fork, ++generation);
    if (!saved) state.SkipWithError(saved.error().c_str());
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
  fs::remove_all(dir);
}
BENCHMARK(BM_SaveWorkbook100k)->Unit(benchmark::kMillisecond);

void BM_LoadWorkbook100k(benchmark::State& state) {
  WorkbookDocument doc = workbook_100k();
  const fs::path dir = temp_dir();
  const fs::path path = dir / workbook_file_name();
  if (!write_workbook_file(path, doc, 1)) std::abort();
  for (auto _ : state) {
    LoadOutcome loaded = read_workbook_file(path);
    if (!std::holds_alternative<LoadedWorkbook>(loaded)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded);
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
  fs::remove_all(dir);
}
BENCHMARK(BM_LoadWorkbook100k)->Unit(benchmark::kMillisecond);

// 50,000 cells (20 columns by 2,500 rows), then 100 rows inserted at the
// top, each moving every cell: about 15 million operations of history.
// Built once and saved to a file shared by the benchmarks below.
const fs::path& long_history_file() {
  static const fs::path path = [] {
    WorkbookDocument doc;
    const std::size_t sheet = append_sheet_named(doc, "Data");
    std::vector<CellWrite> writes;
    for (std::uint32_t i = 0; i < 50000; ++i) {
      writes.push_back(CellWrite{i % 20, i / 20, std::to_string(i * 7 % 100003), std::nullopt});
    }
    write_cell_batch(doc, sheet, writes);
    doc.commit();
    const std::string id = *sheet_resource_id(doc, sheet);
    for (int e = 0; e < 100; ++e) {
      if (!apply_cadrel_action(CadrelAction(InsertRow{0, id, 0}), doc)) std::abort();
      doc.commit();
    }
    const fs::path file = temp_dir() / workbook_file_name();
    if (!write_workbook_file(file, doc, 1)) std::abort();
    return file;
  }();
  return path;
}

// Opening: the document comes from the file's state image.
void BM_OpenWorkbookLongHistory(benchmark::State& state) {
  const fs::path& path = long_history_file();
  for (auto _ : state) {
    LoadOutcome loaded = read_workbook_file(path);
    if (!std::holds_alternative<LoadedWorkbook>(loaded)) state.SkipWithError("load failed");
    bench::free_untimed(state, loaded);
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(BM_OpenWorkbookLongHistory)->Unit(benchmark::kMillisecond);

// The long-history workbook opened from its state image, its history still
// to check; nothing, and the benchmark skipped, when it does not open so.
std::optional<LoadedWorkbook> open_long_history(benchmark::State& state) {
  LoadOutcome loaded = read_workbook_file(long_history_file());
  auto* workbook = std::get_if<LoadedWorkbook>(&loaded);
  if (!workbook || !workbook->check) {
    state.SkipWithError("load failed");
    return std::nullopt;
  }
  return std::move(*workbook);
}

// The history check that follows on its own worker before the first save.
void BM_CheckWorkbookLongHistory(benchmark::State& state) {
  std::optional<LoadedWorkbook> workbook = open_long_history(state);
  if (!workbook) return;
  for (auto _ : state) {
    auto checked = workbook->check->run();
    if (!checked) state.SkipWithError(checked.error().message.c_str());
  }
}
BENCHMARK(BM_CheckWorkbookLongHistory)->Unit(benchmark::kMillisecond)->Iterations(1);

// A save after an edit of the opened, checked workbook, as the save worker
// makes it (a fork, written to a temporary file, synced and renamed).
void BM_SaveWorkbookLongHistoryAfterEdit(benchmark::State& state) {
  std::optional<LoadedWorkbook> workbook = open_long_history(state);
  if (!workbook) return;
  WorkbookDocument& doc = workbook->document;
  auto checked = workbook->check->run();
  if (!checked || !doc.attach(std::move(*checked))) {
    state.SkipWithError("check failed");
    return;
  }
  const fs::path dir = temp_dir();
  const fs::path path = dir / workbook_file_name();
  std::uint64_t generation = 0;
  for (auto _ : state) {
    state.PauseTiming();
    write_cell_raw(doc, 0, {static_cast<std::uint32_t>(generation % 20), 0}, "edit " + std::to_string(generation));
    WorkbookDocument fork = doc.fork();
    state.ResumeTiming();
    auto saved = write_workbook_file(path, fork, ++generation);
    if (!saved) state.SkipWithError(saved.error().c_str());
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
  fs::remove_all(dir);
}
BENCHMARK(BM_SaveWorkbookLongHistoryAfterEdit)->Unit(benchmark::kMillisecond);

// A loaded, saved workbook of 2,000 cells with a range selected: the frame
// after nothing happened.
void BM_IdlePoll(benchmark::State& state) {
  const fs::path dir = temp_dir();
  CadrelApp app;
  app.persistence = WorkbookPersistence([path = dir / workbook_file_name()] { return std::optional<fs::path>(path); });
  orvo::State runtime;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!app.persistence.ready() && std::chrono::steady_clock::now() < deadline) {
    app.poll_workers(runtime);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::vector<CellWrite> writes;
  for (std::uint32_t i = 0; i < 2000; ++i) writes.push_back(CellWrite{i % 10, i / 10, std::to_string(i), std::nullopt});
  if (!apply_cadrel_action(CadrelAction(SetCells{0, app.sheet_id_at(0), writes}), runtime.document)) std::abort();
  app.grid.anchor = {0, 0};
  app.grid.cursor = {9, 199};
  do {  // the save of that change, until its result has been taken
    app.poll_workers(runtime);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (app.work_in_flight() && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(10));
  if (app.work_in_flight()) state.SkipWithError("the save did not finish");
  const std::uint64_t before = bench::allocations();
  for (auto _ : state) app.poll_workers(runtime);
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(bench::allocations() - before), benchmark::Counter::kAvgIterations);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_IdlePoll);

}  // namespace
}  // namespace cadrel
