// One cell edit on a workbook of three sheets and 100,000 cells, a third of
// them formulas: the whole path (dispatch, application, view sync with
// recalculation and search update), then each of its steps alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/cadrel_app.h"
#include "app/commands/action_dispatch.h"
#include "app/document_sync.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "formula/recalculate.h"
#include "grid/grid_view.h"
#include "runtime/draw/offscreen.h"
#include "runtime/ui/core/frame_runner.h"
#include "runtime/ui/core/text_selection.h"

namespace cadrel {
namespace {

constexpr std::uint32_t kColumns = 20;  // 13 of numbers, 7 of formulas
constexpr std::uint32_t kRows = 1667;   // 3 sheets x 20 x 1667 = 100,020 cells
constexpr std::size_t kSheets = 3;
const char* const kSheetIds[kSheets] = {"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa", "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb",
                                        "cccccccc-cccc-4ccc-8ccc-cccccccccccc"};

std::string cell_input(std::uint32_t col, std::uint32_t row) {
  std::string r = std::to_string(row + 1);
  switch (col) {
    case 13: return "=A" + r + "*2";
    case 14: return "=SUM(A" + r + ":E" + r + ")";
    case 15: return "=B" + r + "+C" + r;
    case 16: return "=IF(A" + r + ">500,\"high\",\"low\")";
    case 17: return "=ROUND(D" + r + "/3,2)";
    case 18: return "=AVERAGE(F" + r + ":J" + r + ")";
    case 19: return "=N" + r + "+O" + r;
    default: return std::to_string((row * 37 + col * 11) % 1000);
  }
}

// Syncs as frames do until the view shows the sheets (the first read of a
// large workbook runs on its own thread); answers the longest sync.
double sync_until_shown(CadrelApp& app, WorkbookDocument& document) {
  double longest = 0;
  for (;;) {
    const auto start = std::chrono::steady_clock::now();
    sync_from_document(app, document);
    longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!app.view.reading()) return longest;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

struct Workbook {
  orvo::State state;
  CadrelApp app;

  Workbook() {
    app.persistence = WorkbookPersistence::disabled();  // never writes a file
    for (std::size_t s = 0; s < kSheets; ++s) {
      std::size_t position = append_sheet_object(state.document, "Sheet" + std::to_string(s + 1), kSheetIds[s]);
      for (std::uint32_t col = 0; col < kColumns; ++col)
        for (std::uint32_t row = 0; row < kRows; ++row)
          write_cell_raw(state.document, position, {col, row}, cell_input(col, row));
      if (s == 0) write_cell_format(state.document, position, {0, 0}, NumberFormat::currency(Currency::USD));
    }
    state.document.commit();
    sync_until_shown(app, state.document);  // first sync: every sheet read, recalculated and indexed
  }
};

// Checks that the edit reached the formulas: N1 = A1*2 and T1 = N1 + O1
// (O1 = SUM(A1:E1)). A benchmark of an engine that stopped updating must fail.
void check_first_row(benchmark::State& bench, const CadrelApp& app, double a1) {
  double rest = 0;  // B1..E1
  for (std::uint32_t col = 1; col <= 4; ++col) rest += std::stod(cell_input(col, 0));
  const CellValue* n1 = app.grid.cell_value_at({13, 0});
  const CellValue* t1 = app.grid.cell_value_at({19, 0});
  if (!n1 || !t1 || *n1 != CellValue(a1 * 2) || *t1 != CellValue(a1 * 2 + a1 + rest))
    bench.SkipWithError("the edit did not reach the formulas that depend on it");
}

Workbook& workbook() {
  static Workbook* shared = new Workbook();  // built once; benchmarks run one after another
  return *shared;
}

// Merges into the live document a fork of it with `write` applied and
// committed; the fork is made outside the timing.
template <typename Write>
void merge_fork(benchmark::State& bench, Workbook& wb, Write write) {
  bench.PauseTiming();
  WorkbookDocument other = wb.state.document.fork();
  write(other);
  other.commit();
  bench.ResumeTiming();
  if (!wb.state.document.merge(other)) bench.SkipWithError("merge failed");
}

// The headline: typing one value into A1 of the active sheet and committing.
void BM_edit_one_cell_dispatch_and_sync(benchmark::State& bench) {
  Workbook& wb = workbook();
  int n = 0, last = 0;
  for (auto _ : bench) {
    last = 100 + (n++ % 900);
    std::vector<PendingCellWrite> edit = {{{0, 0}, std::to_string(last), std::nullopt}};
    (void)commit_cell_writes(wb.app, wb.state, edit);
  }
  check_first_row(bench, wb.app, last);
}
BENCHMARK(BM_edit_one_cell_dispatch_and_sync)->Unit(benchmark::kMillisecond);

// Typing into an empty cell in the middle of the sheet, then clearing it:
// the sheet gains and loses a cell, so its maps shift.
void BM_edit_new_cell_dispatch_and_sync(benchmark::State& bench) {
  Workbook& wb = workbook();
  int n = 0;
  for (auto _ : bench) {
    const bool fill = n++ % 2 == 0;
    std::vector<PendingCellWrite> edit = {{{4, kRows + 10}, fill ? std::string("=A1+1") : std::string(), std::nullopt}};
    (void)commit_cell_writes(wb.app, wb.state, edit);
  }
}
BENCHMARK(BM_edit_new_cell_dispatch_and_sync)->Unit(benchmark::kMillisecond);

// Step: validation and application of the SetCells, committed as one change.
void BM_step_dispatch_only(benchmark::State& bench) {
  Workbook& wb = workbook();
  int n = 0;
  for (auto _ : bench) {
    SetCells action{0, kSheetIds[0], {CellWrite{0, 0, std::to_string(100 + (n++ % 900)), std::nullopt}}};
    benchmark::DoNotOptimize(dispatch_cadrel_action(wb.app, wb.state, action).has_value());
  }
  sync_from_document(wb.app, wb.state.document);
}
BENCHMARK(BM_step_dispatch_only)->Unit(benchmark::kMillisecond);

// Step: reading one sheet's 33,340 cells out of the document.
void BM_step_read_sheet_contents(benchmark::State& bench) {
  Workbook& wb = workbook();
  for (auto _ : bench) benchmark::DoNotOptimize(read_sheet_contents(wb.state.document, 0, Currency::USD));
}
BENCHMARK(BM_step_read_sheet_contents)->Unit(benchmark::kMillisecond);

// Step: recalculating one sheet from scratch.
void BM_step_recalculate_sheet(benchmark::State& bench) {
  Workbook& wb = workbook();
  const CellInputMap& raw = wb.app.view.evaluations[0]->raw();
  for (auto _ : bench) benchmark::DoNotOptimize(recalculate_cells(raw));
}
BENCHMARK(BM_step_recalculate_sheet)->Unit(benchmark::kMillisecond);

// Step: recalculation plus display formats and shown texts of one sheet.
void BM_step_evaluate_sheet(benchmark::State& bench) {
  Workbook& wb = workbook();
  const SheetEvaluation& sheet = *wb.app.view.evaluations[0];
  for (auto _ : bench) benchmark::DoNotOptimize(evaluate_sheet(sheet.raw(), sheet.formats));
}
BENCHMARK(BM_step_evaluate_sheet)->Unit(benchmark::kMillisecond);

// Step: the same brought up to date after an edit of one input: the cell,
// what depends on it, their display formats and shown texts.
void BM_step_update_sheet_after_edit(benchmark::State& bench) {
  Workbook& wb = workbook();
  const SheetEvaluation& sheet = *wb.app.view.evaluations[0];
  SheetEvaluationPtr copy = evaluate_sheet(sheet.raw(), sheet.formats);
  int n = 0;
  for (auto _ : bench)
    update_sheet_evaluation(*copy, {CellPatch{CellAddress{0, 0}, std::to_string(100 + (n++ % 900)), std::nullopt}});
  if (!copy->touched || copy->touched->size() > 8) bench.SkipWithError("the edit was not recalculated alone");
}
BENCHMARK(BM_step_update_sheet_after_edit)->Unit(benchmark::kMillisecond);

// Step: the first edit of a sheet after it was read, which also builds the
// sheet's dependency index.
void BM_step_first_update_of_a_sheet(benchmark::State& bench) {
  Workbook& wb = workbook();
  const SheetEvaluation& sheet = *wb.app.view.evaluations[0];
  for (auto _ : bench) {
    bench.PauseTiming();
    SheetEvaluationPtr copy = evaluate_sheet(sheet.raw(), sheet.formats);
    bench.ResumeTiming();
    update_sheet_evaluation(*copy, {CellPatch{CellAddress{0, 0}, std::string("5"), std::nullopt}});
    bench.PauseTiming();
    copy.reset();
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_step_first_update_of_a_sheet)->Unit(benchmark::kMillisecond);

// Step: the search pass after one cell of one sheet changed.
void BM_step_index_one_changed_cell(benchmark::State& bench) {
  Workbook& wb = workbook();
  std::vector<SheetSearchEntry> entries = wb.app.view.sheet_entries;
  std::vector<SearchCell> cells = *entries[0].cells;
  int n = 0;
  for (auto _ : bench) {
    cells[0].input = cells[0].shown = std::to_string(n++);
    entries[0].cells = std::make_shared<const std::vector<SearchCell>>(cells);
    index_search_catalog(wb.app.view.search, entries);
  }
  index_search_catalog(wb.app.view.search, wb.app.view.sheet_entries);
}
BENCHMARK(BM_step_index_one_changed_cell)->Unit(benchmark::kMillisecond);

// Step: the search update for one changed cell, in proportion to the change.
void BM_step_index_changed_cells(benchmark::State& bench) {
  Workbook& wb = workbook();
  const SheetSearchEntry& entry = wb.app.view.sheet_entries[0];
  const CellAddress changed[] = {{0, 0}, {13, 0}, {14, 0}, {19, 0}};
  for (auto _ : bench) index_changed_cells(wb.app.view.search, entry, changed);
}
BENCHMARK(BM_step_index_changed_cells)->Unit(benchmark::kMillisecond);

// Step: handing the active sheet's caches to the grid view.
void BM_step_replace_grid_cells(benchmark::State& bench) {
  Workbook& wb = workbook();
  const SheetEvaluation& sheet = *wb.app.view.evaluations[0];
  for (auto _ : bench) wb.app.grid.replace_grid_cells(sheet.raw(), sheet.display_formats, sheet.values());
}
BENCHMARK(BM_step_replace_grid_cells)->Unit(benchmark::kMillisecond);

// Step: the grid taking a 128 x 128 paste (16,384 cells) just below a
// sheet of N cells, 100 columns wide, through the patch the view sync hands
// it: every pasted cell lands inside a column's run of the grid's maps.
struct PastedSheet {
  CellInputMap raw_before, raw_after;
  CellValueMap values_before, values_after;
  std::vector<CellAddress> pasted;
  CellAddress last;
};

PastedSheet pasted_sheet(std::uint32_t cells) {
  constexpr std::uint32_t kWide = 100;
  const std::uint32_t rows = cells / kWide;
  PastedSheet sheet;
  std::vector<CellInputMap::Entry> raw;
  std::vector<CellValueMap::Entry> values;
  for (std::uint32_t col = 0; col < kWide; ++col)
    for (std::uint32_t row = 0; row < rows; ++row) {
      raw.emplace_back(CellAddress{col, row}, std::to_string(row));
      values.emplace_back(CellAddress{col, row}, CellValue(double(row)));
    }
  sheet.raw_before = CellInputMap::from_sorted(raw);
  sheet.values_before = CellValueMap::from_sorted(values);
  for (std::uint32_t row = rows + 1; row < rows + 1 + 128; ++row)  // the paste writes row by row
    for (std::uint32_t col = 0; col < 128; ++col) {
      sheet.pasted.push_back({col, row});
      raw.emplace_back(CellAddress{col, row}, std::to_string(-double(row)));
      values.emplace_back(CellAddress{col, row}, CellValue(-double(row)));
    }
  sheet.raw_after = CellInputMap::from_unsorted(std::move(raw));
  sheet.values_after = CellValueMap::from_unsorted(std::move(values));
  sheet.last = sheet.pasted.back();
  return sheet;
}

void BM_step_update_grid_cells_paste_below(benchmark::State& bench) {
  const PastedSheet sheet = pasted_sheet(static_cast<std::uint32_t>(bench.range(0)));
  const CellFormatMap formats;
  const bool first_paste = bench.range(1) != 0;
  GridView grid;
  grid.replace_grid_cells(sheet.raw_before, formats, sheet.values_before);
  if (!first_paste) grid.update_grid_cells(sheet.raw_after, formats, sheet.values_after, sheet.pasted);
  for (auto _ : bench) {
    bench.PauseTiming();
    // The first paste after the sheet was handed over whole finds no room
    // in the grid's maps; the paste undone keeps the room the paste made.
    if (first_paste) grid.replace_grid_cells(sheet.raw_before, formats, sheet.values_before);
    else grid.update_grid_cells(sheet.raw_before, formats, sheet.values_before, sheet.pasted);
    bench.ResumeTiming();
    grid.update_grid_cells(sheet.raw_after, formats, sheet.values_after, sheet.pasted);
  }
  const CellValue* last = grid.cell_value_at(sheet.last);
  if (grid.raw_inputs() != sheet.raw_after || grid.values() != sheet.values_after || !last ||
      *last != CellValue(-double(sheet.last.row)))
    bench.SkipWithError("the grid does not hold the pasted sheet");
}
BENCHMARK(BM_step_update_grid_cells_paste_below)
    ->ArgNames({"cells", "first_paste"})
    ->ArgsProduct({{100000, 1000000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// A change the runtime applied to the document itself: every sheet is read
// again; only what changed is recalculated and re-indexed.
void BM_outside_change_sync(benchmark::State& bench) {
  Workbook& wb = workbook();
  int n = 0, last = 0;
  for (auto _ : bench) {
    last = 100 + (n++ % 900);
    write_cell_raw(wb.state.document, 0, {0, 0}, std::to_string(last));
    wb.state.document.commit();
    sync_from_document(wb.app, wb.state.document);
  }
  check_first_row(bench, wb.app, last);
}
BENCHMARK(BM_outside_change_sync)->Unit(benchmark::kMillisecond);

// A change from another copy of the workbook: three cells written in a fork,
// merged into the live document, then synced. The fork is made outside the
// timing.
void BM_merged_change_sync(benchmark::State& bench) {
  Workbook& wb = workbook();
  int n = 0, last = 0;
  for (auto _ : bench) {
    merge_fork(bench, wb, [&](WorkbookDocument& other) {
      last = 100 + (n++ % 900);
      write_cell_raw(other, 0, {0, 0}, std::to_string(last));
      write_cell_raw(other, 0, {5, 7}, std::to_string(last + 1));
      write_cell_raw(other, 2, {3, 9}, std::to_string(last + 2));
    });
    sync_from_document(wb.app, wb.state.document);
  }
  check_first_row(bench, wb.app, last);
}
BENCHMARK(BM_merged_change_sync)->Unit(benchmark::kMillisecond);

// Step: the merge alone (the sync after it is outside the timing).
void BM_step_merge_only(benchmark::State& bench) {
  Workbook& wb = workbook();
  int n = 0;
  for (auto _ : bench) {
    merge_fork(bench, wb, [&](WorkbookDocument& other) {
      write_cell_raw(other, 0, {0, 0}, std::to_string(100 + (n++ % 900)));
    });
    bench.PauseTiming();
    sync_from_document(wb.app, wb.state.document);
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_step_merge_only)->Unit(benchmark::kMillisecond);

// Opening the workbook: from the first sync to the values on screen, with
// syncs as frames make them (every 0.2 ms here); the sheets are read and
// recalculated on their own thread and the active one is shown; indexing
// the 100,000 search entries runs on its own thread after that (waited for
// outside the timing). `longest_sync_ms` is the longest one sync (one
// frame's share) took: the frame budget is 50 ms.
void BM_first_sync(benchmark::State& bench) {
  Workbook& wb = workbook();
  double longest = 0;
  for (auto _ : bench) {
    bench.PauseTiming();  // making and dropping the application is not the sync
    auto fresh = std::make_unique<CadrelApp>();
    fresh->persistence = WorkbookPersistence::disabled();
    bench.ResumeTiming();
    longest = std::max(longest, sync_until_shown(*fresh, wb.state.document));
    bench.PauseTiming();
    wait_for_indexing(fresh->view.search);
    if (fresh->view.sheet_entries.size() != kSheets || fresh->view.sheet_entries[0].cells->size() != kColumns * kRows ||
        fresh->view.search.catalog->stats().entries != kSheets * (kColumns * kRows + 1))
      bench.SkipWithError("the first sync did not read and index every sheet");
    fresh.reset();
    bench.ResumeTiming();
  }
  bench.counters["longest_sync_ms"] = longest * 1000;
}
BENCHMARK(BM_first_sync)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same until the search index is complete too.
void BM_first_sync_and_search_index(benchmark::State& bench) {
  Workbook& wb = workbook();
  for (auto _ : bench) {
    bench.PauseTiming();
    auto fresh = std::make_unique<CadrelApp>();
    fresh->persistence = WorkbookPersistence::disabled();
    bench.ResumeTiming();
    sync_until_shown(*fresh, wb.state.document);
    wait_for_indexing(fresh->view.search);
    bench.PauseTiming();
    fresh.reset();
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_first_sync_and_search_index)->Unit(benchmark::kMillisecond)->Iterations(2);

// Step of the first sync: indexing every sheet and cell into a new catalog.
void BM_step_index_everything(benchmark::State& bench) {
  Workbook& wb = workbook();
  for (auto _ : bench) {
    SearchHandles fresh = new_search_catalog(wb.app.view.sheet_entries);
    wait_for_indexing(fresh);  // a pass this large runs on its own thread
    if (fresh.catalog->stats().entries < kSheets * kColumns * kRows) bench.SkipWithError("cells were not indexed");
  }
}
BENCHMARK(BM_step_index_everything)->Unit(benchmark::kMillisecond)->Iterations(2);

// The first edit after opening a workbook of 200,000 cells (one sheet of 20
// columns by 10,000 rows, a third formulas): the first read is done, and
// the first search pass over its entries runs on its own thread when the
// edit comes. The edit is timed to its synced view; the search is waited
// for outside the timing and must then find the edited value.
void BM_first_edit_after_open_200000_cells(benchmark::State& bench) {
  static WorkbookDocument* const document = [] {
    auto* made = new WorkbookDocument();
    std::size_t position = append_sheet_object(*made, "Large", kSheetIds[0]);
    for (std::uint32_t col = 0; col < kColumns; ++col)
      for (std::uint32_t row = 0; row < 10000; ++row) write_cell_raw(*made, position, {col, row}, cell_input(col, row));
    made->commit();
    return made;
  }();
  orvo::State state;
  int n = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    state.document = document->fork();
    auto app = std::make_unique<CadrelApp>();
    app->persistence = WorkbookPersistence::disabled();
    sync_until_shown(*app, state.document);
    const std::string typed = "typed" + std::to_string(n++);
    std::vector<PendingCellWrite> edit = {{{2, 3}, typed, std::nullopt}};
    bench.ResumeTiming();
    (void)commit_cell_writes(*app, state, edit);
    bench.PauseTiming();
    if (app->grid.cell_raw_text({2, 3}) != typed) bench.SkipWithError("the edit did not reach the view");
    for (int polls = 0; polls < 100000 && app->work_in_flight(); ++polls) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      app->poll_workers(state);
    }
    if (app->view.search.catalog->search_limited(typed, 4).empty())
      bench.SkipWithError("the search did not find the edited value");
    app.reset();
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_first_edit_after_open_200000_cells)->Unit(benchmark::kMillisecond)->Iterations(3);

// A poll with nothing changed.
void BM_idle_poll(benchmark::State& bench) {
  Workbook& wb = workbook();
  for (auto _ : bench) wb.app.poll_workers(wb.state);
}
BENCHMARK(BM_idle_poll)->Unit(benchmark::kMicrosecond);

// --- input to the repainted frame -------------------------------------------------------
// The frame is the runner's paint step (layout, content rectangle and the
// scene of the whole 1280 x 800 window); the "_raster" variants also replay
// that scene onto a cairo image, as a window does within its damage.

orvo::OffscreenRenderer make_raster() {
  auto made = orvo::OffscreenRenderer::create(1280, 800);
  return std::move(made.value());
}

struct Frames {
  orvo::Theme theme;
  orvo::TextRenderer text;
  std::optional<orvo::FrameRunner> runner;
  orvo::OffscreenRenderer raster = make_raster();
  const orvo::Rect root{0, 0, 1280, 800};

  explicit Frames(Workbook& wb) {
    wb.app.clipboard.system = orvo::text_selection::memory_clipboard();
    runner.emplace(wb.app, wb.state, theme, text, orvo::FrameRunner::Options{.reduced_motion = true});
    runner->paint({root, orvo::FrameClock::now(), true});
    // The first edit of a loaded document pays once for what the document
    // builds lazily; it is not what a keystroke costs.
    std::vector<PendingCellWrite> warm_up = {{{0, 0}, "1", std::nullopt}};
    (void)commit_cell_writes(wb.app, wb.state, warm_up);
    runner->paint({root, orvo::FrameClock::now(), false});
  }
  void paint(bool rasterize) {
    runner->paint({root, orvo::FrameClock::now(), false});
    if (rasterize) (void)raster.render_resilient(runner->scene());
  }
};

Frames& frames() {
  static Frames* shared = new Frames(workbook());
  return *shared;
}

orvo::KeyEvent key(std::string name, std::string text = {}, std::uint32_t modifiers = 0) {
  return orvo::KeyEvent{std::move(name), true, modifiers, std::move(text)};
}

void keystroke_in_editor(benchmark::State& bench, bool rasterize) {
  Workbook& wb = workbook();
  Frames& f = frames();
  wb.app.grid.select_cell({2, 2});
  wb.app.handle_event(wb.state, key("F2"));
  int n = 0;
  for (auto _ : bench) {
    // Type, and keep the text short by deleting now and then.
    if (++n % 16 == 0) wb.app.handle_event(wb.state, key("Backspace"));
    else wb.app.handle_event(wb.state, key("7", "7"));
    f.paint(rasterize);
  }
  wb.app.handle_event(wb.state, key("Escape"));
}
void BM_keystroke_in_editor_to_frame(benchmark::State& bench) { keystroke_in_editor(bench, false); }
void BM_keystroke_in_editor_to_frame_raster(benchmark::State& bench) { keystroke_in_editor(bench, true); }
BENCHMARK(BM_keystroke_in_editor_to_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_keystroke_in_editor_to_frame_raster)->Unit(benchmark::kMicrosecond);

// Typing a value into A1 and Enter: dispatch, view sync and the repaint.
void BM_commit_one_cell_to_frame(benchmark::State& bench) {
  Workbook& wb = workbook();
  Frames& f = frames();
  int n = 0;
  for (auto _ : bench) {
    wb.app.grid.select_cell({0, 0});
    const std::string value = std::to_string(100 + (n++ % 900));
    wb.app.handle_event(wb.state, key(value.substr(0, 1), value.substr(0, 1)));
    for (char c : value.substr(1)) wb.app.handle_event(wb.state, key(std::string(1, c), std::string(1, c)));
    wb.app.handle_event(wb.state, key("Enter"));
    f.paint(false);
  }
  benchmark::DoNotOptimize(wb.app.grid.cell_value_at({13, 0}));
}
BENCHMARK(BM_commit_one_cell_to_frame)->Unit(benchmark::kMillisecond);

// 128 x 128 numbers as tab-separated text, first, first + 1, ... row by row
// (16,384 cells, the most one action writes).
std::string numbers_block(int first) {
  std::string text;
  for (int row = 0; row < 128; ++row) {
    for (int col = 0; col < 128; ++col) {
      if (col) text.push_back('\t');
      text += std::to_string(first + row * 128 + col);
    }
    text.push_back('\n');
  }
  return text;
}

// Ctrl+V of 128 x 128 numbers (16,384 cells, the most one action writes).
void BM_paste_16384_cells_to_frame(benchmark::State& bench) {
  Workbook& wb = workbook();
  Frames& f = frames();
  const std::string text = numbers_block(0);
  int n = 0;
  for (auto _ : bench) {
    wb.app.clipboard.system->clipboard_copy(std::to_string(n++) + text);  // a new first value: a new edit
    wb.app.grid.select_cell({30, 2000});
    wb.app.handle_event(wb.state, key("v", {}, orvo::kModCtrl));
    f.paint(false);
    bench.PauseTiming();  // the search entries catch up on their own thread
    wait_for_indexing(wb.app.view.search);
    bench.ResumeTiming();
  }
  if (wb.app.chrome.bubble.message() != "Pasted into AE2001:FB2128") bench.SkipWithError(wb.app.chrome.bubble.message().c_str());
  benchmark::DoNotOptimize(wb.app.grid.cell_value_at({30, 2000}));
}
BENCHMARK(BM_paste_16384_cells_to_frame)->Unit(benchmark::kMillisecond);

// The same block with every value new at each paste (two blocks in turn),
// so every pasted cell is recalculated and indexed again.
void BM_paste_16384_new_values_to_frame(benchmark::State& bench) {
  Workbook& wb = workbook();
  Frames& f = frames();
  const std::string texts[2] = {numbers_block(0), numbers_block(100000)};
  int n = 0;
  for (auto _ : bench) {
    wb.app.clipboard.system->clipboard_copy(texts[n++ % 2]);
    wb.app.grid.select_cell({30, 2000});
    wb.app.handle_event(wb.state, key("v", {}, orvo::kModCtrl));
    f.paint(false);
    bench.PauseTiming();  // the search entries catch up on their own thread
    wait_for_indexing(wb.app.view.search);
    bench.ResumeTiming();
  }
  if (wb.app.chrome.bubble.message() != "Pasted into AE2001:FB2128") bench.SkipWithError(wb.app.chrome.bubble.message().c_str());
  const CellValue* last = wb.app.grid.cell_value_at({30 + 127, 2000 + 127});
  if (!last || *last != CellValue(((n - 1) % 2) * 100000.0 + 128 * 128 - 1)) bench.SkipWithError("the paste did not arrive");
}
BENCHMARK(BM_paste_16384_new_values_to_frame)->Unit(benchmark::kMillisecond);

// The same block pasted into empty cells each time (each paste lands 128
// rows below the last), so every pasted cell is new to the document too.
void BM_paste_16384_cells_into_empty_to_frame(benchmark::State& bench) {
  Workbook& wb = workbook();
  Frames& f = frames();
  const std::string text = numbers_block(0);
  wb.app.clipboard.system->clipboard_copy(text);
  static std::uint32_t top = 10000;  // far below the sheet's 1,667 rows; repetitions go on below
  for (auto _ : bench) {
    wb.app.grid.select_cell({30, top});
    wb.app.handle_event(wb.state, key("v", {}, orvo::kModCtrl));
    f.paint(false);
    bench.PauseTiming();  // the search entries catch up on their own thread
    wait_for_indexing(wb.app.view.search);
    top += 128;
    bench.ResumeTiming();
  }
  const std::uint32_t last_top = top - 128;
  const CellValue* last = wb.app.grid.cell_value_at({30 + 127, last_top + 127});
  if (!last || *last != CellValue(128.0 * 128 - 1) ||
      read_cell_raw(wb.state.document, 0, {30 + 127, last_top + 127}) != std::to_string(128 * 128 - 1))
    bench.SkipWithError("the paste did not arrive");
}
BENCHMARK(BM_paste_16384_cells_into_empty_to_frame)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
}  // namespace cadrel
