#include "interchange/value_number.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "runtime/base/ascii.h"

namespace cadrel {
namespace {

using orvo::is_ascii_digit;

// Digits with an optional point (at least one digit) and an optional exponent.
bool is_decimal_body(std::string_view s) {
  std::size_t i = 0, digits = 0;
  while (i < s.size() && is_ascii_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::optional<double> parse_value_number(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (orvo::ascii_iequals(body, "inf") || orvo::ascii_iequals(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (orvo::ascii_iequals(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (!is_decimal_body(body)) return std::nullopt;
  double value = 0;
  // from_chars gives the correctly rounded value and reports overflow as
  // out of range, where the number is an infinity.
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Either too large (an infinity) or too small (zero): decide by exponent.
    const bool tiny = body.find_first_of("eE") != std::string_view::npos &&
                      body[body.find_first_of("eE") + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<double> finite_value_number(std::string_view text) {
  auto n = parse_value_number(text);
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return n;
}

std::string plain_decimal_text(double number) {
  char buf[400];  // the largest double in fixed form has 309 digits
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

}  // namespace cadrel
