/*
 * Draws a GridView into a scene and sizes its columns to their contents. paint_grid runs the paint
 * steps in a fixed order. The selection tint goes under the cell texts, and texts, lines, the
 * active cell and reference boxes are clipped to the cell viewport. The headers, the corner and
 * the scrollbars are painted over that, and the in-cell editor comes last. measure_grid_columns
 * runs only when the view's measure flag is set. It keeps a TextWidthCache in the view so that a
 * text is shaped at most once per text size and scale. formula_reference_spans draws a formula
 * with each reference in its palette colour, and the editor uses it to place its caret.
 */
#include "grid/grid_paint.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formula/reference_rewrite.h"
#include "grid/cell_editor.h"
#include "grid/scrollbars.h"
#include "grid/selection.h"
#include "model/cell_address.h"
#include "model/typed_input.h"
#include "model/unicode.h"
#include "model/value_display.h"
#include "runtime/draw/painting.h"

namespace cadrel {

namespace {

using orvo::Color;
using orvo::Rect;

// reference_color takes slot modulo the seven entries, so slot 9 gets the third colour.
constexpr Color kReferenceColors[] = {
    Color::hex(0x549bf5), Color::hex(0xe25b5b), Color::hex(0x3fbb53), Color::hex(0xb16cf0),
    Color::hex(0xe08a2a), Color::hex(0x1fbda8), Color::hex(0xe263b0),
};

// The cache forgets everything past this many texts rather than grow without bound.
constexpr std::size_t kMaxCachedWidths = 1u << 20;

constexpr double kTextInset = 6.0;  // text from a cell's left edge (x zoom) and right edge (unscaled)

// The theme colours the painters use, with grid lines at half the theme's alpha.
struct GridColors {
  Color background, header, accent, text, muted, error, lines, thumb, header_edge;
};

GridColors grid_colors(const orvo::Theme& theme) {
  const orvo::Colors& c = theme.colors;
  return {c.background, c.surface,   c.accent, c.text, c.muted_text, c.error, c.grid_lines.alpha_scaled(0.5f),
          c.scrollbar_thumb, orvo::surface::edge_on(c.surface)};
}

// What a cell shows: a text value as it is (every format shows text
// unchanged), anything else formatted into `buffer`.
std::string_view shown_text(const CellValue& value, NumberFormat format, std::string& buffer) {
  // A text value is returned as a view into the value itself. A formatted value is a view into
  // `buffer`, valid only until `buffer` is next written.
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  buffer = format_cell_value(value, format);
  return buffer;
}

// Measured once per distinct text at cache.size; measure_grid_columns empties the cache when the
// size or the text scale changes.
double cached_width(TextWidthCache& cache, orvo::TextRenderer& text, std::string_view shown) {
  if (auto it = cache.widths.find(shown); it != cache.widths.end()) return it->second;
  const double width = text.measure(shown, cache.size).width;
  cache.widths.emplace(std::string(shown), width);
  return width;
}

// The most `shown` can measure, when it is printable ASCII: the sum of its
// characters' widths, each measured alone, and a quarter of the text size
// per character for whatever kerning and rounding add between them (far
// more than any font adds). Nothing for any other text.
std::optional<double> ascii_width_bound(TextWidthCache& cache, orvo::TextRenderer& text, std::string_view shown) {
  // Filled lazily, once per cache lifetime: entry i holds the width of the character ' ' + i.
  if (!cache.ascii_measured) {
    for (std::size_t i = 0; i < cache.ascii.size(); ++i) {
      const char c = static_cast<char>(' ' + i);
      cache.ascii[i] = text.measure(std::string_view(&c, 1), cache.size).width;
    }
    cache.ascii_measured = true;
  }
  // For example, a text size of 12 at scale 1 adds 3 per character, so "ab" bounds at width(a) +
  // width(b) + 6.
  const double margin = 0.25 * cache.size * text.text_scale();
  double bound = 0.0;
  for (const char c : shown) {
    const auto b = static_cast<unsigned char>(c);
    // A control byte or any byte of a multi-byte UTF-8 character gives no bound, so the caller
    // shapes the text.
    if (b < 0x20 || b > 0x7E) return std::nullopt;
    bound += cache.ascii[b - 0x20] + margin;
  }
  return bound;
}

// The width `shown` measures, or nothing when it cannot be wider than
// `floor`, so that it need not be measured (shaping is what measuring a
// column costs).
std::optional<double> width_above(TextWidthCache& cache, orvo::TextRenderer& text, std::string_view shown,
                                  double floor) {
  // An empty text adds no width.
  if (shown.empty()) return std::nullopt;
  // A cached width is exact, so it is returned even when it is under `floor`; the caller's running
  // maximum ignores it then.
  if (auto it = cache.widths.find(shown); it != cache.widths.end()) return it->second;
  // The bound is at or under the floor, so the text is skipped unmeasured and not cached. A later
  // call with a lower floor checks it again.
  if (const std::optional<double> bound = ascii_width_bound(cache, text, shown); bound && *bound <= floor)
    return std::nullopt;
  return cached_width(cache, text, shown);
}

// The width a value shows with under its format, or nothing for an empty
// text or one that cannot be wider than `floor` (see width_above).
std::optional<double> value_width(TextWidthCache& cache, orvo::TextRenderer& text, const CellValue& value,
                                  NumberFormat format, std::string& buffer, double floor) {
  if (const double* number = std::get_if<double>(&value)) {
    // The key uses the number's bits, so 0.0 and -0.0 get separate entries. A stored 0.0 marks a
    // value that shows as empty text.
    const TextWidthCache::NumberKey key{std::bit_cast<std::uint64_t>(*number), format};
    if (auto it = cache.numbers.find(key); it != cache.numbers.end())
      return it->second > 0.0 ? std::optional<double>(it->second) : std::nullopt;
    const std::string_view shown = shown_text(value, format, buffer);
    const std::optional<double> width = width_above(cache, text, shown, floor);
    // A width not measured is not kept: under a higher floor it may count.
    if (width || shown.empty()) cache.numbers.emplace(key, width.value_or(0.0));
    return width;
  }
  return width_above(cache, text, shown_text(value, format, buffer), floor);
}

// The range is normalized first, so a range given bottom-right to top-left covers the same cells.
Rect range_rect(const GridView& grid, CellRange range) {
  const CellRange r = normalized(range);
  return grid.cell_rect({r.c0, r.r0}).union_with(grid.cell_rect({r.c1, r.r1}));
}

// --- the in-cell editor ---------------------------------------------------------------
// The editor is drawn, and its cell's value skipped, only while the view
// shows the sheet it was opened on.

std::optional<CellAddress> editor_cell(const GridView& grid) {
  // With the editor open on another sheet, the view paints this cell's value as usual.
  if (!grid.editor || grid.editor->sheet != grid.sheet_identity) return std::nullopt;
  return grid.editor->cell;
}

std::string formula_source(const GridView& grid) {
  // While editing, the reference boxes follow the editor's live text; otherwise they follow the
  // cursor cell's stored input.
  if (editor_cell(grid)) return grid.editor->text;
  return grid.cell_raw_text({grid.cursor.col, grid.cursor.row});
}

bool cell_is_empty(const GridView& grid, std::uint32_t col, std::uint32_t row) {
  const CellValue* value = grid.cell_value_at({col, row});
  // A cell is empty only when it holds no value (or a monostate) and its stored input is empty.
  if (value && !std::holds_alternative<std::monostate>(*value)) return false;
  return grid.cell_raw_text({col, row}).empty();
}

void paint_cell_editor(const GridView& grid, orvo::Scene& scene, orvo::TextRenderer& text, const GridColors& colors) {
  const std::optional<CellAddress> cell = editor_cell(grid);
  if (!cell) return;
  const Rect vp = grid.cell_viewport();
  const Rect r = grid.cell_rect({cell->col, cell->row});
  // A cell wholly outside the viewport draws no editor.
  if (!(r.y1 > vp.y0 && r.x1 > vp.x0 && r.x0 < vp.x1 && r.y0 < vp.y1)) return;
  const GridTextMetrics& m = grid.metrics();
  const std::string& shown = grid.editor->text;
  const double wanted = std::max(text.measure(shown, m.cell_text_size).width + 20.0 * grid.zoom(), grid.column_width(0));
  double right = r.x1;
  // The box grows right over the following empty cells of the row, until it is as wide as wanted
  // or the extent ends. A neighbour with content stops it. For example, with 108-pixel columns and
  // 250 wanted, it takes two more columns: 216 is still short, 324 is not.
  for (std::uint32_t next = cell->col + 1;
       right - r.x0 < wanted && next < grid.extent_columns() && cell_is_empty(grid, next, cell->row); ++next)
    right += grid.column_width(next);
  // Clamped horizontally to the viewport so that the 2-pixel stroke stays visible when the cell is
  // partly scrolled off.
  const Rect box{std::max(r.x0, vp.x0), r.y0, std::min(right, vp.x1), r.y1};
  scene.push_clip(vp);
  scene.fill_rect(box, colors.background);
  scene.stroke_rect(box, colors.accent, orvo::Stroke::solid(2.0));
  // The inner clip keeps long text inside the box; the two pops below undo both clips.
  scene.push_clip(box);
  const double x = box.x0 + kTextInset;
  const double y = r.y0 + (r.height() - m.line_height) / 2.0;
  const std::size_t chars = char_count(shown);
  // Character positions are clamped to the text's length, then turned into byte offsets to measure
  // the text before the selection and the selection itself. The highlight is filled before the
  // text, so the text sits on top.
  if (auto selected = editor_selection_chars(grid)) {
    const std::size_t start = std::min(selected->first, chars);
    const std::size_t end = std::min(selected->second, chars);
    const std::size_t b0 = orvo::byte_offset_of_char(shown, start);
    const std::size_t b1 = orvo::byte_offset_of_char(shown, end);
    const double x0 = x + text.measure(std::string_view(shown).substr(0, b0), m.cell_text_size).width;
    const double x1 = x0 + text.measure(std::string_view(shown).substr(b0, b1 - b0), m.cell_text_size).width;
    scene.fill_rect({x0, r.y0 + 3.0, x1, r.y1 - 3.0}, colors.accent.alpha_scaled(0.30f));
  }
  // Draws the text, coloured by reference, and returns the caret's x, where the caret line is then
  // stroked.
  const double caret_x = formula_reference_spans(scene, text, orvo::Affine::identity(), shown, colors.text, true,
                                                 editor_caret_chars(grid), m.cell_text_size, x, y);
  scene.stroke_line({caret_x, r.y0 + 4.0}, {caret_x, r.y1 - 4.0}, colors.accent, orvo::Stroke::solid(1.5));
  scene.pop_clip();
  scene.pop_clip();
}

// --- the steps -----------------------------------------------------------------------

void paint_selection_tint(const GridView& grid, orvo::Scene& scene, const Rect& vp, const GridColors& colors) {
  // One 15% accent fill per range, clipped to the viewport; where ranges overlap, the area is
  // filled once for each.
  const Color tint = colors.accent.alpha_scaled(0.15f);
  for (const CellRange& range : selection_ranges(grid)) {
    const Rect r = range_rect(grid, range).intersect(vp);
    if (!r.is_empty()) scene.fill_rect(r, tint);
  }
}

// A cell shows its text on one line, as the formula bar and the editor do:
// a line feed, carriage return or tab shows as a space (CR LF as one), never
// as the font's box for a character it cannot draw. Copies only such text.
std::string_view one_line(std::string_view text, std::string& buffer) {
  // Text without these characters comes back as the same view, uncopied. For example, "a\r\nb\tc"
  // becomes "a b c".
  if (text.find_first_of("\n\r\t") == std::string_view::npos) return text;
  buffer.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The CR of a CR LF pair is dropped, and the LF that follows becomes the one space.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    buffer.push_back(c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
  }
  return buffer;
}

void paint_cell_texts(const GridView& grid, orvo::Scene& scene, orvo::TextRenderer& text, VisibleSpan cols,
                      VisibleSpan rows, const GridColors& colors) {
  const GridTextMetrics& m = grid.metrics();
  const std::optional<CellAddress> editing = editor_cell(grid);
  std::string buffer;
  std::string line;
  for (std::uint32_t r = rows.first; r < rows.last; ++r) {
    for (std::uint32_t c = cols.first; c < cols.last; ++c) {
      // The editor's cell is left blank so that the editor box draws over nothing.
      if (editing && *editing == CellAddress{c, r}) continue;
      std::string_view shown;
      Color color = colors.text;
      bool right = false;
      // When formulas are shown, the stored input is drawn instead of the value, and a formula
      // input is drawn in the accent colour.
      if (grid.show_formulas) {
        const std::string* raw = grid.raw_inputs().find(CellAddress{c, r});
        if (!raw || raw->empty()) continue;
        shown = *raw;
        if (is_formula_input(*raw)) color = colors.accent;
      } else {
        const CellValue* value = grid.cell_value_at({c, r});
        if (!value || std::holds_alternative<std::monostate>(*value)) continue;
        const NumberFormat format = grid.cell_format_at({c, r});
        shown = shown_text(*value, format, buffer);
        if (shown.empty()) continue;
        if (is_error(*value)) color = colors.error;
        // Numbers and booleans sit at the right unless their format is Text; everything else sits
        // at the left.
        right = (std::holds_alternative<double>(*value) || std::holds_alternative<bool>(*value)) &&
                format.kind != FormatKind::Text;
      }
      shown = one_line(shown, line);
      const Rect cell = grid.cell_rect({c, r});
      const Rect clip{cell.x0 + 1.0, cell.y0, cell.x1 - 1.0, cell.y1};
      // The cell is inset by 1 pixel on each side, and one 2 pixels wide or less after that draws
      // no text.
      if (clip.width() <= 2.0) continue;
      const double width = text.measure(shown, m.cell_text_size).width;
      // A right-aligned text ends kTextInset before the cell's right edge: x = cell.x1 - 6 -
      // width.
      const double x = right ? cell.x1 - kTextInset - width : cell.x0 + kTextInset * grid.zoom();
      // The line box is centred vertically in the cell.
      const double y = cell.y0 + (cell.height() - m.line_height) / 2.0;
      scene.push_clip(clip);
      text.draw_text(scene, orvo::Affine::translate(x, y), shown, m.cell_text_size, color);
      scene.pop_clip();
    }
  }
}

void paint_grid_lines(const GridView& grid, orvo::Scene& scene, const Rect& vp, VisibleSpan cols, VisibleSpan rows,
                      const GridColors& colors) {
  const orvo::Stroke line = orvo::Stroke::solid(1.0);
  const double left = grid.row_header_extent() - grid.scroll_x();
  const double top = grid.column_header_extent() - grid.scroll_y();
  for (std::uint32_t c = cols.first; c < cols.last; ++c) {
    // Each line is rounded to a whole pixel plus 0.5 so that a 1-pixel stroke covers exactly one
    // pixel column.
    const double x = std::round(left + grid.column_left(c)) + 0.5;
    scene.stroke_line({x, vp.y0}, {x, vp.y1}, colors.lines, line);
  }
  // This is the closing line at the right edge of the last visible column, drawn only when it
  // falls inside the viewport.
  if (cols.last > cols.first) {
    const double x = std::round(left + grid.column_left(cols.last - 1) + grid.column_width(cols.last - 1)) + 0.5;
    if (x < vp.x1) scene.stroke_line({x, vp.y0}, {x, vp.y1}, colors.lines, line);
  }
  for (std::uint32_t r = rows.first; r < rows.last; ++r) {
    const double y = std::round(top + grid.row_top(r)) + 0.5;
    scene.stroke_line({vp.x0, y}, {vp.x1, y}, colors.lines, line);
  }
  // As for columns: the bottom edge of the last visible row, drawn only when it is inside the
  // viewport.
  if (rows.last > rows.first) {
    const double y = std::round(top + grid.row_top(rows.last - 1) + grid.row_height(rows.last - 1)) + 0.5;
    if (y < vp.y1) scene.stroke_line({vp.x0, y}, {vp.x1, y}, colors.lines, line);
  }
}

void paint_active_cell_and_fill(const GridView& grid, orvo::Scene& scene, const Rect& vp, const GridColors& colors) {
  const Rect active = grid.cell_rect({grid.cursor.col, grid.cursor.row}).intersect(vp);
  if (!active.is_empty()) scene.stroke_rect(active, colors.accent, orvo::Stroke::solid(2.0));
  // During a fill drag, a dashed outline previews the target the pointer would fill. No target
  // (fill_drag_target gives none) draws nothing. Otherwise the handle is drawn, as an accent
  // square with a background-coloured outline.
  if (grid.fill_drag.active) {
    if (auto target = fill_drag_target(normalized(grid.fill_drag.source), grid.fill_drag.pointer)) {
      const Rect r = range_rect(grid, *target).intersect(vp);
      if (!r.is_empty()) scene.stroke_rect(r, colors.accent, orvo::Stroke::dashed(1.5, {4.0, 3.0}, 0.0));
    }
  } else if (auto handle = fill_handle_rect(grid, editor_cell(grid).has_value())) {
    const Rect r = handle->intersect(vp);
    if (!r.is_empty()) {
      scene.stroke_rect(r, colors.background, orvo::Stroke::solid(2.0));
      scene.fill_rect(r, colors.accent);
    }
  }
}

void paint_references(const GridView& grid, orvo::Scene& scene, const Rect& vp) {
  const std::string source = formula_source(grid);
  if (!is_formula_input(source)) return;
  // References are found in the text after its first character, so their positions are one less
  // than in the whole text.
  const std::vector<FormulaReference> refs = find_formula_references(std::string_view(source).substr(1));
  const std::vector<std::uint32_t> slots = reference_colour_slots(refs);
  // Only as many references are boxed as both lists cover.
  for (std::size_t i = 0; i < std::min(refs.size(), slots.size()); ++i) {
    const FormulaReference& ref = refs[i];
    const Rect r = range_rect(grid, CellRange{ref.c0, ref.r0, ref.c1, ref.r1}).intersect(vp);
    if (r.is_empty()) continue;
    const Color color = reference_color(slots[i]);
    scene.fill_rect(r, color.alpha_scaled(0.12f));
    scene.stroke_rect(r, color, orvo::Stroke::solid(1.5));
  }
}

bool column_selected(const GridView& grid, std::uint32_t c) {
  // A column counts as selected when it lies between the anchor's and the cursor's columns, in
  // either order, or in any extra range's columns, whatever the rows. For example, an anchor at B2
  // and a cursor at D5 light B, C and D.
  auto within = [c](std::uint32_t a, std::uint32_t b) { return std::min(a, b) <= c && c <= std::max(a, b); };
  if (within(grid.anchor.col, grid.cursor.col)) return true;
  return std::any_of(grid.extra_ranges.begin(), grid.extra_ranges.end(),
                     [&](const CellRange& r) { return within(r.c0, r.c1); });
}

bool row_selected(const GridView& grid, std::uint32_t r) {
  auto within = [r](std::uint32_t a, std::uint32_t b) { return std::min(a, b) <= r && r <= std::max(a, b); };
  if (within(grid.anchor.row, grid.cursor.row)) return true;
  return std::any_of(grid.extra_ranges.begin(), grid.extra_ranges.end(),
                     [&](const CellRange& range) { return within(range.r0, range.r1); });
}

void paint_column_headers(const GridView& grid, orvo::Scene& scene, orvo::TextRenderer& text, VisibleSpan cols,
                          const Rect& vp, const GridColors& colors) {
  const GridTextMetrics& m = grid.metrics();
  const Rect& g = grid.grid_rect;
  // The header bar runs from the grid's top to column_header_extent(), an absolute y.
  const Rect bar{g.x0, g.y0, g.x1, grid.column_header_extent()};
  // A grid shorter than its header shows what fits, and nothing below it.
  if (bar.intersect(g).is_empty()) return;
  scene.fill_rect(bar.intersect(g), colors.header);
  scene.push_clip(bar.intersect(g));
  // A column's highlight ends where its cells do: never over the vertical
  // scrollbar's end of the bar.
  const Rect lit{bar.x0, bar.y0, std::max(vp.x1, bar.x0), std::min(bar.y1, g.y1)};
  // Labels are centred vertically in the bar.
  const double label_top = g.y0 + (bar.height() - m.header_text_height) / 2.0;
  for (std::uint32_t c = cols.first; c < cols.last; ++c) {
    const double x0 = grid.row_header_extent() + grid.column_left(c) - grid.scroll_x();
    const Rect cell{x0, bar.y0, x0 + grid.column_width(c), bar.y1};
    const bool selected = column_selected(grid, c);
    // The selected highlight is a 30% accent fill, clipped to the cells' width.
    if (selected && !cell.intersect(lit).is_empty()) scene.fill_rect(cell.intersect(lit), colors.accent.alpha_scaled(0.30f));
    const std::string label = column_letters(c);
    const double w = text.measure(label, m.header_text_size).width;
    text.draw_text(scene, orvo::Affine::translate((cell.x0 + cell.x1) / 2.0 - w / 2.0, label_top), label,
                   m.header_text_size, selected ? colors.text : colors.muted);
  }
  scene.pop_clip();
  // The edge line below the bar is drawn only when the whole bar fits in the grid.
  if (bar.y1 <= g.y1) scene.fill_rect({g.x0, bar.y1 - 1.0, g.x1, bar.y1}, colors.header_edge);
}

void paint_row_headers(const GridView& grid, orvo::Scene& scene, orvo::TextRenderer& text, VisibleSpan rows,
                       const Rect& vp, const GridColors& colors) {
  const GridTextMetrics& m = grid.metrics();
  const Rect& g = grid.grid_rect;
  const Rect bar{g.x0, grid.column_header_extent(), grid.row_header_extent(), g.y1};
  // The bar is empty when the column header reaches the grid's bottom.
  if (bar.is_empty()) return;  // a grid too short for a row below the column header
  scene.fill_rect(bar, colors.header);
  scene.push_clip(bar);
  // A row's highlight ends where its cells do: never beside the horizontal
  // scrollbar, nor below the grid.
  const Rect lit{bar.x0, bar.y0, bar.x1, std::max(vp.y1, bar.y0)};
  const double centre = (g.x0 + grid.row_header_extent()) / 2.0;
  for (std::uint32_t r = rows.first; r < rows.last; ++r) {
    const double y0 = grid.column_header_extent() + grid.row_top(r) - grid.scroll_y();
    const double h = grid.row_height(r);
    const bool selected = row_selected(grid, r);
    const Rect row = Rect{bar.x0, y0, bar.x1, y0 + h}.intersect(lit);
    if (selected && !row.is_empty()) scene.fill_rect(row, colors.accent.alpha_scaled(0.30f));
    // Labels count from 1. Widening to 64 bits before adding keeps the last row's label from
    // wrapping to 0.
    const std::string label = std::to_string(std::uint64_t{r} + 1);
    const double w = text.measure(label, m.header_text_size).width;
    text.draw_text(scene, orvo::Affine::translate(centre - w / 2.0, y0 + (h - m.header_text_height) / 2.0), label,
                   m.header_text_size, selected ? colors.text : colors.muted);
  }
  scene.pop_clip();
  // A 1-pixel edge line along the row header's right side, full grid height.
  scene.fill_rect({bar.x1 - 1.0, g.y0, bar.x1, g.y1}, colors.header_edge);
}

void paint_scrollbars(const GridView& grid, orvo::Scene& scene, const Rect& vp, const GridColors& colors) {
  for (GridAxis bar : {GridAxis::Column, GridAxis::Row}) {
    scene.fill_rect(scrollbar_track(grid, bar), colors.header);
    orvo::surface::card(scene, scrollbar_thumb(grid, bar), 0.0, colors.thumb);
  }
  // Fills the square between the ends of the two scrollbars.
  scene.fill_rect({vp.x1, vp.y1, grid.grid_rect.x1, grid.grid_rect.y1}, colors.header);
}

}  // namespace

float grid_cell_text_size(const orvo::Theme& theme) { return theme.input; }
float grid_header_text_size(const orvo::Theme& theme) { return theme.body; }

// The line height comes from "Ag" in the cell style, which has both a tall letter and a descender.
// The header text height and the row label width come from "9999" in the header style.
GridTextMetrics grid_text_metrics(orvo::TextRenderer& text, const orvo::Theme& theme) {
  const orvo::TextStyle cell = orvo::TextRenderer::renderer_input_style(grid_cell_text_size(theme));
  const orvo::TextStyle header = orvo::TextRenderer::renderer_input_style(grid_header_text_size(theme));
  const orvo::TextSize ag = text.measure_style("Ag", cell);
  const orvo::TextSize digits = text.measure_style("9999", header);
  GridTextMetrics m;
  m.scale = theme.ui_scale;
  m.line_height = ag.height;
  m.header_text_height = digits.height;
  m.row_label_width = digits.width;
  m.cell_padding = theme.space_sm;
  m.header_padding = theme.space_md;
  m.cell_text_size = cell.size;
  m.header_text_size = header.size;
  return m;
}

orvo::Color reference_color(std::uint32_t slot) { return kReferenceColors[slot % std::size(kReferenceColors)]; }

// Returns the caret's x, or `x` when the caret is not wanted or lies in no span, which includes an
// empty text.
double formula_reference_spans(orvo::Scene& scene, orvo::TextRenderer& renderer, const orvo::Affine& transform,
                               std::string_view text, orvo::Color base, bool caret_wanted, std::size_t caret,
                               float size, double x, double y) {
  // Spans over character positions; the byte offsets of every character
  // let a span be cut out of the text without copying it.
  std::vector<std::size_t> offsets;  // byte offset of character i, then the text's size
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) offsets.push_back(i);
  offsets.push_back(text.size());
  const std::size_t count = offsets.size() - 1;
  struct Span {
    std::size_t start, end;
    Color color;
  };
  std::vector<Span> spans;
  // Character i of the text after the first character is character i + 1 of the whole, which is
  // why each position gets 1 added. The gaps between references are drawn in `base`. A reference's
  // end is clamped to count - 1, so its span never runs past the text.
  if (count > 0 && is_formula_input(text)) {
    const std::vector<FormulaReference> refs = find_formula_references(text.substr(1));
    const std::vector<std::uint32_t> slots = reference_colour_slots(refs);
    std::size_t p = 0;
    for (std::size_t i = 0; i < std::min(refs.size(), slots.size()); ++i) {
      const std::size_t s = refs[i].start, e = std::min<std::size_t>(refs[i].end, count - 1);
      if (s + 1 > p) spans.push_back({p, s + 1, base});
      spans.push_back({s + 1, e + 1, reference_color(slots[i])});
      p = e + 1;
    }
    if (p < count) spans.push_back({p, count, base});
  } else if (count > 0) {
    spans.push_back({0, count, base});
  }
  auto piece = [&](std::size_t from, std::size_t to) {
    return text.substr(offsets[from], offsets[to] - offsets[from]);
  };
  double caret_x = x;
  bool caret_found = false;
  double at = x;
  for (const Span& span : spans) {
    const std::string_view part = piece(span.start, span.end);
    // The caret goes in the first span whose range holds it; at a boundary between two spans both
    // give the same x.
    if (caret_wanted && !caret_found && span.start <= caret && caret <= span.end) {
      caret_x = at + renderer.measure(piece(span.start, caret), size).width;
      caret_found = true;
    }
    // Each span is drawn at the running x, then x advances by that span's own measured width.
    renderer.draw_text(scene, transform.pre_translate(at, y), part, size, span.color);
    at += renderer.measure(part, size).width;
  }
  return caret_x;
}

void measure_grid_columns(GridView& grid, orvo::TextRenderer& text, const orvo::Theme& /*theme*/) {
  // The flag is cleared at the end, so the columns are measured once per request.
  if (!grid.measure) return;
  TextWidthCache& cache = grid.text_widths;
  const float size = grid.metrics().cell_text_size;
  // The cache is emptied when the text size or the renderer's scale changes, or when it holds more
  // than kMaxCachedWidths entries.
  if (cache.size != size || cache.scale != text.text_scale() || cache.entries() > kMaxCachedWidths) {
    cache.clear();
    cache.size = size;
    cache.scale = text.text_scale();
  }
  const double zoom = grid.zoom();
  // A column keeps a measured width only when it is wider than the default width at this zoom, and
  // it is capped at three times that width. For example, content five default widths wide is
  // stored as three.
  const double narrowest = kDefaultColumnWidth * zoom, widest_kept = 3.0 * kDefaultColumnWidth * zoom;
  // kTextInset on each side: 12 pixels at zoom 1.
  const double inset = 2.0 * kTextInset * zoom;
  std::map<std::uint32_t, double> measured;
  std::string buffer;
  auto keep = [&](std::uint32_t col, double widest) {
    if (widest > narrowest) measured.emplace(col, std::min(widest, widest_kept));
  };
  // The values are ordered column by column: one running maximum.
  std::uint32_t column = std::numeric_limits<std::uint32_t>::max();
  bool skip = false;
  double widest = 0.0;
  // The formats are ordered as the values are: one walk alongside.
  auto format = grid.formats().begin();
  const auto formats_end = grid.formats().end();
  for (const auto& [at, value] : grid.values()) {
    // At a new column, the previous column's widest is kept. A column with an explicit width is
    // skipped throughout.
    if (at.col != column) {
      if (column != std::numeric_limits<std::uint32_t>::max()) keep(column, widest);
      column = at.col;
      skip = grid.has_explicit_column_width(column);
      widest = 0.0;
    }
    // A column at the widest kept is done. Below, a text counts only when
    // it can reach past both the column's widest so far and the default
    // width: the stored width is the same as when every text is measured.
    if (skip || widest >= widest_kept || std::holds_alternative<std::monostate>(value)) continue;
    // A text counts only if, with the inset added, it passes both the widest so far and the
    // default width. At zoom 1, on a column's first text, the floor is the default width minus 12.
    const double floor = std::max(widest, narrowest) - inset;
    std::optional<double> width;
    if (grid.show_formulas) {
      const std::string* raw = grid.raw_inputs().find(at);
      if (!raw || raw->empty()) continue;
      width = width_above(cache, text, *raw, floor);
    } else {
      while (format != formats_end && format->first < at) ++format;
      const NumberFormat cell_format = format != formats_end && format->first == at ? format->second : NumberFormat{};
      width = value_width(cache, text, value, cell_format, buffer, floor);
    }
    // A kept width includes the inset, which is why the floor above subtracts it.
    if (width && *width > 0.0) widest = std::max(widest, *width + inset);
  }
  if (column != std::numeric_limits<std::uint32_t>::max()) keep(column, widest);
  // The new map replaces the previous measured widths as a whole.
  grid.replace_measured_column_widths(std::move(measured));
  // Narrower columns shorten the content: the scroll stays inside it.
  grid.clamp_scroll();
  grid.measure = false;
}

void paint_grid(const GridView& grid, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  // The cell viewport and the visible spans are taken once and shared by every step.
  const GridColors colors = grid_colors(theme);
  const Rect vp = grid.cell_viewport();
  const VisibleSpan cols = grid.visible_columns();
  const VisibleSpan rows = grid.visible_rows();
  scene.fill_rect(grid.grid_rect, colors.background);
  paint_selection_tint(grid, scene, vp, colors);
  // The cell content is clipped to the viewport, so a cell scrolled partly under a header or
  // scrollbar is cut there.
  scene.push_clip(vp);
  paint_cell_texts(grid, scene, text, cols, rows, colors);
  paint_grid_lines(grid, scene, vp, cols, rows, colors);
  paint_active_cell_and_fill(grid, scene, vp, colors);
  paint_references(grid, scene, vp);
  scene.pop_clip();
  // The headers come after the cells so that they cover anything reaching into them.
  paint_column_headers(grid, scene, text, cols, vp, colors);
  paint_row_headers(grid, scene, text, rows, vp, colors);
  const Rect corner =
      Rect{grid.grid_rect.x0, grid.grid_rect.y0, grid.row_header_extent(), grid.column_header_extent()}.intersect(
          grid.grid_rect);
  if (!corner.is_empty()) scene.fill_rect(corner, colors.header);
  paint_scrollbars(grid, scene, vp, colors);
  // The editor is last, so it covers the neighbouring cells it spreads over.
  paint_cell_editor(grid, scene, text, colors);
}

}  // namespace cadrel
