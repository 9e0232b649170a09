// The logical function group: IF, IFS, IFERROR, IFNA, SWITCH, TRUE, FALSE, XOR, AND, OR, NOT.
#include "formula/function_api.h"

namespace cadrel {

std::span<const FunctionDef> logical_functions() { return {}; }

}  // namespace cadrel
