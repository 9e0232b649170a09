// The formula row: the name box and the formula bar laid out in it, "fx"
// starting a formula, a press and a drag in the field placing the caret and
// selecting, and the field showing the active cell's input on one line.
#include "app/chrome/formula_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "app/chrome/name_box.h"
#include "app/frame_fixture.h"
#include "grid/cell_editor.h"

namespace cadrel {
namespace {

using testing::kAlpha;

// The application laid out in a 1280 x 800 window, fed script lines; a
// frame is drawn only where a test asks for one.
class FormulaBarTest : public testing::FrameFixture {
 protected:
  FormulaBarTest() { app.apply_content_layout({0, 0, 1280, 800}, {}); }
};

// The name box opens the row and the bar follows it; in a row too narrow
// for both the field is left empty at the row's end, never inside out.
TEST(FormulaRowLayout, PlacesTheNameBoxThenFxThenTheField) {
  struct Row {
    double width;
    orvo::Rect name, fx, field;
  };
  const Row rows[] = {
      {1280, {8, 48, 100, 80}, {100, 48, 129, 80}, {129, 48, 1272, 80}},
      {137, {8, 48, 100, 80}, {100, 48, 129, 80}, {129, 48, 129, 80}},  // no room left: an empty field
      {60, {8, 48, 100, 80}, {100, 48, 129, 80}, {129, 48, 129, 80}},   // narrower than the name box: still empty
  };
  const LayoutMetrics metrics = layout_metrics();
  for (const Row& row : rows) {
    const orvo::Rect region{0, 44, row.width, 84};
    NameBox box;
    FormulaBar bar;
    layout_name_box(box, metrics, region);
    layout_formula_bar(bar, metrics, region, box.rect.x1);
    EXPECT_EQ(box.rect, row.name) << row.width;
    EXPECT_EQ(bar.row_rect, region) << row.width;
    EXPECT_EQ(bar.fx_rect, row.fx) << row.width;
    EXPECT_EQ(bar.field_rect, row.field) << row.width;
  }
}

TEST_F(FormulaBarTest, FormulaRowFxAndCaretPlacement) {
  set_cells(kAlpha, {CellWrite{0, 0, "42", std::nullopt}});
  const orvo::Rect fx = app.chrome.formula_bar.fx_rect;
  line("{\"pointer\":\"click\",\"x\":" + std::to_string(fx.x0 + 2) + ",\"y\":" + std::to_string(fx.y0 + 2) + "}");
  EXPECT_EQ(app.grid.editor->text, "=42");
  EXPECT_EQ(editor_caret_chars(app.grid), 3u);
  EXPECT_EQ(app.chrome.bubble.message(), "Editing formula");
  const double x0 = app.chrome.formula_bar.field_rect.x0;
  app.chrome.formula_bar.caret_positions = {x0 + 10, x0 + 20, x0 + 30, x0 + 40};
  EXPECT_EQ(nearest_caret_position(app.chrome.formula_bar, x0 + 15), 0u);  // a tie goes to the earlier
  EXPECT_EQ(nearest_caret_position(app.chrome.formula_bar, x0 + 16), 1u);
  const std::string y =
      std::to_string((app.chrome.formula_bar.field_rect.y0 + app.chrome.formula_bar.field_rect.y1) / 2);
  line("{\"pointer\":\"press\",\"x\":" + std::to_string(x0 + 21) + ",\"y\":" + y + "}");
  line("{\"pointer\":\"move\",\"x\":" + std::to_string(x0 + 39) + ",\"y\":" + y + "}");
  line("{\"pointer\":\"release\",\"x\":" + std::to_string(x0 + 39) + ",\"y\":" + y + "}");
  EXPECT_EQ(editor_selection_text(app.grid), "42");
}

// A cell's line break shows as a space in the formula field as in the cell,
// not as the font's box.
TEST_F(FormulaBarTest, ShowsALineBreakAsASpaceInTheFormulaField) {
  set_cells(kAlpha, {{0, 0, "line one\nline two", std::nullopt}});
  frame();
  const orvo::TextRun* shown = run("line one line two");
  ASSERT_NE(shown, nullptr);
  EXPECT_GE(shown->origin.y, app.chrome.formula_bar.field_rect.y0);
  EXPECT_LE(shown->origin.y, app.chrome.formula_bar.field_rect.y1);
  for (const orvo::SceneCommand& c : scene.commands()) {
    if (const auto* text = std::get_if<orvo::TextRun>(&c)) {
      EXPECT_EQ(text->text.find('\n'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace cadrel
