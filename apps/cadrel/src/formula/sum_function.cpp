// SUM, the first of the aggregates, kept with the evaluator core.
#include <cmath>

#include "formula/function_api.h"

namespace cadrel {
namespace {

// Numbers added in order from negative zero, so the sum of nothing is -0
// (shown as "0"); the first error of the arguments is the result.
CellValue sum_function(const FunctionArgs& args) {
  double sum = -0.0;
  if (auto error = fold_numbers(args, [&](double x) { sum += x; })) return *error;
  return sum;
}

}  // namespace

std::span<const FunctionDef> core_aggregate_functions() {
  static constexpr FunctionDef table[] = {{"SUM", &sum_function}};
  return table;
}

}  // namespace cadrel
