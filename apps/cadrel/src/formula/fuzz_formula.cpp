// Fuzzes formula text through every stage that reads it: tokenizing and
// parsing, recalculation of a small sheet holding it and a copy of it (with
// neighbours that refer back to it), format inference and the three reference
// rewriters. Nothing may crash, hang or grow without bound whatever the text,
// and the evaluation order, parse sharing and recalculating only what a change
// reaches must never change a value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formula/eval_context.h"
#include "formula/parser.h"
#include "formula/value_conversions.h"
#include "formula/recalculate.h"
#include "formula/reference_rewrite.h"
#include "formula/result_kind.h"
#include "model/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 32768) return 0;  // a cell holds at most 32768 bytes of input
  // Text enters the system repaired to valid UTF-8.
  const std::string text = cadrel::repair_utf8(std::string(reinterpret_cast<const char*>(data), size));
  (void)cadrel::parse_formula(text);

  cadrel::CellInputMap sheet;
  sheet[{0, 0}] = "=" + text;
  sheet[{0, 1}] = "2";
  sheet[{0, 2}] = "x";
  sheet[{1, 0}] = "=A1+B2";
  sheet[{1, 1}] = "=SUM(A1:B1)";
  sheet[{2, 2}] = cadrel::offset_formula_references("=" + text, 2, 2);
  const cadrel::CellValueMap values = cadrel::recalculate_cells(sheet);
  if (values.size() != sheet.size()) __builtin_trap();
  const cadrel::CellValueMap plain = cadrel::EvalContext(sheet, {false, false}).evaluate_all_cells();
  auto same = [](const cadrel::CellValueMap& a, const cadrel::CellValueMap& b) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (x->first != y->first || x->second.index() != y->second.index() ||
          cadrel::value_to_text(x->second) != cadrel::value_to_text(y->second))
        return false;
    }
    return true;
  };
  // Two passes read the clock at two times, so a formula that may read it
  // is compared with nothing.
  std::string upper = text;
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (upper.find("NOW") == std::string::npos && upper.find("TODAY") == std::string::npos) {
    if (!same(values, plain)) __builtin_trap();
    // The same sheet reached by changes: the formula written into a sheet
    // that did not hold it, then a cell it may read, then the formula removed.
    cadrel::CellInputMap before = sheet;
    before.erase({0, 0});
    cadrel::SheetRecalculation kept(before);
    (void)kept.apply({{{0, 0}, "=" + text}});
    if (!same(kept.values(), values)) __builtin_trap();
    (void)kept.apply({{{0, 1}, "7"}, {{3, 3}, "=A1"}});
    if (!same(kept.values(), cadrel::recalculate_cells(kept.inputs()))) __builtin_trap();
    (void)kept.apply({{{0, 0}, std::nullopt}});
    if (!same(kept.values(), cadrel::recalculate_cells(kept.inputs()))) __builtin_trap();
  }

  cadrel::CellFormatMap formats;
  formats[{0, 1}] = cadrel::NumberFormat::percent();
  (void)cadrel::formula_result_kind(text, formats);

  const std::string formula = "=" + text;
  (void)cadrel::shift_formula_references(formula, cadrel::StructuralEdit::DeleteRow, 1);
  (void)cadrel::shift_formula_references(formula, cadrel::StructuralEdit::InsertColumn, 0);
  (void)cadrel::offset_formula_references(formula, -3, 5);
  auto refs = cadrel::find_formula_references(formula);
  if (cadrel::reference_colour_slots(refs).size() != refs.size()) __builtin_trap();
  return 0;
}
