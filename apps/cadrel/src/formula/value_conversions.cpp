// Conversions and comparisons of values as formulas see them.
#include "formula/value_conversions.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "model/decimal_number.h"
#include "model/unicode.h"
#include "model/value_display.h"
#include "runtime/base/ascii.h"
#include "runtime/base/overloaded.h"
#include "runtime/base/white_space.h"

namespace cadrel {
namespace {

using orvo::Overloaded;

using orvo::ascii_iequals;
using orvo::ascii_lower;

// An empty text counts as ASCII.
bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Unicode white space trimmed from both ends; ASCII text needs no decoding.
std::string_view trim_space(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && orvo::is_white_space_byte(s[b])) ++b;
  while (e > b && orvo::is_white_space_byte(s[e - 1])) --e;
  s = s.substr(b, e - b);
  if (s.empty() || (static_cast<unsigned char>(s.front()) < 0x80 && static_cast<unsigned char>(s.back()) < 0x80)) return s;
  return trim_white_space(s);
}

}  // namespace

std::optional<double> value_to_number(const CellValue& value) {
  // A double skips std::visit, but the visitor still needs its own double case to cover every
  // alternative.
  if (const double* n = std::get_if<double>(&value)) return *n;  // the common case, first
  return std::visit(Overloaded{
                        [](std::monostate) -> std::optional<double> { return 0.0; },
                        [](double n) -> std::optional<double> { return n; },
                        [](const std::string& s) { return parse_decimal_number(trim_space(s)); },
                        [](bool b) -> std::optional<double> { return b ? 1.0 : 0.0; },
                        [](ErrorValue) -> std::optional<double> { return std::nullopt; },
                    },
                    value);
}

std::string value_to_text(const CellValue& value) {
  return std::visit(Overloaded{
                        [](std::monostate) { return std::string(); },
                        [](double n) { return general_number_text(n); },
                        [](const std::string& s) { return s; },
                        [](bool b) { return std::string(b ? "TRUE" : "FALSE"); },
                        [](ErrorValue e) { return std::string(error_value_name(e)); },
                    },
                    value);
}

bool value_is_truthy(const CellValue& value) {
  return std::visit(Overloaded{
                        [](std::monostate) { return false; },
                        [](double n) { return n != 0; },  // NaN is true
                        [](const std::string& s) {
                          // No trimming: " FALSE" is a non-empty text, so true.
                          return !s.empty() && !ascii_iequals(s, "FALSE");
                        },
                        [](bool b) { return b; },
                        [](ErrorValue) { return false; },
                    },
                    value);
}

namespace {

// A literal of plain digits with at most one "." and at most 15 digits, the
// most common one, read without trimming or the full grammar: its digits and
// the power of ten are exact doubles, so the one division gives what
// parse_decimal_number gives. Nothing for any other text.
std::optional<double> plain_decimal(std::string_view raw) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // More than 16 characters cannot be at most 15 digits plus one point, so long texts go straight
  // to the grammar.
  if (raw.size() > 16) return std::nullopt;
  std::uint64_t mantissa = 0;
  std::size_t point = raw.size();  // where the "." is
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Subtracting '0' as unsigned wraps every character below '0' to a large value, so one
    // comparison checks both ends of the digit range.
    const auto digit = static_cast<unsigned>(raw[i] - '0');
    if (digit < 10) {
      mantissa = mantissa * 10 + digit;
    } else if (raw[i] == '.' && point == raw.size()) {
      point = i;
    } else {
      return std::nullopt;
    }
  }
  // For "3.14159": the mantissa is 314159, the point is at 1, there are 6 digits and 5 decimals,
  // giving 314159 / 1e5. A lone "." has 0 digits and gives nothing. "5." has 0 decimals.
  const std::size_t digits = raw.size() - (point < raw.size() ? 1 : 0);
  if (digits == 0 || digits > 15) return std::nullopt;
  const std::size_t decimals = point < raw.size() ? raw.size() - 1 - point : 0;
  // With at most 15 digits the mantissa stays below 2^53, so both operands are exact and the one
  // rounding is the division's.
  return static_cast<double>(mantissa) / kPowers[decimals];
}

}  // namespace

// The steps run in order: plain decimal, forced text, trim, blank, full grammar, percent, TRUE or
// FALSE, and last the raw text with its spaces kept.
CellValue value_from_input(std::string_view raw) {
  if (std::optional<double> n = plain_decimal(raw)) return *n;
  // Forced text: what follows the apostrophe, as it is.
  if (raw.size() > 1 && raw.front() == '\'') return std::string(raw.substr(1));
  std::string_view t = trim_space(raw);
  if (t.empty()) return CellValue{};
  if (auto n = parse_decimal_number(t)) return *n;
  // The part before "%" is trimmed again, so "50 %" gives 0.5. "5%%" and "%" leave an inner text
  // the grammar rejects, so they stay text.
  if (t.back() == '%') {
    if (auto n = parse_decimal_number(trim_space(t.substr(0, t.size() - 1)))) return *n / 100;
  }
  if (is_ascii(t)) {
    if (ascii_iequals(t, "TRUE")) return true;
    if (ascii_iequals(t, "FALSE")) return false;
  } else if (t.size() <= 32) {
    // Full case mapping can turn a few non-ASCII letters into ASCII ones.
    std::string upper = to_upper(t);
    if (upper == "TRUE") return true;
    if (upper == "FALSE") return false;
  }
  return std::string(raw);
}

CellValue compare_values(BinaryOp op, const CellValue& left, const CellValue& right) {
  int order;
  auto a = value_to_number(left);
  // The right side is converted only when the left has a number. Numbers are compared only when
  // both sides have one: blank against FALSE is 0 against 0, so they are equal.
  auto b = a ? value_to_number(right) : std::nullopt;
  if (a && b) {
    if (std::isnan(*a) || std::isnan(*b)) return ErrorValue::Value;
    order = *a < *b ? -1 : *a > *b ? 1 : 0;
  } else {
    // Otherwise the texts are compared byte by byte and case-sensitively. "Zebra" sorts before
    // "apple", and "a" differs from "A".
    std::string x = value_to_text(left), y = value_to_text(right);
    int c = x.compare(y);  // char_traits<char> compares as unsigned bytes
    order = c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  switch (op) {
    case BinaryOp::Eq: return order == 0;
    case BinaryOp::Ne: return order != 0;
    case BinaryOp::Lt: return order < 0;
    case BinaryOp::Gt: return order > 0;
    case BinaryOp::Le: return order <= 0;
    case BinaryOp::Ge: return order >= 0;
    // Any operator other than the six comparisons gives #VALUE!.
    default: return ErrorValue::Value;
  }
}

bool lookup_values_equal(const CellValue& a, const CellValue& b) {
  auto x = value_to_number(a);
  auto y = x ? value_to_number(b) : std::nullopt;
  // There is no NaN check here. A NaN side is never equal, and in lookup_value_le NaN <= 1 is
  // false.
  if (x && y) return *x == *y;
  return ascii_iequals(value_to_text(a), value_to_text(b));
}

bool lookup_value_le(const CellValue& a, const CellValue& b) {
  auto x = value_to_number(a);
  auto y = x ? value_to_number(b) : std::nullopt;
  if (x && y) return *x <= *y;
  std::string s = value_to_text(a), t = value_to_text(b);
  if (!is_ascii(s) || !is_ascii(t)) return to_lower(s).compare(to_lower(t)) <= 0;
  for (char& c : s) c = ascii_lower(c);
  for (char& c : t) c = ascii_lower(c);
  return s.compare(t) <= 0;
}

std::int64_t whole_number(double number) {
  if (std::isnan(number)) return 0;
  // The literal rounds to 2^63, which int64 cannot hold, so ">=" catches every double the cast
  // would overflow. -2^63 is exact and equals the minimum.
  if (number >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (number <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(number);
}

double count_to_number(std::uint64_t count) {
  // Counts above 2^32 - 1 are clamped before conversion, so 2^40 gives 4294967295.
  return static_cast<double>(count > 4294967295ULL ? 4294967295ULL : count);
}

}  // namespace cadrel
