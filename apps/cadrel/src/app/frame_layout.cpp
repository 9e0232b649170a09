#include "app/frame_layout.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "app/cadrel_app.h"
#include "app/chrome/menus.h"
#include "app/chrome/settings_panel.h"
#include "app/chrome/sheet_tabs.h"
#include "model/unicode.h"

namespace cadrel {

namespace {

struct ToolbarEntry {
  std::string_view label;
  std::uint8_t menu;
  std::optional<CommandId> command;
};

// A command's button is labelled by the command table.
ToolbarEntry command_button(CommandId id) { return {command_spec(id).button_label, kNoMenuOnButton, id}; }

const ToolbarEntry kToolbarEntries[] = {
    {"File", kFileMenu, std::nullopt},
    {"Format", kFormatMenu, std::nullopt},
    command_button(CommandId::AutoSum),
    command_button(CommandId::DocSettings),
};
constexpr std::string_view kMoreLabel = "More";

bool opens_menu(const ToolbarEntry& entry) { return entry.menu != kNoMenuOnButton; }

// The width of a button whose label may carry the menu mark, looked up
// without building the marked text when it is cached under that text.
double entry_button_width(const LayoutMetrics& m, std::string_view label, bool menu) {
  if (!menu) return button_width(m, label);
  return button_width(m, menu_button_label(label, true));
}

void layout_toolbar_buttons(CadrelApp& app, double button_h, double bar_h) {
  const LayoutMetrics& m = app.env.metrics;
  const orvo::Rect& c = app.env.content_rect;
  const double width = c.x1 - c.x0;
  const double y0 = app.chrome.toolbar.rect.y0 + (bar_h - button_h) / 2.0;
  double natural = 0.0;
  for (const ToolbarEntry& e : kToolbarEntries) natural += m.space_sm + entry_button_width(m, e.label, opens_menu(e));
  const bool compact = (m.text_scale > 1.0 && width < 720.0) || natural > width - 2.0 * m.space_sm;
  app.chrome.toolbar.buttons.clear();
  double x = c.x0 + m.space_sm;
  for (std::size_t i = 0; i < std::size(kToolbarEntries); ++i) {
    const ToolbarEntry& e = kToolbarEntries[i];
    if (compact && i == 2) {
      const double w = entry_button_width(m, kMoreLabel, true);
      app.chrome.toolbar.buttons.push_back({kMoreLabel, {x, y0, x + w, y0 + button_h}, std::nullopt, kMoreMenu});
      break;
    }
    const double w = entry_button_width(m, e.label, opens_menu(e));
    app.chrome.toolbar.buttons.push_back({e.label, {x, y0, x + w, y0 + button_h}, e.command, e.menu});
    x += w + m.space_sm;
  }
}

void layout_formula_row(CadrelApp& app) {
  const LayoutMetrics& m = app.env.metrics;
  const orvo::Rect& r = app.chrome.formula_bar.row_rect;
  const double top = r.y0 + m.space_xs;
  const double bottom = r.y1 - m.space_xs;
  const double name_x1 = r.x0 + m.space_sm + std::max(m.name_box_text_width + 2.0 * m.space_sm, 92.0);
  app.chrome.name_box.rect = {r.x0 + m.space_sm, top, name_x1, bottom};
  app.chrome.formula_bar.fx_rect = {name_x1, top, name_x1 + 2.0 * m.space_sm + m.fx_width, bottom};
  app.chrome.formula_bar.field_rect = {app.chrome.formula_bar.fx_rect.x1, top,
                                       std::max(r.x1 - m.space_sm, app.chrome.formula_bar.fx_rect.x1), bottom};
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

std::string menu_button_label(std::string_view label, bool menu) {
  std::string text(label);
  if (menu) text += " ▾";
  return text;
}

orvo::Point cell_area_corner(const GridView& grid) {
  return {grid.grid_rect.x1 - kScrollbarSize, grid.column_header_extent()};
}

void layout_frame(CadrelApp& app) {
  const LayoutMetrics& m = app.env.metrics;
  const orvo::Rect c = app.env.content_rect;
  const double button_h = std::max(m.body_line + m.space_md, 32.0 * m.text_scale);
  const double bar_h = std::max(m.space_md + button_h, 44.0);
  app.chrome.toolbar.rect = {c.x0, c.y0, c.x1, c.y0 + bar_h};
  const double row_h = std::max(m.input_line + m.space_sm, 32.0 * m.text_scale) + 2.0 * m.space_xs;
  app.chrome.formula_bar.row_rect = {c.x0, app.chrome.toolbar.rect.y1, c.x1, app.chrome.toolbar.rect.y1 + row_h};
  const double strip_h = std::max(m.body_line + m.space_md, 32.0 * m.text_scale) + m.space_xs + 2.0;
  app.chrome.tabs.strip_rect = {c.x0, c.y1 - strip_h, c.x1, c.y1};
  app.grid.grid_rect = {c.x0, app.chrome.formula_bar.row_rect.y1, c.x1, app.chrome.tabs.strip_rect.y0};
  // A smaller window shrinks the viewport: the scroll stays inside it.
  app.grid.clamp_scroll();
  layout_toolbar_buttons(app, button_h, bar_h);
  layout_formula_row(app);
  layout_tabs(app.chrome.tabs, app.env.metrics, app.view.sheet_names, app.active_sheet);
  build_main_menus(app.chrome, ChromeLook(app));
  layout_rename(app.chrome.tabs, app.env.metrics, app.env.content_rect);
}

}  // namespace cadrel
