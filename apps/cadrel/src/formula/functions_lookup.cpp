// The lookup function group: VLOOKUP, HLOOKUP, INDEX, MATCH, CHOOSE.
#include "formula/function_api.h"

namespace cadrel {

std::span<const FunctionDef> lookup_functions() { return {}; }

}  // namespace cadrel
