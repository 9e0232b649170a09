#include "model/decimal_number.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "runtime/base/ascii.h"

namespace cadrel {
namespace {

using orvo::ascii_iequals;
using orvo::is_ascii_digit;

// Whether a grammatical body that from_chars found out of range overflowed
// (rather than underflowed): the decimal exponent of its first significant
// digit decides, so "1" and 400 zeros "e-5" overflows and "0." and 400 zeros
// "1e5" underflows.
bool out_of_range_overflows(std::string_view body) {
  std::int64_t position = 0;  // decimal exponent of the first significant digit, plus one
  bool seen_point = false, seen_significant = false;
  std::size_t i = 0;
  for (; i < body.size() && body[i] != 'e' && body[i] != 'E'; ++i) {
    const char c = body[i];
    if (c == '.') {
      seen_point = true;
    } else if (!seen_significant) {
      if (c != '0') {
        seen_significant = true;
        if (!seen_point) ++position;
      } else if (seen_point) {
        --position;
      }
    } else if (!seen_point) {
      ++position;
    }
  }
  if (!seen_significant) return false;
  std::int64_t exponent = 0;
  bool negative = false;
  if (i < body.size()) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
    for (; i < body.size(); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[i] - '0');
    }
  }
  return position + (negative ? -exponent : exponent) > 0;
}

}  // namespace

std::optional<double> parse_decimal_number(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  if (!is_ascii_digit(body[0]) && body[0] != '.') {
    double special = 0;
    if (ascii_iequals(body, "inf") || ascii_iequals(body, "infinity")) {
      special = std::numeric_limits<double>::infinity();
    } else if (ascii_iequals(body, "nan")) {
      special = std::numeric_limits<double>::quiet_NaN();
    } else {
      return std::nullopt;
    }
    return negative ? -special : special;
  }
  // The mantissa is accumulated while the grammar is checked: with at most
  // 15 significant digits and no exponent both the digits and the power of
  // ten are exact doubles, so one division rounds correctly.
  std::size_t i = 0, digits = 0;
  int decimals = 0;
  std::uint64_t mantissa = 0;
  for (; i < body.size() && is_ascii_digit(body[i]); ++i, ++digits) {
    if (digits < 15) mantissa = mantissa * 10 + static_cast<std::uint64_t>(body[i] - '0');
  }
  if (i < body.size() && body[i] == '.') {
    ++i;
    for (; i < body.size() && is_ascii_digit(body[i]); ++i, ++digits, ++decimals) {
      if (digits < 15) mantissa = mantissa * 10 + static_cast<std::uint64_t>(body[i] - '0');
    }
  }
  if (digits == 0) return std::nullopt;
  const bool has_exponent = i < body.size() && (body[i] == 'e' || body[i] == 'E');
  if (has_exponent) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < body.size() && is_ascii_digit(body[i])) ++i;
    if (i == exponent_start) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  if (!has_exponent && digits <= 15) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double value = static_cast<double>(mantissa) / kPowers[decimals];
    return negative ? -value : value;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    value = out_of_range_overflows(body) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace cadrel
