#include "app/chrome/name_box.h"

#include <string>

#include "app/cadrel_app.h"
#include "app/chrome/menus.h"
#include "grid/selection.h"
#include "model/cell_address.h"
#include "model/unicode.h"
#include "runtime/base/white_space.h"

namespace cadrel {

bool name_box_accepts(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return false;
  return !orvo::is_white_space(c);
}

orvo::Rect name_box_input_rect(const NameBox& box, const LayoutMetrics& metrics) {
  const orvo::Rect& r = box.rect;
  const LayoutMetrics& m = metrics;
  return {r.x0 + m.space_sm, r.y0 + 2.0, r.x1 - m.space_xs, r.y1 - 2.0};
}

void focus_name_box(CadrelApp& app) {
  close_popups(app.chrome);
  build_main_menus(app.chrome, ChromeLook(app));
  app.chrome.name_box.field.emplace("sheet_name_box", cell_address_text(app.grid.cursor), name_box_accepts);
  app.chrome.name_box.field->set_focused(true);
  app.chrome.name_box.field->select_all();
  app.chrome.name_box.field->apply_layout_external(name_box_input_rect(app.chrome.name_box, app.env.metrics));
  app.env.repaint = true;
}

void go_to_reference(CadrelApp& app, std::string_view typed) {
  const std::string text(trim_white_space(typed));
  if (text.empty()) return;
  std::optional<CellAddress> first, second;
  if (const std::size_t colon = text.find(':'); colon != std::string::npos) {
    first = parse_cell_address(trim_white_space(std::string_view(text).substr(0, colon)));
    second = parse_cell_address(trim_white_space(std::string_view(text).substr(colon + 1)));
  } else {
    first = second = parse_cell_address(text);
  }
  if (!first || !second) {
    app.chrome.bubble.message = "Invalid cell reference: " + text;
    return;
  }
  if (*first == *second) app.grid.select_cell(*first);
  else select_range(app.grid, {first->col, first->row, second->col, second->row});
  app.grid.scroll_into_view();
  app.grid.repaint = true;
  app.chrome.bubble.message = "Went to " + selection_reference_text(app.grid);
}

bool name_box_event(CadrelApp& app, const orvo::InputEvent& event) {
  if (!app.chrome.name_box.field) return false;
  app.env.repaint = true;
  if (const auto* press = std::get_if<orvo::PointerEvent>(&event);
      press && press->phase == orvo::PointerEvent::Phase::Press && press->button == 1 &&
      !app.chrome.name_box.rect.contains(press->position)) {
    app.chrome.name_box.field.reset();
    return true;
  }
  if (const auto* key = std::get_if<orvo::KeyEvent>(&event);
      key && key->pressed && key->key == "Escape" && key->modifiers == 0) {
    app.chrome.name_box.field.reset();
    return true;
  }
  app.chrome.name_box.field->apply_layout_external(name_box_input_rect(app.chrome.name_box, app.env.metrics));
  if (app.chrome.name_box.field->handle(event, app.clipboard.system.get()) == orvo::FieldAnswer::Submitted) {
    const std::string typed = app.chrome.name_box.field->text();
    app.chrome.name_box.field.reset();
    go_to_reference(app, typed);
  }
  return true;
}

}  // namespace cadrel
