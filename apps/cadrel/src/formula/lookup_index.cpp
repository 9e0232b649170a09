#include "formula/lookup_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <bit>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/base/ascii.h"

namespace cadrel {
namespace {

constexpr std::uint32_t kLastPosition = std::numeric_limits<std::uint32_t>::max();
// Areas with fewer cells are walked: an index would cost more than it saves.
constexpr std::uint64_t kMinIndexedCells = 16;
// Building an index costs about as much as walking its line this many times
// over (a hash and a text per cell against one comparison), so a line is
// walked until its lookups have walked that much; one or two lookups into a
// long column never pay for an index.
constexpr std::uint64_t kWalksPerIndex = 4;

CellRange whole_line(bool vertical, std::uint32_t line, std::uint32_t from = 0) {
  return vertical ? CellRange{line, from, line, kLastPosition} : CellRange{from, line, kLastPosition, line};
}

std::uint32_t position_of(bool vertical, CellAddress cell) { return vertical ? cell.row : cell.col; }

std::string ascii_lower(std::string text) {
  for (char& c : text) c = orvo::ascii_lower(c);
  return text;
}

// Ascending positions per id, all lists in one array.
class PositionLists {
 public:
  // `pairs` of (id, position) in ascending position order.
  PositionLists(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, std::size_t ids)
      : offsets_(ids + 1, 0), positions_(pairs.size()) {
    for (const auto& [id, p] : pairs) ++offsets_[id + 1];
    for (std::size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
    std::vector<std::uint32_t> next(offsets_.begin(), offsets_.end() - 1);
    for (const auto& [id, p] : pairs) positions_[next[id]++] = p;
  }

  std::optional<std::uint32_t> first_in(std::uint32_t id, std::uint32_t lo, std::uint32_t hi) const {
    const auto begin = positions_.begin() + offsets_[id];
    const auto end = positions_.begin() + offsets_[id + 1];
    const auto it = std::lower_bound(begin, end, lo);
    if (it == end || *it > hi) return std::nullopt;
    return *it;
  }

 private:
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint32_t> positions_;
};

// Positions lo .. up to the next run share one value; cells without input
// are runs of 0. `numeric` is false for a cell without a number (or NaN).
struct ValueRun {
  std::uint32_t start = 0;
  double value = 0;
  bool numeric = true;
};

}  // namespace

// A number's hash from its bits, mixed: the library's hashes every byte of
// it through a general routine, the largest cost of indexing a column of
// numbers. Keys are stored as n + 0.0, so -0 never meets 0 here.
struct NumberHash {
  std::size_t operator()(double n) const {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(n);
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdULL;
    bits ^= bits >> 33;
    return static_cast<std::size_t>(bits);
  }
};
using NumberIds = std::unordered_map<double, std::uint32_t, NumberHash>;

class LineIndex {
 public:
  // `other_pairs` and `numeric_cells` in ascending position order.
  LineIndex(NumberIds number_ids, std::unordered_map<std::string, std::uint32_t> other_ids,
            const std::vector<std::pair<std::uint32_t, std::uint32_t>>& number_pairs,
            std::vector<std::pair<std::uint32_t, std::uint32_t>> other_pairs,
            std::vector<std::pair<std::uint32_t, CellValue>> numeric_cells, std::vector<std::uint32_t> filled,
            std::vector<ValueRun> runs)
      : number_ids_(std::move(number_ids)),
        other_ids_(std::move(other_ids)),
        numbers_(number_pairs, number_ids_.size()),
        texts_without_number_(other_pairs, other_ids_.size()),
        other_pairs_(std::move(other_pairs)),
        numeric_cells_(std::move(numeric_cells)),
        filled_(std::move(filled)),
        runs_(std::move(runs)) {
    // The first position after each filled one that holds no value.
    next_gap_.resize(filled_.size());
    for (std::size_t i = filled_.size(); i-- > 0;) {
      const bool next_adjacent = i + 1 < filled_.size() && filled_[i + 1] == std::uint64_t{filled_[i]} + 1;
      next_gap_[i] = next_adjacent ? next_gap_[i + 1] : std::uint64_t{filled_[i]} + 1;
    }
    // The first run of the sorted stretch that ends at each run; one past
    // the run itself when it holds no number.
    ascending_from_.resize(runs_.size());
    descending_from_.resize(runs_.size());
    for (std::uint32_t i = 0; i < runs_.size(); ++i) {
      const bool chain = i > 0 && runs_[i].numeric && runs_[i - 1].numeric;
      ascending_from_[i] = !runs_[i].numeric ? i + 1
                           : chain && runs_[i - 1].value <= runs_[i].value ? ascending_from_[i - 1]
                                                                          : i;
      descending_from_[i] = !runs_[i].numeric ? i + 1
                            : chain && runs_[i - 1].value >= runs_[i].value ? descending_from_[i - 1]
                                                                           : i;
    }
  }

  std::optional<std::uint32_t> first_empty(std::uint32_t lo, std::uint32_t hi) const {
    const auto it = std::lower_bound(filled_.begin(), filled_.end(), lo);
    const std::uint64_t candidate = it == filled_.end() || *it != lo ? lo : next_gap_[it - filled_.begin()];
    if (candidate > hi) return std::nullopt;
    return static_cast<std::uint32_t>(candidate);
  }

  std::optional<std::uint32_t> find_equal(const CellValue& key, std::uint32_t lo, std::uint32_t hi) const {
    std::optional<std::uint32_t> best;
    auto consider = [&](std::optional<std::uint32_t> p) {
      if (p && (!best || *p < *best)) best = p;
    };
    if (const std::optional<double> n = value_to_number(key)) {
      // A numeric key meets cells with a number by number, the others by
      // text; a line of numbers alone never needs the key's text.
      if (auto id = number_ids_.find(*n + 0.0); id != number_ids_.end()) consider(numbers_.first_in(id->second, lo, hi));
      if (!other_ids_.empty()) {
        const auto text = other_ids_.find(ascii_lower(value_to_text(key)));
        if (text != other_ids_.end()) consider(texts_without_number_.first_in(text->second, lo, hi));
      }
      if (*n == 0) consider(first_empty(lo, hi));
    } else {
      const std::string key_text = ascii_lower(value_to_text(key));
      const AllTexts& all = all_texts();
      if (const auto text = all.ids.find(key_text); text != all.ids.end()) consider(all.lists.first_in(text->second, lo, hi));
      if (key_text.empty()) consider(first_empty(lo, hi));
    }
    return best;
  }

  std::optional<OrderedStop> ordered(const CellValue& key, LookupOrder order, std::uint32_t lo,
                                     std::uint32_t hi) const {
    const std::optional<double> k = value_to_number(key);
    if (!k || std::isnan(*k)) return std::nullopt;
    auto run_at = [&](std::uint32_t p) {
      return static_cast<std::uint32_t>(
          std::upper_bound(runs_.begin(), runs_.end(), p, [](std::uint32_t x, const ValueRun& r) { return x < r.start; }) -
          runs_.begin() - 1);
    };
    const std::uint32_t a = run_at(lo);
    const std::uint32_t b = run_at(hi);
    const bool at_most = order == LookupOrder::CellAtMostKey;
    if ((at_most ? ascending_from_[b] : descending_from_[b]) > a) return std::nullopt;
    const auto first = runs_.begin() + a;
    const auto last = runs_.begin() + b + 1;
    const auto stop = std::partition_point(first, last, [&](const ValueRun& r) {
      return at_most ? r.value <= *k : *k <= r.value;
    });
    if (stop == last) return OrderedStop{};
    return OrderedStop{std::max(stop->start, lo)};
  }

 private:
  // Every non-Empty cell by its ASCII-lower-cased text, numbers among them:
  // only a key without a number asks for it, so it is made on that first
  // question (a column of numbers looked up by numbers never writes their
  // texts).
  struct AllTexts {
    std::unordered_map<std::string, std::uint32_t> ids;
    PositionLists lists;
  };
  const AllTexts& all_texts() const {
    if (all_texts_) return *all_texts_;
    std::unordered_map<std::string, std::uint32_t> ids = other_ids_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    pairs.reserve(other_pairs_.size() + numeric_cells_.size());
    auto other = other_pairs_.begin();
    for (const auto& [p, value] : numeric_cells_) {
      for (; other != other_pairs_.end() && other->second < p; ++other) pairs.push_back(*other);
      const auto id = ids.try_emplace(ascii_lower(value_to_text(value)), static_cast<std::uint32_t>(ids.size()));
      pairs.emplace_back(id.first->second, p);
    }
    pairs.insert(pairs.end(), other, other_pairs_.end());
    PositionLists lists(pairs, ids.size());
    all_texts_.emplace(AllTexts{std::move(ids), std::move(lists)});
    return *all_texts_;
  }

  NumberIds number_ids_;
  std::unordered_map<std::string, std::uint32_t> other_ids_;  // texts of the cells without a number
  PositionLists numbers_;               // cells with a number, by number
  PositionLists texts_without_number_;  // the cells without a number, by text (other_ids_)
  std::vector<std::pair<std::uint32_t, std::uint32_t>> other_pairs_;  // (id in other_ids_, position)
  std::vector<std::pair<std::uint32_t, CellValue>> numeric_cells_;    // (position, value) of the cells with a number
  mutable std::optional<AllTexts> all_texts_;
  std::vector<std::uint32_t> filled_;   // positions of the cells with a non-Empty value
  std::vector<std::uint64_t> next_gap_;
  std::vector<ValueRun> runs_;          // starts at position 0, covers the whole line
  std::vector<std::uint32_t> ascending_from_;
  std::vector<std::uint32_t> descending_from_;
};

namespace {

std::shared_ptr<const LineIndex> build_line_index(EvalContext& ctx, bool vertical, std::uint32_t line) {
  NumberIds number_ids;
  std::unordered_map<std::string, std::uint32_t> other_ids;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> number_pairs, other_pairs;
  std::vector<std::pair<std::uint32_t, CellValue>> numeric_cells;
  std::vector<std::uint32_t> filled;
  std::vector<ValueRun> runs;
  std::uint64_t expected = 0;  // the next position if there were no gaps
  ctx.visit_area(whole_line(vertical, line), [&](CellAddress cell, const CellValue& value) {
    const std::uint32_t p = position_of(vertical, cell);
    if (p != expected) runs.push_back({static_cast<std::uint32_t>(expected), 0.0, true});
    expected = std::uint64_t{p} + 1;
    const std::optional<double> n = value_to_number(value);
    runs.push_back({p, n.value_or(0.0), n && !std::isnan(*n)});
    if (is_empty(value)) return true;
    filled.push_back(p);
    if (n) {
      numeric_cells.emplace_back(p, value);
      if (!std::isnan(*n)) {
        const auto id = number_ids.try_emplace(*n + 0.0, static_cast<std::uint32_t>(number_ids.size()));
        number_pairs.emplace_back(id.first->second, p);
      }
    } else {
      const auto text = other_ids.try_emplace(ascii_lower(value_to_text(value)), static_cast<std::uint32_t>(other_ids.size()));
      other_pairs.emplace_back(text.first->second, p);
    }
    return true;
  });
  if (expected <= kLastPosition) runs.push_back({static_cast<std::uint32_t>(expected), 0.0, true});
  return std::make_shared<const LineIndex>(std::move(number_ids), std::move(other_ids), number_pairs, std::move(other_pairs),
                                     std::move(numeric_cells), std::move(filled), std::move(runs));
}

struct LineKey {
  bool vertical = true;
  std::uint32_t line = 0;
  friend bool operator==(const LineKey&, const LineKey&) = default;
};

struct LineKeyHash {
  std::size_t operator()(const LineKey& k) const { return (std::size_t{k.line} << 1) ^ k.vertical; }
};

struct LineEntry {
  std::uint64_t settled_from = 0;    // positions before this one are known to be settled
  std::optional<std::uint64_t> cells;  // how many cells of the line have input
  std::uint64_t walked = 0;          // cells of the areas walked without an index so far
  std::shared_ptr<const LineIndex> index;
};

struct LineIndexCache : RecalcCache {
  std::unordered_map<LineKey, LineEntry, LineKeyHash> lines;
};

}  // namespace

const LineIndex* KeptLineIndexes::find(bool vertical, std::uint32_t line) const {
  if (lines_.empty()) return nullptr;
  const auto it = lines_.find(key(vertical, line));
  return it == lines_.end() ? nullptr : it->second.get();
}

void KeptLineIndexes::keep(bool vertical, std::uint32_t line, std::shared_ptr<const LineIndex> index) {
  lines_.insert_or_assign(key(vertical, line), std::move(index));
}

void KeptLineIndexes::forget(CellAddress cell) {
  if (lines_.empty()) return;
  lines_.erase(key(true, cell.col));
  lines_.erase(key(false, cell.row));
}

const LineIndex* line_index_for(EvalContext& ctx, const LookupLine& area_line) {
  const LineKey key{area_line.vertical, area_line.line};
  KeptLineIndexes* kept = ctx.kept_line_indexes();
  if (kept) {
    if (const LineIndex* index = kept->find(key.vertical, key.line)) return index;
  }
  LineEntry& entry = ctx.shared_cache<LineIndexCache>().lines[key];
  if (entry.index) return entry.index.get();
  // Worth it for an area that holds a good part of the line's cells.
  if (!entry.cells) entry.cells = ctx.populated_count(whole_line(key.vertical, key.line));
  const std::uint64_t area_cells =
      ctx.populated_count(key.vertical ? CellRange{key.line, area_line.lo, key.line, area_line.hi}
                                       : CellRange{area_line.lo, key.line, area_line.hi, key.line});
  if (area_cells < kMinIndexedCells || area_cells * 8 < *entry.cells) return nullptr;
  if (entry.walked < kWalksPerIndex * *entry.cells) {
    entry.walked += area_cells;
    return nullptr;
  }
  if (entry.settled_from <= kLastPosition) {
    const auto from = static_cast<std::uint32_t>(entry.settled_from);
    if (std::optional<CellAddress> pending = ctx.first_unsettled(whole_line(key.vertical, key.line, from))) {
      entry.settled_from = position_of(key.vertical, *pending);
      return nullptr;
    }
    entry.settled_from = std::uint64_t{kLastPosition} + 1;
  }
  // Built aside and installed whole.
  std::shared_ptr<const LineIndex> index = build_line_index(ctx, key.vertical, key.line);
  if (kept && !ctx.has_formula(whole_line(key.vertical, key.line))) kept->keep(key.vertical, key.line, index);
  LineEntry& installed = ctx.shared_cache<LineIndexCache>().lines[key];
  installed.index = std::move(index);
  return installed.index.get();
}

std::optional<std::uint32_t> indexed_exact(const LineIndex& index, const CellValue& key, std::uint32_t lo,
                                           std::uint32_t hi) {
  return index.find_equal(key, lo, hi);
}

std::optional<OrderedStop> indexed_ordered(const LineIndex& index, const CellValue& key, LookupOrder order,
                                           std::uint32_t lo, std::uint32_t hi) {
  return index.ordered(key, order, lo, hi);
}

}  // namespace cadrel
