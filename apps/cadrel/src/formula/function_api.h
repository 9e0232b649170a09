// What a built-in function is and what it receives: the contract between the
// evaluator and the six function groups (aggregate, logical, math, text,
// lookup, date and time), tried in that order by name.
//
// A group is a table of FunctionDef, one per name it knows; a name absent
// from its table is "not mine" and the next group is asked. A function gets
// its arguments unevaluated (FunctionArgs) and evaluates those it needs, in
// its own order, through the context; it returns a CellValue and never
// fails otherwise (problems are error values). Tables are constant; functions
// keep no state between calls (per-recalculation caches live in the context),
// so every function is safe on any thread. A function reads only cells inside
// the areas its arguments name, and may be unwound by any call into the
// context (see eval_context.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formula/eval_context.h"
#include "formula/expr.h"
#include "formula/function_ref.h"
#include "formula/value_conversions.h"
#include "model/cell_value.h"

namespace cadrel {

// The normalised area of two corners (smaller column and row first).
CellRange normalized_area(CellAddress a, CellAddress b);
// The number of cells of a normalised area, saturating at the top of uint64.
std::uint64_t area_cell_count(CellRange area);

// How a walk over one argument's values ended.
struct ArgumentWalk {
  bool completed = true;           // false when the visitor stopped the walk
  std::uint64_t skipped_empty = 0; // cells of a range without input (all Empty); valid when completed
};

// The arguments of one call, unevaluated.
class FunctionArgs {
 public:
  FunctionArgs(EvalContext& ctx, const Expr& tree, std::span<const ExprId> ids) : ctx_(ctx), tree_(tree), ids_(ids) {}

  std::size_t size() const { return ids_.size(); }
  bool empty() const { return ids_.empty(); }
  EvalContext& context() const { return ctx_; }
  const Expr& tree() const { return tree_; }
  ExprId id(std::size_t i) const { return ids_[i]; }
  const ExprNode& node(std::size_t i) const { return tree_.node(ids_[i]); }

  // The value of argument i; an argument written as a range gives #VALUE!.
  CellValue eval(std::size_t i) const { return ctx_.eval(tree_, ids_[i]); }
  // The area argument i names: a Ref is a one-cell area, a Range its normalised area,
  // anything else (a call, an operation) no area. Nothing is evaluated.
  std::optional<CellRange> area(std::size_t i) const;
  // The values of argument i, without the cells that have no input: a
  // range visits its cells with input row by row (the others are Empty and
  // counted in skipped_empty); any other argument visits its one value.
  ArgumentWalk visit_values(std::size_t i, FunctionRef<bool(const CellValue&)> visit) const;
  // Whether this call is its formula's whole expression (its tree's root).
  bool whole_formula() const;

 private:
  EvalContext& ctx_;
  const Expr& tree_;
  std::span<const ExprId> ids_;
};

using FunctionImpl = CellValue (*)(const FunctionArgs& args);

struct FunctionDef {
  std::string_view name;  // upper case, as the parser writes call names
  FunctionImpl impl = nullptr;
};

// collect_numbers, folded: every argument expanded in order (ranges row by
// row), Numbers taken, Bools as 1 or 0, Empty and Text skipped; the first
// error value met ends the walk and is returned (later values and arguments
// are not evaluated).
std::optional<ErrorValue> fold_numbers(const FunctionArgs& args, FunctionRef<void(double)> take);
std::optional<ErrorValue> collect_numbers(const FunctionArgs& args, std::vector<double>& out);

// The six groups, in dispatch order; each in its own functions_<group>.cpp.
// SUM, the first aggregate, lives with the evaluator core (sum_function.cpp)
// and is tried before the rest of the aggregate table.
std::span<const FunctionDef> core_aggregate_functions();
std::span<const FunctionDef> aggregate_functions();
std::span<const FunctionDef> logical_functions();
std::span<const FunctionDef> math_functions();
std::span<const FunctionDef> text_functions();
std::span<const FunctionDef> lookup_functions();
std::span<const FunctionDef> date_functions();

// The function a (upper-cased) name calls: the entry of the first group that
// knows the name, or null (#NAME?). The lookup table is built once, on first
// use, and is constant afterwards.
const FunctionDef* find_function(std::string_view upper_name);

}  // namespace cadrel
