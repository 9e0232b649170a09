// A grid-like frame at 1280 x 800 logical pixels: a header bar and row
// headers, cell texts each in its own clip, the grid lines, a selection tint
// and an active-cell outline. The dense frame has 50 columns by 30 rows of
// five-digit numbers wider than their 24-pixel cells (every text really
// clipped); the plain frame has the application's 108 x 26 cells, 12 by 30,
// with texts that fit. Measured: recording the display list (text measured
// and shaped through the renderer's cache), replaying it onto the offscreen
// image at scale 1 and 2, both together, and the floor of clearing the image.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/draw/offscreen.h"
#include "runtime/draw/painting.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"

namespace orvo {
namespace {

// Logical frame size; replay_at multiplies it by the scale, so the image is 1280 x 800 pixels at
// scale 1 and 2560 x 1600 at scale 2.
constexpr double kWidth = 1280.0;
constexpr double kHeight = 800.0;
// Width of the row-header column and height of the header bar, so the first cell's top-left corner
// sits at (56, 28).
constexpr double kHeaderX = 56.0;
constexpr double kHeaderY = 28.0;

struct Layout {
  int columns;
  int rows;
  double cell_width;
  double cell_height;
  // Values lie in [0, modulus), so the dense frame's texts have at most five digits and the plain
  // frame's at most six.
  int modulus;  // cell values are below it
};
// The grid runs past the frame: the dense frame's rows end at 28 + 30 x 26 = 808, and the plain
// frame's columns end at 56 + 12 x 108 = 1352. The viewport clip cuts off the excess.
constexpr Layout kDense{50, 30, 24.0, 26.0, 100000};
constexpr Layout kPlain{12, 30, 108.0, 26.0, 1000000};

struct GridFrame {
  Layout layout;
  Theme theme;
  TextRenderer text;
  std::vector<std::string> cells;
  std::vector<std::string> column_labels;
  std::vector<std::string> row_labels;

  // Cells are stored row-major at r * columns + c, the index that record reads. For example, r = 1
  // and c = 2 gives (7919 + 209458) % 100000 = 17377 in the dense frame. Column labels wrap after
  // Z, so the dense frame's 50 columns run A..Z and then A..X.
  explicit GridFrame(Layout l) : layout(l) {
    const int columns = layout.columns;
    const int rows = layout.rows;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) cells.push_back(std::to_string((r * 7919 + c * 104729) % layout.modulus));
    for (int c = 0; c < columns; ++c) column_labels.push_back(std::string(1, static_cast<char>('A' + c % 26)));
    for (int r = 0; r < rows; ++r) row_labels.push_back(std::to_string(r + 1));
  }

  // Paint order sets what covers what: the background and tint come first, then the clipped texts,
  // lines and outline. The headers are drawn last, outside the viewport clip, so they sit on top.
  void record(Scene& scene) {
    const int columns = layout.columns;
    const int rows = layout.rows;
    const Colors& colors = theme.colors;
    const double cw = layout.cell_width;
    const double rh = layout.cell_height;
    // The viewport clip starts at the header corner, so cell texts, grid lines and the outline
    // never paint into the header bands.
    const Rect viewport{kHeaderX, kHeaderY, kWidth, kHeight};
    scene.fill_rect({0, 0, kWidth, kHeight}, colors.background);
    // The selection tint spans columns 1..3 and rows 1..5. It is drawn before the texts so that
    // they show above it.
    scene.fill_rect({kHeaderX + cw, kHeaderY + rh, kHeaderX + 4 * cw, kHeaderY + 6 * rh}, colors.accent.alpha_scaled(0.15f));
    scene.push_clip(viewport);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const std::string& value = cells[static_cast<std::size_t>(r * columns + c)];
        const Rect cell{kHeaderX + c * cw, kHeaderY + r * rh, kHeaderX + (c + 1) * cw, kHeaderY + (r + 1) * rh};
        // Each cell is measured and shaped on every recording; only the first recording fills the
        // renderer's cache.
        const TextSize size = text.measure(value, theme.input);
        // The per-cell clip keeps a text wider than its cell from spilling into its neighbours.
        scene.push_clip(cell.grown(-1.0, 0.0));
        // Texts are right-aligned with 6 pixels of padding and centred vertically: the origin is
        // x1 - 6 - width, y0 + (26 - height) / 2.
        text.draw_text(scene, Affine::translate(cell.x1 - 6.0 - size.width, cell.y0 + (rh - size.height) / 2.0), value,
                       theme.input, colors.text);
        // Each push is paired with a pop, so the clip stack is back to the viewport before the
        // next cell.
        scene.pop_clip();
      }
    }
    const Color line = colors.grid_lines.alpha_scaled(0.5f);
    for (int c = 0; c <= columns; ++c) {
      // Rounding and then adding 0.5 centres the 1-pixel line on a pixel. For example, column 1 of
      // the dense frame gives 56 + 24 = 80, so the line is at 80.5.
      const double x = std::round(kHeaderX + c * cw) + 0.5;
      scene.stroke_line({x, kHeaderY}, {x, kHeight}, line, Stroke::solid(1.0));
    }
    for (int r = 0; r <= rows; ++r) {
      const double y = std::round(kHeaderY + r * rh) + 0.5;
      scene.stroke_line({kHeaderX, y}, {kWidth, y}, line, Stroke::solid(1.0));
    }
    // The active cell is column 1, row 1, the top-left corner of the tinted block.
    scene.stroke_rect({kHeaderX + cw, kHeaderY + rh, kHeaderX + 2 * cw, kHeaderY + 2 * rh}, colors.accent,
                      Stroke::solid(2.0));
    // Pops the viewport clip pushed before the cells, so the header fills that follow are not
    // clipped.
    scene.pop_clip();
    scene.fill_rect({0, 0, kWidth, kHeaderY}, colors.surface);
    for (int c = 0; c < columns; ++c) {
      const std::string& label = column_labels[static_cast<std::size_t>(c)];
      const TextSize size = text.measure(label, theme.body);
      text.draw_text(scene, Affine::translate(kHeaderX + c * cw + (cw - size.width) / 2.0, (kHeaderY - size.height) / 2.0),
                     label, theme.body, colors.muted_text);
    }
    scene.fill_rect({0, kHeaderY, kHeaderX, kHeight}, colors.surface);
    for (int r = 0; r < rows; ++r) {
      const std::string& label = row_labels[static_cast<std::size_t>(r)];
      const TextSize size = text.measure(label, theme.body);
      text.draw_text(scene,
                     Affine::translate((kHeaderX - size.width) / 2.0, kHeaderY + r * rh + (rh - size.height) / 2.0),
                     label, theme.body, colors.muted_text);
    }
    // A 1-pixel edge is drawn along the bottom of the header bar, over the fill.
    scene.fill_rect({0, kHeaderY - 1, kWidth, kHeaderY}, surface::edge_on(colors.surface));
    surface::card(scene, {kHeaderX + 10, kHeight - 14, kHeaderX + 300, kHeight - 2}, 0.0, colors.scrollbar_thumb);
  }
};

void BM_RecordGridScene(benchmark::State& state) {
  // The warm-up recording outside the loop means only cached text is measured inside the timing.
  GridFrame frame(kDense);
  Scene scene;
  frame.record(scene);  // warms the text cache, as every frame after the first
  for (auto _ : state) {
    // Clearing keeps the scene from growing across iterations. The counter reports the command
    // count of the last recording.
    scene.clear();
    frame.record(scene);
    benchmark::DoNotOptimize(scene.size());
  }
  state.counters["commands"] = static_cast<double>(scene.size());
}
BENCHMARK(BM_RecordGridScene)->Unit(benchmark::kMillisecond);

// Records once, outside the timing, so only the replay onto the image is measured. The logical
// coordinates stay the same at every scale.
void replay_at(benchmark::State& state, Layout layout, double scale) {
  GridFrame frame(layout);
  Scene scene;
  frame.record(scene);
  auto image = OffscreenRenderer::create(static_cast<std::uint32_t>(kWidth * scale),
                                         static_cast<std::uint32_t>(kHeight * scale), scale);
  // If the offscreen image can't be created, the benchmark is skipped with the creation error.
  if (!image) {
    state.SkipWithError(image.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto done = image->render_resilient(scene);
    benchmark::DoNotOptimize(done.has_value());
  }
}

void BM_ReplayDenseGrid_1280x800(benchmark::State& state) { replay_at(state, kDense, 1.0); }
BENCHMARK(BM_ReplayDenseGrid_1280x800)->Unit(benchmark::kMillisecond);

void BM_ReplayDenseGrid_2560x1600_Scale2(benchmark::State& state) { replay_at(state, kDense, 2.0); }
BENCHMARK(BM_ReplayDenseGrid_2560x1600_Scale2)->Unit(benchmark::kMillisecond);

void BM_ReplayPlainGrid_1280x800(benchmark::State& state) { replay_at(state, kPlain, 1.0); }
BENCHMARK(BM_ReplayPlainGrid_1280x800)->Unit(benchmark::kMillisecond);

void BM_ReplayPlainGrid_2560x1600_Scale2(benchmark::State& state) { replay_at(state, kPlain, 2.0); }
BENCHMARK(BM_ReplayPlainGrid_2560x1600_Scale2)->Unit(benchmark::kMillisecond);

// Times recording and replay together, with the same warm-up recording as BM_RecordGridScene.
void BM_RecordAndReplayDenseGrid_1280x800(benchmark::State& state) {
  GridFrame frame(kDense);
  Scene scene;
  frame.record(scene);
  auto image = OffscreenRenderer::create(1280, 800, 1.0);
  if (!image) {
    state.SkipWithError(image.error().c_str());
    return;
  }
  for (auto _ : state) {
    scene.clear();
    frame.record(scene);
    auto done = image->render_resilient(scene);
    benchmark::DoNotOptimize(done.has_value());
  }
}
BENCHMARK(BM_RecordAndReplayDenseGrid_1280x800)->Unit(benchmark::kMillisecond);

// The floor of every render: clearing the 1280 x 800 image.
void BM_ClearImage_1280x800(benchmark::State& state) {
  // An empty scene makes the render do nothing but clear the image.
  const Scene empty;
  auto image = OffscreenRenderer::create(1280, 800, 1.0);
  if (!image) {
    state.SkipWithError(image.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto done = image->render_resilient(empty);
    benchmark::DoNotOptimize(done.has_value());
  }
}
BENCHMARK(BM_ClearImage_1280x800)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvo
