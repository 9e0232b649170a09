// The math group: one-argument numeric functions, LOG, PI, the rounding
// family, MOD and POWER.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "formula/function_api.h"
#include "model/decimal_number.h"

namespace cadrel {
namespace {

using UnaryMath = double (*)(double);

template <UnaryMath kOp>
CellValue fn_unary(const FunctionArgs& args) {
  if (args.empty()) return ErrorValue::Error;
  const CellValue value = args.eval(0);
  if (const ErrorValue* e = std::get_if<ErrorValue>(&value)) return *e;
  const std::optional<double> n = value_to_number(value);
  if (!n) return ErrorValue::Value;
  return kOp(*n);
}

double op_abs(double x) { return std::fabs(x); }
double op_sqrt(double x) { return std::sqrt(x); }
double op_floor(double x) { return std::floor(x); }
double op_ceil(double x) { return std::ceil(x); }
// SIGN(0) is 1: the sign bit decides, so only a negative zero gives -1.
double op_sign(double x) { return std::isnan(x) ? x : std::copysign(1.0, x); }
double op_exp(double x) { return std::exp(x); }
double op_ln(double x) { return std::log(x); }
double op_log10(double x) { return std::log10(x); }

constexpr double kLn10 = 2.302585092994046;

CellValue fn_log(const FunctionArgs& args) {
  CellValue value = args.empty() ? CellValue(0.0) : args.eval(0);
  if (const ErrorValue* e = std::get_if<ErrorValue>(&value)) return *e;
  const std::optional<double> n = value_to_number(value);
  if (!n) return ErrorValue::Value;
  double divisor = kLn10;
  if (args.size() >= 2) {
    if (std::optional<double> base = value_to_number(args.eval(1))) divisor = std::log(*base);
  }
  return std::log(*n) / divisor;
}

CellValue fn_pi(const FunctionArgs&) { return 3.141592653589793; }

enum class RoundMode { Nearest, TowardsZero, AwayFromZero };

// 10 to the power `exponent` (|exponent| <= 308) by repeated squaring.
double power_of_ten(std::int64_t exponent) {
  double result = 1;
  double base = 10;
  for (std::int64_t e = exponent < 0 ? -exponent : exponent; e > 0; e >>= 1) {
    if (e & 1) result *= base;
    base *= base;
  }
  return exponent < 0 ? 1 / result : result;
}

// The scaled value to the 15 significant digits a number shows. Binary noise
// below them must not decide the rounding: 1.005 is held as
// 1.00499999999999989..., so 1.005 * 100 is 100.49999999999999, which these
// digits read as the 100.5 the user typed. A whole value has nothing left to
// decide and keeps every digit.
double to_shown_digits(double y) {
  if (!std::isfinite(y) || y == std::trunc(y)) return y;
  std::array<char, 32> buffer;  // "-1.23456789012345e-308"
  const auto written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), y, std::chars_format::scientific, 14);
  return parse_decimal_number(std::string_view(buffer.data(), written.ptr)).value_or(y);
}

template <RoundMode kMode>
CellValue fn_round(const FunctionArgs& args) {
  if (args.empty()) return ErrorValue::Error;
  const CellValue value = args.eval(0);
  if (const ErrorValue* e = std::get_if<ErrorValue>(&value)) return *e;
  const std::optional<double> n = value_to_number(value);
  if (!n) return ErrorValue::Value;
  double factor = 1;
  if (args.size() >= 2) {
    if (std::optional<double> digits = value_to_number(args.eval(1))) {
      factor = power_of_ten(std::clamp<std::int64_t>(whole_number(*digits), -308, 308));
    }
  }
  const double y = *n * factor;
  // A finite number too large to scale has no digits left to round at that
  // position: it is its own result (scaling would give an infinity).
  if (!std::isfinite(y) && std::isfinite(*n)) return *n;
  const double shown = to_shown_digits(y);
  double rounded = shown;
  switch (kMode) {
    case RoundMode::Nearest: rounded = std::round(shown); break;
    case RoundMode::TowardsZero: rounded = std::trunc(shown); break;
    case RoundMode::AwayFromZero: rounded = shown < 0 ? std::floor(shown) : std::ceil(shown); break;
  }
  return rounded / factor;
}

// Both arguments evaluated, the first first; the first error wins.
struct NumberPair {
  double x = 0;
  double y = 0;
  std::optional<ErrorValue> error;
};

NumberPair two_numbers(const FunctionArgs& args) {
  const CellValue a = args.eval(0);
  const CellValue b = args.eval(1);
  if (const ErrorValue* e = std::get_if<ErrorValue>(&a)) return {0, 0, *e};
  if (const ErrorValue* e = std::get_if<ErrorValue>(&b)) return {0, 0, *e};
  const std::optional<double> x = value_to_number(a);
  const std::optional<double> y = value_to_number(b);
  if (!x || !y) return {0, 0, ErrorValue::Value};
  return {*x, *y, std::nullopt};
}

CellValue fn_mod(const FunctionArgs& args) {
  if (args.size() != 2) return ErrorValue::Error;
  const NumberPair p = two_numbers(args);
  if (p.error) return *p.error;
  if (p.y == 0) return ErrorValue::DivZero;
  return p.x - p.y * std::floor(p.x / p.y);
}

CellValue fn_power(const FunctionArgs& args) {
  if (args.size() != 2) return ErrorValue::Error;
  const NumberPair p = two_numbers(args);
  if (p.error) return *p.error;
  return std::pow(p.x, p.y);
}

}  // namespace

std::span<const FunctionDef> math_functions() {
  static constexpr FunctionDef kTable[] = {
      {"ABS", &fn_unary<op_abs>},
      {"SQRT", &fn_unary<op_sqrt>},
      {"INT", &fn_unary<op_floor>},
      {"FLOOR", &fn_unary<op_floor>},
      {"SIGN", &fn_unary<op_sign>},
      {"EXP", &fn_unary<op_exp>},
      {"LN", &fn_unary<op_ln>},
      {"LOG10", &fn_unary<op_log10>},
      {"LOG", &fn_log},
      {"PI", &fn_pi},
      {"ROUND", &fn_round<RoundMode::Nearest>},
      {"ROUNDDOWN", &fn_round<RoundMode::TowardsZero>},
      {"TRUNC", &fn_round<RoundMode::TowardsZero>},
      {"ROUNDUP", &fn_round<RoundMode::AwayFromZero>},
      {"MOD", &fn_mod},
      {"POWER", &fn_power},
      {"CEILING", &fn_unary<op_ceil>},
  };
  return kTable;
}

}  // namespace cadrel
