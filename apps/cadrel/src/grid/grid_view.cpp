/*
 * Holds the grid's view state: the cell maps it draws (raw input, formats, values), column and row
 * sizes, zoom, scroll offsets and selection. Column widths resolve as an explicit width times
 * zoom, then a measured width already in pixels, then the 108 default times zoom; rows have only
 * explicit heights over a default taken from the text metrics. The running edges of both axes
 * cover a growing extent and are rebuilt after every size, zoom or metrics change, while positions
 * past the extent are extrapolated with default sizes. Changes raise the measure and repaint flags
 * the painter reads, and scroll offsets are kept finite, non-negative and within the content.
 */
#include "grid/grid_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/integer_math.h"

namespace cadrel {

namespace {

// The edges start out covering 48 columns and 200 rows; cells beyond still get positions by
// extrapolation.
constexpr std::uint32_t kInitialExtentColumns = 48;
constexpr std::uint32_t kInitialExtentRows = 200;

// The map without its entries off the grid; untouched (no copy) when it has none.
template <class T>
CellMap<T> without_off_grid(CellMap<T> map) {
  // The all-on-grid case hands back the moved-in map itself, skipping the filtered copy.
  if (std::all_of(map.begin(), map.end(), [](const auto& entry) { return on_grid(entry.first); })) return map;
  std::vector<typename CellMap<T>::Entry> kept;
  for (const auto& entry : map)
    if (on_grid(entry.first)) kept.push_back(entry);
  // Filtering keeps the sorted order, so the sorted constructor applies.
  return CellMap<T>::from_sorted(std::move(kept));
}

}  // namespace

GridView::GridView() { rebuild_edges(kInitialExtentColumns, kInitialExtentRows); }

void GridView::set_grid_text_metrics(const GridTextMetrics& metrics) {
  // Equal metrics change nothing, so no rebuild, re-measure or repaint follows.
  if (metrics == metrics_) return;
  metrics_ = metrics;
  // Edges before clamping: the scroll ranges are read from the rebuilt edges.
  rebuild_axis_edges();
  clamp_scroll();
  measure = true;
  repaint = true;
}

void GridView::set_zoom(double zoom) {
  // A non-finite zoom means 1.0; any other is held to kMinZoom ..= kMaxZoom.
  double z = !std::isfinite(zoom) ? 1.0 : std::clamp(zoom, kMinZoom, kMaxZoom);
  if (std::abs(z - zoom_) <= std::numeric_limits<double>::epsilon()) return;
  zoom_ = z;
  measure = true;
  rebuild_axis_edges();
  // Only lowers the offsets to the new ranges; a zoom-in leaves them where they were.
  scroll_x_ = std::min(scroll_x_, horizontal_scroll_range());
  scroll_y_ = std::min(scroll_y_, vertical_scroll_range());
}

double GridView::column_width(std::uint32_t col) const {
  // Explicit widths are stored unzoomed, so 50 at zoom 2 gives 100; measured widths come back as
  // stored.
  if (auto it = explicit_column_widths_.find(col); it != explicit_column_widths_.end()) return it->second * zoom_;
  if (auto it = measured_column_widths_.find(col); it != measured_column_widths_.end()) return it->second;
  return kDefaultColumnWidth * zoom_;
}

double GridView::default_row_height() const {
  // With the default metrics: max(17.5 + 8, 26) = 26.
  return std::max(metrics_.line_height + metrics_.cell_padding, 26.0 * metrics_.scale);
}

double GridView::row_height(std::uint32_t row) const {
  if (auto it = explicit_row_heights_.find(row); it != explicit_row_heights_.end()) return it->second * zoom_;
  return default_row_height();
}

double GridView::row_header_width() const {
  return std::max(metrics_.row_label_width + 2.0 * metrics_.cell_padding, 56.0 * metrics_.scale);
}

double GridView::column_header_height() const {
  return std::max(metrics_.header_text_height + metrics_.header_padding, 28.0 * metrics_.scale);
}

orvo::Rect GridView::cell_viewport() const {
  // The cell area runs from the end of the headers to the scrollbar strips on the right and
  // bottom.
  return {row_header_extent(), column_header_extent(), grid_rect.x1 - kScrollbarSize, grid_rect.y1 - kScrollbarSize};
}

bool GridView::grid_has_cell_area() const {
  return grid_rect.x1 - grid_rect.x0 > row_header_width() && grid_rect.y1 - grid_rect.y0 > column_header_height();
}

void GridView::rebuild_axis_edges() { rebuild_edges(extent_columns(), extent_rows()); }

void GridView::rebuild_edges(std::uint32_t extent_columns, std::uint32_t extent_rows) {
  std::vector<std::pair<std::uint32_t, double>> widths;
  // Explicit widths first, measured ones only for columns without an explicit width, each turned
  // into pixels through column_width.
  for (const auto& [col, width] : explicit_column_widths_) widths.emplace_back(col, column_width(col));
  for (const auto& [col, width] : measured_column_widths_)
    if (!explicit_column_widths_.contains(col)) widths.emplace_back(col, column_width(col));
  columns_.rebuild(extent_columns, kDefaultColumnWidth * zoom_, std::move(widths));
  std::vector<std::pair<std::uint32_t, double>> heights;
  for (const auto& [row, height] : explicit_row_heights_) heights.emplace_back(row, row_height(row));
  // Rows take only explicit overrides; every other row uses the default height.
  rows_.rebuild(extent_rows, default_row_height(), std::move(heights));
}

double GridView::column_left(std::uint32_t col) const {
  if (col <= extent_columns()) return columns_.edge(col);
  // Past the extent each column counts as default width: with 48 columns, column 50 starts at the
  // last edge + 2 x 108 x zoom.
  return columns_.last() + static_cast<double>(col - extent_columns()) * kDefaultColumnWidth * zoom_;
}

double GridView::row_top(std::uint32_t row) const {
  if (row <= extent_rows()) return rows_.edge(row);
  return rows_.last() + static_cast<double>(row - extent_rows()) * default_row_height();
}

orvo::Rect GridView::cell_rect(CellAddress cell) const {
  // Content position minus scroll, shifted past the headers.
  double x0 = row_header_extent() + column_left(cell.col) - scroll_x_;
  double y0 = column_header_extent() + row_top(cell.row) - scroll_y_;
  return {x0, y0, x0 + column_width(cell.col), y0 + row_height(cell.row)};
}

void GridView::set_explicit_column_width(std::uint32_t col, double width) {
  explicit_column_widths_[col] = width;
  // Each size change rebuilds the edges so later positions and hit tests see it.
  rebuild_axis_edges();
}

void GridView::set_measured_column_width(std::uint32_t col, double width) {
  measured_column_widths_[col] = width;
  rebuild_axis_edges();
}

void GridView::replace_measured_column_widths(std::map<std::uint32_t, double> widths) {
  measured_column_widths_ = std::move(widths);
  rebuild_axis_edges();
}

void GridView::set_explicit_row_height(std::uint32_t row, double height) {
  explicit_row_heights_[row] = height;
  rebuild_axis_edges();
}

std::optional<CellAddress> GridView::cell_at_point(double x, double y) const {
  orvo::Rect vp = cell_viewport();
  // Points over the headers or scrollbars hit no cell.
  if (!vp.contains({x, y})) return std::nullopt;
  double cx = x - row_header_extent() + scroll_x_;
  double cy = y - column_header_extent() + scroll_y_;
  // The edges are the running sums of the sizes, so the walk is a search.
  auto col = columns_.locate(cx);
  auto row = rows_.locate(cy);
  // Either axis failing to locate gives no cell.
  if (!col || !row) return std::nullopt;
  return CellAddress{*col, *row};
}

double GridView::viewport_width() const {
  orvo::Rect vp = cell_viewport();
  return vp.x1 - vp.x0;
}

double GridView::viewport_height() const {
  orvo::Rect vp = cell_viewport();
  return vp.y1 - vp.y0;
}

namespace {

VisibleSpan visible_span(const AxisEdges& edges, double scroll, double viewport) {
  // first is one less than the count of edges before the offset (or 0), so the span starts one
  // step back; last counts edges up to the far side; both are capped at the extent.
  const std::uint64_t p = edges.count_edges_before(scroll, false);
  const std::uint64_t first = std::min<std::uint64_t>(p == 0 ? 0 : p - 1, edges.extent());
  const std::uint64_t last = std::min<std::uint64_t>(edges.count_edges_before(scroll + viewport, true), edges.extent());
  return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)};
}

}  // namespace

VisibleSpan GridView::visible_columns() const { return visible_span(columns_, scroll_x_, viewport_width()); }
VisibleSpan GridView::visible_rows() const { return visible_span(rows_, scroll_y_, viewport_height()); }

// Content length minus the visible length, 0 when the content fits.
double GridView::horizontal_scroll_range() const { return std::max(columns_.last() - viewport_width(), 0.0); }
double GridView::vertical_scroll_range() const { return std::max(rows_.last() - viewport_height(), 0.0); }

void GridView::clamp_scroll() {
  // Finite and never negative whatever the grid's size, so a grid laid out
  // too small to show cells cannot keep an offset that breaks the geometry.
  if (!(scroll_x_ >= 0.0) || !std::isfinite(scroll_x_)) scroll_x_ = 0.0;
  if (!(scroll_y_ >= 0.0) || !std::isfinite(scroll_y_)) scroll_y_ = 0.0;
  // Without a cell area the offsets are only made finite and non-negative, not limited to the
  // ranges.
  if (!grid_has_cell_area()) return;
  scroll_x_ = std::min(scroll_x_, horizontal_scroll_range());
  scroll_y_ = std::min(scroll_y_, vertical_scroll_range());
}

void GridView::scroll_by(double dx, double dy) {
  // A wheel or touchpad may deliver a non-finite delta; it scrolls nothing.
  if (std::isfinite(dx)) scroll_x_ += dx;
  if (std::isfinite(dy)) scroll_y_ += dy;
  clamp_scroll();
  repaint = true;
}

void GridView::scroll_into_view() {
  if (!grid_has_cell_area()) return;
  double x = column_left(cursor.col);
  double w = column_width(cursor.col);
  if (x < scroll_x_) scroll_x_ = x;
  else if (x + w - scroll_x_ > viewport_width()) scroll_x_ = x + w - viewport_width();
  double y = row_top(cursor.row);
  double h = row_height(cursor.row);
  if (y < scroll_y_) scroll_y_ = y;
  else if (y + h - scroll_y_ > viewport_height()) scroll_y_ = y + h - viewport_height();
  // Clamped afterwards, so a target past the content's end settles at the range.
  clamp_scroll();
}

void GridView::grow_extents_to(CellAddress cell) {
  // Each axis grows to leave 4 columns and 8 rows beyond the cell, capped at the grid's size and
  // never shrinking; saturating_add keeps a cell near the limit from wrapping.
  const std::uint32_t columns = std::max(extent_columns(), std::min(saturating_add(cell.col, 4), kGridColumns));
  const std::uint32_t rows = std::max(extent_rows(), std::min(saturating_add(cell.row, 8), kGridRows));
  if (columns == extent_columns() && rows == extent_rows()) return;
  rebuild_edges(columns, rows);
}

void GridView::replace_grid_cells(CellInputMap raw, CellFormatMap formats, CellValueMap values) {
  raw_ = without_off_grid(std::move(raw));
  formats_ = without_off_grid(std::move(formats));
  values_ = without_off_grid(std::move(values));
  std::uint32_t max_col = 0, max_row = 0;
  // Only raw input grows the extents, per axis; a value without input does not.
  for (const auto& [cell, text] : raw_) {
    max_col = std::max(max_col, cell.col);
    max_row = std::max(max_row, cell.row);
  }
  if (!raw_.empty()) grow_extents_to({max_col, max_row});
  measure = true;
  repaint = true;
}

void GridView::update_grid_cells(const CellInputMap& raw, const CellFormatMap& formats, const CellValueMap& values,
                                 std::span<const CellAddress> cells) {
  // One merge per map: a paste of thousands of cells below the data lands
  // inside every column's run, and one insert at a time would shift the
  // rest of the sheet once per cell.
  std::vector<CellInputMap::Update> raw_updates;
  std::vector<CellFormatMap::Update> format_updates;
  std::vector<CellValueMap::Update> value_updates;
  raw_updates.reserve(cells.size());
  value_updates.reserve(cells.size());
  auto take = [](auto& updates, const auto& theirs, CellAddress cell) {
    const auto* v = theirs.find(cell);
    updates.emplace_back(cell, v ? std::optional(*v) : std::nullopt);
  };
  std::optional<CellAddress> furthest;  // the extents grow per axis, so the largest column and row will do
  for (CellAddress cell : cells) {
    if (!on_grid(cell)) continue;  // kept in the document, never in the view
    take(raw_updates, raw, cell);
    take(format_updates, formats, cell);
    take(value_updates, values, cell);
    // Only cells that now hold raw input push the extents out.
    if (raw_updates.back().second)
      furthest = furthest ? CellAddress{std::max(furthest->col, cell.col), std::max(furthest->row, cell.row)} : cell;
  }
  // Each map takes its whole batch in one apply.
  raw_.apply(std::move(raw_updates));
  formats_.apply(std::move(format_updates));
  values_.apply(std::move(value_updates));
  if (furthest) grow_extents_to(*furthest);
  measure = true;
  repaint = true;
}

const CellValue* GridView::cell_value_at(CellAddress cell) const { return values_.find(cell); }

std::string GridView::cell_raw_text(CellAddress cell) const {
  const std::string* text = raw_.find(cell);
  // Missing cells read as an empty string here and as a default format below.
  return text ? *text : std::string();
}

NumberFormat GridView::cell_format_at(CellAddress cell) const {
  const NumberFormat* format = formats_.find(cell);
  return format ? *format : NumberFormat{};
}

void GridView::select_cell(CellAddress cell) {
  // Addresses past the grid are clamped to its last column and row.
  cell = {std::min(cell.col, kGridColumns - 1), std::min(cell.row, kGridRows - 1)};
  grow_extents_to(cell);
  // Selecting a cell drops the editor, the pointing state and the extra ranges before anchor and
  // cursor move.
  editor.reset();
  point = PointState{};
  extra_ranges.clear();
  anchor = cursor = cell;
  // Scrolled after the extents grow, so the cell's position comes from real edges.
  scroll_into_view();
  repaint = true;
}

}  // namespace cadrel
