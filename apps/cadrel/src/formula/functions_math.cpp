// The math function group: ABS ... CEILING.
#include "formula/function_api.h"

namespace cadrel {

std::span<const FunctionDef> math_functions() { return {}; }

}  // namespace cadrel
