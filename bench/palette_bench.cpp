// Opening the command palette: the command list and resource tree rebuilt,
// flattened and pushed, with one cell selected and with 100,000 cells
// selected (the format and fill commands then carry a write per cell).
#include <benchmark/benchmark.h>

#include <string>

#include "app/commands/app_resources.h"
#include "app/cadrel_app.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "grid/selection.h"

namespace cadrel {
namespace {

constexpr std::uint32_t kColumns = 20;
constexpr std::uint32_t kRows = 5000;

struct Workbook {
  orvo::State state;
  CadrelApp app;

  Workbook() {
    std::size_t position = append_sheet_object(state.document, "Data", "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa");
    for (std::uint32_t col = 0; col < kColumns; ++col)
      for (std::uint32_t row = 0; row < kRows; ++row)
        write_cell_raw(state.document, position, {col, row}, std::to_string((row * 37 + col * 11) % 1000));
    state.document.commit();
    app.persistence = WorkbookPersistence::disabled();
    app.poll_workers(state);
  }
};

Workbook& workbook() {
  static Workbook* shared = new Workbook();  // built once; benchmarks run one after another
  return *shared;
}

void BM_OpenPaletteOneCell(benchmark::State& bench) {
  Workbook& book = workbook();
  book.app.grid.select_cell({3, 10});
  for (auto _ : bench) {
    open_command_palette(book.app, book.state.document);
    benchmark::DoNotOptimize(book.app.chrome.palette.widget.entries().size());
  }
}
BENCHMARK(BM_OpenPaletteOneCell)->Unit(benchmark::kMicrosecond);

void BM_OpenPalette100kCellsSelected(benchmark::State& bench) {
  Workbook& book = workbook();
  select_range(book.app.grid, {0, 0, kColumns - 1, kRows - 1});
  for (auto _ : bench) {
    open_command_palette(book.app, book.state.document);
    benchmark::DoNotOptimize(book.app.chrome.palette.widget.entries().size());
  }
}
BENCHMARK(BM_OpenPalette100kCellsSelected)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cadrel
