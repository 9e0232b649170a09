// Fuzzes typed-input recognition and value display with arbitrary bytes.
//
// Beyond not crashing, it checks two properties a caller relies on: the raw
// text stored for a recognised number is canonical (reading and writing it
// again gives it back), and display text of any number under any format fits
// the fixed buffer it is written into (never silently cut short).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "model/decimal_text.h"
#include "model/typed_input.h"
#include "model/unicode.h"
#include "model/value_display.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool stores_a_number(cadrel::FormatKind kind) {
  using cadrel::FormatKind;
  return kind == FormatKind::Number || kind == FormatKind::Currency || kind == FormatKind::Percent ||
         kind == FormatKind::Date || kind == FormatKind::Time;
}

void check_display(double number) {
  for (std::uint8_t kind = 0; kind <= static_cast<std::uint8_t>(cadrel::FormatKind::Text); ++kind) {
    for (std::uint8_t param = 0; param < cadrel::kCurrencyCount; ++param) {
      const std::string text = cadrel::format_cell_value(number, {static_cast<cadrel::FormatKind>(kind), param});
      check(!text.empty() && text.size() < cadrel::detail::TextBuilder::kCapacity);
      check(cadrel::is_valid_utf8(text));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string typed = cadrel::repair_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto currency = static_cast<cadrel::Currency>(size % cadrel::kCurrencyCount);
  const cadrel::TypedInput input = cadrel::parse_typed_input(typed, currency);
  check(cadrel::is_valid_utf8(input.raw));

  const bool general_number = input.number_format.kind == cadrel::FormatKind::General &&
                              !cadrel::trim_white_space(typed).empty() &&
                              !cadrel::is_formula_input(cadrel::trim_white_space(typed));
  if (stores_a_number(input.number_format.kind) || general_number) {
    const std::optional<double> number = cadrel::parse_number_text(input.raw);
    check(number.has_value());
    check(cadrel::number_to_input_text(*number) == input.raw);
    check_display(*number);
  }

  if (size >= sizeof(double)) {
    double number;
    std::memcpy(&number, data, sizeof number);
    check_display(number);
  }
  return 0;
}
