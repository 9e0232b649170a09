// The chrome's latency: a press or key that opens the File menu, the tab
// menu or the command palette, through to its drawn frame (the frame runner
// records the scene, which is then rasterised whole with cairo at 1280 x 800,
// more than the window's damage-limited replay); and filtering the palette
// per keystroke over every entry of a 64-sheet workbook.
#include <benchmark/benchmark.h>

#include <string>

#include "app/commands/app_resources.h"
#include "app/cadrel_app.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "runtime/draw/offscreen.h"
#include "sample_frame.h"

namespace cadrel {
namespace {

struct Frame : bench::SampleFrame {
  orvo::OffscreenRenderer raster = std::move(*orvo::OffscreenRenderer::create(1280, 800));

  void press(orvo::Point at, std::uint8_t button) {
    app.handle_event(state, orvo::PointerEvent{orvo::PointerEvent::Phase::Press, at, button, {}, 0});
    app.handle_event(state, orvo::PointerEvent{orvo::PointerEvent::Phase::Release, at, button, {}, 0});
  }
  void key(std::string name, std::uint32_t modifiers = 0) {
    app.handle_event(state, orvo::KeyEvent{name, true, modifiers, {}});
  }
};

// Each iteration opens and draws; closing it again is not timed.
template <typename Open, typename Close>
void open_to_frame(benchmark::State& bench, Frame& frame, Open open, Close close) {
  for (auto _ : bench) {
    open();
    if (!frame.runner.run(frame.request)) bench.SkipWithError("nothing was painted");
    benchmark::DoNotOptimize(frame.raster.render_resilient(frame.runner.scene()));
    bench.PauseTiming();
    close();
    frame.settle();
    bench.ResumeTiming();
  }
}

void BM_OpenFileMenuToFrame(benchmark::State& bench) {
  Frame frame;
  const orvo::Point file = frame.app.chrome.toolbar.buttons.front().rect.center();
  open_to_frame(bench, frame, [&] { frame.press(file, 1); }, [&] { frame.key("Escape"); });
}
BENCHMARK(BM_OpenFileMenuToFrame)->Unit(benchmark::kMicrosecond);

void BM_OpenTabMenuToFrame(benchmark::State& bench) {
  Frame frame;
  const orvo::Point tab = frame.app.chrome.tabs.rects.front().rect.center();
  open_to_frame(bench, frame, [&] { frame.press(tab, 3); }, [&] { frame.key("Escape"); });
}
BENCHMARK(BM_OpenTabMenuToFrame)->Unit(benchmark::kMicrosecond);

void BM_OpenPaletteToFrame(benchmark::State& bench) {
  Frame frame;
  open_to_frame(bench, frame, [&] { frame.key("k", orvo::kModCtrl); }, [&] { frame.key("Escape"); });
}
BENCHMARK(BM_OpenPaletteToFrame)->Unit(benchmark::kMicrosecond);

// 64 sheets, each with a chart-free block of cells; the palette then lists
// every sheet's open, rename, delete and insert commands.
void BM_PaletteFilterKeystroke64Sheets(benchmark::State& bench) {
  orvo::State state;
  CadrelApp app;
  for (int i = 0; i < 64; ++i) {
    char id[37];
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-000000000000", i + 1);
    const std::size_t position = append_sheet_object(state.document, "Sheet " + std::to_string(i + 1), id);
    for (std::uint32_t row = 0; row < 20; ++row) write_cell_raw(state.document, position, {0, row}, std::to_string(row));
  }
  state.document.commit();
  app.persistence = WorkbookPersistence::disabled();
  app.poll_workers(state);
  open_command_palette(app, state.document);
  bench.counters["entries"] = static_cast<double>(app.chrome.palette.widget.entries().size());
  const std::string queries[] = {"insert ro", "insert row"};
  std::size_t i = 0;
  for (auto _ : bench) {
    app.chrome.palette.widget.set_query(queries[i++ & 1]);
    benchmark::DoNotOptimize(app.chrome.palette.widget.visible().size());
  }
}
BENCHMARK(BM_PaletteFilterKeystroke64Sheets)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cadrel
