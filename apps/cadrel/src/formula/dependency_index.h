// DependencyIndex: which formulas of one sheet name which cells.
//
// Every formula names the cells it may read through its references and
// ranges, and no function reads a cell outside them, so these areas bound
// what a formula depends on. The index keeps each formula's areas as areas
// (a range over a whole column is one entry, never a list of cells) in bins
// by column and by aligned blocks of rows, each area in the smallest block
// that holds it: the formulas that name one cell are found by looking at one
// bin per block size, whatever the size of the sheet. Areas wider than a few
// dozen columns are binned the same way by rows alone, and a look-up checks
// their columns. A look-up walks only the bins of its cell's column and row.
//
// A formula taken out leaves its entries where a bin is long (thousands of
// formulas over one whole column or the whole sheet): they are marked dead,
// skipped by look-ups, revived when the formula names the area again, and
// swept out together once they are a good part of all entries, so taking out
// every formula of such a sheet costs time linear in them, not the square.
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
    CellRange area;
    CellAddress formula;
  };
  // One formula's entry for one area: what a dead mark names.
  struct Named {
    std::uint64_t formula = 0;
    CellRange area;
    friend bool operator==(const Named&, const Named&) = default;
  };
  struct NamedHash {
    std::size_t operator()(const Named& n) const;
  };

  void place(const CellRange& area, CellAddress formula);
  void unplace(const CellRange& area, CellAddress formula);
  bool is_dead(const Entry& e) const { return !dead_.empty() && dead_.contains(Named{key(e.formula), e.area}); }
  // Drops every dead entry from the bins.
  void sweep();

  std::unordered_map<std::uint64_t, std::vector<Entry>> bins_;  // bin key -> areas of one column (or wide ones) in that bin
  std::array<std::size_t, 6> level_entries_{};       // entries binned by column at each block size: a look-up skips empty ones
  std::array<std::size_t, 6> wide_level_entries_{};  // the same for wide areas
  std::size_t entries_ = 0;                          // entries in the bins, dead ones included
  std::unordered_set<Named, NamedHash> dead_;        // entries left in place for a formula taken out
  std::unordered_map<std::uint64_t, std::vector<CellRange>> named_;  // formula -> the areas it named
  std::unordered_set<std::uint64_t> volatile_;
};

}  // namespace cadrel
