/*
 * Turns LayoutMetrics into widths and splits the content rectangle into stacked regions.
 * label_width uses the measured cache and falls back to an estimate. layout_frame sets the toolbar
 * at the top, the formula row under it and the tab strip at the bottom, and gives the grid what
 * lies between. Each widget is then laid out inside its region.
 */
#include "app/frame_layout.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "app/cadrel_app.h"
#include "app/chrome/formula_bar.h"
#include "app/chrome/menus.h"
#include "app/chrome/name_box.h"
#include "app/chrome/settings_panel.h"
#include "app/chrome/sheet_tabs.h"
#include "app/chrome/toolbar.h"
#include "model/unicode.h"

namespace cadrel {

LayoutMetrics layout_metrics() { return LayoutMetrics{}; }

// Example: an unmeasured label of 5 code points at body size 12 and scale 1 is estimated at 5 * 12
// * 0.6 = 36. The character count is capped at the largest uint32.
double label_width(const LayoutMetrics& metrics, std::string_view text) {
  if (auto it = metrics.width_cache.find(text); it != metrics.width_cache.end()) return it->second;
  const std::size_t count = std::min<std::size_t>(char_count(text), std::numeric_limits<std::uint32_t>::max());
  return static_cast<double>(count) * static_cast<double>(metrics.body_size) * 0.6 * metrics.text_scale;
}

double button_width(const LayoutMetrics& metrics, std::string_view text) {
  return label_width(metrics, text) + 2.0 * metrics.space_md;
}

// A body line of 18 gives a factor of 1.2; a line of 12 gives 1, not 0.8.
double metrics_factor(const LayoutMetrics& metrics) { return std::max(metrics.body_line / 15.0, 1.0); }

orvo::Point cell_area_corner(const GridView& grid) {
  return {grid.grid_rect.x1 - kScrollbarSize, grid.column_header_extent()};
}

void layout_frame(CadrelApp& app) {
  const LayoutMetrics& m = app.env.metrics;
  const orvo::Rect c = app.env.content_rect;
  app.chrome.toolbar.rect = {c.x0, c.y0, c.x1, c.y0 + toolbar_height(m)};
  // The 32 floor grows with the text scale, so scaled text never shrinks the row below its scaled
  // minimum.
  const double row_h = std::max(m.input_line + m.space_sm, 32.0 * m.text_scale) + 2.0 * m.space_xs;
  app.chrome.formula_bar.row_rect = {c.x0, app.chrome.toolbar.rect.y1, c.x1, app.chrome.toolbar.rect.y1 + row_h};
  const double strip_h = std::max(m.body_line + m.space_md, 32.0 * m.text_scale) + m.space_xs + 2.0;
  app.chrome.tabs.strip_rect = {c.x0, c.y1 - strip_h, c.x1, c.y1};
  // The grid gets whatever height remains between the formula row and the tab strip; nothing here
  // keeps that height positive in a small window.
  app.grid.grid_rect = {c.x0, app.chrome.formula_bar.row_rect.y1, c.x1, app.chrome.tabs.strip_rect.y0};
  // A smaller window shrinks the viewport: the scroll stays inside it.
  app.grid.clamp_scroll();
  layout_toolbar(app.chrome.toolbar, m, app.chrome.toolbar.rect);
  layout_name_box(app.chrome.name_box, m, app.chrome.formula_bar.row_rect);
  // The formula bar starts at the name box's right edge, so the name box must be laid out first.
  layout_formula_bar(app.chrome.formula_bar, m, app.chrome.formula_bar.row_rect, app.chrome.name_box.rect.x1);
  layout_tabs(app.chrome.tabs, m, app.view.sheet_names, app.active_sheet);
  build_main_menus(app.chrome, ChromeLook(app));
  layout_rename(app.chrome.tabs, app.env.metrics, app.env.content_rect);
}

}  // namespace cadrel
