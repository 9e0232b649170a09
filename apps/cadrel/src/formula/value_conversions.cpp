// Conversions and comparisons of values as formulas see them.
#include "formula/value_conversions.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "model/unicode.h"
#include "model/value_display.h"

namespace cadrel {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Unicode white space trimmed from both ends; ASCII text needs no decoding.
std::string_view trim_space(std::string_view s) {
  auto ascii_space = [](char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); };
  std::size_t b = 0, e = s.size();
  while (b < e && ascii_space(s[b])) ++b;
  while (e > b && ascii_space(s[e - 1])) --e;
  s = s.substr(b, e - b);
  if (s.empty() || (static_cast<unsigned char>(s.front()) < 0x80 && static_cast<unsigned char>(s.back()) < 0x80)) return s;
  return trim_white_space(s);
}

// Magnitude class of a grammatical mantissa and exponent whose conversion was
// out of range: true when it overflows (else it underflows towards zero).
bool decimal_overflows(std::string_view digits) {
  // Position of the first significant digit relative to the point, plus the exponent.
  long long point_shift = 0;
  bool seen_point = false, seen_digit = false;
  long long first_digit_pos = 0;
  std::size_t i = 0;
  for (; i < digits.size() && digits[i] != 'e' && digits[i] != 'E'; ++i) {
    char c = digits[i];
    if (c == '.') {
      seen_point = true;
      continue;
    }
    if (!seen_point) ++point_shift;
    if (!seen_digit && c != '0') {
      seen_digit = true;
      first_digit_pos = point_shift;  // digits before the point up to this one
    }
    if (seen_point && !seen_digit) --first_digit_pos;
  }
  long long exponent = 0;
  if (i < digits.size()) {
    ++i;
    bool neg = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) neg = digits[i++] == '-';
    for (; i < digits.size(); ++i) {
      if (exponent < 1000000000LL) exponent = exponent * 10 + (digits[i] - '0');
    }
    if (neg) exponent = -exponent;
  }
  return seen_digit && first_digit_pos + exponent > 0;
}

}  // namespace

std::optional<double> parse_decimal_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  std::size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  std::string_view body = text.substr(i);
  if (body.empty()) return std::nullopt;
  if (!is_digit(body[0]) && body[0] != '.') {
    double v;
    if (equals_ascii_nocase(body, "inf") || equals_ascii_nocase(body, "infinity")) {
      v = std::numeric_limits<double>::infinity();
    } else if (equals_ascii_nocase(body, "nan")) {
      v = std::numeric_limits<double>::quiet_NaN();
    } else {
      return std::nullopt;
    }
    return negative ? -v : v;
  }
  // The mantissa, accumulated while it is read: at most 15 significant
  // digits and no exponent make both the digits and the power of ten exact
  // doubles, so one division rounds correctly (the fast path below).
  std::size_t j = 0;
  std::size_t digits = 0;
  int decimals = 0;
  std::uint64_t mantissa = 0;
  for (; j < body.size() && is_digit(body[j]); ++j, ++digits) {
    if (digits < 15) mantissa = mantissa * 10 + static_cast<std::uint64_t>(body[j] - '0');
  }
  if (j < body.size() && body[j] == '.') {
    ++j;
    for (; j < body.size() && is_digit(body[j]); ++j, ++digits, ++decimals) {
      if (digits < 15) mantissa = mantissa * 10 + static_cast<std::uint64_t>(body[j] - '0');
    }
  }
  if (digits == 0) return std::nullopt;
  const bool has_exponent = j < body.size() && (body[j] == 'e' || body[j] == 'E');
  if (has_exponent) {
    ++j;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    std::size_t exp_start = j;
    while (j < body.size() && is_digit(body[j])) ++j;
    if (j == exp_start) return std::nullopt;
  }
  if (j != body.size()) return std::nullopt;
  if (!has_exponent && digits <= 15) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double value = static_cast<double>(mantissa) / kPowers[decimals];
    return negative ? -value : value;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    value = decimal_overflows(body) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<double> value_to_number(const CellValue& value) {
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
                          return !s.empty() && !equals_ascii_nocase(s, "FALSE");
                        },
                        [](bool b) { return b; },
                        [](ErrorValue) { return false; },
                    },
                    value);
}

CellValue value_from_input(std::string_view raw) {
  // Forced text: what follows the apostrophe, as it is.
  if (raw.size() > 1 && raw.front() == '\'') return std::string(raw.substr(1));
  std::string_view t = trim_space(raw);
  if (t.empty()) return CellValue{};
  if (auto n = parse_decimal_number(t)) return *n;
  if (t.back() == '%') {
    if (auto n = parse_decimal_number(trim_space(t.substr(0, t.size() - 1)))) return *n / 100;
  }
  if (is_ascii(t)) {
    if (equals_ascii_nocase(t, "TRUE")) return true;
    if (equals_ascii_nocase(t, "FALSE")) return false;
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
  auto b = a ? value_to_number(right) : std::nullopt;
  if (a && b) {
    if (std::isnan(*a) || std::isnan(*b)) return ErrorValue::Value;
    order = *a < *b ? -1 : *a > *b ? 1 : 0;
  } else {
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
    default: return ErrorValue::Value;
  }
}

bool lookup_values_equal(const CellValue& a, const CellValue& b) {
  auto x = value_to_number(a);
  auto y = x ? value_to_number(b) : std::nullopt;
  if (x && y) return *x == *y;
  return equals_ascii_nocase(value_to_text(a), value_to_text(b));
}

bool lookup_value_le(const CellValue& a, const CellValue& b) {
  auto x = value_to_number(a);
  auto y = x ? value_to_number(b) : std::nullopt;
  if (x && y) return *x <= *y;
  std::string s = value_to_text(a), t = value_to_text(b);
  if (!is_ascii(s) || !is_ascii(t)) return to_lower(s).compare(to_lower(t)) <= 0;
  for (char& c : s) c = lower_ascii(c);
  for (char& c : t) c = lower_ascii(c);
  return s.compare(t) <= 0;
}

std::int64_t whole_number(double number) {
  if (std::isnan(number)) return 0;
  if (number >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (number <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(number);
}

double count_to_number(std::uint64_t count) {
  return static_cast<double>(count > 4294967295ULL ? 4294967295ULL : count);
}

}  // namespace cadrel
