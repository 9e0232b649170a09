// DependencyIndex: which formulas of one sheet name which cells.
//
// Every formula names the cells it may read through its references and
// ranges, and no function reads a cell outside them, so these areas bound
// what a formula depends on. The index keeps each formula's areas as areas
// (a range over a whole column is one entry, never a list of cells) in bins
// by column and by aligned blocks of rows, each area in the smallest block
// that holds it: the formulas that name one cell are found by looking at one
// bin per block size, whatever the size of the sheet. Areas wider than a few
// dozen columns are kept in a short list that every look-up walks.
//
// Formulas that call TODAY or NOW give another value at every recalculation;
// the index lists them apart. Owned by one sheet's recalculation state; not
// shared between threads.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formula/expr.h"
#include "formula/function_ref.h"
#include "model/cell_address.h"

namespace cadrel {

class DependencyIndex {
 public:
  // Records the areas that the parsed formula of `cell` names (replacing any
  // earlier record of the cell). A formula that did not parse names nothing.
  void add(CellAddress cell, const Expr& tree);
  // Forgets the record of `cell`, if any.
  void remove(CellAddress cell);
  void clear();

  // Calls visit(formula cell) for every formula that names `cell`; a formula
  // that names it twice may be visited twice.
  void visit_dependents(CellAddress cell, FunctionRef<void(CellAddress)> visit) const;
  // The formulas that call TODAY or NOW.
  const std::unordered_set<std::uint64_t>& volatile_cells() const { return volatile_; }

  static std::uint64_t key(CellAddress cell) { return (std::uint64_t{cell.col} << 32) | cell.row; }
  static CellAddress address(std::uint64_t key) {
    return CellAddress{static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key)};
  }

 private:
  struct Entry {
    std::uint32_t r0 = 0;
    std::uint32_t r1 = 0;
    CellAddress formula;
  };
  struct Wide {
    CellRange area;
    CellAddress formula;
  };

  void place(const CellRange& area, CellAddress formula);
  void unplace(const CellRange& area, CellAddress formula);

  std::unordered_map<std::uint64_t, std::vector<Entry>> bins_;  // bin key -> areas of one column in that bin
  std::array<std::size_t, 6> level_entries_{};  // entries binned at each block size: a look-up skips empty ones
  std::vector<Wide> wide_;
  std::unordered_map<std::uint64_t, std::vector<CellRange>> named_;  // formula -> the areas it named
  std::unordered_set<std::uint64_t> volatile_;
};

}  // namespace cadrel
