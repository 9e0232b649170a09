// The text function group: LEN ... TEXT.
#include "formula/function_api.h"

namespace cadrel {

std::span<const FunctionDef> text_functions() { return {}; }

}  // namespace cadrel
