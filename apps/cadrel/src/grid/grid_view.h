// GridView: the state of the one grid on screen: the active sheet's cached
// inputs, formats and values, the selection, the column and row geometry,
// the scroll position and the zoom.
//
// Geometry is a pair of prefix sums (AxisEdges, one per axis) over the
// laid-out extent; every change of a size input rebuilds both. The sums are
// sparse, so their memory follows the columns and rows of another size than
// the default, never the extent. The extents only grow: by data
// (replace_grid_cells) and by selection, never past the grid (16384 columns
// by 1048576 rows). Columns and rows beyond them are not laid out: hit tests
// answer none there and the scroll ranges end at the last edge. A cell
// stored off the grid (a hand-made file may hold one) stays in the document
// but is left out of the view's caches. Coordinates are view pixels (64-bit
// floats); column and row numbers are zero-based.
//
// Owned by the application; main thread only. Nothing here fails.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <span>
#include <utility>
#include <vector>

#include "formula/cell_maps.h"
#include "grid/axis_edges.h"
#include "grid/editor_state.h"
#include "model/cell_address.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

// Measured text sizes and theme paddings the geometry depends on; compared
// as a whole.
struct GridTextMetrics {
  double scale = 1.0;
  double line_height = 17.5;
  double header_text_height = 15.0;
  double row_label_width = 28.0;
  double cell_padding = 8.0;
  double header_padding = 12.0;
  float cell_text_size = 14.0f;
  float header_text_size = 12.0f;
  friend bool operator==(const GridTextMetrics&, const GridTextMetrics&) = default;
};

enum class GridAxis : std::uint8_t { Column, Row };

struct HeaderResize {
  GridAxis axis = GridAxis::Column;
  std::uint32_t index = 0;
  double grab = 0.0;
  double size_at_grab = 0.0;
};

struct ScrollbarDrag {
  GridAxis bar = GridAxis::Column;  // Column: the horizontal bar
  double grab = 0.0;
  double offset_at_grab = 0.0;
};

// The fill handle's drag and the fill it leaves for the fill commit
// (selection.h); source and target are normalised.
struct FillDrag {
  bool active = false;
  CellRange source;
  CellAddress pointer;
};
struct PendingFill {
  CellRange source;
  CellRange target;
};

struct VisibleSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;  // one past the last visible
  friend bool operator==(const VisibleSpan&, const VisibleSpan&) = default;
};

// Widths of cell texts as the measuring pass last measured them, valid for
// one text size and text scale: keyed by the text, and for numbers by the
// number and its format, so that a pass after an edit neither measures nor
// even formats what it has seen before.
struct TextWidthCache {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  struct NumberKey {
    std::uint64_t bits = 0;  // the double's bit pattern
    NumberFormat format;
    friend bool operator==(const NumberKey& a, const NumberKey& b) {
      return a.bits == b.bits && a.format.kind == b.format.kind && a.format.param == b.format.param;
    }
  };
  struct NumberHash {
    std::size_t operator()(const NumberKey& k) const {
      return std::hash<std::uint64_t>{}(k.bits ^ (std::uint64_t{static_cast<std::uint8_t>(k.format.kind)} << 56) ^
                                        (std::uint64_t{k.format.param} << 48));
    }
  };
  float size = 0.0f;
  float scale = 0.0f;
  std::unordered_map<std::string, double, Hash, std::equal_to<>> widths;
  std::unordered_map<NumberKey, double, NumberHash> numbers;
  // The width of each printable ASCII character measured alone (from ' '),
  // once `ascii_measured`; what bounds a text's width before it is measured.
  std::array<double, 95> ascii{};
  bool ascii_measured = false;
  std::size_t entries() const { return widths.size() + numbers.size(); }
  void clear() {
    widths.clear();
    numbers.clear();
    ascii_measured = false;
  }
};

inline constexpr double kDefaultColumnWidth = 108.0;
inline constexpr double kScrollbarSize = 16.0;
inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 4.0;

class GridView {
 public:
  GridView();  // the initial extents (48 columns, 200 rows), metrics and zoom

  // --- metrics and zoom ---
  const GridTextMetrics& metrics() const { return metrics_; }
  void set_grid_text_metrics(const GridTextMetrics& metrics);
  double zoom() const { return zoom_; }
  void set_zoom(double zoom);

  // --- sizes and edges ---
  double column_width(std::uint32_t col) const;
  double row_height(std::uint32_t row) const;
  double default_row_height() const;
  double row_header_width() const;
  double column_header_height() const;
  double row_header_extent() const { return grid_rect.x0 + row_header_width(); }
  double column_header_extent() const { return grid_rect.y0 + column_header_height(); }
  orvo::Rect cell_viewport() const;
  bool grid_has_cell_area() const;
  void rebuild_axis_edges();
  double column_left(std::uint32_t col) const;
  double row_top(std::uint32_t row) const;
  orvo::Rect cell_rect(CellAddress cell) const;

  void set_explicit_column_width(std::uint32_t col, double width);
  void set_measured_column_width(std::uint32_t col, double width);
  void set_explicit_row_height(std::uint32_t row, double height);

  // --- hit testing and visibility ---
  std::optional<CellAddress> cell_at_point(double x, double y) const;
  VisibleSpan visible_columns() const;
  VisibleSpan visible_rows() const;

  // --- scrolling ---
  double scroll_x() const { return scroll_x_; }
  double scroll_y() const { return scroll_y_; }
  double horizontal_scroll_range() const;
  double vertical_scroll_range() const;
  // Keeps each offset finite and >= 0 always, and within its range while
  // the grid has a cell area.
  void clamp_scroll();
  void scroll_by(double dx, double dy);
  void scroll_into_view();

  // --- cells of the active sheet ---
  // Cells off the grid are left out.
  void replace_grid_cells(CellInputMap raw, CellFormatMap formats, CellValueMap values);
  // The same for the grid's own sheet after a change of a few cells: only
  // `cells` are taken from the maps (absent there: cleared), so the cost
  // follows the change rather than the sheet.
  void update_grid_cells(const CellInputMap& raw, const CellFormatMap& formats, const CellValueMap& values,
                         std::span<const CellAddress> cells);
  const CellValue* cell_value_at(CellAddress cell) const;
  std::string cell_raw_text(CellAddress cell) const;
  NumberFormat cell_format_at(CellAddress cell) const;
  const CellInputMap& raw_inputs() const { return raw_; }
  const CellFormatMap& formats() const { return formats_; }
  const CellValueMap& values() const { return values_; }

  // Makes the cell the anchor and the cursor, growing the extents to it,
  // and scrolls it into view. A position off the grid is taken to the
  // nearest cell on it.
  void select_cell(CellAddress cell);
  // Grows the extents to at least the position plus 4 columns and 8 rows,
  // at most to the grid.
  void grow_extents_to(CellAddress cell);

  std::uint32_t extent_columns() const { return columns_.extent(); }
  std::uint32_t extent_rows() const { return rows_.extent(); }
  // The right edge of the last laid-out column, the bottom of the last row.
  double last_column_edge() const { return columns_.last(); }
  double last_row_edge() const { return rows_.last(); }

  // --- view state the frame layout and input set directly ---
  orvo::Rect grid_rect;
  orvo::Point last_pointer;
  CellAddress anchor;
  CellAddress cursor;
  std::vector<CellRange> extra_ranges;
  std::optional<HeaderResize> header_resize;
  std::optional<ScrollbarDrag> scrollbar_drag;
  FillDrag fill_drag;
  std::optional<PendingFill> pending_fill;
  std::optional<CellEditor> editor;
  PointState point;
  std::string sheet_identity;  // the sheet whose cells are cached (view sync)
  bool show_formulas = false;
  bool selecting = false;
  bool measure = true;
  bool repaint = true;

  // --- measuring (grid_paint.h) ---
  bool has_explicit_column_width(std::uint32_t col) const { return explicit_column_widths_.contains(col); }
  // Replaces every measured width at once, rebuilding the edges once.
  void replace_measured_column_widths(std::map<std::uint32_t, double> widths);
  TextWidthCache text_widths;

 private:
  double viewport_width() const;
  double viewport_height() const;

  void rebuild_edges(std::uint32_t extent_columns, std::uint32_t extent_rows);

  AxisEdges columns_;
  AxisEdges rows_;
  std::map<std::uint32_t, double> explicit_column_widths_;
  std::map<std::uint32_t, double> measured_column_widths_;
  std::map<std::uint32_t, double> explicit_row_heights_;
  CellValueMap values_;
  CellInputMap raw_;
  CellFormatMap formats_;
  double zoom_ = 1.0;
  double scroll_x_ = 0.0;
  double scroll_y_ = 0.0;
  GridTextMetrics metrics_;
};

}  // namespace cadrel
