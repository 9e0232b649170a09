#include "formula/lookup_scan.h"

#include "formula/lookup_index.h"

namespace cadrel {
namespace {

CellRange span_of(const LookupLine& line, std::uint32_t from, std::uint32_t to) {
  return line.vertical ? CellRange{line.line, from, line.line, to} : CellRange{from, line.line, to, line.line};
}

std::uint32_t position_of(const LookupLine& line, CellAddress cell) { return line.vertical ? cell.row : cell.col; }

// The first position from `from` on without input, found by halving with
// counts so that no cell is evaluated.
std::optional<std::uint32_t> first_gap(const EvalContext& ctx, const LookupLine& line, std::uint32_t from) {
  auto full_to = [&](std::uint32_t to) {
    return ctx.populated_count(span_of(line, from, to)) == std::uint64_t{to} - from + 1;
  };
  if (full_to(line.hi)) return std::nullopt;
  std::uint32_t lo = from;  // the answer lies in [lo, hi]
  std::uint32_t hi = line.hi;
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (full_to(mid)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

std::optional<std::uint32_t> exact_scan(EvalContext& ctx, const LookupLine& line, const CellValue& key) {
  std::uint32_t visit_to = line.hi;
  std::optional<std::uint32_t> gap;
  if (lookup_values_equal(CellValue{}, key)) {
    // The first cell without input matches; nothing after it is looked at.
    gap = first_gap(ctx, line, line.lo);
    if (gap && *gap == line.lo) return gap;
    if (gap) visit_to = *gap - 1;
  }
  std::optional<std::uint32_t> found;
  // A line that holds formulas not evaluated yet (its own cell, say) keeps
  // where its first match is instead of being scanned at every lookup.
  if (ctx.first_stop_in_line(span_of(line, line.lo, visit_to), line.vertical, key, EvalContext::LineStop::EqualToKey,
                             found)) {
    return found ? found : gap;
  }
  ctx.visit_area(span_of(line, line.lo, visit_to), [&](CellAddress cell, const CellValue& value) {
    if (!lookup_values_equal(value, key)) return true;
    found = position_of(line, cell);
    return false;
  });
  return found ? found : gap;
}

}  // namespace

std::optional<std::uint32_t> exact_lookup(EvalContext& ctx, const LookupLine& line, const CellValue& key) {
  if (const LineIndex* index = line_index_for(ctx, line)) return indexed_exact(*index, key, line.lo, line.hi);
  return exact_scan(ctx, line, key);
}

std::optional<std::uint32_t> ordered_lookup(EvalContext& ctx, const LookupLine& line, const CellValue& key,
                                            LookupOrder order) {
  auto keep_going = [&](const CellValue& cell) {
    return order == LookupOrder::CellAtMostKey ? lookup_value_le(cell, key) : lookup_value_le(key, cell);
  };
  std::optional<std::uint32_t> stop;
  std::uint32_t visit_to = line.hi;
  const LineIndex* index = line_index_for(ctx, line);
  if (std::optional<OrderedStop> answer = index ? indexed_ordered(*index, key, order, line.lo, line.hi) : std::nullopt) {
    stop = answer->stop;
  } else {
    if (!keep_going(CellValue{})) {
      // The first cell without input stops the walk.
      if (std::optional<std::uint32_t> gap = first_gap(ctx, line, line.lo)) {
        if (*gap == line.lo) return std::nullopt;
        visit_to = *gap - 1;
      }
    }
    const CellRange span = span_of(line, line.lo, visit_to);
    const auto ends = order == LookupOrder::CellAtMostKey ? EvalContext::LineStop::AboveKey
                                                          : EvalContext::LineStop::BelowKey;
    if (!ctx.first_stop_in_line(span, line.vertical, key, ends, stop)) {
      ctx.visit_area(span, [&](CellAddress cell, const CellValue& value) {
        if (keep_going(value)) return true;
        stop = position_of(line, cell);
        return false;
      });
    }
  }
  // Every position before the stop was passed, cells without input included.
  if (!stop) return visit_to;
  if (*stop == line.lo) return std::nullopt;
  return *stop - 1;
}

}  // namespace cadrel
