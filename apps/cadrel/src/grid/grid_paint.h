// Painting of the grid view into the frame's scene: column widths measured
// from the cell texts, the cell area (selection tints, texts, grid lines,
// the active cell, the fill handle or fill target, the outlines of the
// formula's references), the two header bars, the scrollbars and, last,
// the in-cell editor.
//
// Only the visible columns and rows are drawn (binary searches over the
// edge lists). The measuring pass runs only while the grid's measure flag
// is set and measures each distinct text once (the grid's TextWidthCache).
// The measuring pass is the only part that changes the grid; it runs with
// the frame's layout, and painting only reads the grid. Main thread only; nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "grid/grid_view.h"
#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"

namespace cadrel {

// The grid's text metrics measured with the renderer: "Ag" in the cell
// style, "9999" in the header style, the theme's scale and paddings.
GridTextMetrics grid_text_metrics(orvo::TextRenderer& text, const orvo::Theme& theme);

// The theme sizes the grid draws with: cell texts in the input size, header
// labels in the body size; the cell padding is the small spacing step and
// the header padding the medium one.
float grid_cell_text_size(const orvo::Theme& theme);
float grid_header_text_size(const orvo::Theme& theme);

// The colour of a formula reference's slot; seven colours, then again.
orvo::Color reference_color(std::uint32_t slot);

// Draws `text` from (x, y) at `size`, the references of a formula ("=" first)
// each in its slot's colour and the rest in `base`; answers the x of the
// caret at character `caret` (the starting x when not wanted or not found).
double formula_reference_spans(orvo::Scene& scene, orvo::TextRenderer& renderer, const orvo::Affine& transform,
                               std::string_view text, orvo::Color base, bool caret_wanted, std::size_t caret,
                               float size, double x, double y);

// Measures the columns when the measure flag is set: the widest text of a
// column (plus 6 x zoom on each side), limited to 108 ..= 324 x zoom, is
// stored when above 108 x zoom; columns with an explicit width are skipped.
void measure_grid_columns(GridView& grid, orvo::TextRenderer& text, const orvo::Theme& theme);

// The grid as measured: its owner measures the columns first.
void paint_grid(const GridView& grid, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme);

}  // namespace cadrel
