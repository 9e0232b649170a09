// The dependency index against a plain list of every formula's areas: random
// formulas over cells, narrow and wide areas, whole columns, rows and the
// whole sheet, added, replaced, taken out and added again (long bins that
// keep dead entries and sweep them included).
#include "formula/dependency_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formula/function_api.h"
#include "formula/parser.h"

namespace cadrel {
namespace {

std::vector<CellAddress> dependents(const DependencyIndex& index, CellAddress cell) {
  std::vector<CellAddress> out;
  index.visit_dependents(cell, [&](CellAddress formula) { out.push_back(formula); });
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

TEST(DependencyIndex, FindsWhatAPlainListOfAreasFinds) {
  std::uint64_t seed = 0xD1CE5EEDULL;
  auto next = [&](std::uint32_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>((seed >> 33) % n);
  };
  // Coordinates near the corners of the blocks and of the grid.
  auto col = [&] { return next(3) == 0 ? 16383 - next(3) : next(80); };
  auto row = [&] { return next(4) == 0 ? 1048575 - next(3) : next(4) == 0 ? 1023 + next(3) : next(300); };
  auto text = [&]() -> std::string {
    auto ref = [&](std::uint32_t c, std::uint32_t r) { return cell_address_text(c, r); };
    switch (next(7)) {
      case 0: return "=COUNTBLANK(A1:XFD1048576)";
      case 1: {
        const std::uint32_t c = col();
        return "=COUNTA(" + ref(c, 0) + ":" + ref(c, 1048575) + ")+" + ref(col(), row());
      }
      case 2: {
        const std::uint32_t r = row();
        return "=SUM(" + ref(0, r) + ":" + ref(16383, r) + ")";
      }
      case 3: return "=" + ref(col(), row()) + "*2";
      case 4: return "=1+2";
      default: return "=COUNT(" + ref(col(), row()) + ":" + ref(col(), row()) + ")-" + ref(col(), row());
    }
  };
  DependencyIndex index;
  std::map<CellAddress, std::vector<CellRange>> model;  // formula -> its areas
  std::vector<CellAddress> cells;
  for (int step = 0; step < 6000; ++step) {
    // A few hundred formula cells, so that bins grow long and sweeps run.
    const CellAddress cell{next(20), next(30)};
    if (next(4) == 0) {
      index.remove(cell);
      model.erase(cell);
    } else {
      const std::string formula = text();
      auto tree = parse_formula(std::string_view(formula).substr(1));
      ASSERT_TRUE(tree.has_value()) << formula;
      index.add(cell, *tree);
      std::vector<CellRange>& areas = model[cell];
      areas.clear();
      for (const ExprNode& node : tree->nodes) {
        if (const auto* ref = std::get_if<RefNode>(&node)) areas.push_back(normalized_area(ref->cell, ref->cell));
        if (const auto* range = std::get_if<RangeNode>(&node)) areas.push_back(normalized_area(range->first, range->second));
      }
    }
    if (step % 10 != 0) continue;
    for (int probe = 0; probe < 8; ++probe) {
      const CellAddress at{col(), row()};
      std::vector<CellAddress> expected;
      for (const auto& [formula, areas] : model) {
        for (const CellRange& a : areas) {
          if (a.c0 <= at.col && at.col <= a.c1 && a.r0 <= at.row && at.row <= a.r1) {
            expected.push_back(formula);
            break;
          }
        }
      }
      ASSERT_EQ(dependents(index, at), expected) << "step " << step << " at " << cell_address_text(at);
    }
  }
}

}  // namespace
}  // namespace cadrel
