// Recalculation of one sheet: raw inputs in, one computed value per input out.
//
// recalculate_cells starts from an empty cache and evaluates the whole sheet;
// a call keeps no state and shares nothing, so calls may run on several
// threads at once (the main thread's view sync and the interchange worker's
// export). SheetRecalculation keeps one sheet's inputs and values between
// changes and evaluates again only what a change can reach; its values are
// always those recalculate_cells gives for its inputs. Never fails: every
// problem is an error value in the cell it belongs to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formula/cell_maps.h"
#include "formula/dependency_index.h"
#include "formula/eval_context.h"
#include "formula/formula_shapes.h"
#include "formula/lookup_index.h"
#include "formula/parser.h"

namespace cadrel {

// A map with exactly one entry for every key of `inputs` (an empty raw text
// gives Empty). `inputs` is read, not copied, and must not change meanwhile.
CellValueMap recalculate_cells(const CellInputMap& inputs);

// One input change: the cell and its new raw text, or nothing to remove it.
struct InputChange {
  CellAddress cell;
  std::optional<std::string> raw;
};

// One sheet's inputs with their values, kept up to date through changes.
//
// A change re-evaluates the changed cells and the formulas that name them,
// transitively (DependencyIndex), plus every formula that calls TODAY or NOW;
// the other cells keep their values. That gives exactly the values of a full
// recalculation as long as evaluation meets no cycle: only in a cycle that a
// function such as IFERROR catches do values depend on the order in which
// cells are visited. So a change that meets a cycle, every change after a
// recalculation that met one, and a change that reaches most of the sheet
// recalculate the whole sheet instead. The index is built on the first change,
// so a sheet that is only read once costs one full recalculation. Main thread
// or any one thread; a plain value otherwise.
class SheetRecalculation {
 public:
  SheetRecalculation() = default;
  explicit SheetRecalculation(CellInputMap inputs);
  // Moved, never copied: the parse cache holds pointers into itself.
  SheetRecalculation(SheetRecalculation&&) = default;
  SheetRecalculation& operator=(SheetRecalculation&&) = default;
  SheetRecalculation(const SheetRecalculation&) = delete;
  SheetRecalculation& operator=(const SheetRecalculation&) = delete;

  const CellInputMap& inputs() const { return inputs_; }
  const CellValueMap& values() const { return values_; }

  // Applies the changes in order and recalculates. The answer lists, sorted
  // and without repeats, every cell whose value was computed again or that
  // lost its input; nothing means that the whole sheet was recalculated.
  std::optional<std::vector<CellAddress>> apply(const std::vector<InputChange>& changes);

  // Evaluates every formula of the sheet again, as a reload or a forced
  // recalculation of an open sheet does; the values are recalculate_cells'.
  void recalculate_all();

  // Calls visit(formula cell) for every formula whose references or ranges
  // name `cell` (a formula may be visited more than once).
  void visit_formulas_naming(CellAddress cell, FunctionRef<void(CellAddress)> visit);
  // Whether a formula calls TODAY or NOW.
  bool has_clock_formulas();

 private:
  // What taking in a batch of changes did to the keys.
  struct TakenChanges {
    bool keys_changed = false;  // a cell gained or lost its input
    bool in_one_pass = false;   // the keys were merged in one sorted pass
  };
  // What a change reaches: sorted slots to evaluate again, and the sorted
  // changed cells that lost their input.
  struct Reach {
    std::vector<std::uint32_t> stale;
    std::vector<CellAddress> lost;
  };

  void ensure_indexed();
  // Indexes the formula of `cell` by its shape, kept in `handle` when given.
  void index_formula(CellAddress cell, const std::string& raw, FormulaShapes::Handle* handle);
  // Evaluates every formula again over `values` (lined up with inputs_, laid
  // out by layout_), and the cells of `stale` whose input changed.
  void recalculate_formulas(std::vector<CellValueMap::Entry> values, const std::vector<std::uint32_t>& stale);
  // The slots of the changed cells that have input.
  std::vector<std::uint32_t> changed_slots(const std::vector<InputChange>& changes) const;
  // The phases of apply, in order.
  TakenChanges take_changes(const std::vector<InputChange>& changes);
  std::optional<Reach> reach_of(const std::vector<InputChange>& changes);
  std::vector<CellAddress> touched_cells(const Reach& reach) const;
  std::vector<CellValueMap::Entry> aligned_values(const std::vector<InputChange>& changes, const TakenChanges& taken);
  bool evaluate_reached(std::vector<CellValueMap::Entry> values, const std::vector<std::uint32_t>& stale);

  CellInputMap inputs_;
  CellValueMap values_;
  DependencyIndex dependencies_;
  bool indexed_ = false;    // dependencies_ covers every formula of inputs_
  bool met_cycle_ = false;  // the last recalculation met a cycle
  std::optional<EvalLayout> layout_;  // the cells' layout over inputs_'s keys, kept between changes
  std::vector<std::uint8_t> reached_;  // by slot: reached by the change under way; all 0 between changes
  // The formulas' shapes, and each formula's own by slot (parallel to
  // inputs_, empty until its shape is found), kept so that neither an edit
  // nor a recalculation of everything keys every formula again.
  FormulaShapes shapes_;
  std::vector<FormulaShapes::Handle> shape_handles_;
  // By formula cell (DependencyIndex::key): what a formula that is one exact
  // lookup hit read, as of its last evaluation by a change, so that a change
  // elsewhere in its table does not reach it. Only a change's evaluation
  // makes these; a recalculation of everything drops them all, and a
  // changed cell's own goes with its input.
  std::unordered_map<std::uint64_t, FirstMatchRead> first_matches_;
  // The lookup indexes of lines of literals, kept until a change writes to
  // their line.
  KeptLineIndexes line_indexes_;
  ParseScratch scratch_;
};

}  // namespace cadrel
