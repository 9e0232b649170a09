#include "interchange/formats/value_number.h"

#include <charconv>
#include <cmath>

#include "model/decimal_number.h"
#include "model/round_trip_text.h"
#include "model/typed_input.h"

namespace cadrel {
namespace {

// A cell the file marks as text whose text typing would read as something
// else ("007", "50%", "TRUE", "=1+1"): it is stored as forced text, so that
// it shows, computes and exports as the text it was. The currency does not
// matter here: with any, a currency amount is no text.
bool needs_forced_text(const GridCell& cell) {
  return !cell.formula && cell.kind == GridValueKind::Text && cell.format.kind == FormatKind::Text &&
         !cell.value.empty() && cell.value.front() != '\'' &&
         parse_typed_input(cell.value, Currency::USD).number_format.kind != FormatKind::Text;
}

}  // namespace

std::optional<double> finite_value_number(std::string_view text) {
  auto n = parse_decimal_number(text);
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return n;
}

std::optional<double> grid_cell_number(const GridCell& cell) {
  if (cell.kind != GridValueKind::Number) return finite_value_number(cell.value);
  if (!std::isfinite(cell.number)) return std::nullopt;
  return cell.number;
}

std::string shortest_number_text(double number) {
  char buf[32];  // "-2.2250738585072014e-308" is the longest
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, number);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::size_t imported_cell_input_size(const GridCell& cell) {
  if (cell.formula) return cell.formula->size();
  if (cell.kind == GridValueKind::Number && std::isfinite(cell.number)) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, cell.number, std::chars_format::fixed);
    return ec == std::errc() ? static_cast<std::size_t>(end - buf) : 1;
  }
  if (cell.value.size() > 1 && cell.value.front() == '\'') return cell.value.size() + 1;
  if (needs_forced_text(cell)) return cell.value.size() + 1;
  return cell.value.size();
}

std::string imported_cell_input(const GridCell& cell) {
  if (cell.formula) return *cell.formula;
  // A number keeps every digit it was read with, where its value text is
  // rounded for display.
  if (cell.kind == GridValueKind::Number && std::isfinite(cell.number)) return round_trip_decimal_text(cell.number);
  // A stored input that begins with an apostrophe marks forced text; an
  // imported text that begins with one keeps it.
  if (cell.value.size() > 1 && cell.value.front() == '\'') return "'" + cell.value;
  if (needs_forced_text(cell)) return "'" + cell.value;
  return cell.value;
}

}  // namespace cadrel
