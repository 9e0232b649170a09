// Differential fuzz target for the lookup index: the same column of literal
// cells is searched once where the column's index answers and once where the
// plain walk does (far-away cells added to the column make the searched area
// too small a part of it to index). Both must give the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formula/recalculate.h"
#include "model/typed_input.h"
#include "model/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cadrel;
  if (size < 2) return 0;
  static constexpr const char* kShapes[] = {"=MATCH(A2,B1:B40,0)", "=MATCH(A2,B1:B40,1)", "=MATCH(A2,B1:B40,-1)",
                                            "=MATCH(A2,B3:B30,0)", "=MATCH(A2,B5:B40,1)", "=VLOOKUP(A2,B2:C40,2)",
                                            "=VLOOKUP(A2,B1:C40,2,FALSE)", "=MATCH(A2,B2:B39,-1)"};
  const char* shape = kShapes[data[0] % 8];
  const std::string text = repair_utf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  CellInputMap indexed;
  indexed[{0, 0}] = shape;
  std::size_t start = 0;
  std::uint32_t line = 0;
  while (start <= text.size() && line < 41) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string cell = text.substr(start, end - start);
    if (is_formula_input(cell)) cell.erase(0, 1);  // literals only: formulas could see the far cells
    if (line == 0) {
      indexed[{0, 1}] = cell;  // the key
    } else if (!cell.empty()) {
      indexed[{1, line - 1}] = cell;
    }
    indexed[{2, line}] = "r" + std::to_string(line);
    ++line;
    start = end + 1;
  }
  CellInputMap walked = indexed;
  for (std::uint32_t row = 1000; row < 1400; ++row) walked[{1, row}] = "far";
  if (recalculate_cells(indexed).value_at({0, 0}) != recalculate_cells(walked).value_at({0, 0})) std::abort();
  return 0;
}
