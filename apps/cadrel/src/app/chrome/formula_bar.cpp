#include "app/chrome/formula_bar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/cadrel_app.h"
#include "app/chrome/name_box.h"
#include "app/frame_draw.h"
#include "grid/cell_editor.h"
#include "grid/grid_paint.h"
#include "grid/selection.h"
#include "model/typed_input.h"
#include "runtime/draw/painting.h"
#include "runtime/ui/core/text_input.h"

namespace cadrel {

void layout_formula_bar(FormulaBar& bar, const GridView& grid, const LayoutMetrics& metrics,
                        orvo::TextRenderer& text) {
  const double x0 = bar.field_rect.x0 + metrics.space_sm;
  const std::vector<float> carets =
      text.caret_positions(active_cell_input(grid), orvo::TextRenderer::renderer_input_style(metrics.input_size));
  bar.caret_positions.clear();
  for (float at : carets) bar.caret_positions.push_back(x0 + at);
}

bool formula_row_press(CadrelApp& app, const orvo::PointerEvent& event) {
  if (app.chrome.formula_bar.fx_rect.contains(event.position)) {
    start_formula(app);
    return true;
  }
  if (app.chrome.formula_bar.field_rect.contains(event.position)) {
    begin_cell_edit(app.grid);
    app.grid.editor->typed_into = false;  // placing a caret makes it an edit of the text
    set_editor_cursor(app.grid, nearest_caret_position(app.chrome.formula_bar, event.position.x),
                      (event.modifiers & orvo::kModShift) != 0);
    app.input.formula_bar_drag = true;
    app.env.repaint = true;
    return true;
  }
  return false;
}

void start_formula(CadrelApp& app) {
  GridView& grid = app.grid;
  begin_cell_edit(grid);
  if (!is_formula_input(grid.editor->text)) {
    set_editor_cursor(grid, 0, false);
    editor_insert_text(grid, "=");
  }
  set_editor_cursor(grid, SIZE_MAX, false);
  app.chrome.bubble.message = "Editing formula";
  app.env.repaint = true;
}

std::size_t nearest_caret_position(const FormulaBar& bar, double x) {
  const std::vector<double>& xs = bar.caret_positions;
  std::size_t best = 0;
  for (std::size_t i = 1; i < xs.size(); ++i)
    if (std::abs(xs[i] - x) < std::abs(xs[best] - x)) best = i;
  return best;
}

void draw_formula_row(const CadrelApp& app, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  const LayoutMetrics& m = app.env.metrics;
  const orvo::Colors& c = theme.colors;
  scene.fill_rect(app.chrome.formula_bar.row_rect, c.background);

  const orvo::Rect& name = app.chrome.name_box.rect;
  orvo::surface::card(scene, name, theme.control_radius, c.surface);
  if (app.chrome.name_box.field) {
    orvo::draw_focus_ring(scene, theme, name);
    app.chrome.name_box.field->draw(scene, text, theme);
  } else {
    text.draw_text_weighted(scene,
                            orvo::Affine::translate(name.x0 + m.space_sm, name.y0 + (name.height() - m.body_line) / 2.0),
                            selection_reference_text(app.grid), m.body_size, c.text, 2);
  }

  const orvo::Rect& fx = app.chrome.formula_bar.fx_rect;
  orvo::TextStyle fx_style = orvo::TextRenderer::renderer_input_style(m.input_size);
  fx_style.italic = true;
  text.draw_text_styled(scene,
                        orvo::Affine::translate(fx.center().x - m.fx_width / 2.0, fx.y0 + (fx.height() - m.input_line) / 2.0),
                        "fx", fx_style, c.muted_text);

  const orvo::Rect& field = app.chrome.formula_bar.field_rect;
  orvo::surface::card(scene, field, theme.control_radius, c.surface);
  const bool editing = editor_open(app.grid);
  if (editing)
    scene.stroke_rounded_rect({field.x0 + 1.0, field.y0 + 1.0, field.x1 - 1.0, field.y1 - 1.0},
                              std::max(theme.control_radius - 1.0, 0.0), c.accent, orvo::Stroke::solid(2.0));
  // The field is one line: a line break or tab in the cell shows as a space
  // (one for one, so offsets into the text stay), never as the font's box.
  std::string shown = active_cell_input(app.grid);
  std::replace_if(shown.begin(), shown.end(), [](char ch) { return ch == '\n' || ch == '\r' || ch == '\t'; }, ' ');
  const double x0 = field.x0 + m.space_sm;
  scene.push_clip(field);
  const double ty = field.y0 + (field.height() - m.input_line) / 2.0;
  const std::vector<double>& carets = app.chrome.formula_bar.caret_positions;
  auto caret_x = [&](std::size_t index) { return index < carets.size() ? carets[index] : x0; };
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

}  // namespace cadrel
