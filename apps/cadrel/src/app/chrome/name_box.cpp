/*
 * Places the name box, filters and opens its text field, turns a typed reference into a selection,
 * and draws the box. focus_name_box creates the field; name_box_event feeds it every event while
 * it exists and hands a submitted text to go_to_reference. draw_name_box shows the field when open
 * and the selection's reference otherwise, so the field's existence is the box's only open state.
 */
#include "app/chrome/name_box.h"

#include <algorithm>
#include <string>

#include "app/chrome/chrome.h"
#include "app/chrome/chrome_host.h"
#include "app/chrome/menus.h"
#include "grid/selection.h"
#include "model/cell_address.h"
#include "model/unicode.h"
#include "runtime/base/white_space.h"
#include "runtime/draw/painting.h"

namespace cadrel {

void layout_name_box(NameBox& box, const LayoutMetrics& metrics, orvo::Rect row) {
  const LayoutMetrics& m = metrics;
  // With space_sm 8 and a row from x 0, the box spans 8 to 100 whenever the measured text width
  // plus 16 is at most 92.
  const double x1 = row.x0 + m.space_sm + std::max(m.name_box_text_width + 2.0 * m.space_sm, 92.0);
  box.rect = {row.x0 + m.space_sm, row.y0 + m.space_xs, x1, row.y1 - m.space_xs};
}

bool name_box_accepts(char32_t c) {
  // C0 controls, DEL and C1 controls are refused, then white space, so a typed "A 1" reaches the
  // field as "A1".
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return false;
  return !orvo::is_white_space(c);
}

orvo::Rect name_box_input_rect(const NameBox& box, const LayoutMetrics& metrics) {
  const orvo::Rect& r = box.rect;
  const LayoutMetrics& m = metrics;
  return {r.x0 + m.space_sm, r.y0 + 2.0, r.x1 - m.space_xs, r.y1 - 2.0};
}

void focus_name_box(ChromeHost& host) {
  // Going to a cell leaves the one being edited: its entry is committed
  // first, as Enter would, so the selection the box makes loses nothing.
  if (!host.commit_open_editor()) return;  // the refusal is shown and the editor stays open
  Chrome& chrome = host.chrome();
  close_popups(chrome);
  build_main_menus(host);
  const ChromeLook look = host.look();
  NameBox& box = chrome.name_box;
  // The field holds only the cursor's address, not the whole selection, all selected so typing
  // replaces it; laying it out now gives it a rectangle before its first draw or event.
  box.field.emplace("sheet_name_box", cell_address_text(look.grid().cursor), name_box_accepts);
  box.field->set_focused(true);
  box.field->select_all();
  box.field->apply_layout_external(name_box_input_rect(box, look.metrics()));
  host.request_repaint();
}

void go_to_reference(ChromeHost& host, std::string_view typed) {
  const std::string text(trim_white_space(typed));
  // Blank input does nothing and shows no status.
  if (text.empty()) return;
  std::optional<CellAddress> first, second;
  if (const std::size_t colon = text.find(':'); colon != std::string::npos) {
    first = parse_cell_address(trim_white_space(std::string_view(text).substr(0, colon)));
    second = parse_cell_address(trim_white_space(std::string_view(text).substr(colon + 1)));
  } else {
    // Without a colon both corners are the one cell; with one, each side is parsed alone, so "A1:"
    // fails on its empty second side.
    first = second = parse_cell_address(text);
  }
  // An address past the grid's last column or row names no cell: it is
  // refused as unreadable, never moved to the nearest edge.
  if (!first || !second || !on_grid(*first) || !on_grid(*second)) {
    host.show_status("Invalid cell reference: " + text);
    return;
  }
  // Corners go in typed order, anchor first, so "d4:b2" leaves the anchor at D4; the status is
  // rebuilt from the selection, reading "Went to B2:D4", and "A1:A1" reads "Went to A1".
  host.select({first->col, first->row, second->col, second->row});
  host.show_status("Went to " + selection_reference_text(host.look().grid()));
}

bool name_box_event(ChromeHost& host, const orvo::InputEvent& event) {
  NameBox& box = host.chrome().name_box;
  if (!box.field) return false;
  host.request_repaint();
  if (const auto* press = std::get_if<orvo::PointerEvent>(&event);
      press && press->phase == orvo::PointerEvent::Phase::Press && press->button == 1 &&
      !box.rect.contains(press->position)) {
    box.field.reset();
    return true;
  }
  if (const auto* key = std::get_if<orvo::KeyEvent>(&event);
      key && key->pressed && key->key == "Escape" && key->modifiers == 0) {
    box.field.reset();
    return true;
  }
  // Laid out again on each event, as every layout rebuilds the box's rectangle.
  box.field->apply_layout_external(name_box_input_rect(box, host.look().metrics()));
  if (box.field->handle(event, host.clipboard()) == orvo::FieldAnswer::Submitted) {
    // Copied before the field is destroyed.
    const std::string typed = box.field->text();
    box.field.reset();
    go_to_reference(host, typed);
  }
  return true;
}

void draw_name_box(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  const LayoutMetrics& m = look.metrics();
  const NameBox& box = look.chrome().name_box;
  const orvo::Rect& r = box.rect;
  orvo::surface::card(scene, r, theme.control_radius, theme.colors.surface);
  if (box.field) {
    orvo::draw_focus_ring(scene, theme, r);
    box.field->draw(scene, text, theme);
  } else {
    text.draw_text_weighted(scene, orvo::Affine::translate(r.x0 + m.space_sm, r.y0 + (r.height() - m.body_line) / 2.0),
                            selection_reference_text(look.grid()), m.body_size, theme.colors.text, 2);
  }
}

}  // namespace cadrel
