// The evaluator: memoised on-demand evaluation of cells, expression trees and
// operators, with reference depth kept off the machine stack.
//
// Cells live in one vector sorted by (column, row), so a column's cells are a
// contiguous run ordered by row: a point lookup is a search for the column
// then (for a column without gaps) an index, and a range visits only the
// cells that exist.
#include "formula/eval_context.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "formula/area_tallies.h"
#include "formula/function_api.h"
#include "formula/parser.h"
#include "formula/text_limit.h"
#include "formula/value_conversions.h"
#include "model/dates.h"
#include "model/typed_input.h"

namespace cadrel {
namespace {

// Nested evaluation allowed on the machine stack before a needed formula cell
// is evaluated from the explicit stack instead. With the parser's nesting
// limit this bounds the machine stack to a few thousand small frames.
constexpr std::uint32_t kStackBudget = 1000;

}  // namespace

// One formula of run_prefetched's stack: its tree, and how far the walk over
// the cells it names has come.
struct EvalContext::Frame {
  std::uint32_t slot = 0;
  std::optional<ErrorValue> parse_error;
  ExprId node = 0;                   // the next node to look at
  bool in_range = false;             // inside a Range node's cells:
  std::uint32_t column = 0;          //   the column being walked (index into columns_)
  std::uint32_t pos = UINT32_MAX;    //   the next slot of it, UINT32_MAX before its first
};

// Thrown when evaluation needs a formula cell past the stack budget; caught
// only by run_from, which evaluates that cell first (and, as a safety net, by
// run_prefetched, which then leaves the cell to run_from).
struct EvalContext::Suspend {
  std::uint32_t slot;
};

EvalLayout EvalLayout::of(const CellInputMap& inputs, CellState state) {
  EvalLayout layout;
  layout.slots.reserve(inputs.size());
  const bool settled = state == CellState::Done;
  for (const auto& [cell, raw] : inputs) {
    auto n = static_cast<std::uint32_t>(layout.slots.size() + 1);
    if (layout.columns.empty() || layout.columns.back().col != cell.col)
      layout.columns.push_back(Column{cell.col, n - 1, n, cell.row, false, 0});
    else layout.columns.back().end = n;
    const bool formula = is_formula_input(raw);
    layout.slots.push_back(Slot{static_cast<std::uint32_t>(layout.columns.size() - 1), formula, state});
    if (formula && !settled) ++layout.columns.back().unsettled;
  }
  const auto& entries = inputs.entries();
  for (Column& c : layout.columns) {
    std::uint64_t span = std::uint64_t{entries[c.end - 1].first.row} - entries[c.begin].first.row + 1;
    c.dense = span == c.end - c.begin;
  }
  layout.column_at = column_table(layout.columns);
  return layout;
}

std::vector<std::uint32_t> EvalLayout::column_table(const std::vector<Column>& columns) {
  std::vector<std::uint32_t> table;
  if (columns.empty() || columns.back().col >= kDirectColumns) return table;
  table.assign(columns.back().col + 1, kNoColumn);
  for (std::uint32_t i = 0; i < columns.size(); ++i) table[columns[i].col] = i;
  return table;
}

const EvalLayout::Column* EvalLayout::column(std::uint32_t col) const {
  if (!column_at.empty()) {
    if (col >= column_at.size() || column_at[col] == kNoColumn) return nullptr;
    return &columns[column_at[col]];
  }
  auto it = std::lower_bound(columns.begin(), columns.end(), col, [](const Column& c, std::uint32_t v) { return c.col < v; });
  return it == columns.end() || it->col != col ? nullptr : &*it;
}

std::optional<std::uint32_t> EvalLayout::find(const CellInputMap& inputs, CellAddress cell) const {
  const Column* col = column(cell.col);
  if (!col) return std::nullopt;
  if (col->dense) {
    if (cell.row < col->first_row) return std::nullopt;
    std::uint64_t index = std::uint64_t{col->begin} + (cell.row - col->first_row);
    if (index >= col->end) return std::nullopt;
    return static_cast<std::uint32_t>(index);
  }
  auto first = inputs.begin() + col->begin, last = inputs.begin() + col->end;
  auto it = std::lower_bound(first, last, cell.row,
                             [](const CellInputMap::Entry& e, std::uint32_t r) { return e.first.row < r; });
  if (it == last || it->first.row != cell.row) return std::nullopt;
  return static_cast<std::uint32_t>(it - inputs.begin());
}

EvalContext::EvalContext(const CellInputMap& inputs, Options options)
    : options_(options), inputs_(inputs.entries().data()) {
  // EvalLayout::of's walk, with the value entries made in the same pass. A
  // literal's value does not depend on any other cell, so it is read here,
  // where its text is at hand, and the cell starts out Done.
  values_.reserve(inputs.size());
  slots_.reserve(inputs.size());
  for (const auto& [cell, raw] : inputs) {
    const bool formula = is_formula_input(raw);
    if (formula) values_.emplace_back().first = cell;
    else values_.emplace_back(cell, value_from_input(raw));
    auto n = static_cast<std::uint32_t>(slots_.size() + 1);
    if (columns_.empty() || columns_.back().col != cell.col) columns_.push_back(Column{cell.col, n - 1, n, cell.row, false, 0});
    else columns_.back().end = n;
    slots_.push_back(Slot{static_cast<std::uint32_t>(columns_.size() - 1), formula,
                          formula ? CellState::Pending : CellState::Done});
    if (formula) ++columns_.back().unsettled;
  }
  for (Column& c : columns_) {
    std::uint64_t span = std::uint64_t{values_[c.end - 1].first.row} - values_[c.begin].first.row + 1;
    c.dense = span == c.end - c.begin;
  }
  column_at_ = EvalLayout::column_table(columns_);
}

EvalContext::EvalContext(const CellInputMap& inputs, std::vector<CellValueMap::Entry> values,
                         const std::vector<std::uint32_t>& stale, EvalLayout layout, bool every_formula)
    : inputs_(inputs.entries().data()),
      values_(std::move(values)),
      slots_(std::move(layout.slots)),
      columns_(std::move(layout.columns)),
      column_at_(std::move(layout.column_at)) {
  assert(values_.size() == inputs.size() && slots_.size() == inputs.size() &&
         "resumed values and layout must have one entry per input");
  if (!every_formula) stale_ = stale;
  for (std::uint32_t slot : stale) {
    Slot& s = slots_[slot];
    if (s.state != CellState::Done) continue;
    s.state = CellState::Pending;
    // A stale cell may have changed its input, and with it its kind.
    s.formula = is_formula_input(raw(slot));
    if (s.formula) ++columns_[s.column].unsettled;
  }
  if (every_formula) {
    // Evaluated in slot order, as from an empty cache; the stale literals are
    // read again on the way.
    for (Slot& s : slots_) {
      if (!s.formula || s.state != CellState::Done) continue;
      s.state = CellState::Pending;
      ++columns_[s.column].unsettled;
    }
  }
#ifndef NDEBUG
  for (std::uint32_t slot = 0; slot < slots_.size(); ++slot) {
    assert(values_[slot].first == inputs.entries()[slot].first && "resumed values must follow the inputs' order");
    assert(slots_[slot].formula == is_formula_input(raw(slot)) &&
           "a cell whose input changed must be stale");
  }
#endif
}

void EvalContext::use_shapes(FormulaShapes& shapes, std::vector<FormulaShapes::Handle>& handles) {
  assert(handles.size() == slots_.size() && "one shape handle per input key");
  shapes_ = &shapes;
  handles_ = &handles;
}

EvalLayout EvalContext::release_layout() && {
  assert(chain_.empty() && "a layout is handed back only after every cell is evaluated");
  return EvalLayout{std::move(slots_), std::move(columns_), std::move(column_at_)};
}

EvalContext::~EvalContext() = default;

const EvalContext::Column* EvalContext::column_of(std::uint32_t col) const {
  if (!column_at_.empty()) {
    if (col >= column_at_.size() || column_at_[col] == EvalLayout::kNoColumn) return nullptr;
    return &columns_[column_at_[col]];
  }
  auto it = first_column(col);
  return it == columns_.end() || it->col != col ? nullptr : &*it;
}

std::vector<EvalContext::Column>::const_iterator EvalContext::first_column(std::uint32_t col) const {
  return std::lower_bound(columns_.begin(), columns_.end(), col,
                          [](const Column& c, std::uint32_t v) { return c.col < v; });
}

std::pair<std::uint32_t, std::uint32_t> EvalContext::rows_of(const Column& c, std::uint32_t r0,
                                                             std::uint32_t r1) const {
  const auto first = values_.begin() + c.begin, last = values_.begin() + c.end;
  const auto lo = std::lower_bound(first, last, r0,
                                   [](const CellValueMap::Entry& e, std::uint32_t r) { return e.first.row < r; });
  const auto hi = std::upper_bound(lo, last, r1,
                                   [](std::uint32_t r, const CellValueMap::Entry& e) { return r < e.first.row; });
  return {static_cast<std::uint32_t>(lo - values_.begin()), static_cast<std::uint32_t>(hi - values_.begin())};
}

std::optional<std::uint32_t> EvalContext::find_slot(CellAddress cell) const {
  const Column* col = column_of(cell.col);
  if (!col) return std::nullopt;
  const std::uint32_t first_row = col->first_row;
  if (col->dense) {
    if (cell.row < first_row) return std::nullopt;
    std::uint64_t index = std::uint64_t{col->begin} + (cell.row - first_row);
    if (index >= col->end) return std::nullopt;
    return static_cast<std::uint32_t>(index);
  }
  auto first = values_.begin() + col->begin, last = values_.begin() + col->end;
  auto it = std::lower_bound(first, last, cell.row,
                             [](const CellValueMap::Entry& e, std::uint32_t r) { return e.first.row < r; });
  if (it == last || it->first.row != cell.row) return std::nullopt;
  return static_cast<std::uint32_t>(it - values_.begin());
}

CellState EvalContext::cell_state(CellAddress cell) const {
  auto slot = find_slot(cell);
  return slot ? slots_[*slot].state : CellState::NoInput;
}

double EvalContext::now_serial() {
  if (!now_) now_ = cadrel::now_serial();
  return *now_;
}

void EvalContext::finish(std::uint32_t slot, CellValue value) {
  values_[slot].second = std::move(value);
  Slot& s = slots_[slot];
  s.state = CellState::Done;
  if (s.formula) {
    --columns_[s.column].unsettled;
    if (tallies_) note_finished(slot);
  }
}

std::optional<ErrorValue> EvalContext::parse_cell_formula(std::uint32_t slot, Expr& tree) {
  const std::string_view formula = raw(slot).substr(1);
  if (!options_.share_parses) return parse_formula_into(formula, tree, scratch_);
  FormulaShapes::Handle* handle = handles_ ? &(*handles_)[slot] : nullptr;
  if (handle && *handle) return shapes_->parse(*handle, formula, values_[slot].first, tree, scratch_);
  return shapes_->parse(formula, values_[slot].first, tree, scratch_, handle);
}

FormulaShapes::View EvalContext::view_formula(std::uint32_t slot) {
  const std::string_view formula = raw(slot).substr(1);
  FormulaShapes::Handle* handle = handles_ ? &(*handles_)[slot] : nullptr;
  if (handle && *handle) return shapes_->view(*handle, formula, values_[slot].first, scratch_);
  return shapes_->view(formula, values_[slot].first, scratch_, handle);
}

FormulaShapes::Peek EvalContext::peek_formula(std::uint32_t slot) {
  FormulaShapes::Handle* handle = handles_ ? &(*handles_)[slot] : nullptr;
  if (handle && *handle) {
    // A kept shape of operators alone is read without the formula's text.
    if (std::optional<FormulaShapes::Peek> peek = shapes_->peek(*handle)) return *peek;
    return FormulaShapes::Peek{view_formula(slot), nullptr, values_[slot].first};
  }
  return shapes_->peek(raw(slot).substr(1), values_[slot].first, scratch_, handle);
}

CellValue EvalContext::evaluate_formula(std::uint32_t slot) {
  if (trees_in_use_ == trees_.size()) trees_.push_back(std::make_unique<Expr>());
  Expr& tree = *trees_[trees_in_use_++];
  CellValue value;
  if (auto error = parse_cell_formula(slot, tree)) value = *error;
  else value = evaluate_tree(slot, tree);
  --trees_in_use_;
  return value;
}

CellValue EvalContext::evaluate_tree(std::uint32_t slot, const Expr& tree) {
  // Restored on the way out, unwinding included: evaluations nest.
  struct Evaluating {
    std::uint32_t& current;
    std::uint32_t outer;
    ~Evaluating() { current = outer; }
  } evaluating{evaluating_, std::exchange(evaluating_, slot)};
  if (!first_matches_.empty()) first_matches_.erase(slot);
  return eval(tree, tree.root);
}

void EvalContext::note_first_match(const FirstMatchRead& read) {
  if (!recording_first_matches_ || evaluating_ == UINT32_MAX) return;
  first_matches_.insert_or_assign(evaluating_, read);
}

const FirstMatchRead* EvalContext::first_match(std::uint32_t slot) const {
  if (first_matches_.empty()) return nullptr;
  auto it = first_matches_.find(slot);
  return it == first_matches_.end() ? nullptr : &it->second;
}

bool FirstMatchRead::depends_on(CellAddress cell) const {
  if (key && cell == *key) return true;
  if (cell.col < table.c0 || cell.col > table.c1 || cell.row < table.r0 || cell.row > table.r1) return true;
  const std::uint32_t along = vertical ? cell.row : cell.col;  // position along the key line
  const std::uint32_t across = vertical ? cell.col : cell.row;
  const std::uint32_t key_line = vertical ? table.c0 : table.r0;
  return (across == key_line && along <= match) || (across == target && along == match);
}

// The cached value of a slot, evaluating it first when needed. An uncached
// answer (#CYCLE!) is written to `scratch` and returned from there.
const CellValue& EvalContext::slot_value(std::uint32_t slot, CellValue& scratch) {
  Slot& s = slots_[slot];
  switch (s.state) {
    case CellState::Done:
      return values_[slot].second;
    case CellState::InProgress:
      met_cycle_ = true;
      scratch = ErrorValue::Cycle;
      return scratch;
    case CellState::NoInput:
    case CellState::Pending:
      break;
  }
  if (!s.formula) {
    finish(slot, value_from_input(raw(slot)));
    return values_[slot].second;
  }
  assert(!prefetching_ && "a function read a formula cell outside the areas its arguments name");
  if (depth_ >= kStackBudget) throw Suspend{slot};
  s.state = CellState::InProgress;
  chain_.push_back(slot);
  CellValue value = evaluate_formula(slot);
  assert(chain_.back() == slot && "in-progress chain out of order");
  chain_.pop_back();
  finish(slot, std::move(value));
  return values_[slot].second;
}

CellValue EvalContext::cell_value(CellAddress cell) {
  auto slot = find_slot(cell);
  if (!slot) return CellValue{};
  CellValue scratch;
  return slot_value(*slot, scratch);
}

// The next formula cell named by the frame's tree (a Ref, or a cell of a
// Range) that is not Done yet, walking on from where the last call stopped.
std::optional<std::uint32_t> EvalContext::next_unsettled_reference(Frame& f, const Expr& tree) {
  for (; f.node < tree.nodes.size(); ++f.node) {
    const ExprNode& node = tree.nodes[f.node];
    if (const auto* ref = std::get_if<RefNode>(&node)) {
      const Column* col = column_of(ref->cell.col);
      if (!col || col->unsettled == 0) continue;
      auto slot = find_slot(ref->cell);
      if (slot && slots_[*slot].formula && slots_[*slot].state != CellState::Done) {
        ++f.node;
        return slot;
      }
      continue;
    }
    const auto* range = std::get_if<RangeNode>(&node);
    if (!range) continue;
    const CellRange area = normalized_area(range->first, range->second);
    if (!f.in_range) {
      f.in_range = true;
      f.column = static_cast<std::uint32_t>(
          first_column(area.c0) -
          columns_.begin());
      f.pos = UINT32_MAX;
    }
    for (; f.column < columns_.size() && columns_[f.column].col <= area.c1; ++f.column, f.pos = UINT32_MAX) {
      const Column& c = columns_[f.column];
      if (c.unsettled == 0) continue;
      if (f.pos == UINT32_MAX) {
        auto first = values_.begin() + c.begin, last = values_.begin() + c.end;
        f.pos = static_cast<std::uint32_t>(
            std::lower_bound(first, last, area.r0,
                             [](const CellValueMap::Entry& e, std::uint32_t r) { return e.first.row < r; }) -
            values_.begin());
      }
      while (f.pos < c.end && values_[f.pos].first.row <= area.r1) {
        const std::uint32_t slot = f.pos++;
        if (slots_[slot].formula && slots_[slot].state != CellState::Done) return slot;
      }
    }
    f.in_range = false;
  }
  return std::nullopt;
}

// Evaluates `start` after every formula cell its formula names, and theirs,
// deepest first, from an explicit stack; each formula then finds the cells it
// reads already computed and evaluates without recursing into other cells.
// A cell computed this way has the value depth-first evaluation gives it:
// its evaluation met no cell in progress, so it read the same values in the
// same order. When the names lead back to a cell on the stack (a cycle, which
// branches such as IFERROR may or may not follow) the order matters: the
// cells on the stack are put back untouched and false is returned.
//
// Only the top frame's tree is held: a frame whose walk resumes after the
// cells it named were computed parses its formula again (from the shape
// cache, as a rule), which gives the same tree, so memory does not grow with
// the depth of the chain.
bool EvalContext::run_prefetched(std::uint32_t start) {
  auto parse_into_tree = [&](std::uint32_t slot) -> std::optional<ErrorValue> {
    tree_slot_ = slot;
    const std::string_view formula = raw(slot).substr(1);
    if (!options_.share_parses) {
      prefetch_tree_ = &own_tree_;
      return parse_formula_into(formula, own_tree_, scratch_);
    }
    FormulaShapes::View view = view_formula(slot);
    prefetch_tree_ = view.tree;
    return view.error;
  };
  auto push = [&](std::uint32_t slot) {
    slots_[slot].state = CellState::InProgress;
    chain_.push_back(slot);
    Frame& f = frames_.emplace_back();
    f.slot = slot;
    f.parse_error = parse_into_tree(slot);
  };
  auto give_up = [&] {
    for (std::uint32_t slot : chain_) slots_[slot].state = CellState::Pending;
    chain_.clear();
    frames_.clear();
    return false;
  };
  frames_.clear();
  chain_.clear();
  push(start);
  while (!frames_.empty()) {
    Frame& f = frames_.back();
    if (tree_slot_ != f.slot) (void)parse_into_tree(f.slot);
    if (auto next = f.parse_error ? std::nullopt : next_unsettled_reference(f, *prefetch_tree_)) {
      if (slots_[*next].state == CellState::InProgress) return give_up();
      push(*next);
      continue;
    }
    depth_ = 0;
    trees_in_use_ = 0;
    CellValue value;
    if (f.parse_error) {
      value = *f.parse_error;
    } else {
      prefetching_ = true;
      try {
        value = evaluate_tree(f.slot, *prefetch_tree_);
      } catch (const Suspend&) {
        prefetching_ = false;
        return give_up();  // not reached: every cell a formula reads is named in it
      }
      prefetching_ = false;
    }
    const std::uint32_t slot = f.slot;
    chain_.pop_back();
    frames_.pop_back();
    finish(slot, std::move(value));
  }
  return true;
}

void EvalContext::run_from(std::uint32_t start) {
  CellValue scratch;
  if (!slots_[start].formula) {
    slot_value(start, scratch);
    return;
  }
  if (options_.prefetch_references && run_prefetched(start)) return;
  slots_[start].state = CellState::InProgress;
  chain_.assign(1, start);
  while (!chain_.empty()) {
    const std::uint32_t top = chain_.back();
    depth_ = 0;
    trees_in_use_ = 0;
    CellValue value;
    try {
      value = evaluate_formula(top);
    } catch (const Suspend& need) {
      // The frames above `top` were abandoned with their cells still in
      // progress and on the chain; evaluate the needed cell, then each of
      // them again from its start, innermost first.
      slots_[need.slot].state = CellState::InProgress;
      chain_.push_back(need.slot);
      continue;
    }
    assert(chain_.back() == top && "in-progress chain out of order");
    chain_.pop_back();
    finish(top, std::move(value));
  }
}

// A formula of numbers only (number literals, references to cells that
// hold numbers, the arithmetic operators), as filled down a column:
// =A{n}*2+1, =B{n-1}+A{n}. When every cell it names is done and holds a
// Number (literal cells are read on the way), it is computed on doubles, node
// by node in the tree's own order, without a value or a frame per node; the
// operations are those of eval_binary on two numbers, so the value is the
// same. Anything else (another node, a cell that is not a number or not done
// yet, a division by zero) answers false before the cell is touched, and the
// general path evaluates it. The tree is read where its shape was last
// parsed or moved, each reference moved on the way, so the shared tree is
// not rewritten for every formula of a fill.
bool EvalContext::try_arithmetic(std::uint32_t slot) {
  constexpr std::size_t kMaxNodes = 32;
  // A kept shape that calls a function (or does not parse) is never
  // computed here: answered at once, without moving its tree.
  if (handles_ && (*handles_)[slot] && !shapes_->peek((*handles_)[slot])) return false;
  const CellAddress origin = values_[slot].first;
  const FormulaShapes::Peek peek = peek_formula(slot);
  if (!peek.view.tree || peek.view.tree->nodes.size() > kMaxNodes) return false;
  const Expr& tree = *peek.view.tree;
  const std::int64_t dc = peek.anchors ? std::int64_t{origin.col} - peek.tree_origin.col : 0;
  const std::int64_t dr = peek.anchors ? std::int64_t{origin.row} - peek.tree_origin.row : 0;
  std::size_t corner = 0;  // the next reference corner, in node order
  double at[kMaxNodes];
  for (std::size_t id = 0; id < tree.nodes.size(); ++id) {
    const ExprNode& node = tree.nodes[id];
    switch (kind_of(node)) {
      case ExprKind::Number:
        at[id] = std::get<NumberNode>(node).value;
        break;
      case ExprKind::Ref: {
        CellAddress cell = std::get<RefNode>(node).cell;
        if (peek.anchors) {
          assert(corner < peek.anchors->size() && "a shape has one anchoring per reference corner");
          const FormulaShapes::Anchors anchor = (*peek.anchors)[corner++];
          const std::int64_t c = anchor.col ? cell.col : cell.col + dc;
          const std::int64_t r = anchor.row ? cell.row : cell.row + dr;
          // Out of the address space the general path answers, as it would.
          if (c < 0 || r < 0 || c > 0xFFFFFFFFLL || r > 0xFFFFFFFFLL) return false;
          cell = CellAddress{static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)};
        }
        auto target = find_slot(cell);
        if (!target) return false;
        if (slots_[*target].state == CellState::Pending && !slots_[*target].formula)
          finish(*target, value_from_input(raw(*target)));
        if (slots_[*target].state != CellState::Done) return false;
        const double* n = std::get_if<double>(&values_[*target].second);
        if (!n) return false;
        at[id] = *n;
        break;
      }
      case ExprKind::Unary: {
        const UnaryNode& u = std::get<UnaryNode>(node);
        at[id] = u.op == '-' ? -at[u.operand] : at[u.operand];
        break;
      }
      case ExprKind::Binary: {
        const BinaryNode& b = std::get<BinaryNode>(node);
        if (!apply_arithmetic(b.op, at[b.lhs], at[b.rhs], at[id])) return false;
        break;
      }
      default:
        return false;
    }
  }
  finish(slot, at[tree.root]);
  return true;
}

void EvalContext::evaluate_slot(std::uint32_t slot) {
  if (slots_[slot].state != CellState::Pending) return;
  if (!slots_[slot].formula) {
    finish(slot, value_from_input(raw(slot)));  // what run_from does for a literal
    return;
  }
  if (options_.share_parses && try_arithmetic(slot)) return;
  run_from(slot);
}

// Cells are evaluated in slot order (a resumed recalculation: in its stale
// list's order); a run of one kept shape down a column is handed to
// evaluate_run, which keeps that order.
CellValueMap EvalContext::evaluate_all_cells() {
  if (stale_) {
    const std::vector<std::uint32_t>& stale = *stale_;
    for (std::size_t k = 0; k < stale.size();) {
      std::size_t next = k + 1;  // past the stale slots that follow stale[k] one by one
      while (next < stale.size() && stale[next] == stale[next - 1] + 1) ++next;
      const std::uint32_t end = run_end(stale[k], static_cast<std::uint32_t>(stale[k] + (next - k)));
      if (end - stale[k] > 1) evaluate_run(stale[k], end);
      else evaluate_slot(stale[k]);
      k += end - stale[k];
    }
  } else {
    // From text the shapes are found on the way, a column's run at a time;
    // an open sheet has them kept, except for formulas new since.
    const bool find_shapes = options_.share_parses && options_.evaluate_runs;
    if (find_shapes && !handles_) {
      own_handles_.assign(slots_.size(), FormulaShapes::Handle{});
      handles_ = &own_handles_;
    }
    const auto count = static_cast<std::uint32_t>(slots_.size());
    for (std::uint32_t i = 0; i < count;) {
      if (!slots_[i].formula) {
        if (slots_[i].state == CellState::Pending) finish(i, value_from_input(raw(i)));
        ++i;
        continue;
      }
      if (find_shapes && slots_[i].state == CellState::Pending) find_run_shapes(i, count);
      const std::uint32_t end = run_end(i, count);
      if (end - i > 1) evaluate_run(i, end);
      else evaluate_slot(i);
      i = end;
    }
  }
  assert(chain_.empty() && "recalculation ended with cells in progress");
  return CellValueMap::from_sorted(std::move(values_));
}

bool EvalContext::visit_area(CellRange area, FunctionRef<bool(CellAddress, const CellValue&)> visit) {
  assert(area.c0 <= area.c1 && area.r0 <= area.r1 && "visit_area needs a normalised area");
  auto first_col = first_column(area.c0);
  CellValue scratch;
  auto last_col = first_col;
  while (last_col != columns_.end() && last_col->col <= area.c1) ++last_col;
  if (last_col - first_col == 1) {
    auto [lo, hi] = rows_of(*first_col, area.r0, area.r1);
    for (std::uint32_t i = lo; i < hi; ++i) {
      if (!visit(values_[i].first, slot_value(i, scratch))) return false;
    }
    return true;
  }
  // Several columns: their runs merged into row-by-row order as the walk
  // goes, so that a visitor that stops early (at the first error, as most
  // do; in a range over its own cell that comes soon) pays for the columns
  // and the cells it saw, not for every cell of the area.
  struct Run {
    std::uint64_t key;  // (row, column) of the run's next cell
    std::uint32_t next;
    std::uint32_t end;
  };
  auto key_of = [&](std::uint32_t i) { return (std::uint64_t{values_[i].first.row} << 32) | values_[i].first.col; };
  auto later = [](const Run& a, const Run& b) { return a.key > b.key; };
  std::vector<Run> runs;
  runs.reserve(static_cast<std::size_t>(last_col - first_col));
  for (auto c = first_col; c != last_col; ++c) {
    auto [lo, hi] = rows_of(*c, area.r0, area.r1);
    if (lo < hi) runs.push_back(Run{key_of(lo), lo, hi});
  }
  std::make_heap(runs.begin(), runs.end(), later);
  while (!runs.empty()) {
    std::pop_heap(runs.begin(), runs.end(), later);
    Run& run = runs.back();
    const std::uint32_t i = run.next++;
    if (run.next < run.end) {
      run.key = key_of(run.next);
      std::push_heap(runs.begin(), runs.end(), later);
    } else {
      runs.pop_back();
    }
    if (!visit(values_[i].first, slot_value(i, scratch))) return false;
  }
  return true;
}

namespace {

// Running sums of one column's cells from a fixed first cell, shared by the
// SUMs of one recalculation that start there (prefix sums such as
// =SUM(A$1:A{n}) down a column). sums[k] is the sum of the first k cells as
// SUM adds them from -0; a run grows only over cells that are done (literals
// are read on the way) and stops for good at an error, which it keeps.
struct PrefixRun {
  std::vector<double> sums{-0.0};
  std::optional<ErrorValue> error;  // the cell at position sums.size() - 1 holds it
};
struct PrefixSums : RecalcCache {
  std::unordered_map<std::uint32_t, PrefixRun> runs;  // by the slot of the first cell
};

}  // namespace

std::optional<ErrorValue> EvalContext::add_area_numbers(CellRange area, double& sum) {
  auto first_col = first_column(area.c0);
  const bool one_column = first_col != columns_.end() && first_col->col <= area.c1 &&
                          (first_col + 1 == columns_.end() || (first_col + 1)->col > area.c1);
  std::optional<ErrorValue> error;
  auto take = [&](const CellValue& v) {
    if (const double* n = std::get_if<double>(&v)) sum += *n;
    else if (const bool* b = std::get_if<bool>(&v)) sum += *b ? 1.0 : 0.0;
    else if (const ErrorValue* e = std::get_if<ErrorValue>(&v)) error = *e;
    return !error;
  };
  if (!one_column) {
    visit_area(area, [&](CellAddress, const CellValue& v) { return take(v); });
    return error;
  }
  auto first = values_.begin() + first_col->begin, last = values_.begin() + first_col->end;
  auto lo = std::lower_bound(first, last, area.r0,
                             [](const CellValueMap::Entry& e, std::uint32_t r) { return e.first.row < r; });
  auto begin = static_cast<std::uint32_t>(lo - values_.begin());
  // From -0, the sum of the area's first cells is the same sequence of
  // additions as any other SUM's from that cell: share it.
  if (std::signbit(sum) && sum == 0) {
    auto hi = std::upper_bound(lo, last, area.r1,
                               [](std::uint32_t r, const CellValueMap::Entry& e) { return r < e.first.row; });
    const auto count = static_cast<std::size_t>(hi - lo);
    PrefixRun& run = shared_cache<PrefixSums>().runs[begin];
    while (run.sums.size() <= count && !run.error) {
      const std::uint32_t i = begin + static_cast<std::uint32_t>(run.sums.size() - 1);
      Slot& s = slots_[i];
      if (s.state == CellState::Pending && !s.formula) finish(i, value_from_input(raw(i)));
      if (s.state != CellState::Done) break;
      const CellValue& v = values_[i].second;
      double next = run.sums.back();
      if (const double* n = std::get_if<double>(&v)) next += *n;
      else if (const bool* b = std::get_if<bool>(&v)) next += *b ? 1.0 : 0.0;
      else if (const ErrorValue* e = std::get_if<ErrorValue>(&v)) {
        run.error = *e;
        break;
      }
      run.sums.push_back(next);
    }
    const std::size_t known = run.sums.size() - 1;  // cells summed without an error
    if (run.error && known < count) return run.error;
    if (known >= count) {
      sum = run.sums[count];
      return std::nullopt;
    }
    sum = run.sums[known];
    begin += static_cast<std::uint32_t>(known);
  }
  CellValue scratch;
  for (std::uint32_t i = begin; i < first_col->end && values_[i].first.row <= area.r1; ++i) {
    const CellValue& v = slots_[i].state == CellState::Done ? values_[i].second : slot_value(i, scratch);
    if (!take(v)) break;
  }
  return error;
}

std::uint64_t EvalContext::populated_count(CellRange area) const {
  std::uint64_t count = 0;
  auto c = first_column(area.c0);
  for (; c != columns_.end() && c->col <= area.c1; ++c) {
    const auto [lo, hi] = rows_of(*c, area.r0, area.r1);
    count += hi - lo;
  }
  return count;
}

std::optional<CellAddress> EvalContext::first_unsettled(CellRange area) const {
  std::optional<CellAddress> first;
  auto c = first_column(area.c0);
  for (; c != columns_.end() && c->col <= area.c1; ++c) {
    const auto [lo, hi] = rows_of(*c, area.r0, area.r1);
    for (std::uint32_t i = lo; i < hi; ++i) {
      if (first && values_[i].first.row >= first->row) break;  // an earlier column already found this row or above
      const Slot& slot = slots_[i];
      if (slot.state != CellState::Done && slot.formula) {
        first = values_[i].first;
        break;
      }
    }
  }
  return first;
}

bool EvalContext::has_formula(CellRange area) const {
  auto c = first_column(area.c0);
  for (; c != columns_.end() && c->col <= area.c1; ++c) {
    const auto [lo, hi] = rows_of(*c, area.r0, area.r1);
    for (std::uint32_t i = lo; i < hi; ++i) {
      if (slots_[i].formula) return true;
    }
  }
  return false;
}

// ---- Expressions

namespace {

CellValue apply_binary(BinaryOp op, const CellValue& left, const CellValue& right) {
  if (is_error(left)) return left;
  if (is_error(right)) return right;
  switch (op) {
    case BinaryOp::Concat: {
      // Joining doubles a text per step; past the formula text limit the
      // result is #VALUE! rather than an allocation without bound.
      std::string text = value_to_text(left);
      std::string tail = value_to_text(right);
      if (text.size() + tail.size() > kMaxFormulaTextChars &&
          utf8_char_count(text) + utf8_char_count(tail) > kMaxFormulaTextChars) {
        return ErrorValue::Value;
      }
      text += tail;
      return text;
    }
    case BinaryOp::Eq: case BinaryOp::Ne: case BinaryOp::Lt:
    case BinaryOp::Gt: case BinaryOp::Le: case BinaryOp::Ge:
      return compare_values(op, left, right);
    default: break;
  }
  auto a = value_to_number(left);
  auto b = value_to_number(right);
  if (!a || !b) return ErrorValue::Value;
  double result = 0;
  if (apply_arithmetic(op, *a, *b, result)) return result;
  return op == BinaryOp::Div ? ErrorValue::DivZero : ErrorValue::Value;
}

}  // namespace

CellValue EvalContext::eval(const Expr& tree, ExprId id) {
  const ExprNode& node = tree.node(id);
  switch (kind_of(node)) {
    case ExprKind::Number: return std::get<NumberNode>(node).value;
    case ExprKind::Text: return std::string(tree.text(std::get<TextNode>(node).text));
    case ExprKind::Bool: return std::get<BoolNode>(node).value;
    case ExprKind::Ref: {
      auto slot = find_slot(std::get<RefNode>(node).cell);
      if (!slot) return CellValue{};
      CellValue scratch;
      ++depth_;
      CellValue v = slot_value(*slot, scratch);
      --depth_;
      return v;
    }
    case ExprKind::Range: return ErrorValue::Value;  // only a function argument may be a range
    case ExprKind::Unary: {
      const UnaryNode& u = std::get<UnaryNode>(node);
      ++depth_;
      CellValue v = eval(tree, u.operand);
      --depth_;
      if (is_error(v)) return v;
      auto n = value_to_number(v);
      if (!n) return ErrorValue::Value;
      return u.op == '-' ? -*n : *n;
    }
    case ExprKind::Binary: return eval_binary(tree, id);
    case ExprKind::Call: return eval_call(tree, id);
  }
  return ErrorValue::Error;  // not reached: the switch covers every kind
}

// A left-leaning chain of operators ("1+2+3+...", as left-associative levels
// build them) is folded in a loop: left operand first, then each right
// operand, exactly the order of evaluating each node in turn.
CellValue EvalContext::eval_binary(const Expr& tree, ExprId id) {
  ExprId spine_small[16];
  std::vector<ExprId> spine_large;
  std::size_t count = 0;
  auto push = [&](ExprId e) {
    if (count < 16) spine_small[count] = e;
    else {
      if (count == 16) spine_large.assign(spine_small, spine_small + 16);
      spine_large.push_back(e);
    }
    ++count;
  };
  auto at = [&](std::size_t k) { return count <= 16 ? spine_small[k] : spine_large[k]; };
  ExprId cur = id;
  while (const auto* b = std::get_if<BinaryNode>(&tree.node(cur))) {
    push(cur);
    cur = b->lhs;
  }
  ++depth_;
  CellValue acc = eval(tree, cur);
  for (std::size_t k = count; k-- > 0;) {
    const BinaryNode& b = std::get<BinaryNode>(tree.node(at(k)));
    // A number literal on the right needs no CellValue of its own.
    const auto* literal = std::get_if<NumberNode>(&tree.node(b.rhs));
    CellValue right = literal ? CellValue{} : eval(tree, b.rhs);
    double* x = std::get_if<double>(&acc);
    const double* y = literal ? &literal->value : std::get_if<double>(&right);
    // Two numbers: the arithmetic in place, without the general coercions.
    if (x && y && apply_arithmetic(b.op, *x, *y, *x)) continue;
    if (literal) right = literal->value;
    acc = apply_binary(b.op, acc, right);
  }
  --depth_;
  return acc;
}

CellValue EvalContext::eval_call(const Expr& tree, ExprId id) {
  const CallNode& call = std::get<CallNode>(tree.node(id));
  if (!call.function) return ErrorValue::Name;
  ++depth_;
  FunctionArgs args(*this, tree, tree.call_args(call));
  CellValue v = call.function->impl(args);
  --depth_;
  return v;
}

}  // namespace cadrel
