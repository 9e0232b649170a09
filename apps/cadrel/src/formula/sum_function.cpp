// SUM, the first of the aggregates, kept with the evaluator core.
#include <cmath>

#include "formula/function_api.h"

namespace cadrel {
namespace {

// Numbers added in order from negative zero, so the sum of nothing is -0
// (shown as "0"); the first error of the arguments is the result.
CellValue sum_function(const FunctionArgs& args) {
  double sum = -0.0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::optional<ErrorValue> error;
    if (const auto* range = std::get_if<RangeNode>(&args.node(i))) {
      error = args.context().add_area_numbers(normalized_area(range->first, range->second), sum);
    } else {
      CellValue v = args.eval(i);
      if (is_number(v)) sum += std::get<double>(v);
      else if (is_bool(v)) sum += std::get<bool>(v) ? 1.0 : 0.0;
      else if (is_error(v)) error = std::get<ErrorValue>(v);
    }
    if (error) return *error;
  }
  return sum;
}

}  // namespace

std::span<const FunctionDef> core_aggregate_functions() {
  static constexpr FunctionDef table[] = {{"SUM", &sum_function}};
  return table;
}

}  // namespace cadrel
