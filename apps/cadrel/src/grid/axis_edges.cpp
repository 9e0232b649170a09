#include "grid/axis_edges.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace cadrel {

void AxisEdges::rebuild(std::uint32_t extent, double default_size,
                        std::vector<std::pair<std::uint32_t, double>> sized) {
  assert(default_size > 0.0 && "an axis needs a positive default size");
  extent_ = extent;
  default_size_ = default_size;
  std::sort(sized.begin(), sized.end());
  sized_.clear();
  double delta = 0.0;
  for (const auto& [index, size] : sized) {
    if (index >= extent) break;
    if (!sized_.empty() && sized_.back().index == index) continue;  // the first size given wins
    const double before = delta;
    delta += size - default_size;
    sized_.push_back(Sized{index, before, delta});
  }
}

double AxisEdges::delta_before(std::uint32_t i) const {
  auto it = std::lower_bound(sized_.begin(), sized_.end(), i,
                             [](const Sized& s, std::uint32_t at) { return s.index < at; });
  return it == sized_.begin() ? 0.0 : std::prev(it)->delta_through;
}

double AxisEdges::edge(std::uint32_t i) const {
  i = std::min(i, extent_);
  return static_cast<double>(i) * default_size_ + delta_before(i);
}

std::uint64_t AxisEdges::count_edges_before(double value, bool strict) const {
  auto below = [&](double e) { return strict ? e < value : e <= value; };
  if (!below(0.0)) return 0;
  // The last sized entry whose left edge is below the value: the answer lies
  // at or after it, and before the next sized entry.
  std::size_t k = static_cast<std::size_t>(
      std::partition_point(sized_.begin(), sized_.end(),
                           [&](const Sized& s) {
                             return below(static_cast<double>(s.index) * default_size_ + s.delta_before);
                           }) -
      sized_.begin());
  std::uint32_t from = 0;
  if (k > 0) {
    const Sized& s = sized_[k - 1];
    if (!below(edge(s.index + 1))) return std::uint64_t{s.index} + 1;
    from = s.index + 1;
  }
  // The next sized entry's left edge is not below, so neither is any later.
  const std::uint32_t to = k < sized_.size() ? sized_[k].index - 1 : extent_;
  // Edges from..to lie in one stretch of default sizes: estimate the last one
  // below, then correct the rounding by stepping.
  const double start = edge(from);
  const double q = std::floor((value - start) / default_size_);
  std::uint32_t i = from;
  if (q >= static_cast<double>(to - from)) i = to;
  else if (q > 0.0) i = from + static_cast<std::uint32_t>(q);
  while (i > from && !below(edge(i))) --i;
  while (i < to && below(edge(i + 1))) ++i;
  return std::uint64_t{i} + 1;
}

std::optional<std::uint32_t> AxisEdges::locate(double v) const {
  const std::uint64_t count = count_edges_before(v, false);
  if (count == 0 || count > extent_) return std::nullopt;
  return static_cast<std::uint32_t>(count - 1);
}

}  // namespace cadrel
