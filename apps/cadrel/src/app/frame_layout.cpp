#include "app/frame_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/cadrel_app.h"
#include "app/chrome/menus.h"
#include "app/chrome/settings_panel.h"
#include "app/chrome/sheet_tabs.h"
#include "app/chrome/toolbar.h"
#include "model/unicode.h"

namespace cadrel {

namespace {

// The tabs in a row from the strip's left, each as wide as its name allows,
// and the add button after the last. When the add button would not fit, it
// moves to the strip's right end and the tabs scroll in the part left of it.
void layout_tabs(CadrelApp& app) {
  const LayoutMetrics& m = app.env.metrics;
  const orvo::Rect& s = app.chrome.tabs.strip_rect;
  const double f = metrics_factor(m);
  const double h = std::max(m.body_line + m.space_md, 32.0 * m.text_scale);
  const double y0 = s.y0 + m.space_xs;
  app.chrome.tabs.rects.clear();
  double x = s.x0 + m.space_sm;
  for (std::size_t i = 0; i < app.view.sheet_names.size(); ++i) {
    const double w = std::clamp(label_width(m, app.view.sheet_names[i]) + 2.0 * m.space_md, 64.0 * f, 180.0 * f);
    app.chrome.tabs.rects.push_back({{x, y0, x + w, y0 + h}, i});
    x += w + m.space_xs;
  }
  TabStripScroll& scroll = app.chrome.tabs.scroll;
  scroll.overflows = x + h > s.x1 - m.space_sm && !app.chrome.tabs.rects.empty();
  if (!scroll.overflows) {
    scroll.offset = 0.0;
    scroll.area = s;
    app.chrome.tabs.new_sheet_rect = {x, y0, x + h, y0 + h};
    return;
  }
  app.chrome.tabs.new_sheet_rect = {s.x1 - m.space_sm - h, y0, s.x1 - m.space_sm, y0 + h};
  // The scrolled tabs end a clear gap before the add button, with an edge
  // between (drawn by the strip), so that a tab cut at the end never reads
  // as running under the button.
  scroll.area = {s.x0 + m.space_sm, s.y0, app.chrome.tabs.new_sheet_rect.x0 - 2.0 * m.space_sm, s.y1};
  const std::size_t count = app.chrome.tabs.rects.size();
  if (scroll.revealed_sheet != app.active_sheet || scroll.revealed_count != count) {
    scroll.revealed_sheet = app.active_sheet;
    scroll.revealed_count = count;
    scroll.follow_active = true;
  }
  // Kept in view until the wheel moves the strip: a later layout may measure
  // the names (and so the tabs) differently.
  if (scroll.follow_active) {
    if (app.active_sheet < count) {
      const orvo::Rect& active = app.chrome.tabs.rects[app.active_sheet].rect;
      if (active.x1 - scroll.offset > scroll.area.x1) scroll.offset = active.x1 - scroll.area.x1;
      if (active.x0 - scroll.offset < scroll.area.x0) scroll.offset = active.x0 - scroll.area.x0;
    }
  }
  const double most = std::max(app.chrome.tabs.rects.back().rect.x1 - scroll.area.x1, 0.0);
  scroll.offset = std::clamp(std::isfinite(scroll.offset) ? scroll.offset : 0.0, 0.0, most);
  for (TabRect& tab : app.chrome.tabs.rects) tab.rect = tab.rect.moved({-scroll.offset, 0.0});
}

}  // namespace

LayoutMetrics layout_metrics() { return LayoutMetrics{}; }

double label_width(const LayoutMetrics& metrics, std::string_view text) {
  if (auto it = metrics.width_cache.find(text); it != metrics.width_cache.end()) return it->second;
  const std::size_t count = std::min<std::size_t>(char_count(text), std::numeric_limits<std::uint32_t>::max());
  return static_cast<double>(count) * static_cast<double>(metrics.body_size) * 0.6 * metrics.text_scale;
}

double button_width(const LayoutMetrics& metrics, std::string_view text) {
  return label_width(metrics, text) + 2.0 * metrics.space_md;
}

double metrics_factor(const LayoutMetrics& metrics) { return std::max(metrics.body_line / 15.0, 1.0); }

orvo::Point cell_area_corner(const GridView& grid) {
  return {grid.grid_rect.x1 - kScrollbarSize, grid.column_header_extent()};
}

void layout_frame(CadrelApp& app) {
  const LayoutMetrics& m = app.env.metrics;
  const orvo::Rect c = app.env.content_rect;
  app.chrome.toolbar.rect = {c.x0, c.y0, c.x1, c.y0 + toolbar_height(m)};
  const double row_h = std::max(m.input_line + m.space_sm, 32.0 * m.text_scale) + 2.0 * m.space_xs;
  app.chrome.formula_bar.row_rect = {c.x0, app.chrome.toolbar.rect.y1, c.x1, app.chrome.toolbar.rect.y1 + row_h};
  const double strip_h = std::max(m.body_line + m.space_md, 32.0 * m.text_scale) + m.space_xs + 2.0;
  app.chrome.tabs.strip_rect = {c.x0, c.y1 - strip_h, c.x1, c.y1};
  app.grid.grid_rect = {c.x0, app.chrome.formula_bar.row_rect.y1, c.x1, app.chrome.tabs.strip_rect.y0};
  // A smaller window shrinks the viewport: the scroll stays inside it.
  app.grid.clamp_scroll();
  layout_toolbar(app.chrome.toolbar, m, app.chrome.toolbar.rect);
  layout_name_box(app.chrome.name_box, m, app.chrome.formula_bar.row_rect);
  layout_formula_bar(app.chrome.formula_bar, m, app.chrome.formula_bar.row_rect, app.chrome.name_box.rect.x1);
  layout_tabs(app);
  build_main_menus(app.chrome, ChromeLook(app));
  layout_rename(app.chrome.tabs, app.env.metrics, app.env.content_rect);
}

}  // namespace cadrel
