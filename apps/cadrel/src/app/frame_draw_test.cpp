/*
 * Checks the frame pipeline on the fixture's 1280x800 window. It covers the regions' draw order,
 * the labels' placement and styles, relaying only on changed measurements, and the width cache's
 * handling of repeated labels. It also covers the loading veil in both modes, the dimming under
 * open panels, and that layout alone prepares what presses read. Each test either calls frame()
 * (build_layout, apply_content_layout, layout_widgets, draw) or runs those steps itself, then
 * inspects the scene's commands or the app's state.
 */
#include "app/frame_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/cadrel_app.h"
#include "app/chrome/name_box.h"
#include "app/frame_fixture.h"
#include "runtime/draw/painting.h"

namespace cadrel {
namespace {

using orvo::Color;
using orvo::Rect;
using testing::kAlpha;
using testing::kBeta;

// fill_index makes draw order comparable: of two fills, the smaller index was drawn first.
class FrameDraw : public testing::FrameFixture {
 protected:
  // The index of the first fill of `rect` in `color`, or -1.
  std::ptrdiff_t fill_index(const Rect& rect, Color color) const {
    const auto& cmds = scene.commands();
    for (std::size_t i = 0; i < cmds.size(); ++i)
      if (const auto* f = std::get_if<orvo::FillRect>(&cmds[i]); f && f->rect == rect && f->color == color)
        return static_cast<std::ptrdiff_t>(i);
    return -1;
  }
};

// At default metrics the formula row is max(17.5 + 8, 32) + 2 * 4 = 40 tall, giving 44 to 84. The
// tab strip is max(15 + 12, 32) + 4 + 2 = 38 tall, giving 762 to 800. The grid takes 84 to 762
// between them.
TEST_F(FrameDraw, DrawsTheRegionsInOrder) {
  frame();
  const orvo::Colors& c = theme.colors;
  const std::ptrdiff_t content = fill_index({0, 0, 1280, 800}, c.background);
  const std::ptrdiff_t toolbar = fill_index({0, 0, 1280, 44}, c.surface);
  const std::ptrdiff_t row = fill_index({0, 44, 1280, 84}, c.background);
  const std::ptrdiff_t tabs = fill_index({0, 762, 1280, 800}, c.surface);
  const std::ptrdiff_t grid = fill_index({0, 84, 1280, 762}, c.background);
  EXPECT_EQ(content, 0);
  EXPECT_LT(content, toolbar);
  EXPECT_LT(toolbar, row);
  EXPECT_LT(row, tabs);
  EXPECT_LT(tabs, grid);
  EXPECT_GE(fill_index({0, 43, 1280, 44}, orvo::surface::edge_on(c.surface)), 0);   // under the toolbar
  EXPECT_GE(fill_index({0, 762, 1280, 763}, orvo::surface::edge_on(c.surface)), 0);  // above the tabs
  EXPECT_EQ(scene.open_layers(), 0u);
  EXPECT_EQ(scene.dropped(), 0u);
}

// Windows smaller than the chrome's fixed heights must still draw with every layer closed and
// nothing dropped, and clamp_scroll must keep both scroll offsets non-negative.
TEST_F(FrameDraw, DrawsWindowsTooSmallForTheirRegions) {
  for (auto [w, h] : {std::pair{1.0, 1.0}, std::pair{30.0, 30.0}, std::pair{100.0, 90.0}, std::pair{2000.0, 120.0}}) {
    frame(w, h);
    EXPECT_EQ(scene.open_layers(), 0u) << w << "x" << h;
    EXPECT_EQ(scene.dropped(), 0u) << w << "x" << h;
    EXPECT_GE(app.grid.scroll_x(), 0.0);
    EXPECT_GE(app.grid.scroll_y(), 0.0);
  }
}

TEST_F(FrameDraw, LabelsTheToolbarFormulaRowAndTabs) {
  // Cell A1 of Alpha holds a formula with a reference, so the formula bar shows coloured text and
  // caret positions.
  set_cells(kAlpha, {{0, 0, "=B1*2", std::nullopt}});
  frame();
  for (const char* label : {"File ▾", "Format ▾", "Σ Sum", "Doc settings"}) {
    const orvo::TextRun* r = run(label);
    ASSERT_NE(r, nullptr) << label;
    EXPECT_EQ(r->color, theme.colors.text);
    EXPECT_EQ(r->style.size, 12.0f);
  }
  const ToolbarButton& file = app.chrome.toolbar.buttons[0];
  const orvo::TextRun* file_label = run("File ▾");
  EXPECT_DOUBLE_EQ(file_label->origin.x + file_label->width / 2.0, file.rect.center().x);
  // 15 is the default body line, so the label is centred vertically in its button.
  EXPECT_DOUBLE_EQ(file_label->origin.y, file.rect.y0 + (file.rect.height() - 15.0) / 2.0);

  const orvo::TextRun* name = run("A1");
  ASSERT_NE(name, nullptr);
  // The row starts at 44 and the name box text sits at y 48 plus half of 32 minus the 15 line
  // height.
  EXPECT_EQ(name->origin, (orvo::Point{16, 48 + (32 - 15.0) / 2.0}));
  EXPECT_EQ(name->style.weight, 2);
  const orvo::TextRun* fx = run("fx");
  ASSERT_NE(fx, nullptr);
  EXPECT_TRUE(fx->style.italic);
  EXPECT_EQ(fx->color, theme.colors.muted_text);
  // The formula's reference is coloured in the formula bar as in the grid.
  const orvo::TextRun* ref = run("B1");
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->color, Color::hex(0x549bf5));
  EXPECT_EQ(run("=")->origin.x, app.chrome.formula_bar.field_rect.x0 + 8);
  // The five characters of "=B1*2" give six caret positions; the first sits 8 inside the field's
  // left edge.
  ASSERT_EQ(app.chrome.formula_bar.caret_positions.size(), 6u);
  EXPECT_EQ(app.chrome.formula_bar.caret_positions.front(), app.chrome.formula_bar.field_rect.x0 + 8);

  const orvo::TextRun* alpha = run("Alpha");
  const orvo::TextRun* beta = run("Beta");
  ASSERT_TRUE(alpha && beta);
  EXPECT_EQ(alpha->style.weight, 2);  // the active tab
  EXPECT_EQ(alpha->color, theme.colors.text);
  EXPECT_EQ(beta->style.weight, 0);
  EXPECT_EQ(beta->color, theme.colors.muted_text);
  EXPECT_DOUBLE_EQ(beta->origin.x + beta->width / 2.0, app.chrome.tabs.rects[1].rect.center().x);
  const Rect& active = app.chrome.tabs.rects[0].rect;
  // The active tab's accent underline is 3 tall and inset by 4 on each side.
  EXPECT_GE(fill_index({active.x0 + 4, active.y1 - 3, active.x1 - 4, active.y1}, theme.colors.accent), 0);
  EXPECT_NE(run("+"), nullptr);
}

TEST_F(FrameDraw, RelaysOnlyWhenMeasurementsChange) {
  frame();
  const LayoutMetrics measured = app.env.metrics;
  // The measured heights equal the defaults the metrics start with, so a second refresh finds
  // nothing new.
  EXPECT_EQ(measured.body_line, 15.0);
  EXPECT_EQ(measured.input_line, 17.5);
  EXPECT_EQ(measured.caption_line, 12.5);
  EXPECT_TRUE(measured.width_cache.contains("File ▾"));
  EXPECT_FALSE(refresh_layout_metrics(app, text, theme));
  EXPECT_EQ(app.env.metrics, measured);

  // A larger text scale is a new measurement: the frame is laid out again.
  text.set_text_scale(1.5f);
  EXPECT_TRUE(refresh_layout_metrics(app, text, theme));
  // The larger scale also changes the toolbar's height, from 44 to 60.
  EXPECT_EQ(app.chrome.toolbar.rect, (Rect{0, 0, 1280, 60}));
  EXPECT_EQ(app.env.metrics.text_scale, 1.5);
}

TEST_F(FrameDraw, MeasuresEachLabelOnce) {
  // Renaming Beta to "Currency" adds a sheet name equal to a label already listed, so the list
  // holds repeats that the cache must collapse.
  perform(RenameSheet{1, kBeta, "Currency"});
  frame();
  std::set<std::string_view> distinct;
  for (std::string_view label : measured_labels(app)) distinct.insert(label);
  // Each distinct text has exactly one cache entry.
  EXPECT_EQ(app.env.metrics.width_cache.size(), distinct.size());
  EXPECT_EQ(measured_labels(app).size(), distinct.size() + 4);  // Currency, Date and Time twice; the tab once more
  const double width = app.env.metrics.width_cache.at("Currency");
  orvo::TextStyle weighted = orvo::TextRenderer::renderer_input_style(12);
  weighted.weight = 2;
  // The cached width is the text's measurement at the body size with weight 2.
  EXPECT_DOUBLE_EQ(width, text.measure_style("Currency", weighted).width);
}

TEST_F(FrameDraw, VeilsOnlyTheGridWhileLoading) {
  app.env.screenshot_mode = true;
  app.env.loading_indicator = true;
  frame();
  const Color veil = theme.colors.background.alpha_scaled(0.88f);
  // The veil covers exactly the grid rectangle, 84 to 762, and appears once.
  const std::ptrdiff_t at = fill_index({0, 84, 1280, 762}, veil);
  ASSERT_GE(at, 0);
  EXPECT_EQ(std::count_if(scene.commands().begin(), scene.commands().end(),
                          [&](const orvo::SceneCommand& c) {
                            const auto* f = std::get_if<orvo::FillRect>(&c);
                            return f && f->color == veil;
                          }),
            1);
  const orvo::TextRun* opening = run("Opening workbook…");
  ASSERT_NE(opening, nullptr);
  EXPECT_EQ(opening->style.size, 14.0f);
  // The message is centred on the grid: x is 1280 / 2 = 640, and y is (84 + 762) / 2 = 423, using
  // the input line of 17.5 as its height.
  EXPECT_DOUBLE_EQ(opening->origin.x + opening->width / 2.0, 640.0);
  EXPECT_DOUBLE_EQ(opening->origin.y + 17.5 / 2.0, (84.0 + 762.0) / 2.0);

  app.env.loading_indicator = false;
  frame();
  // With the flag cleared the next frame draws no veil.
  EXPECT_EQ(fill_index({0, 84, 1280, 762}, veil), -1);
}

TEST_F(FrameDraw, VeilsTheGridUntilTheWorkbookIsLoaded) {
  CadrelApp fresh;
  EXPECT_FALSE(loading_veil_shown(fresh));  // no load started yet
  fresh.env.first_poll = true;
  EXPECT_TRUE(loading_veil_shown(fresh));   // started, not loaded
  EXPECT_FALSE(loading_veil_shown(app));    // the fixture's workbook is loaded
  app.env.screenshot_mode = true;
  EXPECT_FALSE(loading_veil_shown(app));    // the screenshot mode follows its scene's flag alone
  app.env.loading_indicator = true;
  EXPECT_TRUE(loading_veil_shown(app));
}

// The settings panel and the palette each dim the whole content rectangle with their own fill
// colour.
TEST_F(FrameDraw, DimsUnderOpenPanels) {
  app.chrome.settings.open = true;
  frame();
  EXPECT_GE(fill_index({0, 0, 1280, 800}, Color{0, 0, 0, 0.45f}), 0);
  app.chrome.settings.open = false;
  app.chrome.palette.widget.open();
  frame();
  EXPECT_GE(fill_index({0, 0, 1280, 800}, Color::rgba8(0, 0, 0, 110)), 0);
}

// Drawing is const, so what a press hits must be there once the frame is
// laid out, before anything is drawn: the name box field's caret
// positions, the palette's place and its field.
TEST_F(FrameDraw, TheLayoutAloneLeavesWhatPressesNeed) {
  ChromeHost host(app, state);
  focus_name_box(host);  // holds "A1", all selected
  app.chrome.palette.widget.open();
  // Only the layout steps run here; draw is never called.
  app.build_layout(context());
  app.apply_content_layout({0, 0, 1280, 800}, {});
  app.layout_widgets(context());

  const orvo::TextInput& field = *app.chrome.name_box.field;
  // "A1" has three caret positions: before A, between A and 1, and after 1.
  ASSERT_EQ(field.caret_xs().size(), 3u);
  const orvo::Rect palette = app.chrome.palette.rect;
  EXPECT_GT(palette.width(), 0.0);
  EXPECT_TRUE(palette.contains(app.chrome.palette.widget.field().rect().center()));
  EXPECT_EQ(app.chrome.palette.widget.field().caret_xs().size(), 1u);  // the empty filter

  // A press between "A" and "1" places the caret there.
  const orvo::Point between{field.caret_xs()[1], field.rect().center().y};
  // The press also collapses the full selection made by focusing into an empty range.
  ASSERT_TRUE(name_box_event(host, orvo::PointerEvent{orvo::PointerEvent::Phase::Press, between, 1, {}, 0}));
  EXPECT_EQ(app.chrome.name_box.field->core().cursor, 1u);
  EXPECT_TRUE(app.chrome.name_box.field->core().range().empty());
}

}  // namespace
}  // namespace cadrel
