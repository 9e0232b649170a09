// Function dispatch and the argument helpers shared by the function groups.
#include "formula/function_api.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace cadrel {

// Each coordinate is taken separately, so the corners may come in any order: corners at column 3
// row 1 and column 1 row 4 give c0=1, r0=1, c1=3, r1=4.
CellRange normalized_area(CellAddress a, CellAddress b) {
  return CellRange{std::min(a.col, b.col), std::min(a.row, b.row), std::max(a.col, b.col), std::max(a.row, b.row)};
}

std::uint64_t area_cell_count(CellRange area) {
  // The column bounds are widened to uint64 before adding 1, so a full-width span cannot wrap in
  // the column type. This expects a normalised area, with c1 >= c0.
  std::uint64_t w = std::uint64_t{area.c1} - area.c0 + 1;
  std::uint64_t h = std::uint64_t{area.r1} - area.r0 + 1;
  // h is at least 1, so the division is defined. If the product would pass the top of uint64, the
  // count saturates instead.
  if (w > UINT64_MAX / h) return UINT64_MAX;
  return w * h;
}

std::optional<CellRange> FunctionArgs::area(std::size_t i) const {
  const ExprNode& n = node(i);
  if (const auto* ref = std::get_if<RefNode>(&n)) return normalized_area(ref->cell, ref->cell);
  if (const auto* range = std::get_if<RangeNode>(&n)) return normalized_area(range->first, range->second);
  return std::nullopt;
}

bool FunctionArgs::whole_formula() const {
  const auto* call = std::get_if<CallNode>(&tree_.node(tree_.root));
  // This compares the identity of the spans, their data pointer and size, not their contents. An
  // inner call whose arguments read the same is still not the whole formula.
  return call && tree_.call_args(*call).data() == ids_.data() && tree_.call_args(*call).size() == ids_.size();
}

ArgumentWalk FunctionArgs::visit_values(std::size_t i, FunctionRef<bool(const CellValue&)> visit) const {
  if (const auto* range = std::get_if<RangeNode>(&node(i))) {
    CellRange a = normalized_area(range->first, range->second);
    std::uint64_t visited = 0;
    // Only cells with input reach this callback. The count lets the rest be reported as empty
    // cells.
    bool completed = ctx_.visit_area(a, [&](CellAddress, const CellValue& v) {
      ++visited;
      return visit(v);
    });
    // For example, A1:A4 with input in two cells gives 4 - 2 = 2 skipped. A stopped walk reports
    // 0, because the cells it never reached are unknown.
    return ArgumentWalk{completed, completed ? area_cell_count(a) - visited : 0};
  }
  // A single Ref also lands here: it is evaluated as one value, and skipped_empty stays 0.
  CellValue v = eval(i);
  return ArgumentWalk{visit(v), 0};
}

std::optional<ErrorValue> fold_numbers(const FunctionArgs& args, FunctionRef<void(double)> take) {
  std::optional<ErrorValue> error;
  // Once an error is seen, the visitor returns false, which stops the current range, and this
  // condition skips the remaining arguments.
  for (std::size_t i = 0; i < args.size() && !error; ++i) {
    args.visit_values(i, [&](const CellValue& v) {
      if (const double* n = std::get_if<double>(&v)) take(*n);
      else if (const bool* b = std::get_if<bool>(&v)) take(*b ? 1.0 : 0.0);
      else if (const ErrorValue* e = std::get_if<ErrorValue>(&v)) error = *e;
      return !error;  // Empty and Text are skipped
    });
  }
  return error;
}

std::optional<ErrorValue> collect_numbers(const FunctionArgs& args, std::vector<double>& out) {
  return fold_numbers(args, [&](double x) { out.push_back(x); });
}

const FunctionDef* find_function(std::string_view upper_name) {
  // Built once from the constant group tables; the first group that knows a
  // name keeps it. Constant afterwards, so safe to read from any thread.
  static const std::unordered_map<std::string_view, const FunctionDef*> table = [] {
    std::unordered_map<std::string_view, const FunctionDef*> t;
    for (auto group : {core_aggregate_functions(), aggregate_functions(), logical_functions(), math_functions(),
                       text_functions(), lookup_functions(), date_functions()}) {
      // emplace leaves an existing key untouched, so the earliest group keeps a name. The keys
      // view the static tables' names.
      for (const FunctionDef& def : group) t.emplace(def.name, &def);
    }
    return t;
  }();
  auto it = table.find(upper_name);
  return it == table.end() ? nullptr : it->second;
}

}  // namespace cadrel
