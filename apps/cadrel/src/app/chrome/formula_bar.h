// The formula row's bar: the "fx" button that starts a formula, and the
// field that shows the active cell's input and edits it in place (its text,
// selection and caret are the cell editor's). The row opens with the name
// box (name_box.h); the bar is laid out after it, and the row is drawn here,
// the name box first. The field's caret positions are laid out before the
// frame is drawn, so a press or a drag lands where the text was drawn.
//
// Presses go through the chrome's host, layout and drawing read a look at
// the application. Main thread only, inside the runtime's input and frame
// calls; nothing fails.
#pragma once

#include <cstddef>
#include <vector>

#include "app/frame_layout.h"
#include "grid/grid_view.h"
#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

class ChromeHost;
class ChromeLook;

// The formula row's rectangles, rebuilt by every layout, and the field's
// caret positions, laid out before each frame is drawn.
struct FormulaBar {
  orvo::Rect row_rect;
  orvo::Rect fx_rect;
  orvo::Rect field_rect;
  std::vector<double> caret_positions;  // x of each caret position of the field's text
};

// Lays the bar out over the formula row `row`: "fx" from `x0` (the name
// box's right edge), then the field to the row's end, never narrower than
// nothing.
void layout_formula_bar(FormulaBar& bar, const LayoutMetrics& metrics, orvo::Rect row, double x0);
// The x of each caret position of the field's text: the active cell's input.
void layout_formula_carets(FormulaBar& bar, const GridView& grid, const LayoutMetrics& metrics,
                           orvo::TextRenderer& text);
// A primary press on "fx" or the field; false when it is on neither.
bool formula_row_press(ChromeHost& host, const orvo::PointerEvent& event);
// "fx": edits the active cell with its input starting with "=".
void start_formula(ChromeHost& host);
// The caret position nearest to `x` in the field.
std::size_t nearest_caret_position(const FormulaBar& bar, double x);
// The row: the name box, "fx" and the field with its selection and caret.
void draw_formula_row(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme);

}  // namespace cadrel
