// Recalculation of one sheet, from an empty cache or from the last values.
#include "formula/recalculate.h"

#include <algorithm>
#include <utility>

#include "formula/eval_context.h"
#include "model/typed_input.h"

namespace cadrel {

CellValueMap recalculate_cells(const CellInputMap& inputs) {
  EvalContext context(inputs);
  return context.evaluate_all_cells();
}

namespace {


constexpr std::size_t kOnePassChanges = 64;

bool distinct_cells(const std::vector<InputChange>& changes) {
  std::vector<CellAddress> cells;
  cells.reserve(changes.size());
  for (const InputChange& change : changes) cells.push_back(change.cell);
  if (!std::is_sorted(cells.begin(), cells.end())) std::sort(cells.begin(), cells.end());
  return std::adjacent_find(cells.begin(), cells.end()) == cells.end();
}

// `inputs` with the `added` entries (at cells it lacks) put in and the
// `dropped` cells taken out, in one pass.
CellInputMap merged_inputs(CellInputMap inputs, std::vector<CellInputMap::Entry> added,
                           std::vector<CellAddress> dropped) {
  auto by_cell = [](const CellInputMap::Entry& a, const CellInputMap::Entry& b) { return a.first < b.first; };
  // Nearly always in order already (the view's patches are).
  if (!std::is_sorted(added.begin(), added.end(), by_cell)) std::sort(added.begin(), added.end(), by_cell);
  if (!std::is_sorted(dropped.begin(), dropped.end())) std::sort(dropped.begin(), dropped.end());
  // In place: the dropped entries compacted out from the front, then the
  // added ones merged in from the back, so a large sheet's entries are not
  // copied into a fresh allocation (new pages) at every paste.
  std::vector<CellInputMap::Entry> entries = std::move(inputs).release();
  std::size_t kept = 0;
  auto drop = dropped.begin();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    while (drop != dropped.end() && *drop < entries[i].first) ++drop;
    if (drop != dropped.end() && *drop == entries[i].first) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
  std::size_t fresh = added.size(), out = kept + fresh;
  entries.resize(out);
  while (fresh > 0) {
    if (kept > 0 && added[fresh - 1].first < entries[kept - 1].first) entries[--out] = std::move(entries[--kept]);
    else entries[--out] = std::move(added[--fresh]);
  }
  return CellInputMap::from_sorted(std::move(entries));
}

}  // namespace

SheetRecalculation::SheetRecalculation(CellInputMap inputs) : inputs_(std::move(inputs)) { recalculate_all(); }

// An open sheet's literals keep their values and every formula keeps its
// shape: only the formulas are evaluated again, in the order a context from
// an empty cache takes, so the values are that context's.
void SheetRecalculation::recalculate_all() {
  first_matches_.clear();
  if (layout_ && values_.size() == inputs_.size() && shape_handles_.size() == inputs_.size()) {
    recalculate_formulas(std::move(values_).release(), {});
    return;
  }
  shape_handles_.assign(inputs_.size(), FormulaShapes::Handle{});
  EvalContext context(inputs_);
  context.use_shapes(shapes_, shape_handles_);
  context.keep_line_indexes(line_indexes_);
  values_ = context.evaluate_all_cells();
  met_cycle_ = context.met_cycle();
  layout_ = std::move(context).release_layout();
}

void SheetRecalculation::recalculate_formulas(std::vector<CellValueMap::Entry> values,
                                              const std::vector<std::uint32_t>& stale) {
  first_matches_.clear();
  EvalContext context(inputs_, std::move(values), stale, *std::exchange(layout_, std::nullopt), true);
  context.use_shapes(shapes_, shape_handles_);
  context.keep_line_indexes(line_indexes_);
  values_ = context.evaluate_all_cells();
  met_cycle_ = context.met_cycle();
  layout_ = std::move(context).release_layout();
}

std::vector<std::uint32_t> SheetRecalculation::changed_slots(const std::vector<InputChange>& changes) const {
  std::vector<std::uint32_t> slots;
  for (const InputChange& change : changes) {
    if (std::optional<std::uint32_t> slot = layout_->find(inputs_, change.cell)) slots.push_back(*slot);
  }
  return slots;
}

void SheetRecalculation::index_formula(CellAddress cell, const std::string& raw, FormulaShapes::Handle* handle) {
  const std::string_view formula = std::string_view(raw).substr(1);
  FormulaShapes::View view = handle && *handle ? shapes_.view(*handle, formula, cell, scratch_)
                                               : shapes_.view(formula, cell, scratch_, handle);
  if (view.tree) dependencies_.add(cell, *view.tree);
  else dependencies_.remove(cell);
}

void SheetRecalculation::ensure_indexed() {
  if (indexed_) return;
  dependencies_.clear();
  if (shape_handles_.size() != inputs_.size()) shape_handles_.assign(inputs_.size(), FormulaShapes::Handle{});
  for (std::size_t slot = 0; slot < inputs_.size(); ++slot) {
    const auto& [cell, raw] = inputs_.entries()[slot];
    if (is_formula_input(raw)) index_formula(cell, raw, &shape_handles_[slot]);
  }
  indexed_ = true;
}

void SheetRecalculation::visit_formulas_naming(CellAddress cell, FunctionRef<void(CellAddress)> visit) {
  ensure_indexed();
  dependencies_.visit_dependents(cell, visit);
}

bool SheetRecalculation::has_clock_formulas() {
  ensure_indexed();
  return !dependencies_.volatile_cells().empty();
}

// A change runs in phases: the new inputs go in (with their formulas'
// entries in the dependency index), everything they reach is marked, the
// kept values are lined up with the new keys, and the reached cells are
// evaluated again. Whenever a phase finds that only a full recalculation
// gives the right values (a cycle met, most of the sheet reached) it
// recalculates the whole sheet and the answer is nothing.
std::optional<std::vector<CellAddress>> SheetRecalculation::apply(const std::vector<InputChange>& changes) {
  ensure_indexed();
  for (const InputChange& change : changes) line_indexes_.forget(change.cell);
  const TakenChanges taken = take_changes(changes);
  if (taken.keys_changed || !layout_) layout_ = EvalLayout::of(inputs_, CellState::Done);
  std::optional<Reach> reach = met_cycle_ ? std::nullopt : reach_of(changes);
  if (!reach) {
    recalculate_formulas(aligned_values(changes, taken), changed_slots(changes));
    return std::nullopt;
  }
  std::vector<CellAddress> touched = touched_cells(*reach);
  if (!evaluate_reached(aligned_values(changes, taken), reach->stale)) {
    recalculate_all();
    return std::nullopt;
  }
  return touched;
}

SheetRecalculation::TakenChanges SheetRecalculation::take_changes(const std::vector<InputChange>& changes) {
  TakenChanges taken;
  // Many changes of distinct cells (a paste, a cleared block) add and drop
  // their keys in one sorted pass: one by one, each would shift the tail of
  // the maps.
  taken.in_one_pass = changes.size() > kOnePassChanges && distinct_cells(changes);
  std::vector<CellInputMap::Entry> added;
  std::vector<CellAddress> dropped;
  for (const InputChange& change : changes) {
    // The slot of the cell: its shape handle sits at the same index.
    const auto at = std::as_const(inputs_).lower_bound(change.cell);
    const auto slot = static_cast<std::size_t>(at - inputs_.begin());
    const std::string* old = at != inputs_.end() && at->first == change.cell ? &at->second : nullptr;
    if (old && is_formula_input(*old)) {
      dependencies_.remove(change.cell);
      if (!first_matches_.empty()) first_matches_.erase(DependencyIndex::key(change.cell));
    }
    if (!change.raw) {
      if (old) {
        if (taken.in_one_pass) {
          dropped.push_back(change.cell);
        } else {
          inputs_.erase(change.cell);
          shape_handles_.erase(shape_handles_.begin() + static_cast<std::ptrdiff_t>(slot));
        }
        taken.keys_changed = true;
      }
      continue;
    }
    if (!old) taken.keys_changed = true;
    FormulaShapes::Handle* handle = nullptr;
    if (taken.in_one_pass && !old) {
      added.emplace_back(change.cell, *change.raw);
    } else {
      inputs_.insert_or_assign(change.cell, *change.raw);
      if (old) shape_handles_[slot] = FormulaShapes::Handle{};
      else shape_handles_.emplace(shape_handles_.begin() + static_cast<std::ptrdiff_t>(slot));
      handle = &shape_handles_[slot];
    }
    if (is_formula_input(*change.raw)) index_formula(change.cell, *change.raw, handle);
  }
  if (!added.empty() || !dropped.empty()) {
    // The kept handles follow their cells into the merged keys.
    std::vector<std::pair<CellAddress, FormulaShapes::Handle>> kept;
    for (std::size_t slot = 0; slot < inputs_.size(); ++slot) {
      if (shape_handles_[slot]) kept.emplace_back(inputs_.entries()[slot].first, shape_handles_[slot]);
    }
    inputs_ = merged_inputs(std::move(inputs_), std::move(added), std::move(dropped));
    shape_handles_.assign(inputs_.size(), FormulaShapes::Handle{});
    auto next = kept.begin();
    for (std::size_t slot = 0; slot < inputs_.size() && next != kept.end(); ++slot) {
      const CellAddress cell = inputs_.entries()[slot].first;
      while (next != kept.end() && next->first < cell) ++next;
      if (next != kept.end() && next->first == cell) shape_handles_[slot] = next->second;
    }
  }
  return taken;
}

// Everything the changes can reach: the cells with input as their slots
// (marked in reached_, which is all clear between changes), and the changed
// cells that lost their input. Past half the sheet a full recalculation
// costs no more, and the answer is nothing.
std::optional<SheetRecalculation::Reach> SheetRecalculation::reach_of(const std::vector<InputChange>& changes) {
  reached_.resize(inputs_.size());
  Reach reach;
  std::vector<CellAddress> work;
  const std::size_t limit = inputs_.size() / 2 + 64;
  auto visit = [&](CellAddress cell) {
    if (std::optional<std::uint32_t> slot = layout_->find(inputs_, cell)) {
      if (reached_[*slot]) return;
      reached_[*slot] = 1;
      reach.stale.push_back(*slot);
    } else {
      reach.lost.push_back(cell);  // only a changed cell: every dependent is a formula, so has input
    }
    work.push_back(cell);
  };
  for (const InputChange& change : changes) visit(change.cell);
  for (std::uint64_t key : dependencies_.volatile_cells()) visit(DependencyIndex::address(key));
  bool too_many = false;
  while (!work.empty() && !too_many) {
    const CellAddress cell = work.back();
    work.pop_back();
    if (first_matches_.empty()) {
      dependencies_.visit_dependents(cell, visit);
    } else {
      // A lookup whose first match and result do not involve the cell keeps its value.
      dependencies_.visit_dependents(cell, [&](CellAddress formula) {
        auto read = first_matches_.find(DependencyIndex::key(formula));
        if (read == first_matches_.end() || read->second.depends_on(cell)) visit(formula);
      });
    }
    too_many = reach.stale.size() + reach.lost.size() > limit;
  }
  if (!too_many && reach.stale.size() * 16 > reached_.size()) {
    // Reading the marks in slot order costs less than sorting this many.
    std::size_t k = 0;
    for (std::uint32_t slot = 0; slot < reached_.size(); ++slot) {
      if (reached_[slot]) {
        reached_[slot] = 0;
        reach.stale[k++] = slot;
      }
    }
  } else {
    for (std::uint32_t slot : reach.stale) reached_[slot] = 0;
    if (too_many) return std::nullopt;
    std::sort(reach.stale.begin(), reach.stale.end());
  }
  std::sort(reach.lost.begin(), reach.lost.end());
  reach.lost.erase(std::unique(reach.lost.begin(), reach.lost.end()), reach.lost.end());
  return reach;
}

// The reached cells and the lost ones, merged in address order.
std::vector<CellAddress> SheetRecalculation::touched_cells(const Reach& reach) const {
  std::vector<CellAddress> touched;
  touched.reserve(reach.stale.size() + reach.lost.size());
  auto next_lost = reach.lost.begin();
  for (std::uint32_t slot : reach.stale) {
    const CellAddress cell = inputs_.entries()[slot].first;
    while (next_lost != reach.lost.end() && *next_lost < cell) touched.push_back(*next_lost++);
    touched.push_back(cell);
  }
  touched.insert(touched.end(), next_lost, reach.lost.end());
  return touched;
}

// The kept values, taken out and lined up with the new inputs: an entry made
// or dropped where a cell gained or lost its input.
std::vector<CellValueMap::Entry> SheetRecalculation::aligned_values(const std::vector<InputChange>& changes,
                                                                    const TakenChanges& taken) {
  std::vector<CellValueMap::Entry> entries = std::move(values_).release();
  if (taken.keys_changed && taken.in_one_pass) {
    // In place, as the inputs were merged: the entries of cells without
    // input compacted out, then the kept ones moved back to their slots and
    // the new cells given empty values, from the back.
    const auto& slots = inputs_.entries();
    std::size_t kept = 0;
    auto input = slots.begin();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      while (input != slots.end() && input->first < entries[i].first) ++input;
      if (input == slots.end() || input->first != entries[i].first) continue;
      if (kept != i) entries[kept] = std::move(entries[i]);
      ++kept;
    }
    entries.resize(kept);
    entries.resize(slots.size());
    for (std::size_t slot = slots.size(); slot-- > 0;) {
      if (kept > 0 && entries[kept - 1].first == slots[slot].first) {
        if (kept - 1 != slot) entries[slot] = std::move(entries[kept - 1]);
        --kept;
      } else {
        entries[slot] = CellValueMap::Entry(slots[slot].first, CellValue{});
      }
    }
    return entries;
  }
  if (taken.keys_changed) {
    for (const InputChange& change : changes) {
      auto it = std::lower_bound(entries.begin(), entries.end(), change.cell,
                                 [](const CellValueMap::Entry& e, CellAddress c) { return e.first < c; });
      const bool has_entry = it != entries.end() && it->first == change.cell;
      const bool has_input = inputs_.contains(change.cell);
      if (has_input && !has_entry) entries.emplace(it, change.cell, CellValue{});
      else if (!has_input && has_entry) entries.erase(it);
    }
  }
  return entries;
}

// Evaluates the stale slots again over the kept values; false when that met
// a cycle (the values are then left for a full recalculation to replace).
bool SheetRecalculation::evaluate_reached(std::vector<CellValueMap::Entry> values,
                                          const std::vector<std::uint32_t>& stale) {
  EvalContext context(inputs_, std::move(values), stale, *std::exchange(layout_, std::nullopt));
  context.use_shapes(shapes_, shape_handles_);
  context.keep_line_indexes(line_indexes_);
  context.record_first_matches();
  values_ = context.evaluate_all_cells();
  const bool met_cycle = context.met_cycle();
  if (!met_cycle) {
    for (std::uint32_t slot : stale) {
      const std::uint64_t key = DependencyIndex::key(inputs_.entries()[slot].first);
      if (const FirstMatchRead* read = context.first_match(slot)) first_matches_.insert_or_assign(key, *read);
      else if (!first_matches_.empty()) first_matches_.erase(key);
    }
  }
  layout_ = std::move(context).release_layout();
  return !met_cycle;
}

}  // namespace cadrel
