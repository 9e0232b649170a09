#include "model/decimal_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace cadrel::detail {
namespace {

// Powers of ten up to 1e17, each exactly representable.
constexpr std::array<double, 18> kPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                              1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

// From 2^52 on every double is a whole number: there is nothing to round.
constexpr double kWholeFrom = 4503599627370496.0;

int clamp_decimals(int decimals) { return decimals < 0 ? 0 : (decimals > 17 ? 17 : decimals); }

// Below 2^51 units of the last decimal, the double nearest units / 10^n is
// within a quarter unit of it, so writing that double with n decimals gives
// back the units' own digits: they can be written directly, point inserted.
constexpr double kExactUnitsBelow = 2251799813685248.0;

void append_units(TextBuilder& out, std::uint64_t units, int decimals) {
  const auto n = static_cast<std::size_t>(decimals);
  // Leading zeros give at least one integer digit: 5 units at two decimals
  // is "0.05".
  std::array<char, 40> padded;
  padded.fill('0');
  std::array<char, 24> buffer;
  char* const end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), units).ptr;
  const auto length = static_cast<std::size_t>(end - buffer.data());
  const std::size_t total = length > n ? length : n + 1;
  std::copy(buffer.data(), end, padded.data() + (total - length));
  out.append(std::string_view(padded.data(), total - n));
  if (n > 0) {
    out.push_back('.');
    out.append(std::string_view(padded.data() + total - n, n));
  }
}

}  // namespace

void append_fixed(TextBuilder& out, double value, int decimals) {
  assert(std::isfinite(value) && "append_fixed takes finite values");
  std::array<char, 400> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, clamp_decimals(decimals));
  assert(result.ec == std::errc() && "fixed text fits the buffer");
  out.append(std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())));
}

void append_ten_decimals(TextBuilder& out, double value) {
  std::array<char, 400> buffer;
  char* const first = buffer.data();
  char* const last = buffer.data() + buffer.size();
  // Below 2^17 a double is within 2^-37 of its shortest round-trip decimal,
  // far less than half a unit of the tenth decimal; so when that decimal has
  // at most ten decimals it is the correctly rounded ten-decimal text with its
  // trailing zeros already gone. The shortest form is also the cheaper one.
  if (std::fabs(value) < 131072.0) {
    const auto shortest = std::to_chars(first, last, value, std::chars_format::fixed);
    const std::string_view text(first, static_cast<std::size_t>(shortest.ptr - first));
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos || text.size() - dot - 1 <= 10) {
      out.append(text);
      return;
    }
  }
  const auto fixed = std::to_chars(first, last, value, std::chars_format::fixed, 10);
  assert(fixed.ec == std::errc() && "fixed text fits the buffer");
  std::string_view text(first, static_cast<std::size_t>(fixed.ptr - first));
  while (text.back() == '0') text.remove_suffix(1);
  while (text.back() == '.') text.remove_suffix(1);
  out.append(text);
}

void append_half_up_fixed(TextBuilder& out, double magnitude, int decimals) {
  if (std::isnan(magnitude)) {
    out.append("NaN");
    return;
  }
  magnitude = std::fabs(magnitude);
  if (std::isinf(magnitude)) {
    out.append("inf");
    return;
  }
  const int n = clamp_decimals(decimals);
  double rounded = magnitude;
  // Half up at n decimals. A whole number needs no rounding, and a number so
  // large that scaling it overflows must keep its own digits, not show "inf".
  if (magnitude < kWholeFrom) {
    const double power = kPowersOfTen[static_cast<std::size_t>(n)];
    const double scaled = magnitude * power;
    if (std::isfinite(scaled)) {
      const double units = std::floor(scaled + 0.5);
      if (units < kExactUnitsBelow) {
        append_units(out, static_cast<std::uint64_t>(units), n);
        return;
      }
      rounded = units / power;
    }
  }
  append_fixed(out, rounded, n);
}

void append_grouped_digits(TextBuilder& out, std::string_view digits, std::string_view grouping) {
  const std::size_t length = digits.size();
  for (std::size_t i = 0; i < length; ++i) {
    if (i > 0 && (length - i) % 3 == 0) out.append(grouping);
    out.push_back(digits[i]);
  }
}

void append_grouped(TextBuilder& out, double magnitude, int decimals, char grouping, std::string_view point) {
  TextBuilder fixed;
  append_half_up_fixed(fixed, magnitude, decimals);
  const std::string_view text = fixed.view();
  const std::size_t dot = text.find('.');
  append_grouped_digits(out, text.substr(0, dot), std::string_view(&grouping, 1));
  if (dot != std::string_view::npos) {
    out.append(point);
    out.append(text.substr(dot + 1));
  }
}

}  // namespace cadrel::detail
