#include "app/chrome/sheet_tabs.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "actions/action_builders.h"
#include "actions/identity.h"
#include "app/cadrel_app.h"
#include "app/chrome/menus.h"
#include "app/commands/action_dispatch.h"
#include "app/frame_draw.h"
#include "app/document_sync.h"
#include "doc/action_validation.h"
#include "doc/workbook_layout.h"
#include "grid/cell_editor.h"
#include "model/unicode.h"

#include "runtime/draw/painting.h"

namespace cadrel {

using orvo::Rect;

namespace {

using Kind = TabMenuItem::Kind;

constexpr Kind kMenuKinds[] = {Kind::Rename, Kind::Duplicate, Kind::InsertSheet, Kind::MoveLeft, Kind::MoveRight,
                               Kind::Delete};

std::size_t sheet_count(const CadrelApp& app) { return app.view.sheet_names.size(); }

struct Neighbours {
  std::optional<std::string> before;
  std::optional<std::string> after;
};

// The identities around target position `t` once `left_out` (the sheet
// being moved) is taken out of the order.
Neighbours neighbours(const CadrelApp& app, std::size_t t, std::optional<std::size_t> left_out) {
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < sheet_count(app); ++i)
    if (i != left_out) ids.push_back(app.sheet_id_at(i));
  Neighbours n;
  if (t < ids.size()) n.before = ids[t];
  if (t > 0 && t - 1 < ids.size()) n.after = ids[t - 1];
  return n;
}

// Dispatches; on a refusal shows "{what} failed: {refusal}" and answers false.
bool dispatch_or_show(CadrelApp& app, orvo::State& state, std::string_view what, CadrelAction action) {
  auto done = dispatch_cadrel_action(app, state, action);
  if (done) return true;
  app.chrome.bubble.message = std::string(what) + " failed: " + done.error().text();
  return false;
}

void show_sheet(CadrelApp& app, orvo::State& state, std::size_t position, bool select_a1) {
  app.active_sheet = position;
  sync_from_document(app, state.document);
  if (select_a1) app.grid.select_cell({0, 0});
}

}  // namespace

void add_tab_menu_labels(std::vector<std::string_view>& labels) {
  for (Kind kind : kMenuKinds) labels.push_back(sheet_tab_menu_label(kind));
  labels.push_back(sheet_tab_menu_label(Kind::SetColour));
}

std::string_view sheet_tab_menu_label(Kind kind) {
  switch (kind) {
    case Kind::SetColour: return "Colour";
    case Kind::Rename: return "Rename";
    case Kind::Duplicate: return "Duplicate";
    case Kind::InsertSheet: return "Insert sheet";
    case Kind::MoveLeft: return "Move left";
    case Kind::MoveRight: return "Move right";
    case Kind::Delete: return "Delete";
  }
  return "";
}

// The cached sheet list is reread by the sync whenever the document moved
// on; nothing is marked as read here, so a change the switch did not see
// still reaches the tabs.
void switch_to_sheet(CadrelApp& app, orvo::State& state, std::size_t position) {
  if (app.grid.editor) {
    std::vector<PendingCellWrite> pending;
    const std::optional<CellEditor> before = app.grid.editor;
    take_editor_write(app.grid, pending);
    if (auto done = commit_cell_writes(app, state, pending); !done) {
      app.grid.editor = before;
      app.chrome.bubble.message = "Commit failed: " + done.error().text();
      app.env.repaint = true;
      return;
    }
  }
  const std::size_t count = sheet_count(app);
  app.active_sheet = count == 0 ? 0 : std::min(position, count - 1);
  sync_from_document(app, state.document);
  app.grid.select_cell({0, 0});
  const std::string name = position < sheet_count(app) ? app.view.sheet_names[position] : std::string();
  app.chrome.bubble.message = "Sheet: " + name;
  app.env.repaint = true;
}

void add_sheet(CadrelApp& app, orvo::State& state) {
  app.env.repaint = true;
  const std::size_t count = sheet_count(app);
  const std::string name = new_sheet_name(sheet_names(state.document));
  if (!dispatch_or_show(app, state, "New sheet", CadrelAction(add_sheet_action(name)))) return;
  show_sheet(app, state, count, true);
  app.chrome.bubble.message = "Added sheet";
}

void open_tab_menu(CadrelApp& app, std::size_t position) {
  close_popups(app.chrome);
  app.chrome.tabs.rename.reset();
  app.chrome.tabs.menu = position;
  build_main_menus(app.chrome, ChromeLook(app));
  app.env.repaint = true;
}

void layout_tab_menu(SheetTabs& tabs, const LayoutMetrics& metrics, orvo::Rect content) {
  tabs.menu_items.clear();
  tabs.swatches.clear();
  if (!tabs.menu) return;
  const LayoutMetrics& m = metrics;
  const orvo::Rect& c = content;
  orvo::Rect anchor = tabs.new_sheet_rect;
  for (const TabRect& tab : tabs.rects)
    if (tab.position == *tabs.menu) anchor = tab.rect;
  const double h = std::max(m.body_line + m.space_md, 30.0);
  double widest = 0.0;
  for (Kind kind : kMenuKinds) widest = std::max(widest, label_width(m, sheet_tab_menu_label(kind)));
  const double width = std::max({widest + 4.0 * m.space_sm, 2.0 * m.space_sm + 6.0 * m.space_xs + 140.0, 188.0});
  const double height = 2.0 * m.space_sm + 6.0 * h + m.space_sm + m.caption_line + m.space_xs + 20.0;
  const double y1 = anchor.y0 - m.space_xs;
  const double y0 = std::max(y1 - height, c.y0 + m.space_xs);
  const double x0 = std::max(std::min(anchor.x0, c.x1 - width - m.space_sm), c.x0 + m.space_xs);
  tabs.menu_rect = {x0, y0, x0 + width, y1};
  double bottom = y0 + m.space_sm;
  for (std::size_t i = 0; i < std::size(kMenuKinds); ++i) {
    const double top = y0 + m.space_sm + static_cast<double>(i) * h;
    tabs.menu_items.push_back({{x0 + m.space_sm, top, x0 + width - m.space_sm, top + h}, {kMenuKinds[i], {}}});
    bottom = top + h;
  }
  const double top = bottom + m.space_sm + m.caption_line + m.space_xs;
  double x = x0 + m.space_sm;
  for (int i = -1; i < 6; ++i) {
    std::optional<std::uint32_t> index;
    if (i >= 0) index = static_cast<std::uint32_t>(i);
    tabs.swatches.push_back({{x, top, x + 20.0, top + 20.0}, index});
    x += 20.0 + m.space_xs;
  }
}

void layout_rename(SheetTabs& tabs, const LayoutMetrics& metrics, orvo::Rect content) {
  if (!tabs.rename) return;
  const LayoutMetrics& m = metrics;
  const double f = metrics_factor(m);
  orvo::Rect tab = tabs.new_sheet_rect;
  for (const TabRect& t : tabs.rects)
    if (t.position == tabs.rename->position) tab = t.rect;
  tabs.rename->rect = {tab.x0, tab.y0,
                      std::max(std::min(tab.x0 + 150.0 * f, content.x1 - m.space_sm), tab.x1), tab.y1};
  tabs.rename->label.set_text_size(m.body_size);
  tabs.rename->label.apply_layout_external(tabs.rename->rect);
}

void run_tab_menu_item(CadrelApp& app, orvo::State& state, std::size_t p, TabMenuItem item) {
  app.env.repaint = true;
  const std::size_t n = sheet_count(app);
  const std::string id = app.sheet_id_at(p);
  switch (item.kind) {
    case Kind::Rename: {
      const std::string name = p < n ? app.view.sheet_names[p] : std::string();
      app.chrome.tabs.rename.emplace(TabRename{orvo::EditableLabel("sheet_tab_rename", name, 14.0f), p, {}});
      app.chrome.tabs.rename->label.begin_editing();
      app.chrome.tabs.menu.reset();
      build_main_menus(app.chrome, ChromeLook(app));
      layout_rename(app.chrome.tabs, app.env.metrics, app.env.content_rect);
      return;
    }
    case Kind::MoveRight:
    case Kind::MoveLeft: {
      const bool right = item.kind == Kind::MoveRight;
      if (right ? p + 1 >= n : p == 0) return;
      const std::size_t to = right ? p + 1 : p - 1;
      const Neighbours around = neighbours(app, to, p);
      const MoveSheet move{p, id, to, around.before, around.after};
      if (!dispatch_or_show(app, state, right ? "Move right" : "Move left", CadrelAction(move))) return;
      show_sheet(app, state, to, false);
      app.chrome.bubble.message = right ? "Moved sheet right" : "Moved sheet left";
      return;
    }
    case Kind::InsertSheet: {
      const std::size_t q = std::min(p + 1, n);
      const Neighbours around = neighbours(app, q, std::nullopt);
      const InsertSheet insert{q, around.before, around.after, new_sheet_name(sheet_names(state.document)),
                               new_identity()};
      if (!dispatch_or_show(app, state, "Insert sheet", CadrelAction(insert))) return;
      show_sheet(app, state, q, true);
      app.chrome.bubble.message = "Inserted sheet";
      return;
    }
    case Kind::Duplicate: {
      if (p >= n) return;
      if (!dispatch_or_show(app, state, "Duplicate", CadrelAction(duplicate_sheet_action(p, id)))) return;
      show_sheet(app, state, p + 1, true);
      app.chrome.bubble.message = "Duplicated sheet";
      return;
    }
    case Kind::Delete: {
      if (n < 2) {
        app.chrome.bubble.message = "A workbook keeps at least one sheet";
        return;
      }
      if (!dispatch_or_show(app, state, "Delete", CadrelAction(DeleteSheet{p, id}))) return;
      std::size_t active = app.active_sheet;
      if (p < active) --active;
      active = std::min(active, n - 2);
      show_sheet(app, state, active, true);
      app.chrome.bubble.message = "Deleted sheet";
      return;
    }
    case Kind::SetColour: {
      if (!dispatch_or_show(app, state, "Tab colour", CadrelAction(SetSheetColor{p, id, item.colour}))) return;
      sync_from_document(app, state.document);
      app.chrome.bubble.message = item.colour ? "Set tab colour" : "Cleared tab colour";
      return;
    }
  }
}

bool rename_event(CadrelApp& app, orvo::State& state, const orvo::InputEvent& event) {
  if (!app.chrome.tabs.rename) return false;
  app.env.repaint = true;
  const orvo::FieldAnswer answer = app.chrome.tabs.rename->label.handle(event);
  if (answer == orvo::FieldAnswer::Cancelled) {
    app.chrome.tabs.rename.reset();
  } else if (answer == orvo::FieldAnswer::Submitted) {
    const std::size_t p = app.chrome.tabs.rename->position;
    const std::string name(trim_white_space(app.chrome.tabs.rename->label.text()));
    app.chrome.tabs.rename.reset();
    const std::string current = p < sheet_count(app) ? app.view.sheet_names[p] : std::string();
    if (name.empty() || name == current) return true;
    if (!dispatch_or_show(app, state, "Rename", CadrelAction(rename_sheet_action(p, app.sheet_id_at(p), name))))
      return true;
    sync_from_document(app, state.document);
    app.chrome.bubble.message = "Renamed sheet to " + name;
  }
  return true;
}

bool tab_menu_press(CadrelApp& app, orvo::State& state, const orvo::PointerEvent& press) {
  if (!app.chrome.tabs.menu) return false;
  const std::size_t position = *app.chrome.tabs.menu;
  std::optional<TabMenuItem> chosen;
  for (const TabMenuRow& row : app.chrome.tabs.menu_items)
    if (row.rect.contains(press.position)) chosen = row.item;
  for (const ColourSwatch& swatch : app.chrome.tabs.swatches)
    if (swatch.rect.contains(press.position)) chosen = TabMenuItem{Kind::SetColour, swatch.index};
  app.env.repaint = true;
  if (chosen) {
    app.chrome.tabs.menu.reset();
    build_main_menus(app.chrome, ChromeLook(app));
    run_tab_menu_item(app, state, position, *chosen);
    return true;
  }
  // A press outside closes the menu and does nothing else: what lies under
  // it is not what the user was looking at.
  if (!app.chrome.tabs.menu_rect.contains(press.position)) {
    app.chrome.tabs.menu.reset();
    build_main_menus(app.chrome, ChromeLook(app));
  }
  return true;
}

bool tab_strip_press(CadrelApp& app, orvo::State& state, const orvo::PointerEvent& press) {
  if (app.chrome.tabs.new_sheet_rect.contains(press.position)) {
    add_sheet(app, state);
    return true;
  }
  if (!app.chrome.tabs.scroll.area.contains(press.position)) return app.chrome.tabs.strip_rect.contains(press.position);
  for (const TabRect& tab : app.chrome.tabs.rects)
    if (tab.rect.contains(press.position)) {
      switch_to_sheet(app, state, tab.position);
      return true;
    }
  return app.chrome.tabs.strip_rect.contains(press.position);
}

bool tab_secondary_press(CadrelApp& app, const orvo::PointerEvent& press) {
  if (!app.chrome.tabs.scroll.area.contains(press.position)) return false;
  for (const TabRect& tab : app.chrome.tabs.rects)
    if (tab.rect.contains(press.position)) {
      open_tab_menu(app, tab.position);
      return true;
    }
  return false;
}

bool tab_strip_wheel(CadrelApp& app, const orvo::PointerEvent& wheel) {
  if (!app.chrome.tabs.strip_rect.contains(wheel.position)) return false;
  if (!app.chrome.tabs.scroll.overflows) return true;
  const double delta = wheel.wheel.x + wheel.wheel.y;
  if (!std::isfinite(delta) || delta == 0.0) return true;
  app.chrome.tabs.scroll.offset += delta;
  app.chrome.tabs.scroll.follow_active = false;
  layout_frame(app);  // clamps the offset and moves the tabs before the next press
  app.env.repaint = true;
  return true;
}

void draw_tab_strip(const CadrelApp& app, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  const LayoutMetrics& m = app.env.metrics;
  const orvo::Colors& c = theme.colors;
  const Rect& strip = app.chrome.tabs.strip_rect;
  scene.fill_rect(strip, c.surface);
  scene.fill_rect({strip.x0, strip.y0, strip.x1, strip.y0 + 1.0}, orvo::surface::edge_on(c.surface));
  // Tabs that overflow the strip are cut at the edges of their area.
  const Rect& area = app.chrome.tabs.scroll.area;
  if (app.chrome.tabs.scroll.overflows) scene.push_clip(area);
  for (const TabRect& tab : app.chrome.tabs.rects) {
    const Rect& r = tab.rect;
    if (r.x1 <= area.x0 || r.x0 >= area.x1) continue;
    const bool active = tab.position == app.active_sheet;
    if (active) scene.fill_rounded_rect(r, theme.control_radius, c.background);
    std::optional<orvo::Color> bar;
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
  const Rect& add = app.chrome.tabs.new_sheet_rect;
  if (app.chrome.tabs.scroll.overflows) {
    scene.pop_clip();
    const double edge = std::floor((area.x1 + add.x0) / 2.0);
    scene.fill_rect({edge, add.y0, edge + 1.0, add.y1}, orvo::surface::edge_on(c.surface));
  }
  orvo::surface::card(scene, add, theme.control_radius, c.surface);
  text.draw_text(scene,
                 orvo::Affine::translate(add.center().x - m.plus_width / 2.0, add.y0 + (add.height() - m.plus_height) / 2.0),
                 "+", m.heading_size, c.muted_text);
}

void draw_tab_menu(const CadrelApp& app, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  if (!app.chrome.tabs.menu || app.chrome.tabs.menu_items.empty()) return;
  const LayoutMetrics& m = app.env.metrics;
  const orvo::Colors& c = theme.colors;
  draw_panel_chrome(scene, app.chrome.tabs.menu_rect, theme, theme.card_radius);
  for (const TabMenuRow& row : app.chrome.tabs.menu_items) {
    draw_menu_popup(scene, theme, row.rect, row.rect.contains(app.input.pointer) ? kPopupHovered : 0u);
    const bool destructive = row.item.kind == TabMenuItem::Kind::Delete;
    text.draw_text(scene,
                   orvo::Affine::translate(row.rect.x0 + m.space_sm, row.rect.y0 + (row.rect.height() - m.body_line) / 2.0),
                   sheet_tab_menu_label(row.item.kind), m.body_size, destructive ? c.error : c.text);
  }
  if (app.chrome.tabs.swatches.empty()) return;
  const double swatch_top = app.chrome.tabs.swatches.front().rect.y0;
  text.draw_text(scene,
                 orvo::Affine::translate(app.chrome.tabs.menu_rect.x0 + 2.0 * m.space_sm,
                                         swatch_top - m.space_xs - m.caption_line),
                 "Colour", m.caption_size, c.muted_text);
  std::optional<std::uint32_t> current;
  if (*app.chrome.tabs.menu < app.view.tab_colors.size()) current = app.view.tab_colors[*app.chrome.tabs.menu];
  for (const ColourSwatch& swatch : app.chrome.tabs.swatches) {
    const Rect& r = swatch.rect;
    if (swatch.index) {
      scene.fill_rounded_rect(r, theme.control_radius, tab_palette_color(*swatch.index));
    } else {
      orvo::surface::card(scene, r, theme.control_radius, c.surface);
      scene.stroke_line({r.x0 + 3.0, r.y1 - 3.0}, {r.x1 - 3.0, r.y0 + 3.0}, c.muted_text, orvo::Stroke::solid(1.0));
    }
    const bool is_current = swatch.index && current && *swatch.index % 6 == *current % 6;
    if (is_current) scene.stroke_rounded_rect(r, theme.control_radius, c.text, orvo::Stroke::solid(2.0));
    else if (r.contains(app.input.pointer))
      scene.stroke_rounded_rect(r, theme.control_radius, c.accent, orvo::Stroke::solid(2.0));
  }
}

}  // namespace cadrel
