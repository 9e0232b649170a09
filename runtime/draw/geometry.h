// Point, Size and Rect: the geometry every layer of the window shares.
//
// Plain values in logical pixels as 64-bit floats. A rectangle is
// (x0, y0, x1, y1) and holds a point when x0 <= x < x1 and y0 <= y < y1.
#pragma once

#include <algorithm>
#include <cmath>

namespace orvo {

struct Point {
  double x = 0.0;
  double y = 0.0;
  bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0.0;
  double height = 0.0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;

  static Rect from_size(Point origin, Size size) {
    return {origin.x, origin.y, origin.x + size.width, origin.y + size.height};
  }

  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  Point center() const { return {(x0 + x1) / 2.0, (y0 + y1) / 2.0}; }
  bool is_empty() const { return !(x1 > x0 && y1 > y0); }
  bool is_finite() const { return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1); }
  bool contains(Point p) const { return x0 <= p.x && p.x < x1 && y0 <= p.y && p.y < y1; }
  Rect moved(Point offset) const { return {x0 + offset.x, y0 + offset.y, x1 + offset.x, y1 + offset.y}; }
  // Grown by dx on the left and right and dy on the top and bottom (shrunk when negative).
  Rect grown(double dx, double dy) const { return {x0 - dx, y0 - dy, x1 + dx, y1 + dy}; }
  // The common part; empty (is_empty) when the two do not overlap.
  Rect intersect(const Rect& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
  Rect union_with(const Rect& o) const {
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace orvo
