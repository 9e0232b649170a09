/*
 * Lays out, draws and handles input for the sheet tab strip, its add-sheet button, each tab's
 * context menu with its colour swatches, and the inline rename field. The layout functions fill
 * SheetTabs with tab rectangles, scroll state, menu rows, swatches and the rename rectangle, all
 * taken from the view's sheet names. The press, wheel and draw functions read those rectangles
 * later, so a layout must run between a change and the next press. Sheet operations become
 * CadrelActions that carry a position, the sheet's identity and its neighbours' identities.
 * ChromeHost dispatches them with an optional SheetTurn naming the sheet to show next, and a
 * refusal is shown as a status.
 */
#include "app/chrome/sheet_tabs.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "actions/action_builders.h"
#include "actions/identity.h"
#include "app/chrome/chrome.h"
#include "app/chrome/menus.h"
#include "doc/action_validation.h"
#include "doc/workbook_layout.h"
#include "model/unicode.h"

#include "runtime/draw/painting.h"

namespace cadrel {

using orvo::Color;
using orvo::Rect;

namespace {

using Kind = TabMenuItem::Kind;

// Menu rows from top to bottom; SetColour has no row and is chosen through the swatches.
constexpr Kind kMenuKinds[] = {Kind::Rename, Kind::Duplicate, Kind::InsertSheet, Kind::MoveLeft, Kind::MoveRight,
                               Kind::Delete};

// Stored tab colour indices wrap into this table by modulo.
constexpr Color kTabPalette[] = {Color::hex(0xe25b5b), Color::hex(0xe08a2a), Color::hex(0x3fbb53),
                                 Color::hex(0x549bf5), Color::hex(0xb16cf0), Color::hex(0xe263b0)};

std::size_t sheet_count(const ChromeLook& look) { return look.view().sheet_names.size(); }

// The sheet's name at `position`; empty when none.
std::string sheet_name_at(const ChromeLook& look, std::size_t position) {
  const std::vector<std::string>& names = look.view().sheet_names;
  // An out-of-range position gives an empty name instead of failing.
  return position < names.size() ? names[position] : std::string();
}

struct Neighbours {
  std::optional<std::string> before;
  std::optional<std::string> after;
};

// The identities around target position `t` once `left_out` (the sheet
// being moved) is taken out of the order.
Neighbours neighbours(const ChromeLook& look, std::size_t t, std::optional<std::size_t> left_out) {
  // Builds the identity order without the moved sheet, then takes the identity at t as before and
  // the one at t - 1 as after. Example: with sheets A, B, C, moving B right to t = 2 leaves A, C,
  // so before is unset and after is C.
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < sheet_count(look); ++i)
    if (i != left_out) ids.push_back(look.sheet_id_at(i));
  Neighbours n;
  if (t < ids.size()) n.before = ids[t];
  // The t > 0 check keeps t - 1 from wrapping around.
  if (t > 0 && t - 1 < ids.size()) n.after = ids[t - 1];
  return n;
}

// Dispatches (turning the view to `turn` when taken); on a refusal shows
// "{what} failed: {refusal}" and answers false.
bool dispatch_or_show(ChromeHost& host, std::string_view what, const CadrelAction& action,
                      std::optional<SheetTurn> turn = std::nullopt) {
  // The turn applies only when the dispatch is taken.
  auto done = host.dispatch(action, turn);
  if (done) return true;
  host.show_refusal(what, done.error().text());
  return false;
}

}  // namespace

void add_tab_menu_labels(std::vector<std::string_view>& labels) {
  // The six row labels, then "Colour" for the swatch caption.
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

// Wraps by modulo, so index 7 gives the second colour.
orvo::Color tab_palette_color(std::uint32_t index) { return kTabPalette[index % std::size(kTabPalette)]; }

void layout_tabs(SheetTabs& tabs, const LayoutMetrics& metrics, std::span<const std::string> sheet_names,
                 std::size_t active_sheet) {
  const LayoutMetrics& m = metrics;
  const Rect& s = tabs.strip_rect;
  const double f = metrics_factor(m);
  // Tab height is one body line plus a medium gap, and at least 32 scaled by the text scale.
  const double h = std::max(m.body_line + m.space_md, 32.0 * m.text_scale);
  const double y0 = s.y0 + m.space_xs;
  tabs.rects.clear();
  double x = s.x0 + m.space_sm;
  for (std::size_t i = 0; i < sheet_names.size(); ++i) {
    // Width is clamped between 64 and 180 times the metrics factor; longer names are elided when
    // drawn.
    const double w = std::clamp(label_width(m, sheet_names[i]) + 2.0 * m.space_md, 64.0 * f, 180.0 * f);
    tabs.rects.push_back({{x, y0, x + w, y0 + h}, i});
    x += w + m.space_xs;
  }
  TabStripScroll& scroll = tabs.scroll;
  // The strip overflows when a square add button of side h placed after the last tab would pass
  // the strip's inner right edge. An empty strip never overflows.
  scroll.overflows = x + h > s.x1 - m.space_sm && !tabs.rects.empty();
  if (!scroll.overflows) {
    // Without overflow the offset is reset, the scroll area is the whole strip, and the add button
    // follows the last tab.
    scroll.offset = 0.0;
    scroll.area = s;
    tabs.new_sheet_rect = {x, y0, x + h, y0 + h};
    return;
  }
  // With overflow, the add button is pinned to the strip's right end.
  tabs.new_sheet_rect = {s.x1 - m.space_sm - h, y0, s.x1 - m.space_sm, y0 + h};
  // The scrolled tabs end a clear gap before the add button, with an edge
  // between (drawn by the strip), so that a tab cut at the end never reads
  // as running under the button.
  scroll.area = {s.x0 + m.space_sm, s.y0, tabs.new_sheet_rect.x0 - 2.0 * m.space_sm, s.y1};
  const std::size_t count = tabs.rects.size();
  // A new active sheet or a new tab count turns following back on, so a newly active or added tab
  // is scrolled into view even after the wheel switched following off.
  if (scroll.revealed_sheet != active_sheet || scroll.revealed_count != count) {
    scroll.revealed_sheet = active_sheet;
    scroll.revealed_count = count;
    scroll.follow_active = true;
  }
  // Kept in view until the wheel moves the strip: a later layout may measure
  // the names (and so the tabs) differently.
  if (scroll.follow_active) {
    if (active_sheet < count) {
      const Rect& active = tabs.rects[active_sheet].rect;
      // First scrolls so the tab's right edge is visible, then its left edge. For a tab wider than
      // the area, the left edge wins.
      if (active.x1 - scroll.offset > scroll.area.x1) scroll.offset = active.x1 - scroll.area.x1;
      if (active.x0 - scroll.offset < scroll.area.x0) scroll.offset = active.x0 - scroll.area.x0;
    }
  }
  // How far the last tab's right edge passes the area's end in unscrolled coordinates; 0 when it
  // does not.
  const double most = std::max(tabs.rects.back().rect.x1 - scroll.area.x1, 0.0);
  // A non-finite offset falls back to 0 before the offset is clamped to [0, most].
  scroll.offset = std::clamp(std::isfinite(scroll.offset) ? scroll.offset : 0.0, 0.0, most);
  // The tabs are rebuilt unscrolled each layout, so this shift is never applied twice; hit tests
  // and drawing both use the moved rectangles.
  for (TabRect& tab : tabs.rects) tab.rect = tab.rect.moved({-scroll.offset, 0.0});
}

// The cached sheet list is reread by the sync whenever the document moved
// on; nothing is marked as read here, so a change the switch did not see
// still reaches the tabs.
void switch_to_sheet(ChromeHost& host, std::size_t position) {
  if (!host.commit_open_editor()) return;  // the refusal is shown and the editor stays open
  host.show_sheet(position, true);
  host.show_status("Sheet: " + sheet_name_at(host.look(), position));
  host.request_repaint();
}

void add_sheet(ChromeHost& host) {
  // Repaint is requested first, so both the refusal path and the success path repaint.
  host.request_repaint();
  // The sheet count before the add is the new sheet's position, and the turn shows it.
  const std::size_t count = sheet_count(host.look());
  const std::string name = new_sheet_name(sheet_names(host.document()));
  if (!dispatch_or_show(host, "New sheet", CadrelAction(add_sheet_action(name)), SheetTurn{count, true})) return;
  host.show_status("Added sheet");
}

void open_tab_menu(ChromeHost& host, std::size_t position) {
  // Other popups and any rename in progress are closed before the menu's position is recorded.
  close_popups(host.chrome());
  host.chrome().tabs.rename.reset();
  host.chrome().tabs.menu = position;
  build_main_menus(host);
  host.request_repaint();
}

void layout_tab_menu(SheetTabs& tabs, const LayoutMetrics& metrics, orvo::Rect content) {
  tabs.menu_items.clear();
  tabs.swatches.clear();
  if (!tabs.menu) return;
  const LayoutMetrics& m = metrics;
  const orvo::Rect& c = content;
  // Falls back to the add button when no tab has the menu's position.
  orvo::Rect anchor = tabs.new_sheet_rect;
  for (const TabRect& tab : tabs.rects)
    if (tab.position == *tabs.menu) anchor = tab.rect;
  const double h = std::max(m.body_line + m.space_md, 30.0);
  double widest = 0.0;
  for (Kind kind : kMenuKinds) widest = std::max(widest, label_width(m, sheet_tab_menu_label(kind)));
  // The width is the widest label plus padding, at least wide enough for the swatch row, and at
  // least 188.
  const double width = std::max({widest + 4.0 * m.space_sm, 2.0 * m.space_sm + 6.0 * m.space_xs + 140.0, 188.0});
  // Padding, six rows, a gap, the "Colour" caption line, a small gap and the 20-high swatch row.
  const double height = 2.0 * m.space_sm + 6.0 * h + m.space_sm + m.caption_line + m.space_xs + 20.0;
  // The menu opens above its tab, with its top held at the content's top.
  const double y1 = anchor.y0 - m.space_xs;
  const double y0 = std::max(y1 - height, c.y0 + m.space_xs);
  // Starts at the anchor's left edge, pulled left so the right edge stays space_sm inside the
  // content, but never left of content.x0 + space_xs.
  const double x0 = std::max(std::min(anchor.x0, c.x1 - width - m.space_sm), c.x0 + m.space_xs);
  tabs.menu_rect = {x0, y0, x0 + width, y1};
  double bottom = y0 + m.space_sm;
  for (std::size_t i = 0; i < std::size(kMenuKinds); ++i) {
    const double top = y0 + m.space_sm + static_cast<double>(i) * h;
    tabs.menu_items.push_back({{x0 + m.space_sm, top, x0 + width - m.space_sm, top + h}, {kMenuKinds[i], {}}});
    bottom = top + h;
  }
  // Leaves room above the swatches for the caption that draw_tab_menu places at swatch_top -
  // space_xs - caption_line.
  const double top = bottom + m.space_sm + m.caption_line + m.space_xs;
  double x = x0 + m.space_sm;
  // i = -1 makes the no-colour swatch with an unset index, then 0 to 5 make the six palette
  // swatches, seven 20-pixel squares in all.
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
  // The field is at least 150 times the factor wide, but stops space_sm inside the content's right
  // edge; it is never narrower than the tab itself.
  tabs.rename->rect = {tab.x0, tab.y0,
                      std::max(std::min(tab.x0 + 150.0 * f, content.x1 - m.space_sm), tab.x1), tab.y1};
  tabs.rename->label.set_text_size(m.body_size);
  tabs.rename->label.apply_layout_external(tabs.rename->rect);
}

void run_tab_menu_item(ChromeHost& host, std::size_t p, TabMenuItem item) {
  host.request_repaint();
  const ChromeLook look = host.look();
  SheetTabs& tabs = host.chrome().tabs;
  const std::size_t n = sheet_count(look);
  // The identity is read from the look before any dispatch changes the order.
  const std::string id = look.sheet_id_at(p);
  switch (item.kind) {
    case Kind::Rename: {
      // Starts editing with the current name, closes the menu, and lays the field out at once so
      // it has a rectangle before the next event.
      tabs.rename.emplace(TabRename{orvo::EditableLabel("sheet_tab_rename", sheet_name_at(look, p), 14.0f), p, {}});
      tabs.rename->label.begin_editing();
      tabs.menu.reset();
      build_main_menus(host);
      layout_rename(tabs, look.metrics(), look.frame().content_rect);
      return;
    }
    case Kind::MoveRight:
    case Kind::MoveLeft: {
      const bool right = item.kind == Kind::MoveRight;
      // The first sheet cannot move left and the last cannot move right.
      if (right ? p + 1 >= n : p == 0) return;
      const std::size_t to = right ? p + 1 : p - 1;
      // The neighbours are taken with the moved sheet left out, as for a sheet removed and
      // reinserted at to.
      const Neighbours around = neighbours(look, to, p);
      const MoveSheet move{p, id, to, around.before, around.after};
      if (!dispatch_or_show(host, right ? "Move right" : "Move left", CadrelAction(move), SheetTurn{to, false}))
        return;
      host.show_status(right ? "Moved sheet right" : "Moved sheet left");
      return;
    }
    case Kind::InsertSheet: {
      // Inserts after tab p, capped at n.
      const std::size_t q = std::min(p + 1, n);
      const Neighbours around = neighbours(look, q, std::nullopt);
      const InsertSheet insert{q, around.before, around.after, new_sheet_name(sheet_names(host.document())),
                               new_identity()};
      if (!dispatch_or_show(host, "Insert sheet", CadrelAction(insert), SheetTurn{q, true})) return;
      host.show_status("Inserted sheet");
      return;
    }
    case Kind::Duplicate: {
      // A position past the end is ignored.
      if (p >= n) return;
      if (!dispatch_or_show(host, "Duplicate", CadrelAction(duplicate_sheet_action(p, id)), SheetTurn{p + 1, true}))
        return;
      host.show_status("Duplicated sheet");
      return;
    }
    case Kind::Delete: {
      // A single sheet cannot be deleted.
      if (n < 2) {
        host.show_status("A workbook keeps at least one sheet");
        return;
      }
      // The sheet the user was on, or its neighbour when it is the one deleted.
      std::size_t active = look.active_sheet();
      // Example with four sheets: if the active sheet is 2 and sheet 1 is deleted, active becomes
      // 1, the same sheet. If active is 3 and sheet 3 is deleted, min(3, 2) gives 2.
      if (p < active) --active;
      active = std::min(active, n - 2);
      if (!dispatch_or_show(host, "Delete", CadrelAction(DeleteSheet{p, id}), SheetTurn{active, true})) return;
      host.show_status("Deleted sheet");
      return;
    }
    case Kind::SetColour: {
      // No turn is passed; the view stays where it is.
      if (!dispatch_or_show(host, "Tab colour", CadrelAction(SetSheetColor{p, id, item.colour}))) return;
      // An unset colour means the no-colour swatch was chosen.
      host.show_status(item.colour ? "Set tab colour" : "Cleared tab colour");
      return;
    }
  }
}

bool rename_event(ChromeHost& host, const orvo::InputEvent& event) {
  SheetTabs& tabs = host.chrome().tabs;
  if (!tabs.rename) return false;
  host.request_repaint();
  // The label takes every event while renaming, and this function returns true from here on, so
  // the field consumes all input.
  const orvo::FieldAnswer answer = tabs.rename->label.handle(event);
  if (answer == orvo::FieldAnswer::Cancelled) {
    tabs.rename.reset();
  } else if (answer == orvo::FieldAnswer::Submitted) {
    const std::size_t p = tabs.rename->position;
    // Trimmed; an empty name or the unchanged name closes the field without a dispatch.
    const std::string name(trim_white_space(tabs.rename->label.text()));
    // The rename closes before the dispatch, so it is gone even after a refusal.
    tabs.rename.reset();
    const ChromeLook look = host.look();
    if (name.empty() || name == sheet_name_at(look, p)) return true;
    if (!dispatch_or_show(host, "Rename", CadrelAction(rename_sheet_action(p, look.sheet_id_at(p), name))))
      return true;
    host.show_status("Renamed sheet to " + name);
  }
  return true;
}

bool tab_menu_press(ChromeHost& host, const orvo::PointerEvent& press) {
  SheetTabs& tabs = host.chrome().tabs;
  if (!tabs.menu) return false;
  const std::size_t position = *tabs.menu;
  std::optional<TabMenuItem> chosen;
  for (const TabMenuRow& row : tabs.menu_items)
    if (row.rect.contains(press.position)) chosen = row.item;
  for (const ColourSwatch& swatch : tabs.swatches)
    if (swatch.rect.contains(press.position)) chosen = TabMenuItem{Kind::SetColour, swatch.index};
  host.request_repaint();
  if (chosen) {
    // The menu is closed and the menus are rebuilt before the item runs, since Rename then opens
    // its field.
    tabs.menu.reset();
    build_main_menus(host);
    run_tab_menu_item(host, position, *chosen);
    return true;
  }
  // A press outside closes the menu and does nothing else: what lies under
  // it is not what the user was looking at.
  if (!tabs.menu_rect.contains(press.position)) {
    tabs.menu.reset();
    build_main_menus(host);
  }
  // A press inside the menu but off every item is consumed and leaves the menu open.
  return true;
}

bool tab_strip_press(ChromeHost& host, const orvo::PointerEvent& press) {
  const SheetTabs& tabs = host.chrome().tabs;
  // The add button is tested first because, with overflow, it lies outside the scroll area.
  if (tabs.new_sheet_rect.contains(press.position)) {
    add_sheet(host);
    return true;
  }
  // Outside the scroll area, a press is consumed only when it is still within the strip.
  if (!tabs.scroll.area.contains(press.position)) return tabs.strip_rect.contains(press.position);
  for (const TabRect& tab : tabs.rects)
    if (tab.rect.contains(press.position)) {
      switch_to_sheet(host, tab.position);
      return true;
    }
  return tabs.strip_rect.contains(press.position);
}

bool tab_secondary_press(ChromeHost& host, const orvo::PointerEvent& press) {
  const SheetTabs& tabs = host.chrome().tabs;
  // A secondary press is claimed only on a tab; anywhere else it goes on to other handlers.
  if (!tabs.scroll.area.contains(press.position)) return false;
  for (const TabRect& tab : tabs.rects)
    if (tab.rect.contains(press.position)) {
      open_tab_menu(host, tab.position);
      return true;
    }
  return false;
}

bool tab_strip_wheel(ChromeHost& host, const orvo::PointerEvent& wheel) {
  TabStripScroll& scroll = host.chrome().tabs.scroll;
  if (!host.chrome().tabs.strip_rect.contains(wheel.position)) return false;
  // A strip that does not overflow still consumes the wheel, but nothing moves.
  if (!scroll.overflows) return true;
  // Both axes are summed, so either wheel direction scrolls the strip.
  const double delta = wheel.wheel.x + wheel.wheel.y;
  if (!std::isfinite(delta) || delta == 0.0) return true;
  scroll.offset += delta;
  // A manual scroll stops following the active tab until the active sheet or the tab count
  // changes.
  scroll.follow_active = false;
  host.relayout();  // clamps the offset and moves the tabs before the next press
  host.request_repaint();
  return true;
}

void draw_tab_strip(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  const LayoutMetrics& m = look.metrics();
  const orvo::Colors& c = theme.colors;
  const SheetTabs& tabs = look.chrome().tabs;
  const WorkbookView& view = look.view();
  const Rect& strip = tabs.strip_rect;
  scene.fill_rect(strip, c.surface);
  // A one-pixel edge along the strip's top.
  scene.fill_rect({strip.x0, strip.y0, strip.x1, strip.y0 + 1.0}, orvo::surface::edge_on(c.surface));
  // Tabs that overflow the strip are cut at the edges of their area.
  const Rect& area = tabs.scroll.area;
  // Clipping is pushed only when the strip overflows, and popped below under the same condition.
  if (tabs.scroll.overflows) scene.push_clip(area);
  for (const TabRect& tab : tabs.rects) {
    const Rect& r = tab.rect;
    // Tabs lying wholly outside the area are skipped.
    if (r.x1 <= area.x0 || r.x0 >= area.x1) continue;
    const bool active = tab.position == look.active_sheet();
    if (active) scene.fill_rounded_rect(r, theme.control_radius, c.background);
    std::optional<orvo::Color> bar;
    // A stored tab colour takes precedence over the accent bar of the active tab.
    if (tab.position < view.tab_colors.size() && view.tab_colors[tab.position])
      bar = tab_palette_color(*view.tab_colors[tab.position]);
    else if (active) bar = c.accent;
    if (bar) scene.fill_rect({r.x0 + m.space_xs, r.y1 - 3.0, r.x1 - m.space_xs, r.y1}, *bar);
    // A rectangle without a matching name gets its background and bar but no text.
    if (tab.position >= view.sheet_names.size()) continue;
    const std::uint8_t weight = active ? 2 : 0;
    // Elided to the tab's width less its padding; the active tab uses weight 2 for both eliding
    // and measuring.
    const std::string name = text.elide_to_width_weighted(view.sheet_names[tab.position], m.body_size, weight,
                                                          std::max(r.width() - 2.0 * m.space_md, 0.0));
    const double w = text.measure_weighted(name, m.body_size, weight).width;
    text.draw_text_weighted(scene,
                            orvo::Affine::translate(r.center().x - w / 2.0, r.y0 + (r.height() - m.body_line) / 2.0),
                            name, m.body_size, active ? c.text : c.muted_text, weight);
  }
  const Rect& add = tabs.new_sheet_rect;
  if (tabs.scroll.overflows) {
    scene.pop_clip();
    // The separator is placed halfway between the area's end and the button, floored to a whole
    // pixel.
    const double edge = std::floor((area.x1 + add.x0) / 2.0);
    scene.fill_rect({edge, add.y0, edge + 1.0, add.y1}, orvo::surface::edge_on(c.surface));
  }
  orvo::surface::card(scene, add, theme.control_radius, c.surface);
  text.draw_text(scene,
                 orvo::Affine::translate(add.center().x - m.plus_width / 2.0, add.y0 + (add.height() - m.plus_height) / 2.0),
                 "+", m.heading_size, c.muted_text);
}

void draw_tab_menu(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  const SheetTabs& tabs = look.chrome().tabs;
  // Menu rows exist only once layout_tab_menu has run for the open menu.
  if (!tabs.menu || tabs.menu_items.empty()) return;
  const LayoutMetrics& m = look.metrics();
  const orvo::Colors& c = theme.colors;
  const orvo::Point pointer = look.pointer();
  draw_panel_chrome(scene, tabs.menu_rect, theme, theme.card_radius);
  for (const TabMenuRow& row : tabs.menu_items) {
    draw_menu_popup(scene, theme, row.rect, row.rect.contains(pointer) ? kPopupHovered : 0u);
    const bool destructive = row.item.kind == TabMenuItem::Kind::Delete;
    text.draw_text(scene,
                   orvo::Affine::translate(row.rect.x0 + m.space_sm, row.rect.y0 + (row.rect.height() - m.body_line) / 2.0),
                   sheet_tab_menu_label(row.item.kind), m.body_size, destructive ? c.error : c.text);
  }
  if (tabs.swatches.empty()) return;
  const double swatch_top = tabs.swatches.front().rect.y0;
  text.draw_text(scene,
                 orvo::Affine::translate(tabs.menu_rect.x0 + 2.0 * m.space_sm,
                                         swatch_top - m.space_xs - m.caption_line),
                 "Colour", m.caption_size, c.muted_text);
  const std::vector<std::optional<std::uint32_t>>& colours = look.view().tab_colors;
  std::optional<std::uint32_t> current;
  // A menu position past the colour list leaves no current colour.
  if (*tabs.menu < colours.size()) current = colours[*tabs.menu];
  for (const ColourSwatch& swatch : tabs.swatches) {
    const Rect& r = swatch.rect;
    if (swatch.index) {
      scene.fill_rounded_rect(r, theme.control_radius, tab_palette_color(*swatch.index));
    } else {
      orvo::surface::card(scene, r, theme.control_radius, c.surface);
      scene.stroke_line({r.x0 + 3.0, r.y1 - 3.0}, {r.x1 - 3.0, r.y0 + 3.0}, c.muted_text, orvo::Stroke::solid(1.0));
    }
    // Indices are compared modulo 6, the same wrap tab_palette_color uses, so a stored 8 marks
    // swatch 2. The no-colour swatch is never outlined as current.
    const bool is_current = swatch.index && current && *swatch.index % 6 == *current % 6;
    // The current colour gets a text-coloured outline; otherwise a hovered swatch gets an accent
    // outline.
    if (is_current) scene.stroke_rounded_rect(r, theme.control_radius, c.text, orvo::Stroke::solid(2.0));
    else if (r.contains(pointer))
      scene.stroke_rounded_rect(r, theme.control_radius, c.accent, orvo::Stroke::solid(2.0));
  }
}

}  // namespace cadrel
