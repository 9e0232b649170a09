#include "grid/grid_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/integer_math.h"

namespace cadrel {

namespace {

// The number of edges <= value (or < value when `strict`), at most `limit`.
std::uint32_t edges_before(const std::vector<double>& edges, double value, bool strict, std::uint32_t limit) {
  auto it = strict ? std::lower_bound(edges.begin(), edges.end(), value)
                   : std::upper_bound(edges.begin(), edges.end(), value);
  return std::min(static_cast<std::uint32_t>(it - edges.begin()), limit);
}

}  // namespace

GridView::GridView() { rebuild_axis_edges(); }

void GridView::set_grid_text_metrics(const GridTextMetrics& metrics) {
  if (metrics == metrics_) return;
  metrics_ = metrics;
  rebuild_axis_edges();
  clamp_scroll();
  measure = true;
  repaint = true;
}

void GridView::set_zoom(double zoom) {
  double z = !std::isfinite(zoom) ? 1.0 : std::clamp(zoom, kMinZoom, kMaxZoom);
  if (std::abs(z - zoom_) <= std::numeric_limits<double>::epsilon()) return;
  zoom_ = z;
  measure = true;
  rebuild_axis_edges();
  scroll_x_ = std::min(scroll_x_, horizontal_scroll_range());
  scroll_y_ = std::min(scroll_y_, vertical_scroll_range());
}

double GridView::column_width(std::uint32_t col) const {
  if (auto it = explicit_column_widths_.find(col); it != explicit_column_widths_.end()) return it->second * zoom_;
  if (auto it = measured_column_widths_.find(col); it != measured_column_widths_.end()) return it->second;
  return kDefaultColumnWidth * zoom_;
}

double GridView::default_row_height() const {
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
  return {row_header_extent(), column_header_extent(), grid_rect.x1 - kScrollbarSize, grid_rect.y1 - kScrollbarSize};
}

bool GridView::grid_has_cell_area() const {
  return grid_rect.x1 - grid_rect.x0 > row_header_width() && grid_rect.y1 - grid_rect.y0 > column_header_height();
}

void GridView::rebuild_axis_edges() {
  column_edges_.assign(1, 0.0);
  column_edges_.reserve(std::size_t{extent_columns_} + 1);
  for (std::uint32_t c = 0; c < extent_columns_; ++c) column_edges_.push_back(column_edges_.back() + column_width(c));
  row_edges_.assign(1, 0.0);
  row_edges_.reserve(std::size_t{extent_rows_} + 1);
  for (std::uint32_t r = 0; r < extent_rows_; ++r) row_edges_.push_back(row_edges_.back() + row_height(r));
}

double GridView::column_left(std::uint32_t col) const {
  if (col < column_edges_.size()) return column_edges_[col];
  double beyond = col > extent_columns_ ? static_cast<double>(col - extent_columns_) : 0.0;
  return column_edges_.back() + beyond * kDefaultColumnWidth * zoom_;
}

double GridView::row_top(std::uint32_t row) const {
  if (row < row_edges_.size()) return row_edges_[row];
  double beyond = row > extent_rows_ ? static_cast<double>(row - extent_rows_) : 0.0;
  return row_edges_.back() + beyond * default_row_height();
}

orvo::Rect GridView::cell_rect(std::uint32_t col, std::uint32_t row) const {
  double x0 = row_header_extent() + column_left(col) - scroll_x_;
  double y0 = column_header_extent() + row_top(row) - scroll_y_;
  return {x0, y0, x0 + column_width(col), y0 + row_height(row)};
}

void GridView::set_explicit_column_width(std::uint32_t col, double width) {
  explicit_column_widths_[col] = width;
  rebuild_axis_edges();
}

void GridView::set_measured_column_width(std::uint32_t col, double width) {
  measured_column_widths_[col] = width;
  rebuild_axis_edges();
}

void GridView::set_explicit_row_height(std::uint32_t row, double height) {
  explicit_row_heights_[row] = height;
  rebuild_axis_edges();
}

std::optional<CellAddress> GridView::cell_at_point(double x, double y) const {
  orvo::Rect vp = cell_viewport();
  if (!vp.contains({x, y})) return std::nullopt;
  double cx = x - row_header_extent() + scroll_x_;
  double cy = y - column_header_extent() + scroll_y_;
  // The edges are the running sums of the widths, so the walk is a search.
  auto locate = [](const std::vector<double>& edges, double v) -> std::optional<std::uint32_t> {
    auto it = std::upper_bound(edges.begin(), edges.end(), v);
    if (it == edges.begin() || it == edges.end()) return std::nullopt;
    return static_cast<std::uint32_t>(it - edges.begin() - 1);
  };
  auto col = locate(column_edges_, cx);
  auto row = locate(row_edges_, cy);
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

VisibleSpan GridView::visible_columns() const {
  std::uint32_t p = edges_before(column_edges_, scroll_x_, false, std::numeric_limits<std::uint32_t>::max());
  std::uint32_t first = std::min(p == 0 ? 0 : p - 1, extent_columns_);
  std::uint32_t last = edges_before(column_edges_, scroll_x_ + viewport_width(), true, extent_columns_);
  return {first, last};
}

VisibleSpan GridView::visible_rows() const {
  std::uint32_t p = edges_before(row_edges_, scroll_y_, false, std::numeric_limits<std::uint32_t>::max());
  std::uint32_t first = std::min(p == 0 ? 0 : p - 1, extent_rows_);
  std::uint32_t last = edges_before(row_edges_, scroll_y_ + viewport_height(), true, extent_rows_);
  return {first, last};
}

double GridView::horizontal_scroll_range() const { return std::max(column_edges_.back() - viewport_width(), 0.0); }
double GridView::vertical_scroll_range() const { return std::max(row_edges_.back() - viewport_height(), 0.0); }

void GridView::clamp_scroll() {
  if (!grid_has_cell_area()) return;
  scroll_x_ = std::clamp(scroll_x_, 0.0, horizontal_scroll_range());
  scroll_y_ = std::clamp(scroll_y_, 0.0, vertical_scroll_range());
}

void GridView::scroll_by(double dx, double dy) {
  scroll_x_ += dx;
  scroll_y_ += dy;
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
  clamp_scroll();
}

void GridView::grow_extents_to(std::uint32_t col, std::uint32_t row) {
  std::uint32_t columns = std::max(extent_columns_, saturating_add(col, 4));
  std::uint32_t rows = std::max(extent_rows_, saturating_add(row, 8));
  if (columns == extent_columns_ && rows == extent_rows_) return;
  extent_columns_ = columns;
  extent_rows_ = rows;
  rebuild_axis_edges();
}

void GridView::replace_grid_cells(CellInputMap raw, CellFormatMap formats, CellValueMap values) {
  std::uint32_t max_col = 0, max_row = 0;
  bool any = false;
  for (const auto& [cell, text] : raw) {
    max_col = std::max(max_col, cell.col);
    max_row = std::max(max_row, cell.row);
    any = true;
  }
  if (any) grow_extents_to(max_col, max_row);
  raw_ = std::move(raw);
  formats_ = std::move(formats);
  values_ = std::move(values);
  measure = true;
  repaint = true;
}

void GridView::update_grid_cells(const CellInputMap& raw, const CellFormatMap& formats, const CellValueMap& values,
                                 std::span<const CellAddress> cells) {
  auto take = [](auto& mine, const auto& theirs, CellAddress cell) {
    if (const auto* v = theirs.find(cell)) mine.insert_or_assign(cell, *v);
    else mine.erase(cell);
  };
  for (CellAddress cell : cells) {
    take(raw_, raw, cell);
    take(formats_, formats, cell);
    take(values_, values, cell);
    if (raw.contains(cell)) grow_extents_to(cell.col, cell.row);
  }
  measure = true;
  repaint = true;
}

const CellValue* GridView::cell_value_at(std::uint32_t col, std::uint32_t row) const {
  return values_.find(CellAddress{col, row});
}

std::string GridView::cell_raw_text(std::uint32_t col, std::uint32_t row) const {
  const std::string* text = raw_.find(CellAddress{col, row});
  return text ? *text : std::string();
}

NumberFormat GridView::cell_format_at(std::uint32_t col, std::uint32_t row) const {
  const NumberFormat* format = formats_.find(CellAddress{col, row});
  return format ? *format : NumberFormat{};
}

void GridView::select_cell(std::uint32_t col, std::uint32_t row) {
  anchor = cursor = CellAddress{col, row};
  extra_ranges.clear();
  grow_extents_to(col, row);
  repaint = true;
}

}  // namespace cadrel
