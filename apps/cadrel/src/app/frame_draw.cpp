/*
 * Measures, lays out and paints each frame. layout_widgets first rebuilds LayoutMetrics from the
 * text renderer and relays the whole frame only when a measurement differs. It then lays out the
 * formula carets, the open name box and rename field, the palette and the status bubble, measures
 * the grid's columns, and places the annotation cards last. draw paints back to front, so later
 * items cover earlier ones. The order runs background, toolbar, formula row, tab strip, grid,
 * cards, optional loading veil, status bubble, main menu, settings panel over a scrim, tab menu,
 * rename field, and the palette over a dimming fill.
 */
#include "app/frame_draw.h"

#include <algorithm>
#include <string>

#include "app/cadrel_app.h"
#include "app/chrome/annotation_cards.h"
#include "app/chrome/formula_bar.h"
#include "app/chrome/menus.h"
#include "app/chrome/name_box.h"
#include "app/chrome/palette_placement.h"
#include "app/chrome/settings_panel.h"
#include "app/chrome/sheet_tabs.h"
#include "app/chrome/status_message.h"
#include "app/chrome/toolbar.h"
#include "grid/cell_editor.h"
#include "grid/grid_paint.h"
#include "grid/selection.h"
#include "model/number_format.h"
#include "model/typed_input.h"
#include "runtime/draw/painting.h"

namespace cadrel {

namespace {

using orvo::Color;
using orvo::Rect;

// About as many labels as the toolbar, the tab menu, the menus and the
// settings panel add.
constexpr std::size_t kChromeLabelCount = 52;

constexpr std::string_view kOpeningWorkbook = "Opening workbook…";

// The bubble of a screenshot is looked at this long after it was shown:
// fully faded in, whatever the machine's speed.
constexpr auto kShotBubbleAge = orvo::StatusBubble::kFadeIn;

// Returns the body style at weight 2. Every width_cache entry and the name box sample are measured
// in it, so cached label widths assume that weight.
orvo::TextStyle body_weighted(const orvo::Theme& theme) {
  orvo::TextStyle style = orvo::TextRenderer::renderer_input_style(theme.body);
  style.weight = 2;
  return style;
}

// Covers only the grid rectangle with a translucent background, then centres the message by
// subtracting half its measured width and height from the grid's centre.
void draw_loading_veil(const CadrelApp& app, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  const Rect& g = app.grid.grid_rect;
  scene.fill_rect(g, theme.colors.background.alpha_scaled(0.88f));
  const float size = app.env.metrics.input_size;
  const orvo::TextSize measured = text.measure(kOpeningWorkbook, size);
  const orvo::Point centre = g.center();
  text.draw_text(scene, orvo::Affine::translate(centre.x - measured.width / 2.0, centre.y - measured.height / 2.0),
                 kOpeningWorkbook, size, theme.colors.text);
}

}  // namespace

void layout_frame_widgets(CadrelApp& app, orvo::TextRenderer& text, const orvo::Theme& theme,
                          orvo::StatusBubble::Clock::time_point now) {
  const LayoutMetrics& m = app.env.metrics;
  layout_formula_carets(app.chrome.formula_bar, app.grid, m, text);
  NameBox& name_box = app.chrome.name_box;
  // Only a name box field or rename label that currently exists is laid out; the palette and
  // bubble are laid out every frame.
  if (name_box.field) name_box.field->layout(name_box_input_rect(name_box, m), text, m.body_size, 0.0);
  if (app.chrome.tabs.rename) {
    app.chrome.tabs.rename->label.set_text_size(m.body_size);
    app.chrome.tabs.rename->label.layout(text, theme);
  }
  layout_palette(app.chrome.palette, text, theme, app.env.content_rect);
  layout_status_bubble(app.chrome.bubble, ChromeLook(app), text, now);
}

// The sheet-name entries view app.view.sheet_names, so the result is valid only until those names
// change. Repeated texts are kept here and collapsed when measured.
std::vector<std::string_view> measured_labels(const CadrelApp& app) {
  std::vector<std::string_view> labels;
  labels.reserve(app.view.sheet_names.size() + kChromeLabelCount);
  add_toolbar_labels(labels);
  for (const std::string& name : app.view.sheet_names) labels.push_back(name);
  add_tab_menu_labels(labels);
  add_menu_labels(labels);
  add_settings_labels(labels);
  return labels;
}

// Builds a complete LayoutMetrics from scratch rather than patching the current one, so labels no
// longer listed drop out of width_cache. The defaulted equality covers every field, including the
// cache, so a renamed sheet or a new text scale forces a relay.
bool refresh_layout_metrics(CadrelApp& app, orvo::TextRenderer& text, const orvo::Theme& theme) {
  LayoutMetrics fresh;
  const orvo::TextStyle weighted = body_weighted(theme);
  for (std::string_view label : measured_labels(app)) {
    const double width = text.measure_style(label, weighted).width;
    // A text listed twice keeps one entry, the later measurement winning.
    fresh.width_cache.insert_or_assign(std::string(label), width);
  }
  fresh.text_scale = text.text_scale();
  // Each line height is the measured height of "Ag" in that theme size.
  fresh.caption_line = text.measure_style("Ag", orvo::TextRenderer::renderer_input_style(theme.caption)).height;
  fresh.body_line = text.measure_style("Ag", orvo::TextRenderer::renderer_input_style(theme.body)).height;
  fresh.input_line = text.measure_style("Ag", orvo::TextRenderer::renderer_input_style(theme.input)).height;
  orvo::TextStyle fx_style = orvo::TextRenderer::renderer_input_style(theme.input);
  fx_style.italic = true;
  fresh.fx_width = text.measure_style("fx", fx_style).width;
  // The name box's text room is the width of a sample reference measured at the weighted body
  // style.
  fresh.name_box_text_width = text.measure_style("ZZ999:ZZ999", weighted).width;
  const orvo::TextSize plus = text.measure_style("+", orvo::TextRenderer::renderer_input_style(theme.heading));
  fresh.plus_width = plus.width;
  fresh.plus_height = plus.height;
  fresh.space_xs = theme.space_xs;
  fresh.space_sm = theme.space_sm;
  fresh.space_md = theme.space_md;
  fresh.space_lg = theme.space_lg;
  fresh.space_xl = theme.space_xl;
  fresh.grid_text = grid_text_metrics(text, theme);
  fresh.caption_size = theme.caption;
  fresh.body_size = theme.body;
  fresh.input_size = theme.input;
  fresh.heading_size = theme.heading;
  // Equal metrics return false without touching the grid or the layout.
  if (fresh == app.env.metrics) return false;
  app.grid.set_grid_text_metrics(fresh.grid_text);
  app.env.metrics = std::move(fresh);
  // layout_frame reads app.env.metrics, so it must run after the move.
  layout_frame(app);
  return true;
}

// In the screenshot mode only the scene's flag counts. Otherwise nothing is veiled before the
// first poll starts the load. After that, the veil shows while persistence is not ready or the
// view is still reading.
bool loading_veil_shown(const CadrelApp& app) {
  if (app.env.screenshot_mode) return app.env.loading_indicator;
  return app.env.first_poll && (!app.persistence.ready() || app.view.reading());
}

void CadrelApp::layout_widgets(const orvo::FrameContext& frame) {
  // The result is ignored because any relay has already happened inside the call.
  refresh_layout_metrics(*this, frame.text, frame.theme);
  // Screenshot frames use status_now() advanced by kShotBubbleAge instead of the frame's own
  // clock.
  const auto now = env.screenshot_mode || frame.screenshot ? status_now() + kShotBubbleAge : frame.now;
  layout_frame_widgets(*this, frame.text, frame.theme, now);
  measure_grid_columns(grid, frame.text, frame.theme);
  // After the grid's measuring, which may widen the row headers: the cards
  // sit at the cell area's corner.
  layout_card_targets(chrome.cards, ChromeLook(*this));
}

void CadrelApp::draw(orvo::Scene& scene, const orvo::FrameContext& frame) const {
  const orvo::Theme& theme = frame.theme;
  orvo::TextRenderer& text = frame.text;
  scene.fill_rect(env.content_rect, theme.colors.background);
  draw_toolbar(ChromeLook(*this), scene, text, theme);
  draw_formula_row(ChromeLook(*this), scene, text, theme);
  draw_tab_strip(ChromeLook(*this), scene, text, theme);
  paint_grid(grid, scene, text, theme);
  draw_annotation_cards(ChromeLook(*this), scene, text, theme);
  // The veil comes after the cards and before the bubble and menus, so it dims the grid and cards
  // but none of the overlays.
  if (loading_veil_shown(*this)) draw_loading_veil(*this, scene, text, theme);
  draw_status_bubble(ChromeLook(*this), scene, text, theme);
  draw_main_menu(ChromeLook(*this), scene, text, theme);
  if (chrome.settings.open) {
    orvo::chrome::shell::fill_scrim(scene, env.content_rect, 0.45f);
    draw_settings_panel(ChromeLook(*this), scene, text, theme);
  }
  draw_tab_menu(ChromeLook(*this), scene, text, theme);
  if (chrome.tabs.rename) chrome.tabs.rename->label.draw(scene, text, theme);
  if (chrome.palette.widget.is_open()) {
    scene.fill_rect(env.content_rect, Color::rgba8(0, 0, 0, 110));
    chrome.palette.widget.draw(scene, text, theme);
  }
}

}  // namespace cadrel
