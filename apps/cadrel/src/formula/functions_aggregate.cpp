// The aggregate group after SUM (which lives with the evaluator core): the
// numeric aggregates, the counting functions and the criteria functions.
#include "formula/functions_aggregate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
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
      const EvalContext::AreaCounts c = args.context().area_counts(*area, {});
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

// A criteria function whose ranges all name one area that the context keeps
// a tally of: the area (settled, as the walk's first expansion leaves it)
// and the criteria evaluated in order after it, the first error criterion
// ending them when `errors_end` (the later expansions of the same area find
// nothing left to evaluate). `areas` are the range arguments, the first
// expanded first; `criteria` the criterion arguments.
struct TalliedCriteria {
  CellRange area;
  std::vector<CellValue> criteria;
  std::optional<ErrorValue> error;
};
std::optional<TalliedCriteria> tallied_criteria(const FunctionArgs& args, std::span<const std::size_t> areas,
                                                std::span<const std::size_t> criteria, bool errors_end) {
  std::optional<CellRange> area;
  for (std::size_t i : areas) {
    const auto* range = std::get_if<RangeNode>(&args.node(i));
    if (!range || (area && normalized_area(range->first, range->second) != *area)) return std::nullopt;
    area = normalized_area(range->first, range->second);
  }
  if (!area || !args.context().settle_area(*area)) return std::nullopt;
  TalliedCriteria out{*area, {}, std::nullopt};
  for (std::size_t i : criteria) {
    CellValue value = args.eval(i);
    if (const ErrorValue* e = std::get_if<ErrorValue>(&value); e && errors_end) {
      out.error = *e;
      break;
    }
    out.criteria.push_back(std::move(value));
  }
  return out;
}

// The arguments first, first + 2, ... up to `end`.
std::vector<std::size_t> every_other(std::size_t first, std::size_t end) {
  std::vector<std::size_t> out;
  for (std::size_t i = first; i < end; i += 2) out.push_back(i);
  return out;
}

// What the walk adds up when a tally cannot give the sum: the values of
// argument `values` where every pair of a range (`ranges`, already expanded)
// and its evaluated criterion matches.
MaskedSum walked_sum(const FunctionArgs& args, std::size_t values, std::span<const std::size_t> ranges,
                     std::span<const CellValue> criteria) {
  MatchMask mask;
  for (std::size_t k = 0; k < criteria.size(); ++k) {
    MatchMask pair = area_mask(args, ranges[k], Criterion(criteria[k]));
    mask = k == 0 ? std::move(pair) : combine_masks(mask, pair);
  }
  return masked_sum(args, values, mask);
}

template <bool kAverage>
CellValue sum_result(double sum, std::uint64_t count) {
  if (!kAverage) return sum;
  if (count == 0) return ErrorValue::DivZero;
  return sum / count_to_number(count);
}

CellValue fn_countif(const FunctionArgs& args) {
  if (args.size() < 2) return ErrorValue::Error;
  const std::size_t range[] = {0}, criterion[] = {1};
  if (std::optional<TalliedCriteria> t = tallied_criteria(args, range, criterion, false))
    return count_to_number(args.context().area_counts(t->area, t->criteria).matches);
  const MaskOrError m = criteria_pair_mask(args, 0, 1, true);
  return count_to_number(m.mask.count_true_below(m.mask.length));
}

template <bool kAverage>
CellValue fn_sumif(const FunctionArgs& args) {
  if (args.size() < 2) return ErrorValue::Error;
  const std::size_t values = args.size() == 2 ? 0 : 2;
  const std::size_t ranges[] = {0, values}, criterion[] = {1};
  if (std::optional<TalliedCriteria> t = tallied_criteria(args, ranges, criterion, false)) {
    const EvalContext::AreaCounts c = args.context().area_counts(t->area, t->criteria);
    if (c.matched_sum) return sum_result<kAverage>(*c.matched_sum, c.matched_numbers);
    const MaskedSum s = walked_sum(args, values, ranges, t->criteria);
    return sum_result<kAverage>(s.sum, s.count);
  }
  const MaskOrError m = criteria_pair_mask(args, 0, 1, true);
  const MaskedSum s = masked_sum(args, values, m.mask);
  return sum_result<kAverage>(s.sum, s.count);
}

CellValue fn_countifs(const FunctionArgs& args) {
  const std::size_t pairs_end = args.size() - args.size() % 2;
  if (std::optional<TalliedCriteria> t =
          tallied_criteria(args, every_other(0, pairs_end), every_other(1, pairs_end), true)) {
    if (t->error) return *t->error;
    return count_to_number(args.context().area_counts(t->area, t->criteria).matches);
  }
  const MaskOrError m = multi_criteria_mask(args, 0);
  if (m.error) return *m.error;
  return count_to_number(m.mask.count_true_below(m.mask.length));
}

template <bool kAverage>
CellValue fn_sumifs(const FunctionArgs& args) {
  if (args.empty()) return ErrorValue::Error;
  // The values to add are expanded first, then the criteria pairs.
  const std::size_t pairs_end = args.size() - (args.size() - 1) % 2;
  const std::vector<std::size_t> ranges = every_other(1, pairs_end);
  std::vector<std::size_t> areas{0};
  areas.insert(areas.end(), ranges.begin(), ranges.end());
  if (ranges.empty()) areas.clear();  // no pair: nothing to tally
  if (std::optional<TalliedCriteria> t = tallied_criteria(args, areas, every_other(2, pairs_end), true)) {
    if (t->error) return *t->error;
    const EvalContext::AreaCounts c = args.context().area_counts(t->area, t->criteria);
    if (c.matched_sum) return sum_result<kAverage>(*c.matched_sum, c.matched_numbers);
    const MaskedSum s = walked_sum(args, 0, ranges, t->criteria);
    return sum_result<kAverage>(s.sum, s.count);
  }
  if (std::optional<CellRange> area = args.area(0)) {
    args.context().visit_area(*area, [](CellAddress, const CellValue&) { return true; });
  } else {
    args.eval(0);
  }
  const MaskOrError m = multi_criteria_mask(args, 1);
  if (m.error) return *m.error;
  const MaskedSum s = masked_sum(args, 0, m.mask);
  return sum_result<kAverage>(s.sum, s.count);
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
