// The date function group: DATE ... WEEKDAY.
#include "formula/function_api.h"

namespace cadrel {

std::span<const FunctionDef> date_functions() { return {}; }

}  // namespace cadrel
