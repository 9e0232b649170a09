// The logical group: conditionals, the constants TRUE and FALSE, and the
// Boolean combinators over truth lists.
#include <cstdint>

#include "formula/function_api.h"

namespace cadrel {
namespace {

// Only the chosen branch is evaluated, so an error in the other one never surfaces. A false
// condition with no third argument gives FALSE.
CellValue fn_if(const FunctionArgs& args) {
  if (args.size() < 2) return ErrorValue::Error;
  const CellValue condition = args.eval(0);
  if (const ErrorValue* e = std::get_if<ErrorValue>(&condition)) return *e;
  if (value_is_truthy(condition)) return args.eval(1);
  if (args.size() >= 3) return args.eval(2);
  return false;
}

CellValue fn_ifs(const FunctionArgs& args) {
  // Conditions and values are taken in pairs. A trailing unpaired argument is never read, and the
  // first error condition ends the walk.
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    const CellValue condition = args.eval(i);
    if (const ErrorValue* e = std::get_if<ErrorValue>(&condition)) return *e;
    if (value_is_truthy(condition)) return args.eval(i + 1);
  }
  return ErrorValue::NA;
}

CellValue fn_iferror(const FunctionArgs& args) {
  if (args.size() < 2) return ErrorValue::Error;
  CellValue value = args.eval(0);
  // The fallback is evaluated only when the first value is an error of any kind.
  return is_error(value) ? args.eval(1) : value;
}

CellValue fn_ifna(const FunctionArgs& args) {
  if (args.size() < 2) return ErrorValue::Error;
  CellValue value = args.eval(0);
  const ErrorValue* e = std::get_if<ErrorValue>(&value);
  // Only #N/A is replaced; other errors are returned unchanged.
  return e && *e == ErrorValue::NA ? args.eval(1) : value;
}

CellValue fn_switch(const FunctionArgs& args) {
  if (args.empty()) return ErrorValue::Error;
  // The subject is not checked for errors; lookup_values_equal compares it with each candidate.
  const CellValue subject = args.eval(0);
  const std::size_t rest = args.size() - 1;
  const std::size_t pairs = rest / 2;
  for (std::size_t p = 0; p < pairs; ++p) {
    const CellValue candidate = args.eval(1 + 2 * p);
    if (lookup_values_equal(candidate, subject)) return args.eval(2 + 2 * p);
  }
  // A last argument with no partner is the default: SWITCH(3,1,"a","z") has rest 3 and pairs 1,
  // and returns "z".
  if (rest % 2 == 1) return args.eval(args.size() - 1);
  return ErrorValue::NA;
}

CellValue fn_true(const FunctionArgs&) { return true; }
CellValue fn_false(const FunctionArgs&) { return false; }

// The truth values of the arguments, counted as they are walked: numbers (and
// what coerces to one) give their truth, other texts are skipped, the first
// error ends the walk.
struct TruthCounts {
  std::uint64_t total = 0;
  std::uint64_t true_count = 0;
  std::optional<ErrorValue> error;
};

TruthCounts collect_truths(const FunctionArgs& args) {
  TruthCounts out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const ArgumentWalk walk = args.visit_values(i, [&](const CellValue& v) {
      if (const ErrorValue* e = std::get_if<ErrorValue>(&v)) {
        out.error = *e;
        // Returning false stops visit_values at the first error, and the loop then returns the
        // counts with that error set.
        return false;
      }
      if (std::optional<double> n = value_to_number(v)) {
        ++out.total;
        out.true_count += *n != 0;
      }
      return true;
    });
    if (out.error) return out;
    // Skipped empty cells add to total only, so they count as false: with A1 = 1 and A2 empty,
    // AND(A1:A2) sees total 2 and true_count 1.
    out.total += walk.skipped_empty;  // Empty cells are false
  }
  return out;
}

CellValue fn_and(const FunctionArgs& args) {
  const TruthCounts t = collect_truths(args);
  if (t.error) return *t.error;
  // With no arguments both counts are 0, so AND gives TRUE and OR gives FALSE.
  return t.true_count == t.total;
}

CellValue fn_or(const FunctionArgs& args) {
  const TruthCounts t = collect_truths(args);
  if (t.error) return *t.error;
  return t.true_count > 0;
}

CellValue fn_xor(const FunctionArgs& args) {
  const TruthCounts t = collect_truths(args);
  if (t.error) return *t.error;
  // True when an odd number of the values are true.
  return t.true_count % 2 == 1;
}

CellValue fn_not(const FunctionArgs& args) {
  // Exactly one argument is accepted, and anything that does not convert to a number gives
  // #VALUE!.
  if (args.size() != 1) return ErrorValue::Error;
  const std::optional<double> n = value_to_number(args.eval(0));
  if (!n) return ErrorValue::Value;
  return *n == 0;
}

}  // namespace

std::span<const FunctionDef> logical_functions() {
  static constexpr FunctionDef kTable[] = {
      {"IF", &fn_if},       {"IFS", &fn_ifs},     {"IFERROR", &fn_iferror}, {"IFNA", &fn_ifna},
      {"SWITCH", &fn_switch}, {"TRUE", &fn_true}, {"FALSE", &fn_false},     {"XOR", &fn_xor},
      {"AND", &fn_and},     {"OR", &fn_or},       {"NOT", &fn_not},
  };
  return kTable;
}

}  // namespace cadrel
