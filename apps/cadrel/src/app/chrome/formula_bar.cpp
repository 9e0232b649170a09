/*
 * Lays out, hit-tests and draws the formula row: an italic "fx" button that starts a formula, and
 * a one-line field showing the active cell's input. layout_formula_bar sets the row, fx and field
 * rectangles, and layout_formula_carets then fills caret_positions from the field's left edge.
 * Presses and drawing both read these from the FormulaBar record, so both layouts must run before
 * either. A press on the field opens the cell editor at the caret nearest the pointer, and drawing
 * marks the editor's selection and caret at the same positions.
 */
#include "app/chrome/formula_bar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/chrome/chrome.h"
#include "app/chrome/chrome_host.h"
#include "app/chrome/name_box.h"
#include "grid/cell_editor.h"
#include "grid/grid_paint.h"
#include "model/typed_input.h"
#include "runtime/draw/painting.h"

namespace cadrel {

void layout_formula_bar(FormulaBar& bar, const LayoutMetrics& metrics, orvo::Rect row, double x0) {
  const LayoutMetrics& m = metrics;
  const double top = row.y0 + m.space_xs;
  const double bottom = row.y1 - m.space_xs;
  bar.row_rect = row;
  // The fx box is fx_width plus space_sm on each side. The field takes the rest of the row less
  // space_sm, and the max keeps its width from going below zero in a narrow row.
  bar.fx_rect = {x0, top, x0 + 2.0 * m.space_sm + m.fx_width, bottom};
  bar.field_rect = {bar.fx_rect.x1, top, std::max(row.x1 - m.space_sm, bar.fx_rect.x1), bottom};
}

void layout_formula_carets(FormulaBar& bar, const GridView& grid, const LayoutMetrics& metrics,
                           orvo::TextRenderer& text) {
  // Must match the x0 that draw_formula_row uses, or the caret and selection would sit off the
  // text.
  const double x0 = bar.field_rect.x0 + metrics.space_sm;
  const std::vector<float> carets =
      text.caret_positions(active_cell_input(grid), orvo::TextRenderer::renderer_input_style(metrics.input_size));
  bar.caret_positions.clear();
  for (float at : carets) bar.caret_positions.push_back(x0 + at);
}

bool formula_row_press(ChromeHost& host, const orvo::PointerEvent& event) {
  const FormulaBar& bar = host.chrome().formula_bar;
  if (bar.fx_rect.contains(event.position)) {
    start_formula(host);
    return true;
  }
  if (bar.field_rect.contains(event.position)) {
    // Shift extends the selection from the current caret instead of only moving it.
    host.edit_active_cell(nearest_caret_position(bar, event.position.x), (event.modifiers & orvo::kModShift) != 0);
    host.request_repaint();
    return true;
  }
  return false;
}

void start_formula(ChromeHost& host) {
  host.begin_formula();
  host.show_status("Editing formula");
  host.request_repaint();
}

std::size_t nearest_caret_position(const FormulaBar& bar, double x) {
  const std::vector<double>& xs = bar.caret_positions;
  std::size_t best = 0;
  // The strict less-than keeps the earlier position on a tie, and with no positions the result is
  // 0. With positions 10, 18 and 26 and x = 22, indices 1 and 2 are both 4 away, so index 1 stays.
  for (std::size_t i = 1; i < xs.size(); ++i)
    if (std::abs(xs[i] - x) < std::abs(xs[best] - x)) best = i;
  return best;
}

void draw_formula_row(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  const LayoutMetrics& m = look.metrics();
  const orvo::Colors& c = theme.colors;
  const FormulaBar& bar = look.chrome().formula_bar;
  const GridView& grid = look.grid();
  scene.fill_rect(bar.row_rect, c.background);
  draw_name_box(look, scene, text, theme);

  const orvo::Rect& fx = bar.fx_rect;
  orvo::TextStyle fx_style = orvo::TextRenderer::renderer_input_style(m.input_size);
  fx_style.italic = true;
  text.draw_text_styled(scene,
                        orvo::Affine::translate(fx.center().x - m.fx_width / 2.0, fx.y0 + (fx.height() - m.input_line) / 2.0),
                        "fx", fx_style, c.muted_text);

  const orvo::Rect& field = bar.field_rect;
  orvo::surface::card(scene, field, theme.control_radius, c.surface);
  const bool editing = editor_open(grid);
  if (editing)
    scene.stroke_rounded_rect({field.x0 + 1.0, field.y0 + 1.0, field.x1 - 1.0, field.y1 - 1.0},
                              std::max(theme.control_radius - 1.0, 0.0), c.accent, orvo::Stroke::solid(2.0));
  // The field is one line: a line break or tab in the cell shows as a space
  // (one for one, so offsets into the text stay), never as the font's box.
  std::string shown = active_cell_input(grid);
  std::replace_if(shown.begin(), shown.end(), [](char ch) { return ch == '\n' || ch == '\r' || ch == '\t'; }, ' ');
  const double x0 = field.x0 + m.space_sm;
  scene.push_clip(field);
  const double ty = field.y0 + (field.height() - m.input_line) / 2.0;
  const std::vector<double>& carets = bar.caret_positions;
  // An index past the list, as when the carets were laid out for other text, falls back to the
  // field's start.
  auto caret_x = [&](std::size_t index) { return index < carets.size() ? carets[index] : x0; };
  const bool editing_here = editor_on_active_cell(grid);
  if (editing_here) {
    // The selection is filled before the text so the text draws over it; the caret is stroked
    // afterwards, on top.
    if (auto selected = editor_selection_chars(grid))
      scene.fill_rect({caret_x(selected->first), ty, caret_x(selected->second), ty + m.input_line},
                      c.accent.alpha_scaled(0.3f));
  }
  if (is_formula_input(shown))
    formula_reference_spans(scene, text, orvo::Affine::identity(), shown, c.text, false, 0, m.input_size, x0, ty);
  else if (!shown.empty())
    text.draw_text(scene, orvo::Affine::translate(x0, ty), shown, m.input_size, c.text);
  if (editing_here) {
    const double x = caret_x(editor_caret_chars(grid));
    scene.stroke_line({x, ty}, {x, ty + m.input_line}, c.accent, orvo::Stroke::solid(1.5));
  }
  scene.pop_clip();
}

}  // namespace cadrel
