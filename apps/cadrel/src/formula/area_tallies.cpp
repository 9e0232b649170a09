// The counting and criteria functions' kept tallies of areas
// (area_tallies.h), and the EvalContext operations that make, settle and
// read them.
#include "formula/area_tallies.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>
#include <string_view>

#include "formula/eval_context.h"
#include "formula/function_api.h"
#include "formula/value_conversions.h"

namespace cadrel {

void NumberTally::add(double x) {
  ++count;
  if (std::isnan(x)) {
    ++nans;
  } else if (std::isinf(x)) {
    ++(x > 0 ? positive_infinities : negative_infinities);
  } else if (x != 0) {
    sum += x;
    magnitude += std::fabs(x);
    int exponent = 0;
    // x = m * 2^exponent with 0.5 <= |m| < 1: m times 2^53 is a whole number.
    const double m = std::frexp(x, &exponent);
    const auto whole = static_cast<std::uint64_t>(std::fabs(std::ldexp(m, 53)));
    low_bit = std::min(low_bit, exponent - 53 + std::countr_zero(whole));
  }
}

std::optional<double> NumberTally::order_free_sum() const {
  // The finite numbers are whole multiples of 2^low_bit. While their
  // magnitudes add up below 2^(53 + low_bit), every partial sum is such a
  // multiple that a double holds exactly, whatever the order, so each sum
  // (this one as well as the walk's) is the exact one; a zero is +0, from a
  // start of +0. The magnitude is added with rounding, upwards only past the
  // bound once it is crossed, so it never passes for exact when it is not.
  if (nans > 0 || (positive_infinities > 0 && negative_infinities > 0)) return std::nullopt;
  if (low_bit != INT_MAX && !(magnitude < std::ldexp(1.0, 53 + low_bit))) return std::nullopt;
  if (positive_infinities > 0) return std::numeric_limits<double>::infinity();
  if (negative_infinities > 0) return -std::numeric_limits<double>::infinity();
  return sum;
}

bool CriteriaTally::matches_all(const CellValue& value) const {
  return std::all_of(compiled.begin(), compiled.end(), [&](const Criterion& c) { return c.matches(value); });
}

void CriteriaTally::count(const CellValue& value) {
  if (!matches_all(value)) return;
  ++matches;
  if (std::optional<double> n = value_to_number(value)) numbers.add(*n);
}

void AreaTally::count(const CellValue& value) {
  ++final_values;
  empty_values += is_empty(value);
  numbers += is_number(value);
  for (CriteriaTally& c : criteria) c.count(value);
}

namespace {

// The first index at or after `i` that the union-find `next` leaves open.
std::uint32_t first_open(std::vector<std::uint32_t>& next, std::uint32_t i) {
  while (next[i] != i) {
    next[i] = next[next[i]];  // path halving
    i = next[i];
  }
  return i;
}

}  // namespace

std::uint32_t AreaTally::next_open(std::uint32_t i) { return first_open(next, i); }

AreaTallies::AreaTallies(std::size_t slots)
    // The formulas of a few areas each as large as the sheet, with room to
    // spare for small ones; beyond that the areas are a great many different
    // ones, and their counts walk them.
    : first_wait(slots, kNone), first_line_wait(slots, kNone), budget(4 * slots + 65536) {}

namespace {

// The same criteria: the same kinds and the same values in the same order
// (a NaN is never the same, so it is counted by a walk).
bool same_criteria(std::span<const CellValue> a, std::span<const CellValue> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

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
    if (!crosses_unsettled(area)) return false;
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

bool EvalContext::crosses_unsettled(CellRange area) const {
  for (auto c = first_column(area.c0); c != columns_.end() && c->col <= area.c1; ++c) {
    if (c->unsettled > 0) return true;
  }
  return false;
}

bool EvalContext::counts_area_only(std::uint32_t slot, CellRange area) {
  if (parse_cell_formula(slot, tally_probe_)) return false;
  const Expr& tree = tally_probe_;
  const auto* call = std::get_if<CallNode>(&tree.node(tree.root));
  if (!call || !call->function) return false;
  const std::string_view name = call->function->name;
  const std::span<const ExprId> args = tree.call_args(*call);
  auto names_area = [&](std::size_t i) {
    const auto* range = std::get_if<RangeNode>(&tree.node(args[i]));
    return range && normalized_area(range->first, range->second) == area;
  };
  // A criterion is read after its range: a literal reads no cell.
  auto literal = [&](std::size_t i) {
    const ExprKind kind = kind_of(tree.node(args[i]));
    return kind == ExprKind::Number || kind == ExprKind::Text || kind == ExprKind::Bool;
  };
  // (range, criterion) pairs from argument `first` to the end.
  auto pairs_from = [&](std::size_t first) {
    if (args.size() < first + 2 || (args.size() - first) % 2 != 0) return false;
    for (std::size_t i = first; i < args.size(); i += 2) {
      if (!names_area(i) || !literal(i + 1)) return false;
    }
    return true;
  };
  if (name == "COUNT" || name == "COUNTA" || name == "COUNTBLANK") return args.size() == 1 && names_area(0);
  if (name == "COUNTIF") return args.size() == 2 && pairs_from(0);
  if (name == "SUMIF" || name == "AVERAGEIF")
    return (args.size() == 2 && pairs_from(0)) || (args.size() == 3 && names_area(2) && names_area(0) && literal(1));
  if (name == "COUNTIFS") return pairs_from(0);
  if (name == "SUMIFS" || name == "AVERAGEIFS") return !args.empty() && names_area(0) && pairs_from(1);
  return false;
}

EvalContext::AreaCounts EvalContext::area_counts(CellRange area, std::span<const CellValue> criteria) {
  AreaTally& tally = *tallies_->tallies[tallies_->by_area.at(area)];
  AreaCounts counts;
  counts.cells = area_cell_count(area);
  counts.with_input = tally.with_input;
  counts.empty_values = tally.empty_values;
  counts.numbers = tally.numbers;
  counts.in_progress = tally.with_input - tally.final_values;
  if (counts.in_progress > 0) met_cycle_ = true;
  if (criteria.empty()) return counts;

  CriteriaTally made;
  CriteriaTally* kept = nullptr;
  for (CriteriaTally& c : tally.criteria) {
    if (same_criteria(c.criteria, criteria)) kept = &c;
  }
  if (!kept) {
    // The area's final values counted once; kept for the next count with
    // the same criteria while there is room.
    made.criteria.assign(criteria.begin(), criteria.end());
    for (const CellValue& c : criteria) made.compiled.emplace_back(c);
    auto c = first_column(area.c0);
    for (; c != columns_.end() && c->col <= area.c1; ++c) {
      const auto [lo, hi] = rows_of(*c, area.r0, area.r1);
      for (std::uint32_t i = lo; i < hi; ++i) {
        if (slots_[i].state == CellState::Done) made.count(values_[i].second);
      }
    }
    kept = &made;
    if (tally.criteria.size() < AreaTally::kMaxCriteria && same_criteria(criteria, criteria))
      kept = &tally.criteria.emplace_back(std::move(made));
  }
  counts.matches = kept->matches;
  counts.matched_numbers = kept->numbers.count;
  counts.matched_sum = kept->numbers.order_free_sum();
  // The cells in progress read as #CYCLE!, which gives no number; those
  // without input as Empty, which adds 0 and counts as a number.
  if (kept->matches_all(CellValue{ErrorValue::Cycle})) counts.matches += counts.in_progress;
  if (kept->matches_all(CellValue{})) {
    counts.matches += counts.cells - counts.with_input;
    counts.matched_numbers += counts.cells - counts.with_input;
  }
  return counts;
}

void EvalContext::note_finished(std::uint32_t slot) {
  const CellValue& value = values_[slot].second;
  for (std::uint32_t w = tallies_->first_wait[slot]; w != AreaTallies::kNone; w = tallies_->waits[w].next)
    tallies_->tallies[tallies_->waits[w].tally]->count(value);
  for (std::uint32_t w = tallies_->first_line_wait[slot]; w != AreaTallies::kNone; w = tallies_->line_waits[w].next) {
    LineTally& line = *tallies_->lines[tallies_->line_waits[w].tally];
    if (line.stops_at(value)) line.stops.insert(line.position_of(values_[slot].first));
  }
}

bool LineTally::stops_at(const CellValue& value) const {
  switch (stop) {
    case EvalContext::LineStop::EqualToKey: return lookup_values_equal(value, key);
    case EvalContext::LineStop::AboveKey: return !lookup_value_le(value, key);
    case EvalContext::LineStop::BelowKey: return !lookup_value_le(key, value);
  }
  return true;  // not reached: the switch covers every kind
}

bool EvalContext::first_stop_in_line(CellRange span, bool vertical, const CellValue& key, LineStop stop,
                                     std::optional<std::uint32_t>& found) {
  if (!options_.tally_areas) return false;
  // A scan that a cell in progress (#CYCLE!) ends, or a key that is not
  // equal to itself, is left to the scan.
  LineTally probe;
  probe.key = key;
  probe.stop = stop;
  if (probe.stops_at(CellValue{ErrorValue::Cycle}) || !(key == key)) return false;
  LineTally* tally = nullptr;
  if (tallies_) {
    auto it = tallies_->by_line.find(span);
    if (it != tallies_->by_line.end()) {
      for (std::uint32_t index : it->second) {
        const LineTally& line = *tallies_->lines[index];
        if (line.vertical == vertical && line.stop == stop && line.key == key) tally = tallies_->lines[index].get();
      }
      if (!tally && it->second.size() >= AreaTallies::kMaxKeys) return false;
    }
  }
  auto first_col = first_column(span.c0);
  if (!tally) {
    if (!crosses_unsettled(span)) return false;
    if (!tallies_) tallies_ = std::make_unique<AreaTallies>(slots_.size());
    auto made = std::make_unique<LineTally>(std::move(probe));
    made->vertical = vertical;
    const std::size_t open = tallies_->budget - tallies_->used;
    // One column's cells lie by row, one row's columns in order: line order.
    for (auto c = first_col; c != columns_.end() && c->col <= span.c1; ++c) {
      const auto [lo, hi] = rows_of(*c, span.r0, span.r1);
      for (std::uint32_t i = lo; i < hi; ++i) {
        const Slot& s = slots_[i];
        if (!s.formula && s.state == CellState::Pending) finish(i, value_from_input(raw(i)));
        if (s.state == CellState::Done) {
          if (made->stops_at(values_[i].second)) made->stops.insert(made->position_of(values_[i].first));
        } else if (made->order.size() < open) {
          made->order.push_back(i);
        } else {
          return false;  // over the budget: nothing was evaluated, the scan goes on
        }
      }
    }
    tallies_->used += made->order.size();
    made->next.resize(made->order.size() + 1);
    std::iota(made->next.begin(), made->next.end(), 0u);
    const auto index = static_cast<std::uint32_t>(tallies_->lines.size());
    for (std::uint32_t slot : made->order) {
      tallies_->line_waits.push_back(AreaTallies::Wait{index, tallies_->first_line_wait[slot]});
      tallies_->first_line_wait[slot] = static_cast<std::uint32_t>(tallies_->line_waits.size() - 1);
    }
    tally = tallies_->lines.emplace_back(std::move(made)).get();
    tallies_->by_line[span].push_back(index);
  }
  // The scan evaluates the pending cells in order until it meets a value
  // that ends it. A cell it passed stays as it saw it while the scan goes on
  // (one in progress is an outer formula of this one), so the first final
  // value that ends it now is where a scan from the start stops; before it,
  // the pending cells are evaluated in turn, each only once in a
  // recalculation.
  auto first_stop = [&]() -> std::uint64_t {
    return tally->stops.empty() ? std::uint64_t{UINT32_MAX} + 1 : *tally->stops.begin();
  };
  CellValue scratch;
  const auto size = static_cast<std::uint32_t>(tally->order.size());
  for (std::uint32_t i = first_open(tally->next, 0); i < size; i = first_open(tally->next, i)) {
    const std::uint32_t slot = tally->order[i];
    if (tally->position_of(values_[slot].first) >= first_stop()) break;
    slot_value(slot, scratch);  // in progress: #CYCLE!, which does not end the scan
    tally->next[i] = i + 1;
  }
  const std::uint64_t at = first_stop();
  found = at > UINT32_MAX ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(at));
  return true;
}

}  // namespace cadrel
