// Runs of one arithmetic formula filled down a column (=A{n}*2+1,
// =B{n-1}+A{n}), evaluated in one loop.
//
// The cells of a run share a kept shape, so its tree is read once: each
// reference is resolved for the run's first cell, and a reference that moves
// with the row then reaches the next cell's operand by stepping one slot down
// its column instead of searching for it. Each cell still goes through
// exactly what try_arithmetic does for it, in the same order and with the
// same operations on doubles, so the values are the ones evaluating cell by
// cell gives; a cell the run cannot compute (an operand that is not a done
// Number, a division by zero, a reference off the sheet) is handed to the
// cell-by-cell path where it stands, and the run goes on after it.
#include <cassert>
#include <cmath>
#include <cstdint>

#include "formula/eval_context.h"
#include "formula/value_conversions.h"

namespace cadrel {
namespace {

constexpr std::size_t kMaxRunNodes = 32;  // as many as try_arithmetic takes

// Where one reference of the run's shape reaches, for the cell `step` rows
// below the run's first cell.
struct RunRef {
  enum class Reach : std::uint8_t {
    Nowhere,  // never a cell with input (or off the sheet): every cell falls back
    Fixed,    // one slot whatever the step (an anchored row)
    Dense,    // slot + step, while that stays within [begin, end) (a column without gaps)
    Search,   // the cell (col, row + step), searched for
  };
  Reach reach = Reach::Nowhere;
  std::int64_t slot = 0;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::uint32_t col = 0;
  std::int64_t row = 0;
};

// A kept shape's nodes in their order, with what each needs copied out of
// the tree: the shared tree may be moved elsewhere while the run goes on.
struct RunNode {
  ExprKind kind = ExprKind::Number;
  BinaryOp op = BinaryOp::Add;
  bool negate = false;      // Unary: '-'
  std::uint32_t lhs = 0;    // Binary: left operand; Unary: the operand
  std::uint32_t rhs = 0;    // Binary: right operand
  double number = 0;        // Number
  RunRef ref;               // Ref
};

struct RunProgram {
  RunNode nodes[kMaxRunNodes];
  std::size_t size = 0;
  std::uint32_t root = 0;
};

}  // namespace

void EvalContext::find_run_shapes(std::uint32_t first, std::uint32_t limit) {
  FormulaShapes::Handle& handle = (*handles_)[first];
  if (!handle) handle = shapes_->shape_of(raw(first).substr(1), values_[first].first, scratch_);
  const FormulaShapes::Handle run = handle;
  if (!run) return;
  const std::uint32_t column = slots_[first].column;
  const bool dense = columns_[column].dense;
  // The first formula of another shape keeps its handle: the next run starts there.
  for (std::uint32_t next = first + 1; next < limit && slots_[next].column == column && slots_[next].formula &&
                                       (dense || values_[next].first.row == values_[next - 1].first.row + 1);
       ++next) {
    FormulaShapes::Handle& next_handle = (*handles_)[next];
    if (!next_handle) next_handle = shapes_->shape_of(raw(next).substr(1), values_[next].first, scratch_, run);
    if (next_handle != run) return;
  }
}

std::uint32_t EvalContext::run_end(std::uint32_t first, std::uint32_t limit) const {
  if (!handles_ || !options_.share_parses || !options_.evaluate_runs || !slots_[first].formula ||
      !(*handles_)[first]) {
    return first + 1;
  }
  const FormulaShapes::Handle shape = (*handles_)[first];
  const std::uint32_t column = slots_[first].column;
  // In a column without gaps the next slot of the column is the next row.
  const bool dense = columns_[column].dense;
  std::uint32_t end = first + 1;
  while (end < limit && slots_[end].column == column && slots_[end].formula &&
         (dense || values_[end].first.row == values_[end - 1].first.row + 1) && (*handles_)[end] == shape) {
    ++end;
  }
  return end;
}

void EvalContext::evaluate_run(std::uint32_t first, std::uint32_t end) {
  // The shape read for the first cell: nothing when it is not of numbers
  // and operators alone, and then every cell goes its own way.
  RunProgram program;
  auto compile = [&]() -> bool {
    const std::optional<FormulaShapes::Peek> peek = shapes_->peek((*handles_)[first]);
    if (!peek || !peek->view.tree || !peek->anchors || peek->view.tree->nodes.size() > kMaxRunNodes) return false;
    const Expr& tree = *peek->view.tree;
    const CellAddress origin = values_[first].first;
    const std::int64_t dc = std::int64_t{origin.col} - peek->tree_origin.col;
    const std::int64_t dr = std::int64_t{origin.row} - peek->tree_origin.row;
    std::size_t corner = 0;
    for (std::size_t id = 0; id < tree.nodes.size(); ++id) {
      const ExprNode& node = tree.nodes[id];
      RunNode& out = program.nodes[id];
      out.kind = kind_of(node);
      switch (out.kind) {
        case ExprKind::Number:
          out.number = std::get<NumberNode>(node).value;
          break;
        case ExprKind::Ref: {
          assert(corner < peek->anchors->size() && "a shape has one anchoring per reference corner");
          const FormulaShapes::Anchors anchor = (*peek->anchors)[corner++];
          const CellAddress cell = std::get<RefNode>(node).cell;
          const std::int64_t c = anchor.col ? cell.col : cell.col + dc;
          const std::int64_t r = anchor.row ? cell.row : cell.row + dr;
          RunRef& ref = out.ref;
          if (c < 0 || c > 0xFFFFFFFFLL) break;  // Nowhere
          const Column* column = column_of(static_cast<std::uint32_t>(c));
          if (!column) break;
          if (anchor.row) {
            if (r < 0 || r > 0xFFFFFFFFLL) break;
            const auto slot = find_slot(CellAddress{static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)});
            if (!slot) break;
            ref.reach = RunRef::Reach::Fixed;
            ref.slot = *slot;
          } else if (column->dense) {
            ref.reach = RunRef::Reach::Dense;
            ref.slot = std::int64_t{column->begin} + (r - column->first_row);
            ref.begin = column->begin;
            ref.end = column->end;
          } else {
            ref.reach = RunRef::Reach::Search;
            ref.col = static_cast<std::uint32_t>(c);
            ref.row = r;
          }
          break;
        }
        case ExprKind::Unary: {
          const UnaryNode& u = std::get<UnaryNode>(node);
          out.negate = u.op == '-';
          out.lhs = u.operand;
          break;
        }
        case ExprKind::Binary: {
          const BinaryNode& b = std::get<BinaryNode>(node);
          if (b.op > BinaryOp::Pow) return false;
          out.op = b.op;
          out.lhs = b.lhs;
          out.rhs = b.rhs;
          break;
        }
        default:
          return false;
      }
    }
    program.size = tree.nodes.size();
    program.root = tree.root;
    return true;
  };
  if (!compile()) {
    for (std::uint32_t slot = first; slot < end; ++slot) evaluate_slot(slot);
    return;
  }

  // The slot a reference reaches at `step`, or kNowhere. A plain index, not
  // an optional: one made in two stores and read back in one stalls every
  // reference of the loop.
  constexpr std::uint32_t kNowhere = UINT32_MAX;
  auto target_of = [&](const RunRef& ref, std::uint32_t step) -> std::uint32_t {
    switch (ref.reach) {
      case RunRef::Reach::Nowhere:
        return kNowhere;
      case RunRef::Reach::Fixed:
        return static_cast<std::uint32_t>(ref.slot);
      case RunRef::Reach::Dense: {
        const std::int64_t slot = ref.slot + step;
        if (slot < ref.begin || slot >= ref.end) return kNowhere;
        return static_cast<std::uint32_t>(slot);
      }
      case RunRef::Reach::Search: {
        const std::int64_t row = ref.row + step;
        if (row < 0 || row > 0xFFFFFFFFLL) return kNowhere;
        return find_slot(CellAddress{ref.col, static_cast<std::uint32_t>(row)}).value_or(kNowhere);
      }
    }
    return kNowhere;
  };
  // The cell `step` rows down, as try_arithmetic computes it; false when it
  // would answer false.
  double at[kMaxRunNodes];
  auto compute = [&](std::uint32_t step) -> bool {
    for (std::size_t id = 0; id < program.size; ++id) {
      const RunNode& node = program.nodes[id];
      switch (node.kind) {
        case ExprKind::Number:
          at[id] = node.number;
          break;
        case ExprKind::Ref: {
          const std::uint32_t target = target_of(node.ref, step);
          if (target == kNowhere) return false;
          Slot& s = slots_[target];
          if (s.state == CellState::Pending && !s.formula) finish(target, value_from_input(raw(target)));
          if (s.state != CellState::Done) return false;
          const double* n = std::get_if<double>(&values_[target].second);
          if (!n) return false;
          at[id] = *n;
          break;
        }
        case ExprKind::Unary:
          at[id] = node.negate ? -at[node.lhs] : at[node.lhs];
          break;
        default:
          if (!apply_arithmetic(node.op, at[node.lhs], at[node.rhs], at[id])) return false;
          break;
      }
    }
    return true;
  };
  for (std::uint32_t slot = first; slot < end; ++slot) {
    if (slots_[slot].state != CellState::Pending) continue;  // reached by an earlier cell's own way
    if (!compute(slot - first)) {
      evaluate_slot(slot);
      continue;
    }
    // finish, with a number written over the last one in place.
    CellValue& value = values_[slot].second;
    if (double* last = std::get_if<double>(&value)) *last = at[program.root];
    else value = at[program.root];
    slots_[slot].state = CellState::Done;
    --columns_[slots_[slot].column].unsettled;
    if (tallies_) note_finished(slot);
  }
}

}  // namespace cadrel
