// AxisEdges: the edges of one axis of the grid (the left edge of every
// column, or the top edge of every row) up to the laid-out extent, as a
// prefix sum over the sizes.
//
// Almost every column has the default size, so the sums are kept sparse:
// only the columns of another size are stored, each with the running total
// of how far the sizes before and including it differ from the default. An
// edge is then its index times the default plus the difference of the sized
// columns before it, found by a binary search. Memory grows with the number
// of sized columns, never with the extent, so an extent of a million rows
// costs nothing. The same holds for rows.
//
// A plain value owned by GridView; main thread; nothing fails.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace cadrel {

class AxisEdges {
 public:
  // `sized` lists the indexes whose size differs from `default_size` (any
  // order; indexes at or beyond `extent` are ignored); every size is > 0.
  void rebuild(std::uint32_t extent, double default_size, std::vector<std::pair<std::uint32_t, double>> sized);

  std::uint32_t extent() const { return extent_; }
  // The edge before index i for i <= extent: edge(0) is 0, edge(i + 1) is
  // edge(i) plus the size of i.
  double edge(std::uint32_t i) const;
  double last() const { return edge(extent_); }
  // How many of the extent + 1 edges are <= value (< value when `strict`).
  std::uint64_t count_edges_before(double value, bool strict) const;
  // The index i below the extent with edge(i) <= v < edge(i + 1); none
  // before the first edge or at or after the last.
  std::optional<std::uint32_t> locate(double v) const;

 private:
  struct Sized {
    std::uint32_t index = 0;
    double delta_before = 0.0;   // sum of (size - default) of the sized entries before this one
    double delta_through = 0.0;  // the same, this one included
  };
  double delta_before(std::uint32_t i) const;

  std::uint32_t extent_ = 0;
  double default_size_ = 1.0;
  std::vector<Sized> sized_;
};

}  // namespace cadrel
