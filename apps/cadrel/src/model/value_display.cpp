#include "model/value_display.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "model/dates.h"
#include "model/decimal_text.h"

namespace cadrel {
namespace {

using detail::TextBuilder;

constexpr std::array<std::string_view, 12> kMonthAbbreviations{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void append_padded(TextBuilder& out, std::int64_t value, int width) {
  std::array<char, 24> digits;
  const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude);
  const auto length = static_cast<int>(result.ptr - digits.data());
  // The sign counts towards the width: the year -5 is "-005".
  if (value < 0) {
    out.push_back('-');
    --width;
  }
  for (int i = length; i < width; ++i) out.push_back('0');
  out.append(std::string_view(digits.data(), static_cast<std::size_t>(length)));
}

// Below this magnitude fifteen significant digits reach past the tenth
// decimal, so the ten-decimal rounding alone decides what is shown.
constexpr double kFifteenDigitsWithinTenDecimals = 1e4;

// A finite number that is not a whole number below 1e15: rounded to fifteen
// significant digits, the most a double holds faithfully, then to ten
// decimals, so 12345678.9 shows as typed and not as 12345678.9000000004.
//
// Below 1e4 the fifteen digits run past the tenth decimal and every point
// where ten-decimal rounding turns is itself a fifteen-digit value, so
// rounding the number straight to ten decimals gives the same text; where
// the fifteen-digit value lies exactly halfway, the exact value decides (an
// exact tie to the even digit), as the ten-decimal rule always has.
void append_rounded_number(TextBuilder& out, double number) {
  if (std::fabs(number) < kFifteenDigitsWithinTenDecimals) {
    detail::append_ten_decimals(out, number);
    return;
  }
  // "-d.dddddddddddddde+x": fifteen digits correctly rounded, and the power
  // of ten of the first; here x >= 4, so at most ten of them are decimals.
  std::array<char, 32> buffer;
  const auto scientific =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), number, std::chars_format::scientific, 14);
  std::string_view text(buffer.data(), static_cast<std::size_t>(scientific.ptr - buffer.data()));
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e + 2, text.data() + text.size(), exponent);  // after "e+"
  std::array<char, 15> digits;
  digits[0] = text[0];
  text.substr(2, 14).copy(digits.data() + 1, 14);
  const std::string_view all(digits.data(), digits.size());
  if (exponent >= 14) {
    out.append(all);
    for (int i = 14; i < exponent; ++i) out.push_back('0');
    return;
  }
  const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
  out.append(all.substr(0, integer_digits));
  std::string_view fraction = all.substr(integer_digits);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (!fraction.empty()) {
    out.push_back('.');
    out.append(fraction);
  }
}

void append_general_number(TextBuilder& out, double number) {
  if (number == 0.0) {
    out.push_back('0');
  } else if (std::isnan(number)) {
    out.append("#NUM!");
  } else if (std::isinf(number)) {
    out.append(number > 0 ? "\u221E" : "-\u221E");
  } else if (std::fabs(number) < 1e15 && number == std::trunc(number)) {
    std::array<char, 24> digits;
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), static_cast<std::int64_t>(number));
    out.append(std::string_view(digits.data(), static_cast<std::size_t>(result.ptr - digits.data())));
  } else {
    append_rounded_number(out, number);
  }
}

void append_grouped_number(TextBuilder& out, double number, int decimals) {
  if (number < 0) out.push_back('-');
  detail::append_grouped(out, number, decimals, ',', ".");
}

void append_currency_amount(TextBuilder& out, double number, Currency currency) {
  const int decimals = currency == Currency::JPY ? 0 : 2;
  const bool euro_style = currency == Currency::EUR;
  const bool symbol_after = currency == Currency::EUR || currency == Currency::CHF;
  const std::string_view symbol = currency_symbol(currency);
  if (number < 0) out.push_back('-');
  if (!symbol_after) out.append(symbol);
  detail::append_grouped(out, number, decimals, euro_style ? '.' : ',', euro_style ? "," : ".");
  if (symbol_after) {
    out.push_back(' ');
    out.append(symbol);
  }
}

void append_percent(TextBuilder& out, double number) {
  if (std::isnan(number)) {
    out.append("NaN%");
    return;
  }
  const double scaled = number * 100.0;
  if (std::isinf(scaled)) {
    if (std::isinf(number)) {
      out.append(number > 0 ? "inf%" : "-inf%");
    } else {
      // Above about 1.8e306 the product overflows; such a number is whole, so
      // its own digits followed by "00" are the exact product.
      detail::append_fixed(out, number, 0);
      out.append("00.00%");
    }
    return;
  }
  detail::append_fixed(out, scaled, 2);
  out.push_back('%');
}

void append_date(TextBuilder& out, double serial, DateFormat style) {
  const CivilDate date = serial_to_date(serial);
  switch (style) {
    case DateFormat::US:
      append_padded(out, date.month, 2);
      out.push_back('/');
      append_padded(out, date.day, 2);
      out.push_back('/');
      append_padded(out, date.year, 4);
      return;
    case DateFormat::EU:
      append_padded(out, date.day, 2);
      out.push_back('/');
      append_padded(out, date.month, 2);
      out.push_back('/');
      append_padded(out, date.year, 4);
      return;
    case DateFormat::Long:
      append_padded(out, date.day, 2);
      out.push_back(' ');
      out.append(kMonthAbbreviations[date.month - 1]);
      out.push_back(' ');
      append_padded(out, date.year, 4);
      return;
    case DateFormat::ISO:
    default:
      append_padded(out, date.year, 4);
      out.push_back('-');
      append_padded(out, date.month, 2);
      out.push_back('-');
      append_padded(out, date.day, 2);
      return;
  }
}

void append_time(TextBuilder& out, double serial, TimeFormat style) {
  std::int64_t seconds = 0;
  if (std::isfinite(serial)) {
    const double fraction = std::fabs(serial - std::trunc(serial));
    // fraction < 1, so the rounded count lies in 0..86400.
    seconds = static_cast<std::int64_t>(std::round(fraction * 86400.0));
  }
  const std::int64_t hours = (seconds / 3600) % 24;
  const std::int64_t minutes = (seconds % 3600) / 60;
  if (style == TimeFormat::H12) {
    append_padded(out, hours % 12 == 0 ? 12 : hours % 12, 1);
    out.push_back(':');
    append_padded(out, minutes, 2);
    out.append(hours < 12 ? " AM" : " PM");
  } else {
    append_padded(out, hours, 2);
    out.push_back(':');
    append_padded(out, minutes, 2);
  }
}

std::string number_text(double number, NumberFormat format) {
  TextBuilder out;
  switch (format.kind) {
    case FormatKind::General:
    case FormatKind::Text:
      append_general_number(out, number);
      break;
    case FormatKind::Number:
      append_grouped_number(out, number, 2);
      break;
    case FormatKind::Currency:
      append_currency_amount(out, number, format.currency_code());
      break;
    case FormatKind::Percent:
      append_percent(out, number);
      break;
    case FormatKind::Date:
      append_date(out, number, format.date_style());
      break;
    case FormatKind::Time:
      append_time(out, number, format.time_style());
      break;
    case FormatKind::Boolean:
      out.append(number == 0.0 ? "FALSE" : "TRUE");
      break;
  }
  return out.str();
}

}  // namespace

std::string format_cell_value(const CellValue& value, NumberFormat format) {
  struct Visitor {
    NumberFormat format;
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(double number) const { return number_text(number, format); }
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(bool b) const { return b ? "TRUE" : "FALSE"; }
    std::string operator()(ErrorValue e) const { return std::string(error_value_name(e)); }
  };
  return std::visit(Visitor{format}, value);
}

std::string general_number_text(double number) {
  TextBuilder out;
  append_general_number(out, number);
  return out.str();
}

std::string format_grouped_number(double number, int decimals) {
  TextBuilder out;
  append_grouped_number(out, number, decimals);
  return out.str();
}

FixedDecimalParts fixed_decimal_parts(double non_negative, int decimals, char grouping) {
  TextBuilder fixed;
  detail::append_half_up_fixed(fixed, non_negative, decimals);
  const std::string_view text = fixed.view();
  const std::size_t dot = text.find('.');
  TextBuilder integer;
  detail::append_grouped_digits(integer, text.substr(0, dot), std::string_view(&grouping, 1));
  FixedDecimalParts parts;
  parts.integer_digits = integer.str();
  if (dot != std::string_view::npos) {
    parts.fraction_digits = std::string(text.substr(dot + 1));
    parts.has_fraction = true;
  }
  return parts;
}

std::string format_currency_amount(double number, Currency currency) {
  TextBuilder out;
  append_currency_amount(out, number, currency);
  return out.str();
}

std::string format_date_serial(double serial, DateFormat style) {
  TextBuilder out;
  append_date(out, serial, style);
  return out.str();
}

std::string format_time_serial(double serial, TimeFormat style) {
  TextBuilder out;
  append_time(out, serial, style);
  return out.str();
}

}  // namespace cadrel
