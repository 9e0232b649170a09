// Import of the largest legal files (65,536 populated cells), one stored
// with its rows bottom-up, and export of a 100,000-cell workbook to CSV, XLSX
// and ODS. Building the inputs is outside the timing; exports to XLSX write a
// real file in the temporary directory, as the export worker does.
// BM_ImportLookupProcess times the whole program importing a 40,000-cell
// workbook of 10,000 exact VLOOKUPs headless and reports its peak memory
// (BM_IdleScriptProcess the program doing nothing, for comparison);
// BM_ImportLookupInProcess times the same import in process, from the
// file's bytes to its values drawn, and BM_ImportLookupStages the
// document's stages of it at 10,000 and 100,000 rows.
// BM_RefuseManySheets reads files of a few kilobytes holding 5,000 empty
// ODS tables or 100,000 XLSX sheets, each refused at its 65th sheet;
// BM_NameManySheets names 5,000 sheets of one name apart; and
// BM_RefuseManySheetsProcess times the whole program refusing both files.
// BM_RefuseHostileXml reads files of under a megabyte whose XML expands to
// 100 MB of spaces in one attribute or tag, or nests a million or ten
// million levels deep, each refused at the first bound it crosses.
// Every benchmark checks what it read or wrote once, outside the timing.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#ifdef CADREL_APP_LINKED
#include "app/cadrel_app.h"
#include "app/document_sync.h"
#include "app/interchange_steps.h"
#include "doc/action_apply.h"
#include "doc/workbook_layout.h"
#include "runtime/ui/core/frame_runner.h"
#endif
#include "interchange/formats/csv/csv_format.h"
#include "interchange/formats/ods/ods_writer.h"
#include "doc/action_validation.h"
#include "interchange/formats/import_limits.h"
#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/test_hostile_xml.h"
#include "interchange/formats/test_many_sheets.h"
#include "interchange/formats/zip/test_zip.h"
#include "interchange/formats/xlsx/xlsx_writer.h"
#include "model/cell_address.h"
#include "model/value_display.h"

namespace cadrel {
namespace {

GridCell number(double n, std::string text, NumberFormat f = NumberFormat::general()) {
  GridCell c{std::move(text), std::nullopt, f};
  c.kind = GridValueKind::Number;
  c.number = n;
  return c;
}

// `rows` rows of five columns: a number, a text, a currency amount, a formula
// with its result and a percentage.
SheetGrid workbook_sheet(std::uint32_t rows) {
  SheetGrid g;
  g.name = "Data";
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::string n = std::to_string(r + 1);
    put_grid_cell(g, {0, r}, number(r + 1, n));
    put_grid_cell(g, {1, r}, GridCell{"item " + n, std::nullopt, NumberFormat::general()});
    put_grid_cell(g, {2, r}, number(r * 1.25, std::to_string(r) + ".25", NumberFormat::currency(Currency::EUR)));
    GridCell f = number(2.0 * (r + 1), std::to_string(2 * (r + 1)));
    f.formula = "=A" + n + "*2";
    put_grid_cell(g, {3, r}, std::move(f));
    put_grid_cell(g, {4, r}, number(0.5, "0.5", NumberFormat::percent()));
  }
  return g;
}

std::string temp_path(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("cadrel-bench-") + std::to_string(getpid()) + name)).string();
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr std::uint32_t kImportRows = 65536 / 4;   // 4 columns: 65,536 cells
constexpr std::uint32_t kExportRows = 100000 / 5;  // 5 columns: 100,000 cells

SheetGrid import_sheet() {
  SheetGrid g = workbook_sheet(kImportRows);
  for (GridRow& row : g.rows) row.cells.pop_back();  // four columns
  g.width = 4;
  return g;
}

std::size_t cell_count(const SheetGrid& g) {
  std::size_t n = 0;
  for (const GridRow& row : g.rows) n += row.cells.size();
  return n;
}

// A read gives the 65,536 cells with the first and last rows' values.
std::string import_fault(const ImportedGrids& grids) {
  if (!grids) return grids.error();
  if (grids->size() != 1 || cell_count(grids->front()) != 65536) return "the read lost cells";
  const SheetGrid& g = grids->front();
  const GridCell* first = grid_cell_at(g, {1, 0});
  const GridCell* last = grid_cell_at(g, {3, kImportRows - 1});
  if (!first || first->value != "item 1" || !last || last->number != 2.0 * kImportRows) return "a value moved";
  return "";
}

void BM_ReadCsv(benchmark::State& state) {
  const std::string csv = write_csv(import_sheet()).value();
  if (auto grid = read_csv(csv, "bench"); !grid || cell_count(*grid) != 65536) state.SkipWithError("the read lost cells");
  for (auto _ : state) {
    auto grid = read_csv(csv, "bench");
    benchmark::DoNotOptimize(grid);
  }
  state.counters["cells"] = 65536;
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);

void BM_ReadXlsx(benchmark::State& state) {
  const std::string path = temp_path("-read.xlsx");
  if (!write_xlsx({import_sheet()}, path)) state.SkipWithError("could not write the input");
  const std::string bytes = file_bytes(path);
  std::filesystem::remove(path);
  if (auto fault = import_fault(read_xlsx_bytes(bytes)); !fault.empty()) state.SkipWithError(fault.c_str());
  for (auto _ : state) {
    auto grids = read_xlsx_bytes(bytes);
    if (!grids) state.SkipWithError(grids.error().c_str());
    benchmark::DoNotOptimize(grids);
  }
  state.counters["cells"] = 65536;
}
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond);

void BM_ReadOds(benchmark::State& state) {
  const std::string bytes = build_ods({import_sheet()}).value();
  if (auto fault = import_fault(read_ods_bytes(bytes)); !fault.empty()) state.SkipWithError(fault.c_str());
  for (auto _ : state) {
    auto grids = read_ods_bytes(bytes);
    if (!grids) state.SkipWithError(grids.error().c_str());
    benchmark::DoNotOptimize(grids);
  }
  state.counters["cells"] = 65536;
}
BENCHMARK(BM_ReadOds)->Unit(benchmark::kMillisecond);

// Argument 0: an ODS of 5,000 empty tables; 1: an XLSX of 100,000 sheets.
std::string many_sheets_file(std::int64_t which) {
  return which == 0 ? test::ods_of_empty_tables(5000) : test::xlsx_of_empty_sheets(100000);
}
ImportedGrids read_many_sheets(std::int64_t which, const std::string& bytes) {
  return which == 0 ? read_ods_bytes(bytes) : read_xlsx_bytes(bytes);
}

void BM_RefuseManySheets(benchmark::State& state) {
  const std::string bytes = many_sheets_file(state.range(0));
  if (auto read = read_many_sheets(state.range(0), bytes); read || read.error() != kImportSheetCountMessage)
    state.SkipWithError("the file was not refused for its sheets");
  for (auto _ : state) {
    auto read = read_many_sheets(state.range(0), bytes);
    benchmark::DoNotOptimize(read);
  }
  state.counters["file_KiB"] = static_cast<double>(bytes.size()) / 1024;
}
BENCHMARK(BM_RefuseManySheets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Argument: the index of the file in test::hostile_xml_files().
void BM_RefuseHostileXml(benchmark::State& state) {
  static const std::vector<test::HostileXmlFile> files = test::hostile_xml_files();
  const test::HostileXmlFile& file = files.at(static_cast<std::size_t>(state.range(0)));
  auto read_file = [&] { return file.ods ? read_ods_bytes(file.bytes) : read_xlsx_bytes(file.bytes); };
  if (auto read = read_file(); read || read.error().find(file.refusal) == std::string::npos) {
    state.SkipWithError(("not refused at its bound: " + file.what).c_str());
  }
  for (auto _ : state) {
    auto read = read_file();
    benchmark::DoNotOptimize(read);
  }
  state.SetLabel(file.what);
  state.counters["file_KiB"] = static_cast<double>(file.bytes.size()) / 1024;
}
BENCHMARK(BM_RefuseHostileXml)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

void BM_NameManySheets(benchmark::State& state) {
  const std::vector<std::string> taken = {"Imported"};
  for (auto _ : state) {
    SheetNamer namer(taken);
    std::string last;
    for (int i = 0; i < 5000; ++i) last = namer.take("Imported");
    if (last != "Imported 5001") state.SkipWithError(("the last name was " + last).c_str());
    benchmark::DoNotOptimize(last);
  }
  state.counters["sheets"] = 5000;
}
BENCHMARK(BM_NameManySheets)->Unit(benchmark::kMillisecond);

// 65,536 rows of one number each, stored last row first.
void BM_ReadXlsxRowsBottomUp(benchmark::State& state) {
  constexpr std::uint32_t kRows = 65536;
  std::string rows;
  for (std::uint32_t r = kRows; r >= 1; --r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c></row>";
  }
  const std::string bytes = test::make_zip(
      {{"xl/workbook.xml",
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Down\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
       {"xl/worksheets/sheet1.xml",
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
            "</sheetData></worksheet>"}});
  {
    auto grids = read_xlsx_bytes(bytes);
    bool right = grids && grids->size() == 1 && grids->front().rows.size() == kRows;
    for (std::uint32_t r = 0; right && r < kRows; ++r) {
      const GridRow& row = grids->front().rows[r];
      right = row.index == r && row.cells.size() == 1 && row.cells[0].cell.number == r + 1.0;
    }
    if (!right) state.SkipWithError(grids ? "a value landed on the wrong row" : grids.error().c_str());
  }
  for (auto _ : state) {
    auto grids = read_xlsx_bytes(bytes);
    benchmark::DoNotOptimize(grids);
  }
  state.counters["cells"] = kRows;
}
BENCHMARK(BM_ReadXlsxRowsBottomUp)->Unit(benchmark::kMillisecond);

void BM_WriteCsv(benchmark::State& state) {
  const SheetGrid g = workbook_sheet(kExportRows);
  for (auto _ : state) {
    auto text = write_csv(g);
    benchmark::DoNotOptimize(text);
  }
  state.counters["cells"] = 100000;
}
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond);

void BM_WriteXlsx(benchmark::State& state) {
  const std::vector<SheetGrid> grids = {workbook_sheet(kExportRows)};
  const std::string path = temp_path("-write.xlsx");
  for (auto _ : state) {
    if (!write_xlsx(grids, path)) state.SkipWithError("write failed");
  }
  std::filesystem::remove(path);
  state.counters["cells"] = 100000;
}
BENCHMARK(BM_WriteXlsx)->Unit(benchmark::kMillisecond);

void BM_WriteOds(benchmark::State& state) {
  const std::vector<SheetGrid> grids = {workbook_sheet(kExportRows)};
  const std::string path = temp_path("-write.ods");
  for (auto _ : state) {
    if (!write_ods(grids, path)) state.SkipWithError("write failed");
  }
  std::filesystem::remove(path);
  state.counters["cells"] = 100000;
}
BENCHMARK(BM_WriteOds)->Unit(benchmark::kMillisecond);

// `rows` rows: A = (n*7919 mod rows)+1, B = an exact VLOOKUP of A in D:E
// (with its cached result), D = n, E = 3n. 7919 is prime to 10,000 and
// 100,000, so A takes every value of D once.
SheetGrid lookup_sheet(std::uint32_t rows = 10000) {
  SheetGrid g;
  g.name = "Lookup";
  const std::string table = ",$D$1:$E$" + std::to_string(rows) + ",2,FALSE)";
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint32_t n = r + 1;
    const double a = static_cast<double>((std::uint64_t{n} * 7919) % rows + 1);
    put_grid_cell(g, {0, r}, number(a, general_number_text(a)));
    GridCell f = number(3 * a, general_number_text(3 * a));
    f.formula = "=VLOOKUP(A" + std::to_string(n) + table;
    put_grid_cell(g, {1, r}, std::move(f));
    put_grid_cell(g, {3, r}, number(n, general_number_text(n)));
    put_grid_cell(g, {4, r}, number(3.0 * n, general_number_text(3.0 * n)));
  }
  return g;
}

#ifdef CADREL_BINARY
// Runs the program on `script` with its own data and settings under `work`;
// answers its standard output, its wall time and its peak resident memory.
struct ProcessRun {
  std::string output;
  double seconds = 0;
  long peak_kib = 0;
  int status = -1;
};
ProcessRun run_script(const std::filesystem::path& work, const std::string& script) {
  namespace fs = std::filesystem;
  fs::remove_all(work / "data");
  fs::create_directories(work / "data");
  fs::create_directories(work / "config");
  std::ofstream(work / "script.jsonl") << script;
  const std::string out = (work / "out.jsonl").string(), script_path = (work / "script.jsonl").string();
  const std::string data = "XDG_DATA_HOME=" + (work / "data").string();
  const std::string config = "XDG_CONFIG_HOME=" + (work / "config").string();
  const char* argv[] = {CADREL_BINARY, "--script", script_path.c_str(), nullptr};
  const char* envp[] = {data.c_str(), config.c_str(), "HOME=/nonexistent", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ProcessRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, CADREL_BINARY, &actions, nullptr, const_cast<char* const*>(argv),
                  const_cast<char* const*>(envp)) == 0) {
    rusage usage{};
    wait4(pid, &run.status, 0, &usage);
    run.peak_kib = usage.ru_maxrss;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  run.output = file_bytes(out);
  return run;
}

void BM_ImportLookupProcess(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path work = temp_path("-process");
  fs::create_directories(work);
  const std::string book = (work / "lookup.xlsx").string();
  if (!write_xlsx({lookup_sheet()}, book)) state.SkipWithError("could not write the input");
  const std::string script = "{\"operation\": {\"ImportXlsx\": {\"path\": \"" + book +
                             "\"}}}\n{\"wait\": \"idle\"}\n{\"dump\": \"search:lookup!b1\"}\n";
  long peak = 0;
  for (auto _ : state) {
    const ProcessRun run = run_script(work, script);
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peak_kib);
    // B1 looks up 7920, whose E is 23760.
    if (run.status != 0 || run.output.find("\"outcome\":\"succeeded\"") == std::string::npos ||
        run.output.find("\"title\":\"Lookup!B1\",\"subtitle\":\"23760") == std::string::npos) {
      state.SkipWithError(("the import did not give B1's value: " + run.output.substr(0, 400)).c_str());
      break;
    }
  }
  fs::remove_all(work);
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(BM_ImportLookupProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The whole program, headless, with nothing to do but start, wait for idle
// and end: what BM_ImportLookupProcess pays before and after its import.
void BM_IdleScriptProcess(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path work = temp_path("-idle");
  fs::create_directories(work);
  long peak = 0;
  for (auto _ : state) {
    const ProcessRun run = run_script(work, "{\"wait\": \"idle\"}\n");
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peak_kib);
    if (run.status != 0 || run.output.find("\"ok\":true") == std::string::npos) {
      state.SkipWithError(("the idle script failed: " + run.output.substr(0, 400)).c_str());
      break;
    }
  }
  fs::remove_all(work);
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(BM_IdleScriptProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The whole program, headless, imports the file of BM_RefuseManySheets
// (argument 0: ODS, 1: XLSX) and says why it refused it.
void BM_RefuseManySheetsProcess(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path work = temp_path("-many-sheets");
  fs::create_directories(work);
  const bool ods = state.range(0) == 0;
  const std::string path = (work / (ods ? "many.ods" : "many.xlsx")).string();
  std::ofstream(path, std::ios::binary) << many_sheets_file(state.range(0));
  const std::string script = std::string("{\"operation\": {\"") + (ods ? "ImportOds" : "ImportXlsx") +
                             "\": {\"path\": \"" + path + "\"}}}\n";
  for (auto _ : state) {
    const ProcessRun run = run_script(work, script);
    state.SetIterationTime(run.seconds);
    if (run.status != 0 || run.output.find(std::string(kImportSheetCountMessage)) == std::string::npos) {
      state.SkipWithError(("the import was not refused for its sheets: " + run.output.substr(0, 400)).c_str());
      break;
    }
  }
  fs::remove_all(work);
}
BENCHMARK(BM_RefuseManySheetsProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
#endif

#ifdef CADREL_APP_LINKED
// Registered after the process benchmarks: a child spawned once this
// process has grown reports this process's size as its own peak.

// In process, without starting the program: the application as a fresh
// start leaves it (one blank sheet, no saves), painting 1280 x 800 frames.
struct ImportingApp {
  orvo::State state;
  CadrelApp app;
  orvo::Theme theme;
  orvo::TextRenderer text;
  std::optional<orvo::FrameRunner> runner;
  const orvo::FrameRequest frame{orvo::Rect{0, 0, 1280, 800}, orvo::FrameClock::now(), true};

  ImportingApp() {
    app.persistence = WorkbookPersistence::disabled();
    append_sheet_named(state.document, "Sheet1");
    sync_from_document(app, state.document);
    runner.emplace(app, state, theme, text, orvo::FrameRunner::Options{.reduced_motion = true});
    runner->paint(frame);
  }
};

// Each stage's milliseconds, summed over the iterations and reported as
// counters ("read_ms": the mean per iteration).
struct StageTimes {
  std::map<std::string, double> ms;

  template <class Stage>
  auto time(const std::string& name, Stage stage) {
    const auto start = std::chrono::steady_clock::now();
    auto done = [&] { ms[name] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); };
    if constexpr (std::is_void_v<decltype(stage())>) {
      stage();
      done();
    } else {
      auto result = stage();
      done();
      return result;
    }
  }
  // What follows the values on threads of their own, without delaying
  // them: the search entries, and the first save (a fork saved to bytes).
  void after_values(ImportingApp& fresh) {
    time("index_ms", [&] { wait_for_indexing(fresh.app.view.search); });
    time("save_ms", [&] {
      WorkbookDocument saved = fresh.state.document.fork();
      benchmark::DoNotOptimize(saved.save());
    });
  }
  void report(benchmark::State& state) const {
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    for (const auto& [name, total] : ms) state.counters[name] = total / n;
  }
};

// B1 looks up A1's value, whose E is three times it.
bool shows_first_lookup(const CadrelApp& app, std::uint32_t rows) {
  const double a1 = static_cast<double>(7919 % rows + 1);
  const CellValue* b1 = app.grid.cell_value_at({1, 0});
  const CellValue* last = app.grid.cell_value_at({1, rows - 1});
  return b1 && *b1 == CellValue(3 * a1) && last && std::holds_alternative<double>(*last);
}

// The import of BM_ImportLookupProcess in process: from the file's bytes to
// its values on screen, as the worker and then the poll take it (read; the
// one ImportSheets action built, dispatched and the view synced, which is
// the first evaluation; one frame laid out and drawn). The search entries
// and the first save follow on threads of their own without delaying the
// values; they are timed apart, outside the timing (`index_ms`, `save_ms`).
void BM_ImportLookupInProcess(benchmark::State& state) {
  const std::string path = temp_path("-lookup.xlsx");
  if (!write_xlsx({lookup_sheet()}, path)) state.SkipWithError("could not write the input");
  const std::string bytes = file_bytes(path);
  std::filesystem::remove(path);
  StageTimes times;
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<ImportingApp>();
    state.ResumeTiming();
    ImportedBookResult book = times.time("read_ms", [&] { return read_xlsx_book(bytes); });
    if (!book) {
      state.SkipWithError(book.error().c_str());
      break;
    }
    auto count = times.time("apply_ms", [&] { return apply_imported_sheets(fresh->app, fresh->state, book->grids); });
    times.time("frame_ms", [&] { fresh->runner->paint(fresh->frame); });
    state.PauseTiming();
    if (!count || *count != 40000 || !shows_first_lookup(fresh->app, 10000)) {
      state.SkipWithError(count ? "the values are not on screen" : count.error().c_str());
      break;
    }
    times.after_values(*fresh);
    fresh.reset();
    state.ResumeTiming();
  }
  times.report(state);
}
BENCHMARK(BM_ImportLookupInProcess)->Unit(benchmark::kMillisecond)->Iterations(10);

// The document's side of the same import at 10,000 and 100,000 rows (40,000
// and 400,000 cells; an import holds at most 65,536, so past it the sheet's
// cells are written as the ImportSheets action writes them): the cells
// written into a new sheet, the view synced (the first evaluation) and one
// frame drawn; the search entries and the save after it, apart. Each stage
// must grow in proportion to the rows.
void BM_ImportLookupStages(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const SheetGrid grid = lookup_sheet(rows);
  std::vector<CellWrite> writes;
  for (const GridRow& row : grid.rows)
    for (const PlacedCell& placed : row.cells)
      writes.push_back(CellWrite{placed.column, row.index, placed.cell.formula.value_or(placed.cell.value), std::nullopt});
  StageTimes times;
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<ImportingApp>();
    state.ResumeTiming();
    times.time("write_ms", [&] {
      write_cell_batch(fresh->state.document, append_sheet_named(fresh->state.document, "Lookup"), writes);
      fresh->state.document.commit();
    });
    times.time("sync_ms", [&] {
      fresh->app.active_sheet = 1;
      sync_from_document(fresh->app, fresh->state.document);
    });
    times.time("frame_ms", [&] { fresh->runner->paint(fresh->frame); });
    state.PauseTiming();
    if (!shows_first_lookup(fresh->app, rows)) {
      state.SkipWithError("the values are not on screen");
      break;
    }
    times.after_values(*fresh);
    fresh.reset();
    state.ResumeTiming();
  }
  times.report(state);
}
BENCHMARK(BM_ImportLookupStages)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

}  // namespace
}  // namespace cadrel
