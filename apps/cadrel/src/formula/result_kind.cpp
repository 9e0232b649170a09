// Result format inference.
#include "formula/result_kind.h"

#include <algorithm>
#include <array>

#include "formula/parser.h"

namespace cadrel {
namespace {

using Tag = ResultKind::Tag;

// The fold of the aggregate-like functions: unset and None give way to the
// next kind, an equal kind or None keeps the accumulator, anything else is
// Mixed. The result does not depend on the order of the kinds.
struct KindFold {
  // Unset until the first kind is taken. result() reports None for an empty fold.
  std::optional<ResultKind> acc;
  void take(ResultKind k) {
    // Example: taking USD, then None, then EUR leaves USD after None and Mixed after EUR.
    if (!acc || acc->tag == Tag::None) acc = k;
    else if (!(k == *acc) && k.tag != Tag::None) acc = ResultKind::mixed();
  }
  // Once the accumulator is Mixed, any later kind leaves it Mixed (None is ignored and anything
  // else gives Mixed), so fold_area stops scanning early.
  bool settled_mixed() const { return acc && acc->tag == Tag::Mixed; }
  ResultKind result() const { return acc.value_or(ResultKind::none()); }
};

// Nothing for a cell without an explicit format. Callers treat that as None.
std::optional<ResultKind> kind_of_cell(const CellFormatMap& formats, CellAddress cell) {
  const NumberFormat* format = formats.find(cell);
  if (!format) return std::nullopt;
  return format_result_kind(*format);
}

// Folds the kinds of the explicitly formatted cells of an area (unformatted
// cells are None, which never changes the fold's result).
void fold_area(const CellFormatMap& formats, CellRange area, KindFold& fold) {
  // The walk treats the map as ordered by column, then row. It starts at the area's top-left
  // corner and leaves once an entry lies right of column c1.
  auto it = formats.lower_bound(CellAddress{area.c0, area.r0});
  while (it != formats.end() && it->first.col <= area.c1 && !fold.settled_mixed()) {
    if (it->first.row < area.r0) {
      // An entry above the area: seek to row r0 of the same column instead of stepping through the
      // rows between.
      it = formats.lower_bound(CellAddress{it->first.col, area.r0});
      continue;
    }
    if (it->first.row > area.r1) {
      // Past the last row of the area the walk jumps to the next column's row r0. The UINT32_MAX
      // guard keeps col + 1 from wrapping to column 0. Example: area rows 0..4, entry at column 2
      // row 9, next seek is column 3 row 0.
      if (it->first.col == UINT32_MAX) break;
      it = formats.lower_bound(CellAddress{it->first.col + 1, area.r0});
      continue;
    }
    fold.take(format_result_kind(it->second));
    ++it;
  }
}

bool folds_its_arguments(std::string_view name) {
  // Matched exactly, so a name in another case or not listed (TRUNC, IF) yields None.
  static constexpr std::array<std::string_view, 13> names = {
      "SUM", "AVERAGE", "MIN", "MAX", "MEDIAN", "PRODUCT", "ROUND", "ROUNDUP", "ROUNDDOWN", "ABS", "FLOOR", "CEILING", "INT"};
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

ResultKind format_result_kind(NumberFormat format) {
  switch (format.kind) {
    case FormatKind::Currency: return {Tag::Currency, format.param};
    // Percent always carries parameter 0, so any two percents compare equal.
    case FormatKind::Percent: return {Tag::Percent, 0};
    case FormatKind::Date: return {Tag::Date, format.param};
    case FormatKind::Time: return {Tag::Time, format.param};
    default: return ResultKind::none();
  }
}

// Worked cases: USD+USD stays USD; USD+EUR or USD*USD is Mixed; USD*2 keeps USD since one side is
// None. Percent/percent is None; comparison and concatenation operators give None.
ResultKind combine_result_kinds(BinaryOp op, ResultKind l, ResultKind r) {
  auto as_product = [&] {
    if (l.tag == Tag::None) return r;
    if (r.tag == Tag::None) return l;
    return ResultKind::mixed();
  };
  switch (op) {
    case BinaryOp::Add:
    case BinaryOp::Sub:
      // Equal kinds survive addition and subtraction, except Date minus Date, which gives None.
      if (l == r) return op == BinaryOp::Sub && l.tag == Tag::Date ? ResultKind::none() : l;
      return as_product();
    case BinaryOp::Mul:
    case BinaryOp::Pow:
      return as_product();
    case BinaryOp::Div:
      if (l == r && l.tag != Tag::None) return ResultKind::none();
      return as_product();
    default:
      return ResultKind::none();
  }
}

ResultKind expression_kind(const Expr& tree, ExprId id, const CellFormatMap& formats) {
  const ExprNode& node = tree.node(id);
  if (const auto* ref = std::get_if<RefNode>(&node)) return kind_of_cell(formats, ref->cell).value_or(ResultKind::none());
  if (const auto* unary = std::get_if<UnaryNode>(&node)) return expression_kind(tree, unary->operand, formats);
  if (std::holds_alternative<BinaryNode>(node)) {
    // Left-leaning chains are folded in a loop, as the evaluator does.
    std::vector<ExprId> spine;
    ExprId cur = id;
    while (const auto* b = std::get_if<BinaryNode>(&tree.node(cur))) {
      spine.push_back(cur);
      cur = b->lhs;
    }
    ResultKind acc = expression_kind(tree, cur, formats);
    // Reversed, the innermost node combines first: for A1+7-A2 the "+" applies before the "-",
    // left to right.
    for (auto k = spine.rbegin(); k != spine.rend(); ++k) {
      const auto& b = std::get<BinaryNode>(tree.node(*k));
      acc = combine_result_kinds(b.op, acc, expression_kind(tree, b.rhs, formats));
    }
    return acc;
  }
  if (const auto* call = std::get_if<CallNode>(&node)) {
    return function_result_kind(tree.call_name(*call), tree, tree.call_args(*call), formats);
  }
  return ResultKind::none();  // literals, and a range used directly
}

ResultKind function_result_kind(std::string_view name, const Expr& tree, std::span<const ExprId> args,
                                const CellFormatMap& formats) {
  if (folds_its_arguments(name)) {
    KindFold fold;
    for (ExprId a : args) {
      if (const auto* range = std::get_if<RangeNode>(&tree.node(a))) {
        const CellAddress p = range->first, q = range->second;
        // Corners are put in order because a range such as B2:A1 may be written reversed.
        CellRange area{std::min(p.col, q.col), std::min(p.row, q.row), std::max(p.col, q.col), std::max(p.row, q.row)};
        if (!fold.acc) fold.take(ResultKind::none());  // a range always yields at least one kind
        fold_area(formats, area, fold);
      } else {
        fold.take(expression_kind(tree, a, formats));
      }
    }
    return fold.result();
  }
  // A later "+1" keeps the date, because the other side is None.
  if (name == "DATE" || name == "TODAY" || name == "NOW") return {Tag::Date, static_cast<std::uint8_t>(DateFormat::ISO)};
  if (name == "TIME") return {Tag::Time, static_cast<std::uint8_t>(TimeFormat::H24)};
  return ResultKind::none();
}

std::optional<NumberFormat> formula_result_kind(std::string_view formula, const CellFormatMap& formats) {
  auto tree = parse_formula(formula);
  if (!tree) return std::nullopt;
  ResultKind k = expression_kind(*tree, tree->root, formats);
  // Mixed and None both map to nothing, so General applies.
  switch (k.tag) {
    case Tag::Currency: return NumberFormat::currency(static_cast<Currency>(k.param));
    case Tag::Percent: return NumberFormat::percent();
    case Tag::Date: return NumberFormat::date(static_cast<DateFormat>(k.param));
    case Tag::Time: return NumberFormat::time(static_cast<TimeFormat>(k.param));
    default: return std::nullopt;
  }
}

}  // namespace cadrel
