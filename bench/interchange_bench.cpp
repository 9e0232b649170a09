// Import of the largest legal files (65,536 populated cells) and export of a
// 100,000-cell workbook to CSV, XLSX and ODS. Building the inputs is outside
// the timing; exports to XLSX write a real file in the temporary directory,
// as the export worker does. BM_LibxlsxwriterAlone writes the same cells
// with libxlsxwriter directly, the floor for the XLSX export.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interchange/csv_format.h"
#include "interchange/ods_writer.h"
#include "interchange/spreadsheet_reader.h"
#include "interchange/xlsx_writer.h"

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

void BM_ReadCsv(benchmark::State& state) {
  const std::string csv = write_csv(import_sheet()).value();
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
  for (auto _ : state) {
    auto grids = read_ods_bytes(bytes);
    if (!grids) state.SkipWithError(grids.error().c_str());
    benchmark::DoNotOptimize(grids);
  }
  state.counters["cells"] = 65536;
}
BENCHMARK(BM_ReadOds)->Unit(benchmark::kMillisecond);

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

// The same cells through libxlsxwriter alone, in constant-memory mode.
void BM_LibxlsxwriterAlone(benchmark::State& state) {
  const std::string path = temp_path("-alone.xlsx");
  std::vector<std::string> texts, formulas;
  for (std::uint32_t r = 0; r < kExportRows; ++r) {
    texts.push_back("item " + std::to_string(r + 1));
    formulas.push_back("=A" + std::to_string(r + 1) + "*2");
  }
  for (auto _ : state) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    lxw_format* eur = workbook_add_format(wb);
    format_set_num_format(eur, "#,##0.00 \xE2\x82\xAC");
    lxw_format* pct = workbook_add_format(wb);
    format_set_num_format(pct, "0.00%");
    for (std::uint32_t r = 0; r < kExportRows; ++r) {
      worksheet_write_number(ws, r, 0, r + 1, nullptr);
      worksheet_write_string(ws, r, 1, texts[r].c_str(), nullptr);
      worksheet_write_number(ws, r, 2, r * 1.25, eur);
      worksheet_write_formula_num(ws, r, 3, formulas[r].c_str(), nullptr, 2.0 * (r + 1));
      worksheet_write_number(ws, r, 4, 0.5, pct);
    }
    workbook_close(wb);
  }
  std::filesystem::remove(path);
  state.counters["cells"] = 100000;
}
BENCHMARK(BM_LibxlsxwriterAlone)->Unit(benchmark::kMillisecond);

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

}  // namespace
}  // namespace cadrel
