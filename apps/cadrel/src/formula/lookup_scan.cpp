#include "formula/lookup_scan.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

constexpr std::uint32_t kNone = UINT32_MAX;

// Where a text first stands: among all non-Empty cells (for a key without a
// number, compared by text with every cell) and among the cells without a
// number (for a numeric key, which meets the others numerically).
struct TextPositions {
  std::uint32_t any = kNone;
  std::uint32_t without_number = kNone;
};

// A run of positions from `start` up to the next run, all with `value`.
struct NumberRun {
  std::uint32_t start = 0;
  double value = 0;
};

// What an ordered walk of an indexed line found, when the index can tell.
struct OrderedAnswer {
  std::optional<std::uint32_t> stop;  // the first position that ends the walk
};

// First positions of each number and each text in a settled line, and, for a
// line of numbers only, its values as runs when they are sorted.
struct LineIndex {
  std::unordered_map<double, std::uint32_t> first_number;  // cells with a number
  std::unordered_map<std::string, TextPositions> first_text;  // by ASCII-lower-cased text
  std::optional<std::uint32_t> first_empty;
  std::vector<NumberRun> numbers;  // every position, cells without input as 0; empty unless sorted
  bool ascending = false;          // numbers never decrease along the line
  bool descending = false;         // numbers never increase

  // Where a walk over a sorted line of numbers stops for a numeric key: the
  // first value above the key (ascending walk) or below it (descending).
  std::optional<OrderedAnswer> ordered(const CellValue& key, LookupOrder order) const {
    if (numbers.empty()) return std::nullopt;
    const std::optional<double> k = value_to_number(key);
    if (!k || std::isnan(*k)) return std::nullopt;
    std::vector<NumberRun>::const_iterator stop;
    if (order == LookupOrder::CellAtMostKey) {
      if (!ascending) return std::nullopt;
      stop = std::partition_point(numbers.begin(), numbers.end(), [&](const NumberRun& r) { return r.value <= *k; });
    } else {
      if (!descending) return std::nullopt;
      stop = std::partition_point(numbers.begin(), numbers.end(), [&](const NumberRun& r) { return *k <= r.value; });
    }
    if (stop == numbers.end()) return OrderedAnswer{};
    return OrderedAnswer{stop->start};
  }

  std::optional<std::uint32_t> find(const CellValue& key) const {
    std::optional<std::uint32_t> best;
    auto consider = [&](std::optional<std::uint32_t> p) {
      if (p && (!best || *p < *best)) best = p;
    };
    auto position = [](std::uint32_t p) { return p == kNone ? std::nullopt : std::optional<std::uint32_t>(p); };
    const std::string text = ascii_lower(value_to_text(key));
    const auto texts = first_text.find(text);
    if (const std::optional<double> n = value_to_number(key)) {
      if (auto it = first_number.find(*n + 0.0); it != first_number.end()) consider(it->second);
      if (texts != first_text.end()) consider(position(texts->second.without_number));
      if (*n == 0) consider(first_empty);
    } else {
      if (texts != first_text.end()) consider(position(texts->second.any));
      if (text.empty()) consider(first_empty);
    }
    return best;
  }
};

struct LineEntry {
  std::uint64_t settled_from = 0;  // positions before this one are known to be settled
  std::unique_ptr<LineIndex> index;
};

struct LineHash {
  std::size_t operator()(const LookupLine& l) const {
    std::uint64_t h = (std::uint64_t{l.line} << 1) ^ l.vertical;
    h = h * 0x9E3779B97F4A7C15ull ^ l.lo;
    h = h * 0x9E3779B97F4A7C15ull ^ l.hi;
    return static_cast<std::size_t>(h);
  }
};

struct LookupIndexCache : RecalcCache {
  std::unordered_map<LookupLine, LineEntry, LineHash> lines;
};

// Builds the index of a settled line: evaluating its cells then cannot change
// any value, whichever lookup asks first.
std::unique_ptr<LineIndex> build_index(EvalContext& ctx, const LookupLine& line) {
  auto index = std::make_unique<LineIndex>();
  index->first_text.reserve(static_cast<std::size_t>(ctx.populated_count(span_of(line, line.lo, line.hi))));
  std::uint64_t expected = line.lo;  // the next position if there were no gaps
  bool all_numbers = true;
  ctx.visit_area(span_of(line, line.lo, line.hi), [&](CellAddress cell, const CellValue& value) {
    const std::uint32_t p = position_of(line, cell);
    if (p != expected) {
      if (!index->first_empty) index->first_empty = static_cast<std::uint32_t>(expected);
      if (all_numbers) index->numbers.push_back({static_cast<std::uint32_t>(expected), 0.0});
    }
    expected = std::uint64_t{p} + 1;
    if (all_numbers) {
      const std::optional<double> n = value_to_number(value);
      all_numbers = n && !std::isnan(*n);
      if (all_numbers) index->numbers.push_back({p, *n});
    }
    if (is_empty(value)) {
      if (!index->first_empty) index->first_empty = p;
      return true;
    }
    TextPositions& texts = index->first_text[ascii_lower(value_to_text(value))];
    if (texts.any == kNone) texts.any = p;
    if (const std::optional<double> n = value_to_number(value)) {
      if (*n == *n) index->first_number.emplace(*n + 0.0, p);
    } else if (texts.without_number == kNone) {
      texts.without_number = p;
    }
    return true;
  });
  if (expected <= line.hi) {
    if (!index->first_empty) index->first_empty = static_cast<std::uint32_t>(expected);
    if (all_numbers) index->numbers.push_back({static_cast<std::uint32_t>(expected), 0.0});
  }
  auto sorted = [&](auto in_order) {
    return std::adjacent_find(index->numbers.begin(), index->numbers.end(), [&](const NumberRun& a, const NumberRun& b) {
             return !in_order(a.value, b.value);
           }) == index->numbers.end();
  };
  if (all_numbers) {
    index->ascending = sorted([](double a, double b) { return a <= b; });
    index->descending = sorted([](double a, double b) { return a >= b; });
  }
  if (!index->ascending && !index->descending) index->numbers = {};
  return index;
}

// The index of the line once every formula cell in it has been evaluated;
// null while some has not. Settled positions are remembered, so repeated
// checks of one line cost what its cells cost once.
const LineIndex* settled_index(EvalContext& ctx, const LookupLine& line) {
  LookupIndexCache& cache = ctx.shared_cache<LookupIndexCache>();
  LineEntry& entry = cache.lines[line];
  if (entry.index) return entry.index.get();
  if (entry.settled_from <= line.hi) {
    const auto from = static_cast<std::uint32_t>(std::max<std::uint64_t>(entry.settled_from, line.lo));
    if (std::optional<CellAddress> pending = ctx.first_unsettled(span_of(line, from, line.hi))) {
      entry.settled_from = position_of(line, *pending);
      return nullptr;
    }
  }
  // Built aside and installed whole: the build may be unwound by the context.
  std::unique_ptr<LineIndex> index = build_index(ctx, line);
  LineEntry& installed = ctx.shared_cache<LookupIndexCache>().lines[line];
  installed.index = std::move(index);
  return installed.index.get();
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
  ctx.visit_area(span_of(line, line.lo, visit_to), [&](CellAddress cell, const CellValue& value) {
    if (!lookup_values_equal(value, key)) return true;
    found = position_of(line, cell);
    return false;
  });
  return found ? found : gap;
}

}  // namespace

std::optional<std::uint32_t> exact_lookup(EvalContext& ctx, const LookupLine& line, const CellValue& key) {
  if (const LineIndex* index = settled_index(ctx, line)) return index->find(key);
  return exact_scan(ctx, line, key);
}

std::optional<std::uint32_t> ordered_lookup(EvalContext& ctx, const LookupLine& line, const CellValue& key,
                                            LookupOrder order) {
  auto keep_going = [&](const CellValue& cell) {
    return order == LookupOrder::CellAtMostKey ? lookup_value_le(cell, key) : lookup_value_le(key, cell);
  };
  std::optional<std::uint32_t> stop;
  std::uint32_t visit_to = line.hi;
  const LineIndex* index = settled_index(ctx, line);
  if (std::optional<OrderedAnswer> answer = index ? index->ordered(key, order) : std::nullopt) {
    stop = answer->stop;
  } else {
    if (!keep_going(CellValue{})) {
      // The first cell without input stops the walk.
      if (std::optional<std::uint32_t> gap = first_gap(ctx, line, line.lo)) {
        if (*gap == line.lo) return std::nullopt;
        visit_to = *gap - 1;
      }
    }
    ctx.visit_area(span_of(line, line.lo, visit_to), [&](CellAddress cell, const CellValue& value) {
      if (keep_going(value)) return true;
      stop = position_of(line, cell);
      return false;
    });
  }
  // Every position before the stop was passed, cells without input included.
  if (!stop) return visit_to;
  if (*stop == line.lo) return std::nullopt;
  return *stop - 1;
}

}  // namespace cadrel
