#include "app/frame_draw.h"

#include <algorithm>
#include <string>

#include "app/chrome/annotation_cards.h"
#include "app/chrome/status_bubble.h"
#include "app/cadrel_app.h"
#include "app/chrome/menus.h"
#include "app/chrome/name_box.h"
#include "app/chrome/sheet_tabs.h"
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

constexpr std::string_view kToolbarLabels[] = {"File ▾", "Format ▾", "Σ Sum", "Doc settings"};
constexpr std::string_view kFixedLabels[] = {
    // The tab menu's items and its colour row.
    "Rename", "Duplicate", "Insert sheet", "Move left", "Move right", "Delete", "Colour",
    // The File menu.
    "New sheet", "Import CSV", "Export CSV", "Import Excel (.xlsx)", "Export Excel (.xlsx)", "Import Calc (.ods)",
    "Export Calc (.ods)",
    // The Format menu.
    "General", "Number", "Currency", "Percent", "Date", "Time", "Boolean", "Text", "Clear format",
    // The document settings: the default chip, the currencies, the date and time styles, the rows.
    "Default", "USD", "EUR", "GBP", "JPY", "CHF", "CAD", "AUD", "CNY", "INR", "ISO", "US", "EU", "Long", "24-hour",
    "12-hour", "Currency", "Date", "Time"};

constexpr Color kTabPalette[] = {Color::hex(0xe25b5b), Color::hex(0xe08a2a), Color::hex(0x3fbb53),
                                 Color::hex(0x549bf5), Color::hex(0xb16cf0), Color::hex(0xe263b0)};

constexpr std::string_view kOpeningWorkbook = "Opening workbook…";

// The bubble of a screenshot is looked at this long after it was shown:
// fully faded in, whatever the machine's speed.
constexpr auto kShotBubbleAge = orvo::StatusBubble::kFadeIn;

orvo::TextStyle body_weighted(const orvo::Theme& theme) {
  orvo::TextStyle style = orvo::TextRenderer::renderer_input_style(theme.body);
  style.weight = 2;
  return style;
}

void draw_toolbar(const CadrelApp& app, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  const LayoutMetrics& m = app.layout_metrics;
  const orvo::Colors& c = theme.colors;
  scene.fill_rect(app.toolbar_rect, c.surface);
  for (const ToolbarButton& button : app.toolbar_buttons) {
    const bool opens = button.menu != kNoMenuOnButton;
    const bool open = opens && button.menu == app.open_menu;
    if (open) scene.fill_rounded_rect(button.rect, theme.control_radius, c.accent);
    else if (button.command == CommandId::AutoSum)
      orvo::surface::card(scene, button.rect, theme.control_radius, c.accent_chip_on());
    else orvo::surface::card(scene, button.rect, theme.control_radius, c.surface);
    const std::string label = menu_button_label(button.label, opens);
    const double w = text.measure(label, m.body_size).width;
    const double x = (button.rect.x0 + button.rect.x1) / 2.0 - w / 2.0;
    const double y = button.rect.y0 + (button.rect.height() - m.body_line) / 2.0;
    text.draw_text(scene, orvo::Affine::translate(x, y), label, m.body_size, open ? c.on_accent() : c.text);
  }
  const Rect& r = app.toolbar_rect;
  scene.fill_rect({r.x0, r.y1 - 1.0, r.x1, r.y1}, orvo::surface::edge_on(c.surface));
}

// Only the name box's field (a runtime widget that draws through a mutable
// call) keeps this from taking the application as const.
void draw_formula_row(CadrelApp& app, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  const LayoutMetrics& m = app.layout_metrics;
  const orvo::Colors& c = theme.colors;
  scene.fill_rect(app.formula_row_rect, c.background);

  const Rect& name = app.name_box_rect;
  orvo::surface::card(scene, name, theme.control_radius, c.surface);
  if (app.name_box) {
    orvo::draw_focus_ring(scene, theme, name);
    app.name_box->draw(scene, text, theme, m.body_size, 0.0);
  } else {
    text.draw_text_weighted(scene,
                            orvo::Affine::translate(name.x0 + m.space_sm, name.y0 + (name.height() - m.body_line) / 2.0),
                            selection_reference_text(app.grid), m.body_size, c.text, 2);
  }

  const Rect& fx = app.fx_rect;
  orvo::TextStyle fx_style = orvo::TextRenderer::renderer_input_style(m.input_size);
  fx_style.italic = true;
  text.draw_text_styled(scene,
                        orvo::Affine::translate(fx.center().x - m.fx_width / 2.0, fx.y0 + (fx.height() - m.input_line) / 2.0),
                        "fx", fx_style, c.muted_text);

  const Rect& field = app.formula_field_rect;
  orvo::surface::card(scene, field, theme.control_radius, c.surface);
  const bool editing = editor_open(app.grid);
  if (editing)
    scene.stroke_rounded_rect({field.x0 + 1.0, field.y0 + 1.0, field.x1 - 1.0, field.y1 - 1.0},
                              std::max(theme.control_radius - 1.0, 0.0), c.accent, orvo::Stroke::solid(2.0));
  const std::string shown = active_cell_input(app.grid);
  const double x0 = field.x0 + m.space_sm;
  scene.push_clip(field);
  const double ty = field.y0 + (field.height() - m.input_line) / 2.0;
  auto caret_x = [&](std::size_t index) { return index < app.caret_positions.size() ? app.caret_positions[index] : x0; };
  const bool editing_here = editor_on_active_cell(app.grid);
  if (editing_here) {
    if (auto selected = editor_selection_chars(app.grid))
      scene.fill_rect({caret_x(selected->first), ty, caret_x(selected->second), ty + m.input_line},
                      c.accent.alpha_scaled(0.3f));
  }
  if (is_formula_input(shown))
    formula_reference_spans(scene, text, orvo::Affine::identity(), shown, c.text, false, 0, m.input_size, x0, ty);
  else if (!shown.empty())
    text.draw_text(scene, orvo::Affine::translate(x0, ty), shown, m.input_size, c.text);
  if (editing_here) {
    const double x = caret_x(editor_caret_chars(app.grid));
    scene.stroke_line({x, ty}, {x, ty + m.input_line}, c.accent, orvo::Stroke::solid(1.5));
  }
  scene.pop_clip();
}

void draw_tabs(const CadrelApp& app, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  const LayoutMetrics& m = app.layout_metrics;
  const orvo::Colors& c = theme.colors;
  const Rect& strip = app.tab_strip_rect;
  scene.fill_rect(strip, c.surface);
  scene.fill_rect({strip.x0, strip.y0, strip.x1, strip.y0 + 1.0}, orvo::surface::edge_on(c.surface));
  // Tabs that overflow the strip are cut at the edges of their area.
  const Rect& area = app.tab_scroll.area;
  if (app.tab_scroll.overflows) scene.push_clip(area);
  for (const TabRect& tab : app.tab_rects) {
    const Rect& r = tab.rect;
    if (r.x1 <= area.x0 || r.x0 >= area.x1) continue;
    const bool active = tab.position == app.active_sheet;
    if (active) scene.fill_rounded_rect(r, theme.control_radius, c.background);
    std::optional<Color> bar;
    if (tab.position < app.view.tab_colors.size() && app.view.tab_colors[tab.position])
      bar = tab_palette_color(*app.view.tab_colors[tab.position]);
    else if (active) bar = c.accent;
    if (bar) scene.fill_rect({r.x0 + m.space_xs, r.y1 - 3.0, r.x1 - m.space_xs, r.y1}, *bar);
    if (tab.position >= app.view.sheet_names.size()) continue;
    const std::uint8_t weight = active ? 2 : 0;
    const std::string name = text.elide_to_width_weighted(app.view.sheet_names[tab.position], m.body_size, weight,
                                                          std::max(r.width() - 2.0 * m.space_md, 0.0));
    const double w = text.measure_weighted(name, m.body_size, weight).width;
    text.draw_text_weighted(scene,
                            orvo::Affine::translate(r.center().x - w / 2.0, r.y0 + (r.height() - m.body_line) / 2.0),
                            name, m.body_size, active ? c.text : c.muted_text, weight);
  }
  if (app.tab_scroll.overflows) scene.pop_clip();
  const Rect& add = app.new_sheet_rect;
  orvo::surface::card(scene, add, theme.control_radius, c.surface);
  text.draw_text(scene,
                 orvo::Affine::translate(add.center().x - m.plus_width / 2.0, add.y0 + (add.height() - m.plus_height) / 2.0),
                 "+", m.heading_size, c.muted_text);
}

void draw_open_menu(const CadrelApp& app, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  if (app.open_menu == kNoMenu || app.menu_entries.empty()) return;
  const LayoutMetrics& m = app.layout_metrics;
  draw_panel_chrome(scene, app.menu_rect, theme, theme.card_radius);
  const MenuCommand active = format_command(app.active_cell_format());
  for (const MenuEntry& entry : app.menu_entries) {
    const bool selected = entry.command.id == active.id;
    const bool hovered = entry.rect.contains(app.pointer);
    draw_menu_popup(scene, theme, entry.rect, (selected ? kPopupSelected : 0u) | (hovered ? kPopupHovered : 0u));
    text.draw_text(scene,
                   orvo::Affine::translate(entry.rect.x0 + m.space_sm,
                                           entry.rect.y0 + (entry.rect.height() - m.body_line) / 2.0),
                   menu_command_label(entry.command), m.body_size, theme.colors.text);
  }
}

void draw_tab_menu(const CadrelApp& app, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  if (!app.tab_menu || app.tab_menu_items.empty()) return;
  const LayoutMetrics& m = app.layout_metrics;
  const orvo::Colors& c = theme.colors;
  draw_panel_chrome(scene, app.tab_menu_rect, theme, theme.card_radius);
  for (const TabMenuRow& row : app.tab_menu_items) {
    draw_menu_popup(scene, theme, row.rect, row.rect.contains(app.pointer) ? kPopupHovered : 0u);
    const bool destructive = row.item.kind == TabMenuItem::Kind::Delete;
    text.draw_text(scene,
                   orvo::Affine::translate(row.rect.x0 + m.space_sm, row.rect.y0 + (row.rect.height() - m.body_line) / 2.0),
                   sheet_tab_menu_label(row.item.kind), m.body_size, destructive ? c.error : c.text);
  }
  if (app.colour_swatches.empty()) return;
  const double swatch_top = app.colour_swatches.front().rect.y0;
  text.draw_text(scene,
                 orvo::Affine::translate(app.tab_menu_rect.x0 + 2.0 * m.space_sm, swatch_top - m.space_xs - m.caption_line),
                 "Colour", m.caption_size, c.muted_text);
  std::optional<std::uint32_t> current;
  if (*app.tab_menu < app.view.tab_colors.size()) current = app.view.tab_colors[*app.tab_menu];
  for (const ColourSwatch& swatch : app.colour_swatches) {
    const Rect& r = swatch.rect;
    if (swatch.index) {
      scene.fill_rounded_rect(r, theme.control_radius, tab_palette_color(*swatch.index));
    } else {
      orvo::surface::card(scene, r, theme.control_radius, c.surface);
      scene.stroke_line({r.x0 + 3.0, r.y1 - 3.0}, {r.x1 - 3.0, r.y0 + 3.0}, c.muted_text, orvo::Stroke::solid(1.0));
    }
    const bool is_current = swatch.index && current && *swatch.index % 6 == *current % 6;
    if (is_current) scene.stroke_rounded_rect(r, theme.control_radius, c.text, orvo::Stroke::solid(2.0));
    else if (r.contains(app.pointer)) scene.stroke_rounded_rect(r, theme.control_radius, c.accent, orvo::Stroke::solid(2.0));
  }
}

void draw_loading_veil(const CadrelApp& app, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  const Rect& g = app.grid.grid_rect;
  scene.fill_rect(g, theme.colors.background.alpha_scaled(0.88f));
  const float size = app.layout_metrics.input_size;
  const orvo::TextSize measured = text.measure(kOpeningWorkbook, size);
  const orvo::Point centre = g.center();
  text.draw_text(scene, orvo::Affine::translate(centre.x - measured.width / 2.0, centre.y - measured.height / 2.0),
                 kOpeningWorkbook, size, theme.colors.text);
}

}  // namespace

void layout_frame_widgets(CadrelApp& app, orvo::TextRenderer& text, const orvo::Theme& theme,
                          orvo::StatusBubble::Clock::time_point now) {
  const LayoutMetrics& m = app.layout_metrics;
  // The formula bar's caret positions, where a press or a drag in it lands.
  const double x0 = app.formula_field_rect.x0 + m.space_sm;
  const std::vector<float> carets =
      text.caret_positions(active_cell_input(app.grid), orvo::TextRenderer::renderer_input_style(m.input_size));
  app.caret_positions.clear();
  for (float at : carets) app.caret_positions.push_back(x0 + at);
  if (app.name_box) app.name_box->apply_layout_external(name_box_input_rect(app));
  // The palette at the top centre, as tall as its rows ask for.
  if (app.palette.is_open()) {
    const orvo::Rect& c = app.content_rect;
    const orvo::Size want = app.palette.desired_size(theme, {c.width(), c.height()});
    const double px0 = c.center().x - want.width / 2.0;
    const double py0 = c.y0 + std::max(0.12 * c.height(), 24.0);
    app.palette_rect = {px0, py0, px0 + want.width, py0 + want.height};
  }
  layout_status_bubble(app, text, now);
}

std::vector<std::string_view> measured_labels(const CadrelApp& app) {
  std::vector<std::string_view> labels;
  labels.reserve(std::size(kToolbarLabels) + app.view.sheet_names.size() + std::size(kFixedLabels));
  labels.insert(labels.end(), std::begin(kToolbarLabels), std::end(kToolbarLabels));
  for (const std::string& name : app.view.sheet_names) labels.push_back(name);
  labels.insert(labels.end(), std::begin(kFixedLabels), std::end(kFixedLabels));
  return labels;
}

bool refresh_layout_metrics(CadrelApp& app, orvo::TextRenderer& text, const orvo::Theme& theme) {
  LayoutMetrics fresh;
  const orvo::TextStyle weighted = body_weighted(theme);
  for (std::string_view label : measured_labels(app)) {
    const double width = text.measure_style(label, weighted).width;
    // A text listed twice keeps one entry, the later measurement winning.
    fresh.width_cache.insert_or_assign(std::string(label), width);
  }
  fresh.text_scale = text.text_scale();
  fresh.caption_line = text.measure_style("Ag", orvo::TextRenderer::renderer_input_style(theme.caption)).height;
  fresh.body_line = text.measure_style("Ag", orvo::TextRenderer::renderer_input_style(theme.body)).height;
  fresh.input_line = text.measure_style("Ag", orvo::TextRenderer::renderer_input_style(theme.input)).height;
  orvo::TextStyle fx_style = orvo::TextRenderer::renderer_input_style(theme.input);
  fx_style.italic = true;
  fresh.fx_width = text.measure_style("fx", fx_style).width;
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
  if (fresh == app.layout_metrics) return false;
  app.grid.set_grid_text_metrics(fresh.grid_text);
  app.layout_metrics = std::move(fresh);
  layout_toolbar(app);
  return true;
}

void draw_panel_chrome(orvo::Scene& scene, const orvo::Rect& rect, const orvo::Theme& theme, double radius) {
  orvo::chrome::shell::panel_shadow(scene, rect, radius, theme);
  orvo::chrome::shell::panel_ground(scene, rect, radius, theme);
  orvo::chrome::shell::panel_border(scene, rect, radius, theme);
}

void draw_menu_popup(orvo::Scene& scene, const orvo::Theme& theme, const orvo::Rect& rect, std::uint32_t flags) {
  const orvo::chrome::shell::SelectionTier tier =
      orvo::chrome::shell::selection_tier((flags & kPopupSelected) != 0, (flags & kPopupHovered) != 0);
  const Rect narrowed{rect.x0, rect.y0 + 2.0, rect.x1, rect.y1 - 2.0};
  if (tier.fill_alpha > 0.0f)
    scene.fill_rounded_rect(narrowed, theme.control_radius, theme.colors.accent.alpha_scaled(tier.fill_alpha));
  if (tier.outline) scene.stroke_rounded_rect(narrowed, theme.control_radius, theme.colors.accent, orvo::Stroke::solid(1.0));
}

orvo::Color tab_palette_color(std::uint32_t index) { return kTabPalette[index % std::size(kTabPalette)]; }

bool loading_veil_shown(const CadrelApp& app) {
  if (app.screenshot_mode) return app.loading_indicator;
  return app.first_poll && (!app.persistence.ready() || app.view.reading());
}

void CadrelApp::draw(orvo::Scene& scene, const orvo::FrameContext& frame) {
  refresh_layout_metrics(*this, frame.text, frame.theme);
  const orvo::Theme& theme = frame.theme;
  orvo::TextRenderer& text = frame.text;
  const auto now = screenshot_mode || frame.screenshot ? status_now() + kShotBubbleAge : frame.now;
  layout_frame_widgets(*this, text, theme, now);
  scene.fill_rect(content_rect, theme.colors.background);
  draw_toolbar(*this, scene, text, theme);
  draw_formula_row(*this, scene, text, theme);
  draw_tabs(*this, scene, text, theme);
  paint_grid(grid, scene, text, theme);
  // After the grid's paint, which may measure the row headers again: the
  // cards sit at the cell area's corner.
  layout_card_targets(*this);
  draw_annotation_cards(*this, scene, text, theme);
  if (loading_veil_shown(*this)) draw_loading_veil(*this, scene, text, theme);
  draw_status_bubble(*this, scene, text, theme);
  draw_open_menu(*this, scene, text, theme);
  if (settings_open) {
    orvo::chrome::shell::fill_scrim(scene, content_rect, 0.45f);
    draw_settings_panel(*this, scene, text, theme);
  }
  draw_tab_menu(*this, scene, text, theme);
  if (rename) {
    rename->label.set_text_size(layout_metrics.body_size);
    rename->label.draw(scene, text, theme);
  }
  if (palette.is_open()) {
    scene.fill_rect(content_rect, Color::rgba8(0, 0, 0, 110));
    palette.draw(scene, text, theme, palette_rect);
  }
}

}  // namespace cadrel
