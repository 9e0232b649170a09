// The counting functions' kept tallies of areas (area_tallies.h), and the
// EvalContext operations that make, settle and read them.
#include "formula/area_tallies.h"

#include <algorithm>
#include <cassert>
#include <numeric>
#include <span>
#include <string_view>

#include "formula/eval_context.h"
#include "formula/function_api.h"
#include "formula/value_conversions.h"

namespace cadrel {

void AreaTally::count(const CellValue& value) {
  ++final_values;
  empty_values += is_empty(value);
  numbers += is_number(value);
  for (CriterionTally& c : criteria) c.matches += c.compiled.matches(value);
}

std::uint32_t AreaTally::next_open(std::uint32_t i) {
  while (next[i] != i) {
    next[i] = next[next[i]];  // path halving
    i = next[i];
  }
  return i;
}

AreaTallies::AreaTallies(std::size_t slots)
    // The formulas of a few areas each as large as the sheet, with room to
    // spare for small ones; beyond that the areas are a great many different
    // ones, and their counts walk them.
    : first_wait(slots, kNone), budget(4 * slots + 65536) {}

namespace {

// The same criterion: the same kind and the same value (a NaN is never the
// same, so it is counted by a walk).
bool same_criterion(const CellValue& a, const CellValue& b) { return a == b; }

}  // namespace

bool EvalContext::settle_area(CellRange area) {
  if (!options_.tally_areas) return false;
  AreaTally* tally = nullptr;
  if (tallies_) {
    auto it = tallies_->by_area.find(area);
    if (it != tallies_->by_area.end()) tally = tallies_->tallies[it->second].get();
  }
  auto first_col = first_column(area.c0);
  if (!tally) {
    // Over cells that are all final a walk costs no more than making a tally.
    bool unsettled = false;
    for (auto c = first_col; c != columns_.end() && c->col <= area.c1 && !unsettled; ++c) unsettled = c->unsettled > 0;
    if (!unsettled) return false;
    if (!tallies_) tallies_ = std::make_unique<AreaTallies>(slots_.size());
    const auto index = static_cast<std::uint32_t>(tallies_->tallies.size());
    tally = tallies_->tallies.emplace_back(std::make_unique<AreaTally>()).get();
    tallies_->by_area.emplace(area, index);
    const std::size_t open = tallies_->budget - tallies_->used;  // entries the budget has left
    tally->kept = true;
    for (auto c = first_col; c != columns_.end() && c->col <= area.c1 && tally->kept; ++c) {
      const auto [lo, hi] = rows_of(*c, area.r0, area.r1);
      for (std::uint32_t i = lo; i < hi; ++i) {
        ++tally->with_input;
        const Slot& s = slots_[i];
        if (!s.formula && s.state == CellState::Pending) finish(i, value_from_input(raw(i)));
        if (s.state == CellState::Done) {
          tally->count(values_[i].second);
        } else if (tally->order.size() < open) {
          tally->order.push_back(i);
        } else {
          tally->kept = false;
          break;
        }
      }
    }
    if (!tally->kept) {
      *tally = AreaTally{};
      return false;
    }
    std::sort(tally->order.begin(), tally->order.end(), [&](std::uint32_t a, std::uint32_t b) {
      const CellAddress x = values_[a].first, y = values_[b].first;
      return x.row != y.row ? x.row < y.row : x.col < y.col;
    });
    tallies_->used += tally->order.size();
    tally->next.resize(tally->order.size() + 1);
    std::iota(tally->next.begin(), tally->next.end(), 0u);
    for (std::uint32_t slot : tally->order) {
      tallies_->waits.push_back(AreaTallies::Wait{index, tallies_->first_wait[slot]});
      tallies_->first_wait[slot] = static_cast<std::uint32_t>(tallies_->waits.size() - 1);
    }
  }
  if (!tally->kept) return false;
  // The pending formulas, row by row, as a walk meets them, each evaluated
  // in turn. A formula that is itself one count of this area would, once in
  // progress, settle this same list from the next entry on and then count:
  // exactly what this loop goes on to do. So it is put in progress and left
  // for later instead of nesting a level per formula; when the list is done
  // the deferred ones are evaluated, innermost first, each finding nothing
  // left to settle. They sit on the chain of cells in progress meanwhile, so
  // a Suspend that unwinds this loop (inside slot_value, with that cell still
  // pending and its entry still open) has them evaluated again like any cell
  // it abandons.
  CellValue scratch;
  std::vector<std::uint32_t> deferred;
  const auto size = static_cast<std::uint32_t>(tally->order.size());
  for (std::uint32_t i = tally->next_open(0); i < size; i = tally->next_open(i)) {
    const std::uint32_t slot = tally->order[i];
    if (slots_[slot].state == CellState::Pending) {
      if (counts_area_only(slot, area)) {
        slots_[slot].state = CellState::InProgress;
        chain_.push_back(slot);
        deferred.push_back(slot);
      } else {
        slot_value(slot, scratch);
      }
    }
    tally->next[i] = i + 1;
  }
  while (!deferred.empty()) {
    const std::uint32_t slot = deferred.back();
    CellValue value = evaluate_formula(slot);
    assert(chain_.back() == slot && "in-progress chain out of order");
    chain_.pop_back();
    deferred.pop_back();
    finish(slot, std::move(value));
  }
  return true;
}

bool EvalContext::counts_area_only(std::uint32_t slot, CellRange area) {
  if (parse_cell_formula(slot, tally_probe_)) return false;
  const Expr& tree = tally_probe_;
  const auto* call = std::get_if<CallNode>(&tree.node(tree.root));
  if (!call || !call->function) return false;
  const std::string_view name = call->function->name;
  const std::span<const ExprId> args = tree.call_args(*call);
  const bool one_range = args.size() == 1 && (name == "COUNT" || name == "COUNTA" || name == "COUNTBLANK");
  // COUNTIF reads its criterion after the range: a literal reads no cell.
  const bool with_literal = args.size() == 2 && name == "COUNTIF" &&
                            (kind_of(tree.node(args[1])) == ExprKind::Number ||
                             kind_of(tree.node(args[1])) == ExprKind::Text ||
                             kind_of(tree.node(args[1])) == ExprKind::Bool);
  if (!one_range && !with_literal) return false;
  const auto* range = std::get_if<RangeNode>(&tree.node(args[0]));
  return range && normalized_area(range->first, range->second) == area;
}

EvalContext::AreaCounts EvalContext::area_counts(CellRange area, const CellValue* criterion) {
  AreaTally& tally = *tallies_->tallies[tallies_->by_area.at(area)];
  AreaCounts counts;
  counts.cells = area_cell_count(area);
  counts.with_input = tally.with_input;
  counts.empty_values = tally.empty_values;
  counts.numbers = tally.numbers;
  counts.in_progress = tally.with_input - tally.final_values;
  if (counts.in_progress > 0) met_cycle_ = true;
  if (!criterion) return counts;

  const Criterion compiled(*criterion);
  auto final_matches = [&] {
    std::uint64_t matches = 0;
    auto c = first_column(area.c0);
    for (; c != columns_.end() && c->col <= area.c1; ++c) {
      const auto [lo, hi] = rows_of(*c, area.r0, area.r1);
      for (std::uint32_t i = lo; i < hi; ++i) {
        if (slots_[i].state == CellState::Done) matches += compiled.matches(values_[i].second);
      }
    }
    return matches;
  };
  auto kept = std::find_if(tally.criteria.begin(), tally.criteria.end(),
                           [&](const CriterionTally& c) { return same_criterion(c.criterion, *criterion); });
  std::uint64_t matches = 0;
  if (kept != tally.criteria.end()) {
    matches = kept->matches;
  } else {
    matches = final_matches();
    if (tally.criteria.size() < AreaTally::kMaxCriteria && same_criterion(*criterion, *criterion))
      tally.criteria.push_back(CriterionTally{*criterion, compiled, matches});
  }
  if (compiled.matches(CellValue{ErrorValue::Cycle})) matches += counts.in_progress;
  if (compiled.matches(CellValue{})) matches += counts.cells - counts.with_input;
  counts.matches = matches;
  return counts;
}

void EvalContext::note_finished(std::uint32_t slot) {
  for (std::uint32_t w = tallies_->first_wait[slot]; w != AreaTallies::kNone; w = tallies_->waits[w].next)
    tallies_->tallies[tallies_->waits[w].tally]->count(values_[slot].second);
}

}  // namespace cadrel
