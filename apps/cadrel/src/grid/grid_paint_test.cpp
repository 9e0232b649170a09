/*
 * Checks the grid painter against a fixed 1280 x 762 grid area by reading back the commands it
 * records in the scene. The fixture sets the text metrics from a real renderer before anything
 * else, so every expected rectangle rests on the default sizes: 56-pixel row headers, 28-pixel
 * column headers and 108 x 26 cells. Each paint clears the scene, measures the columns and then
 * paints, the order the painter's header asks for. Helpers pull commands of one type in drawing
 * order, or look up text runs and fills by exact value.
 */
#include "grid/grid_paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "grid/selection.h"
#include "model/value_display.h"
#include "runtime/draw/painting.h"

namespace cadrel {
namespace {

using orvo::Color;
using orvo::Rect;

// Copies of every command of alternative T in the order they were recorded; tests index into the
// result, so that order is part of what they check.
template <class T>
std::vector<T> commands_of(const orvo::Scene& scene) {
  std::vector<T> found;
  for (const orvo::SceneCommand& c : scene.commands())
    if (const T* t = std::get_if<T>(&c)) found.push_back(*t);
  return found;
}

// The first run whose text equals `text` exactly, or nullptr, which is how the tests check that a
// text was not drawn at all.
const orvo::TextRun* run_with_text(const orvo::Scene& scene, std::string_view text) {
  for (const orvo::SceneCommand& c : scene.commands())
    if (const auto* run = std::get_if<orvo::TextRun>(&c); run && run->text == text) return run;
  return nullptr;
}

// Rectangle and colour must both match exactly, so expected rects are spelled out in painted
// pixels.
bool has_fill(const orvo::Scene& scene, const Rect& rect, Color color) {
  for (const auto& f : commands_of<orvo::FillRect>(scene))
    if (f.rect == rect && f.color == color) return true;
  return false;
}

class GridPaint : public ::testing::Test {
 protected:
  GridPaint() {
    // With x0 at 0 the row headers take their 56 minimum, and the column headers end at 84 + 28 =
    // 112, where row 1 starts.
    grid.grid_rect = {0, 84, 1280, 762};
    // Metrics come first: setting them rebuilds the edges and raises the measure flag that the
    // first paint relies on.
    grid.set_grid_text_metrics(grid_text_metrics(text, theme));
  }

  void set_cells(std::vector<CellValueMap::Entry> values, std::vector<CellFormatMap::Entry> formats = {},
                 std::vector<CellInputMap::Entry> raw = {}) {
    // Replacing the maps also sets the measure flag, so the next paint re-measures every column
    // from the new texts.
    grid.replace_grid_cells(CellInputMap::from_unsorted(std::move(raw)),
                            CellFormatMap::from_unsorted(std::move(formats)),
                            CellValueMap::from_unsorted(std::move(values)));
  }

  void paint() {
    // Cleared first so that runs or fills from an earlier paint in the same test cannot satisfy a
    // lookup.
    scene.clear();
    measure_grid_columns(grid, text, theme);
    paint_grid(grid, scene, text, theme);
  }

  // The shortest run of `c` wider than `width` pixels in the cell style.
  std::string wider_than(double width, char c) {
    std::string s(1, c);
    while (text.measure(s, grid.metrics().cell_text_size).width <= width) s += c;
    return s;
  }

  // A text of about `width` pixels in the cell style.
  std::string text_of_width(double width) {
    std::string s;
    while (text.measure(s + "m", grid.metrics().cell_text_size).width <= width) s += "m";
    return s;
  }

  orvo::Theme theme;
  orvo::TextRenderer text;
  GridView grid;
  orvo::Scene scene;
};

TEST_F(GridPaint, MeasuresTheDefaultMetrics) {
  const GridTextMetrics m = grid.metrics();
  // Row height is max(17.5 + 8, 26) = 26 and header height max(15 + 12, 28) = 28, which gives A1
  // its 56..164 x 112..138 rect below.
  EXPECT_EQ(m.line_height, 17.5);
  EXPECT_EQ(m.header_text_height, 15.0);
  EXPECT_EQ(m.cell_text_size, 14.0f);
  EXPECT_EQ(m.header_text_size, 12.0f);
  EXPECT_EQ(m.cell_padding, 8.0);
  EXPECT_EQ(m.header_padding, 12.0);
  EXPECT_LT(m.row_label_width, 56.0 - 16.0);  // the row headers keep their 56 minimum
  EXPECT_EQ(grid.cell_rect({0, 0}), (Rect{56, 112, 164, 138}));
}

TEST_F(GridPaint, MeasuresColumnsFromTheirWidestText) {
  // Widths plus the 12 of padding: 400 + 12 is capped at 324, 90 + 12 stays under 108 and is
  // dropped, 150 + 12 is stored as measured.
  const std::string wide = text_of_width(400);
  const std::string narrow = text_of_width(90);
  const std::string mid = text_of_width(150);
  set_cells({{{0, 0}, wide}, {{1, 0}, narrow}, {{2, 3}, mid}, {{2, 9}, std::string("x")}, {{3, 0}, wide}});
  // An explicit width of 50 at zoom 1 wins over the wide text in column D.
  grid.set_explicit_column_width(3, 50);
  paint();
  EXPECT_FALSE(grid.measure);
  EXPECT_EQ(grid.column_width(0), 324.0);   // limited to 3 x 108
  EXPECT_EQ(grid.column_width(1), 108.0);   // below the default: not stored
  EXPECT_DOUBLE_EQ(grid.column_width(2), text.measure(mid, 14).width + 12.0);
  EXPECT_EQ(grid.column_width(3), 50.0);    // explicit widths are never measured
  // D's left edge is the sum of A, B and C: 324 + 108 + C's measured width.
  EXPECT_EQ(grid.column_left(3), 324.0 + 108.0 + grid.column_width(2));

  // The next pass takes known texts from the cache instead of measuring them.
  grid.text_widths.widths.insert_or_assign(narrow, 500.0);
  set_cells({{{1, 0}, narrow}});
  paint();
  EXPECT_EQ(grid.column_width(1), 324.0);
  EXPECT_EQ(grid.column_width(0), 108.0);  // its text is gone

  // Scrolled to the far right, the content shrinks when the wide texts go: the scroll follows.
  grid.scroll_by(1e9, 0);
  const double far = grid.scroll_x();
  set_cells({});
  paint();
  EXPECT_EQ(grid.scroll_x(), far - (324.0 - 108.0));
  EXPECT_EQ(grid.scroll_x(), grid.horizontal_scroll_range());
}

// Texts that cannot widen their column are not measured, yet every column
// comes out as wide as when each text is measured: columns of texts just
// below, at and above the default width, after and before wider ones, in
// and out of ASCII, numbers under their formats.
TEST_F(GridPaint, MeasuresOnlyTextsThatCanWidenTheirColumnToTheSameWidths) {
  const float size = grid.metrics().cell_text_size;
  // Each column is compared with a full measurement of every formatted text, so any text wrongly
  // skipped would leave its column too narrow.
  const std::vector<std::vector<CellValue>> columns = {
      {std::string("short"), text_of_width(94), text_of_width(95), text_of_width(97)},
      {text_of_width(150), text_of_width(120), text_of_width(151), 12345.0},
      {1.0, 22.0, 333.0, text_of_width(130), 4444.0},
      {std::string("\xC3\xA9t\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 ") + text_of_width(80), std::string("a\tb")},
      {1234567.891, -98765.4321, 1e15},
      {text_of_width(400), text_of_width(500), std::string("after the widest")},
      {std::string("WWWW"), std::string("mmmmmmmmmm")},
      {wider_than(96, '@')},  // a few wide characters just past the default width
      {wider_than(96, '0')},
  };
  std::vector<NumberFormat> formats(columns.size(), NumberFormat::general());
  formats[2] = NumberFormat::percent();
  formats[4] = NumberFormat::currency(Currency::EUR);
  std::vector<CellValueMap::Entry> values;
  std::vector<CellFormatMap::Entry> cell_formats;
  for (std::uint32_t c = 0; c < columns.size(); ++c) {
    for (std::uint32_t r = 0; r < columns[c].size(); ++r) {
      values.push_back({{c, r}, columns[c][r]});
      // Only the non-general formats get entries; the other columns format under general.
      if (!formats[c].is_general()) cell_formats.push_back({{c, r}, formats[c]});
    }
  }
  set_cells(values, cell_formats);
  paint();
  for (std::uint32_t c = 0; c < columns.size(); ++c) {
    double widest = 0;
    for (const CellValue& value : columns[c])
      widest = std::max(widest, text.measure(format_cell_value(value, formats[c]), size).width + 12.0);
    // The painter's rule at zoom 1: a width is stored only above 108, and then at most 324.
    const double expected = widest > 108.0 ? std::min(widest, 324.0) : 108.0;
    EXPECT_DOUBLE_EQ(grid.column_width(c), expected) << "column " << c;
  }

  // 10,000 distinct numbers of up to five digits: none can pass the
  // default width, so almost none is shaped.
  std::vector<CellValueMap::Entry> numbers;
  // Values run from 10000 to 79993, five digits each; fewer than 200 new renderer cache misses are
  // allowed for the whole pass.
  for (std::uint32_t r = 0; r < 10000; ++r) numbers.push_back({{0, r}, static_cast<double>(r * 7 + 10000)});
  set_cells(numbers);
  const std::size_t shaped_before = text.cache_stats().misses;
  paint();
  EXPECT_EQ(grid.column_width(0), 108.0);
  EXPECT_LT(text.cache_stats().misses - shaped_before, 200u);
}

TEST_F(GridPaint, AlignsAndColoursCellTexts) {
  // Text-formatted 5 stays left like a label, the boolean and the plain number sit right, and the
  // error stays left in the error colour.
  set_cells({{{0, 0}, 5.0}, {{1, 0}, true}, {{2, 0}, ErrorValue::DivZero}, {{3, 0}, std::string("label")},
             {{4, 0}, 7.0}},
            {{{0, 0}, NumberFormat::text()}});
  paint();
  struct Row {
    const char* text;
    bool right;
    Color color;
  };
  const Row rows[] = {{"5", false, theme.colors.text},
                      {"TRUE", true, theme.colors.text},
                      {"#DIV/0!", false, theme.colors.error},
                      {"label", false, theme.colors.text},
                      {"7", true, theme.colors.text}};
  for (std::uint32_t c = 0; c < std::size(rows); ++c) {
    const Row& row = rows[c];
    const orvo::TextRun* run = run_with_text(scene, row.text);
    ASSERT_NE(run, nullptr) << row.text;
    const Rect cell = grid.cell_rect({c, 0});
    // Both sides keep a 6-pixel inset at zoom 1.
    if (row.right) EXPECT_DOUBLE_EQ(run->origin.x + run->width, cell.x1 - 6.0) << row.text;
    else EXPECT_DOUBLE_EQ(run->origin.x, cell.x0 + 6.0) << row.text;
    // Vertically centred: (26 - 17.5) / 2 = 4.25 below the cell's top.
    EXPECT_DOUBLE_EQ(run->origin.y, cell.y0 + (26.0 - 17.5) / 2.0) << row.text;
    EXPECT_EQ(run->color, row.color) << row.text;
    EXPECT_EQ(run->style.size, 14.0f);
  }
}

TEST_F(GridPaint, ShowsFormulasInTheFormulaView) {
  // The formula view draws the raw input: the formula in the accent colour at the left inset,
  // plain input in the text colour, and the result 33333 not at all.
  set_cells({{{0, 0}, 33333.0}, {{0, 1}, std::string("plain")}}, {},
            {{{0, 0}, std::string("=33332+1")}, {{0, 1}, std::string("plain")}});
  grid.show_formulas = true;
  grid.measure = true;
  paint();
  ASSERT_NE(run_with_text(scene, "=33332+1"), nullptr);
  EXPECT_EQ(run_with_text(scene, "=33332+1")->color, theme.colors.accent);
  EXPECT_EQ(run_with_text(scene, "=33332+1")->origin.x, grid.cell_rect({0, 0}).x0 + 6.0);
  EXPECT_EQ(run_with_text(scene, "plain")->color, theme.colors.text);
  EXPECT_EQ(run_with_text(scene, "33333"), nullptr);
}

// Line breaks and tabs in a cell's text show as spaces on its one line, in
// the result view and in the formula view alike.
TEST_F(GridPaint, ShowsLineBreaksAndTabsAsSpaces) {
  set_cells({{{0, 0}, std::string("line one\nline two")}, {{0, 1}, std::string("a\r\nb\tc\rd")}}, {},
            {{{0, 0}, std::string("line one\nline two")}, {{0, 1}, std::string("a\r\nb\tc\rd")}});
  for (bool formulas : {false, true}) {
    grid.show_formulas = formulas;
    paint();
    EXPECT_NE(run_with_text(scene, "line one line two"), nullptr) << formulas;
    EXPECT_NE(run_with_text(scene, "a b c d"), nullptr) << formulas;
    for (const auto& run : commands_of<orvo::TextRun>(scene))
      EXPECT_EQ(run.text.find_first_of("\n\r\t"), std::string::npos) << run.text;
  }
}

TEST_F(GridPaint, DrawsNoTextInACellTooNarrowForIt) {
  set_cells({{{0, 0}, std::string("hidden")}, {{1, 0}, std::string("shown")}});
  // Three pixels cannot hold the inset text, so no run is recorded for that cell while its
  // neighbour still draws.
  grid.set_explicit_column_width(0, 3);
  paint();
  EXPECT_EQ(run_with_text(scene, "hidden"), nullptr);
  EXPECT_NE(run_with_text(scene, "shown"), nullptr);
}

TEST_F(GridPaint, DrawsGridLinesOnPixelCentres) {
  grid.scroll_by(10.3, 0);
  paint();
  std::vector<double> xs;
  for (const auto& line : commands_of<orvo::StrokeLine>(scene))
    if (line.from.x == line.to.x) xs.push_back(line.from.x);
  ASSERT_GE(xs.size(), 2u);
  // Column A starts 10.3 left of the cell area: its left line is outside, drawn at round(45.7) + 0.5.
  EXPECT_EQ(xs[0], 46.5);
  // The next line is at 45.7 + 108 = 153.7, rounded to 154 plus the half pixel.
  EXPECT_EQ(xs[1], 154.5);
  const auto lines = commands_of<orvo::StrokeLine>(scene);
  // Lines use the grid-line colour at half alpha, one pixel wide.
  EXPECT_EQ(lines[0].color, theme.colors.grid_lines.alpha_scaled(0.5f));
  EXPECT_EQ(lines[0].stroke.width, 1.0);
}

TEST_F(GridPaint, TintsEveryRangeAndOutlinesTheActiveCell) {
  // B2:C3, then C3:D4; D4 is expected as the active cell that gets the 2-pixel outline.
  select_range(grid, {1, 1, 2, 2});
  add_selection_range(grid, {2, 2, 3, 3});  // overlaps the first at C3
  paint();
  const Color tint = theme.colors.accent.alpha_scaled(0.15f);
  // Each range is tinted on its own, overlap included.
  EXPECT_TRUE(has_fill(scene, grid.cell_rect({1, 1}).union_with(grid.cell_rect({2, 2})), tint));
  EXPECT_TRUE(has_fill(scene, grid.cell_rect({2, 2}).union_with(grid.cell_rect({3, 3})), tint));
  const auto strokes = commands_of<orvo::StrokeRect>(scene);
  const bool outlined = std::any_of(strokes.begin(), strokes.end(), [&](const orvo::StrokeRect& s) {
    return s.rect == grid.cell_rect({3, 3}) && s.color == theme.colors.accent && s.stroke.width == 2.0;
  });
  EXPECT_TRUE(outlined);
  // Headers of selected columns and rows are tinted and their labels drawn in the text colour.
  const Color header_tint = theme.colors.accent.alpha_scaled(0.30f);
  const Rect c_header{grid.cell_rect({2, 0}).x0, 84, grid.cell_rect({2, 0}).x1, 112};
  EXPECT_TRUE(has_fill(scene, c_header, header_tint));
  // Column C and row 4 lie inside a selected range and take the text colour; column A and row 9
  // lie outside and stay muted.
  EXPECT_EQ(run_with_text(scene, "C")->color, theme.colors.text);
  EXPECT_EQ(run_with_text(scene, "A")->color, theme.colors.muted_text);
  EXPECT_EQ(run_with_text(scene, "4")->color, theme.colors.text);
  EXPECT_EQ(run_with_text(scene, "9")->color, theme.colors.muted_text);
}

TEST_F(GridPaint, CentresHeaderLabels) {
  paint();
  const orvo::TextRun* a = run_with_text(scene, "A");
  ASSERT_NE(a, nullptr);
  EXPECT_DOUBLE_EQ(a->origin.x + a->width / 2.0, 110.0);  // the middle of 56 ..< 164
  // The label sits at 84 + (28 - 15) / 2 = 90.5, centred in the header height.
  EXPECT_DOUBLE_EQ(a->origin.y, 84.0 + (28.0 - 15.0) / 2.0);
  const orvo::TextRun* one = run_with_text(scene, "1");
  ASSERT_NE(one, nullptr);
  EXPECT_DOUBLE_EQ(one->origin.x + one->width / 2.0, 28.0);  // (grid x0 + 56) / 2
  EXPECT_DOUBLE_EQ(one->origin.y, 112.0 + (26.0 - 15.0) / 2.0);
  EXPECT_TRUE(has_fill(scene, {0, 84, 56, 112}, theme.colors.surface));  // the corner box
  // One-pixel edges under the column headers and right of the row headers, in the surface's edge
  // colour.
  EXPECT_TRUE(has_fill(scene, {0, 111, 1280, 112}, orvo::surface::edge_on(theme.colors.surface)));
  EXPECT_TRUE(has_fill(scene, {55, 84, 56, 762}, orvo::surface::edge_on(theme.colors.surface)));
}

TEST_F(GridPaint, OutlinesTheActiveFormulasReferences) {
  set_cells({{{4, 0}, 2.0}}, {}, {{{4, 0}, std::string("=A1+B2+A1+C1:D2")}});
  grid.select_cell({4, 0});
  paint();
  std::vector<orvo::StrokeRect> outlines;
  for (const auto& s : commands_of<orvo::StrokeRect>(scene))
    if (s.stroke.width == 1.5) outlines.push_back(s);
  ASSERT_EQ(outlines.size(), 4u);  // A1 outlined twice in one colour
  EXPECT_EQ(outlines[0].rect, grid.cell_rect({0, 0}));
  // Colours go by distinct reference: A1 takes slot 0 both times, B2 slot 1, and C1:D2 slot 2 with
  // one outline spanning C1 to D2.
  EXPECT_EQ(outlines[0].color, Color::hex(0x549bf5));
  EXPECT_EQ(outlines[1].rect, grid.cell_rect({1, 1}));
  EXPECT_EQ(outlines[1].color, Color::hex(0xe25b5b));
  EXPECT_EQ(outlines[2].color, Color::hex(0x549bf5));
  EXPECT_EQ(outlines[3].rect, grid.cell_rect({2, 0}).union_with(grid.cell_rect({3, 1})));
  EXPECT_EQ(outlines[3].color, Color::hex(0x3fbb53));
  // B2 is also filled in its colour at 0.12 alpha.
  EXPECT_TRUE(has_fill(scene, grid.cell_rect({1, 1}), Color::hex(0xe25b5b).alpha_scaled(0.12f)));
}

TEST_F(GridPaint, ReferenceColoursRepeatAfterSeven) {
  EXPECT_EQ(reference_color(0), Color::hex(0x549bf5));
  EXPECT_EQ(reference_color(6), Color::hex(0xe263b0));
  EXPECT_EQ(reference_color(7), reference_color(0));
  // The largest slot still wraps without overflow: 4294967295 % 7 is 3.
  EXPECT_EQ(reference_color(4294967295u), reference_color(4294967295u % 7));
}

TEST_F(GridPaint, ColoursFormulaTextBySpan) {
  orvo::Scene s;
  // Caret at character 5 is the end of "=SUM(", so its x is the start 10 plus that run's width.
  const double caret = formula_reference_spans(s, text, orvo::Affine::identity(), "=SUM(A1:B2)+C3", theme.colors.text,
                                               true, 5, 14, 10, 20);
  std::vector<std::string> parts;
  std::vector<Color> colours;
  for (const auto& run : commands_of<orvo::TextRun>(s)) {
    parts.push_back(run.text);
    colours.push_back(run.color);
  }
  // Only references get slot colours, numbered in order of appearance; everything between stays in
  // the base colour.
  EXPECT_EQ(parts, (std::vector<std::string>{"=SUM(", "A1:B2", ")+", "C3"}));
  EXPECT_EQ(colours[1], reference_color(0));
  EXPECT_EQ(colours[3], reference_color(1));
  EXPECT_EQ(colours[0], theme.colors.text);
  EXPECT_DOUBLE_EQ(caret, 10 + text.measure("=SUM(", 14).width);
  // Empty text draws nothing and answers the start x even though a caret was asked for.
  EXPECT_EQ(formula_reference_spans(s, text, orvo::Affine::identity(), "", theme.colors.text, true, 3, 14, 7, 0), 7.0);
}

TEST_F(GridPaint, PaintsScrollbarsAtTheirTracks) {
  grid.scroll_by(540, 260);
  paint();
  // Tracks are 16 pixels thick along the bottom and right of the cell viewport, and the corner
  // square is filled separately.
  EXPECT_TRUE(has_fill(scene, {56, 746, 1264, 762}, theme.colors.surface));
  EXPECT_TRUE(has_fill(scene, {1264, 112, 1280, 746}, theme.colors.surface));
  EXPECT_TRUE(has_fill(scene, {1264, 746, 1280, 762}, theme.colors.surface));
  int thumbs = 0;
  for (const auto& f : commands_of<orvo::FillRoundedRect>(scene))
    if (f.color == theme.colors.scrollbar_thumb) {
      ++thumbs;
      // Both thumbs moved away from the start of their tracks.
      if (f.rect.width() > f.rect.height()) EXPECT_GT(f.rect.x0, 56.0);
      else EXPECT_GT(f.rect.y0, 112.0);
    }
  EXPECT_EQ(thumbs, 2);
  // Every layer the painter opened was closed again, and no command was dropped.
  EXPECT_EQ(scene.open_layers(), 0u);
  EXPECT_EQ(scene.dropped(), 0u);
}

}  // namespace
}  // namespace cadrel
