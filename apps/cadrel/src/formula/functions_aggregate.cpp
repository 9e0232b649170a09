// The aggregate function group: SUM lives with the evaluator core (sum_function.cpp); the rest of the aggregate and criteria functions.
#include "formula/function_api.h"

namespace cadrel {

std::span<const FunctionDef> aggregate_functions() { return {}; }

}  // namespace cadrel
