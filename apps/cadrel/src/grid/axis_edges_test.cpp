#include "grid/axis_edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace cadrel {
namespace {

// The sparse sums against the plain running sum they stand for.
TEST(AxisEdges, MatchesTheRunningSumOfTheSizes) {
  const std::uint32_t extent = 40;
  const std::vector<std::pair<std::uint32_t, double>> sized = {{7, 50.0}, {0, 30.0}, {8, 200.0}, {39, 10.0},
                                                                {60, 999.0}};  // beyond the extent: no effect
  AxisEdges edges;
  edges.rebuild(extent, 100.0, sized);

  std::vector<double> dense{0.0};
  for (std::uint32_t i = 0; i < extent; ++i) {
    double size = 100.0;
    for (const auto& [index, s] : sized)
      if (index == i) size = s;
    dense.push_back(dense.back() + size);
  }
  for (std::uint32_t i = 0; i <= extent; ++i) EXPECT_EQ(edges.edge(i), dense[i]) << i;
  EXPECT_EQ(edges.last(), dense.back());

  // Every edge, just before it, just after it, and the ends.
  std::vector<double> probes = {-1.0, 1e12};
  for (double e : dense) probes.insert(probes.end(), {e - 0.5, e, e + 0.5});
  for (double v : probes) {
    const auto below = static_cast<std::uint64_t>(std::upper_bound(dense.begin(), dense.end(), v) - dense.begin());
    const auto strictly = static_cast<std::uint64_t>(std::lower_bound(dense.begin(), dense.end(), v) - dense.begin());
    EXPECT_EQ(edges.count_edges_before(v, false), below) << v;
    EXPECT_EQ(edges.count_edges_before(v, true), strictly) << v;
    std::optional<std::uint32_t> expected;
    if (below > 0 && below <= extent) expected = static_cast<std::uint32_t>(below - 1);
    EXPECT_EQ(edges.locate(v), expected) << v;
  }
}

// A million rows of the default size hold no entry at all.
TEST(AxisEdges, AGridTallExtentNeedsNoStorage) {
  AxisEdges edges;
  edges.rebuild(1048576, 26.0, {{1048575, 52.0}});
  EXPECT_EQ(edges.edge(1048575), 1048575 * 26.0);
  EXPECT_EQ(edges.last(), 1048575 * 26.0 + 52.0);
  EXPECT_EQ(edges.locate(1048575 * 26.0 + 51.0), 1048575u);
  EXPECT_EQ(edges.locate(1048575 * 26.0 - 1.0), 1048574u);
  EXPECT_FALSE(edges.locate(edges.last()));
  EXPECT_EQ(edges.count_edges_before(26.0 * 500000, false), 500001u);
}

}  // namespace
}  // namespace cadrel
