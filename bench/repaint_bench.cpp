// The window's frame on a sheet of 100,000 cells: a full repaint (the display
// list built and replayed onto the image) at 1280 x 800 and at 2560 x 1600
// with a display scale of 2, a repaint after a one-step scroll, the column
// measuring pass after the cells changed, and an idle frame, which must
// allocate nothing and paint nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "alloc_counter.h"

#include "app/cadrel_app.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "grid/grid_paint.h"
#include "runtime/draw/offscreen.h"

namespace cadrel {
namespace {

constexpr std::uint32_t kColumns = 20;
constexpr std::uint32_t kRows = 5000;  // 20 x 5000 = 100,000 cells

std::string cell_input(std::uint32_t col, std::uint32_t row) {
  const std::string r = std::to_string(row + 1);
  switch (col % 5) {
    case 0: return "Item " + r;
    case 4: return "=B" + r + "*2";
    default: return std::to_string((row * 37 + col * 11) % 100000) + "." + std::to_string(col);
  }
}

struct Frame {
  orvo::State state;
  CadrelApp app;
  orvo::Theme theme;
  orvo::TextRenderer text;
  orvo::Scene scene;

  Frame() {
    const std::size_t position = append_sheet_object(state.document, "Data", "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa");
    for (std::uint32_t col = 0; col < kColumns; ++col)
      for (std::uint32_t row = 0; row < kRows; ++row)
        write_cell_raw(state.document, position, {col, row}, cell_input(col, row));
    state.document.commit();
    app.persistence = WorkbookPersistence::disabled();
    app.poll_workers(state);
    paint(1280, 800);  // the first paint measures the columns
  }

  orvo::FrameContext context() { return {theme, text, theme.ui_scale, orvo::StatusBubble::Clock::now(), false, false}; }

  void paint(double width, double height) {
    const orvo::FrameContext frame = context();
    app.build_layout(frame);
    app.apply_content_layout({0, 0, width, height}, {});
    app.layout_widgets(frame);
    scene.clear();
    app.draw(scene, frame);
    app.clear_dirty();
  }
};

Frame& frame() {
  static Frame* shared = new Frame();  // built once; benchmarks run one after another
  return *shared;
}

void repaint(benchmark::State& bench, std::uint32_t width, std::uint32_t height, double scale) {
  Frame& f = frame();
  auto image = orvo::OffscreenRenderer::create(width, height, scale);
  if (!image) {
    bench.SkipWithError(image.error().c_str());
    return;
  }
  for (auto _ : bench) {
    f.paint(width / scale, height / scale);
    benchmark::DoNotOptimize(image->render_resilient(f.scene).has_value());
  }
  bench.counters["commands"] = static_cast<double>(f.scene.size());
}

void BM_full_repaint_1280x800(benchmark::State& bench) { repaint(bench, 1280, 800, 1.0); }
BENCHMARK(BM_full_repaint_1280x800)->Unit(benchmark::kMillisecond);

void BM_full_repaint_2560x1600_scale2(benchmark::State& bench) { repaint(bench, 2560, 1600, 2.0); }
BENCHMARK(BM_full_repaint_2560x1600_scale2)->Unit(benchmark::kMillisecond);

// One wheel step (48 pixels) down or back up, then the repaint it asks for.
void BM_scroll_one_step_1280x800(benchmark::State& bench) {
  Frame& f = frame();
  auto image = orvo::OffscreenRenderer::create(1280, 800, 1.0);
  int step = 0;
  for (auto _ : bench) {
    f.app.grid.scroll_by(0, (step++ % 2) ? -48.0 : 48.0);
    f.paint(1280, 800);
    benchmark::DoNotOptimize(image->render_resilient(f.scene).has_value());
  }
}
BENCHMARK(BM_scroll_one_step_1280x800)->Unit(benchmark::kMillisecond);

// The display list alone, without the replay.
void BM_display_list_only_1280x800(benchmark::State& bench) {
  Frame& f = frame();
  for (auto _ : bench) f.paint(1280, 800);
}
BENCHMARK(BM_display_list_only_1280x800)->Unit(benchmark::kMillisecond);

// The measuring pass after the cells changed: every value's text is formed
// again, but widths come from the cache of texts already measured.
void BM_measure_columns_after_change(benchmark::State& bench) {
  Frame& f = frame();
  for (auto _ : bench) {
    f.app.grid.measure = true;
    measure_grid_columns(f.app.grid, f.text, f.theme);
  }
}
BENCHMARK(BM_measure_columns_after_change)->Unit(benchmark::kMillisecond);

// An idle frame: the poll finds nothing new and nothing is dirty, so the
// frame runner neither lays out nor paints. Reports allocations per frame.
void BM_idle_frame(benchmark::State& bench) {
  Frame& f = frame();
  f.app.poll_workers(f.state);
  f.app.clear_dirty();
  std::size_t painted = 0;
  const std::uint64_t before = bench::allocations();
  for (auto _ : bench) {
    f.app.poll_workers(f.state);
    if (f.app.is_dirty() || f.app.needs_frame()) ++painted;
  }
  const double frames = static_cast<double>(bench.iterations());
  bench.counters["allocations_per_frame"] = static_cast<double>(bench::allocations() - before) / frames;
  bench.counters["painted_frames"] = static_cast<double>(painted);
}
BENCHMARK(BM_idle_frame)->Unit(benchmark::kMicrosecond);

// The layout of a frame (build_layout and the content rectangle) with
// unchanged sheets: it reuses its lists and allocates nothing.
void BM_layout_only(benchmark::State& bench) {
  Frame& f = frame();
  const orvo::FrameContext frame_context = f.context();
  const std::uint64_t before = bench::allocations();
  for (auto _ : bench) {
    f.app.build_layout(frame_context);
    f.app.apply_content_layout({0, 0, 1280, 800}, {});
  }
  bench.counters["allocations_per_frame"] =
      static_cast<double>(bench::allocations() - before) / static_cast<double>(bench.iterations());
}
BENCHMARK(BM_layout_only)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cadrel
