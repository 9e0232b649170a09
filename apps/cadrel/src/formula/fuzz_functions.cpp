// Fuzz target: a small sheet of arbitrary inputs, one per line, recalculated.
// Every function must return a value without crashing, and no text value may
// pass the formula text limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formula/recalculate.h"
#include "formula/text_limit.h"
#include "model/typed_input.h"
#include "model/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cadrel;
  const std::string text = repair_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  CellInputMap inputs;
  std::uint32_t cell = 0;
  std::size_t start = 0;
  while (start <= text.size() && cell < 16) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Cells A1:B8, filled column by column.
    inputs[CellAddress{cell / 8, cell % 8}] = text.substr(start, end - start);
    ++cell;
    start = end + 1;
  }
  const CellValueMap values = recalculate_cells(inputs);
  if (values.size() != inputs.size()) std::abort();
  for (const auto& [at, value] : values) {
    if (const std::string* s = std::get_if<std::string>(&value)) {
      if (at.col > 1 || !is_valid_utf8(*s)) std::abort();
      // Literal inputs are kept as typed; computed texts stay within the limit.
      const std::string* raw = inputs.find(at);
      if (raw && is_formula_input(*raw) && !fits_formula_text(*s)) std::abort();
    }
  }
  return 0;
}
