// The aggregate group after SUM (which lives with the evaluator core): the
// numeric aggregates, the counting functions and the criteria functions.
#include "formula/functions_aggregate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "formula/criteria.h"
#include "formula/function_api.h"

namespace cadrel {
namespace {

CellValue fn_product(const FunctionArgs& args) {
  double product = 1;
  if (auto error = fold_numbers(args, [&](double x) { product *= x; })) return *error;
  return product;
}

CellValue fn_average(const FunctionArgs& args) {
  double sum = -0.0;
  std::uint64_t count = 0;
  if (auto error = fold_numbers(args, [&](double x) {
        sum += x;
        ++count;
      })) {
    return *error;
  }
  if (count == 0) return ErrorValue::DivZero;
  return sum / count_to_number(count);
}

CellValue fn_median(const FunctionArgs& args) {
  std::vector<double> numbers;
  if (auto error = collect_numbers(args, numbers)) return *error;
  std::optional<double> median = median_of(numbers);
  if (!median) return ErrorValue::Num;
  return *median;
}

template <bool kMin>
CellValue fn_min_max(const FunctionArgs& args) {
  double best = kMin ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
  bool any = false;
  if (auto error = fold_numbers(args, [&](double x) {
        any = true;
        if (kMin ? x < best : x > best) best = x;  // a NaN never replaces the running value
      })) {
    return *error;
  }
  return any ? best : 0.0;
}

enum class CountKind { Numbers, NonEmpty, Empty };

// The area of argument i when it is a range whose cells the context keeps a
// tally of (a range that holds formulas not evaluated yet, such as one over
// its own cell), its cells evaluated as a walk would; nothing otherwise.
std::optional<CellRange> tallied_area(const FunctionArgs& args, std::size_t i) {
  const auto* range = std::get_if<RangeNode>(&args.node(i));
  if (!range) return std::nullopt;
  const CellRange area = normalized_area(range->first, range->second);
  if (!args.context().settle_area(area)) return std::nullopt;
  return area;
}

template <CountKind kKind>
CellValue fn_count(const FunctionArgs& args) {
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (std::optional<CellRange> area = tallied_area(args, i)) {
      const EvalContext::AreaCounts c = args.context().area_counts(*area, nullptr);
      switch (kKind) {
        case CountKind::Numbers: count += c.numbers; break;
        case CountKind::NonEmpty: count += c.with_input - c.empty_values; break;
        case CountKind::Empty: count += c.cells - c.with_input + c.empty_values; break;
      }
      continue;
    }
    const ArgumentWalk walk = args.visit_values(i, [&](const CellValue& v) {
      switch (kKind) {
        case CountKind::Numbers: count += is_number(v); break;
        case CountKind::NonEmpty: count += !is_empty(v); break;
        case CountKind::Empty: count += is_empty(v); break;
      }
      return true;
    });
    if (kKind == CountKind::Empty) count += walk.skipped_empty;
  }
  return count_to_number(count);
}

CellValue fn_countif(const FunctionArgs& args) {
  if (args.size() < 2) return ErrorValue::Error;
  if (std::optional<CellRange> area = tallied_area(args, 0)) {
    const CellValue criterion = args.eval(1);  // after the range, as criteria_pair_mask does
    return count_to_number(args.context().area_counts(*area, &criterion).matches);
  }
  const MaskOrError m = criteria_pair_mask(args, 0, 1, true);
  return count_to_number(m.mask.count_true_below(m.mask.length));
}

template <bool kAverage>
CellValue fn_sumif(const FunctionArgs& args) {
  if (args.size() < 2) return ErrorValue::Error;
  const MaskOrError m = criteria_pair_mask(args, 0, 1, true);
  const MaskedSum s = masked_sum(args, args.size() == 2 ? 0 : 2, m.mask);
  if (!kAverage) return s.sum;
  if (s.count == 0) return ErrorValue::DivZero;
  return s.sum / count_to_number(s.count);
}

CellValue fn_countifs(const FunctionArgs& args) {
  const MaskOrError m = multi_criteria_mask(args, 0);
  if (m.error) return *m.error;
  return count_to_number(m.mask.count_true_below(m.mask.length));
}

template <bool kAverage>
CellValue fn_sumifs(const FunctionArgs& args) {
  if (args.empty()) return ErrorValue::Error;
  // The values to add are expanded first, then the criteria pairs.
  if (std::optional<CellRange> area = args.area(0)) {
    args.context().visit_area(*area, [](CellAddress, const CellValue&) { return true; });
  } else {
    args.eval(0);
  }
  const MaskOrError m = multi_criteria_mask(args, 1);
  if (m.error) return *m.error;
  const MaskedSum s = masked_sum(args, 0, m.mask);
  if (!kAverage) return s.sum;
  if (s.count == 0) return ErrorValue::DivZero;
  return s.sum / count_to_number(s.count);
}

// Keys of the IEEE total order: negative NaN, -inf ... -0, +0 ... +inf, NaN.
std::int64_t total_order_key(double x) {
  const auto bits = std::bit_cast<std::int64_t>(x);
  return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

}  // namespace

std::optional<double> median_of(std::span<double> numbers) {
  if (numbers.empty()) return std::nullopt;
  std::sort(numbers.begin(), numbers.end(),
            [](double a, double b) { return total_order_key(a) < total_order_key(b); });
  const std::size_t mid = numbers.size() / 2;
  if (numbers.size() % 2 == 1) return numbers[mid];
  const double a = numbers[mid - 1];
  const double b = numbers[mid];
  constexpr double kHalfMax = 8.988465674311579e307;
  if (std::fabs(a) <= kHalfMax && std::fabs(b) <= kHalfMax) return (a + b) * 0.5;
  return a * 0.5 + b * 0.5;
}

std::span<const FunctionDef> aggregate_functions() {
  static constexpr FunctionDef kTable[] = {
      {"PRODUCT", &fn_product},
      {"AVERAGE", &fn_average},
      {"MEDIAN", &fn_median},
      {"MIN", &fn_min_max<true>},
      {"MAX", &fn_min_max<false>},
      {"COUNT", &fn_count<CountKind::Numbers>},
      {"COUNTA", &fn_count<CountKind::NonEmpty>},
      {"COUNTBLANK", &fn_count<CountKind::Empty>},
      {"SUMIF", &fn_sumif<false>},
      {"COUNTIF", &fn_countif},
      {"AVERAGEIF", &fn_sumif<true>},
      {"COUNTIFS", &fn_countifs},
      {"SUMIFS", &fn_sumifs<false>},
      {"AVERAGEIFS", &fn_sumifs<true>},
  };
  return kTable;
}

}  // namespace cadrel
